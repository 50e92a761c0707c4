/*
 * Maps page class names to the functions that build their widgets and produces the page for a menu
 * choice. standard() fills one shared registry by passing it through the areas' registration
 * functions. build() derives a page spec from a menu label, the business type and flags, while
 * buildPage() takes a finished spec; both end in makePage(), which runs the registered builder or
 * falls back to a placeholder.
 */
#include "features/shell/PageRegistry.h"

#include "core/ShellMenus.h"
#include "core/TextLookup.h"
#include "ui/ErrorScreen.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

// The areas' registration functions. Each area defines its own in
// features/<area>/<Area>Pages.cpp and is listed once here.
void registerHomePages(PageRegistry &pages);
void registerDocumentsPages(PageRegistry &pages);
void registerLendingPages(PageRegistry &pages);
void registerMorePages(PageRegistry &pages);
void registerSetupPages(PageRegistry &pages);
void registerTransportPages(PageRegistry &pages);
void registerCatalogPages(PageRegistry &pages);
void registerMicrofinancePages(PageRegistry &pages);
void registerServicesPages(PageRegistry &pages);
void registerStockPages(PageRegistry &pages);
void registerTabsPages(PageRegistry &pages);
void registerPosPages(PageRegistry &pages);
void registerContactsPages(PageRegistry &pages);
void registerDebtsPages(PageRegistry &pages);
void registerPurchasesPages(PageRegistry &pages);
void registerExpensesPages(PageRegistry &pages);
void registerFinancePages(PageRegistry &pages);
void registerAccommodationPages(PageRegistry &pages);
void registerReportsPages(PageRegistry &pages);
void registerMySalesPages(PageRegistry &pages);
void registerTeamPages(PageRegistry &pages);

namespace {

// An area must be called here as well as declared above, or its pages appear as placeholders. If
// two areas register the same page class, the later call decides which builder is found.
PageRegistry buildStandardRegistry()
{
    PageRegistry registry;
    registerHomePages(registry);
    registerDocumentsPages(registry);
    registerLendingPages(registry);
    registerMorePages(registry);
    registerSetupPages(registry);
    registerTransportPages(registry);
    registerCatalogPages(registry);
    registerMicrofinancePages(registry);
    registerServicesPages(registry);
    registerStockPages(registry);
    registerTabsPages(registry);
    registerPosPages(registry);
    registerContactsPages(registry);
    registerDebtsPages(registry);
    registerPurchasesPages(registry);
    registerExpensesPages(registry);
    registerFinancePages(registry);
    registerAccommodationPages(registry);
    registerReportsPages(registry);
    registerMySalesPages(registry);
    registerTeamPages(registry);
    return registry;
}

} // namespace

void PageRegistry::add(const QString &pageClass, PageBuilder builder)
{
    m_builders.insert(pageClass, std::move(builder));
}

QWidget *PageRegistry::build(AppState &state, const QString &label, const QString &businessType,
                             const BusinessNavFlags &flags, std::function<void(const QString &)> openMenu) const
{
    ShellPageSpec spec = shellPageFor(label, businessType, flags);
    if (spec.isEmpty()) {
        // A menu without a page still yields a widget, of zero size, so the caller need not handle
        // null. It has no parent yet, so the caller has to take it over.
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("emptyMenuPage"));
        box->setFixedSize(0, 0);
        return box;
    }
    // Pages whose spec does not open menus get an empty function, so a builder must test openMenu
    // before calling it.
    if (!spec.opensMenus)
        openMenu = nullptr;
    return makePage(state, std::move(spec), businessNavLabel(state, label), std::move(openMenu), label);
}

// For a spec that does not come from a menu: the request's label stays empty, and openMenu is
// passed on whatever spec.opensMenus says.
QWidget *PageRegistry::buildPage(AppState &state, ShellPageSpec spec, const QString &title,
                                 std::function<void(const QString &)> openMenu) const
{
    return makePage(state, std::move(spec), title, std::move(openMenu), QString());
}

QWidget *PageRegistry::makePage(AppState &state, ShellPageSpec spec, const QString &title,
                                std::function<void(const QString &)> openMenu, const QString &label) const
{
    const auto found = m_builders.constFind(spec.page);
    if (found == m_builders.constEnd()) {
        auto *page = new ShellPlaceholderPage(title, std::move(spec), std::move(openMenu));
        // Replaces the placeholder's built-in English note with the text in the user's language.
        page->setNote(kivo::tr(state, QStringLiteral("not_built_yet")));
        return page;
    }
    // Lives only until this method returns, so a page that calls openMenu later needs its own
    // copy.
    const PageRequest request{state, label, std::move(spec), std::move(openMenu)};
    const PageBuilder &builder = *found;
    // Both locals are captured by reference, which holds only while the builder runs inside this
    // call.
    return buildScreenSafely([&builder, &request] { return builder(request); });
}

// The registry is filled at the first call, not at program start. Callers get a const reference,
// so add() is out of their reach.
const PageRegistry &PageRegistry::standard()
{
    // Built once; read-only afterwards.
    static const PageRegistry registry = buildStandardRegistry();
    return registry;
}

ShellPlaceholderPage::ShellPlaceholderPage(const QString &title, ShellPageSpec spec,
                                           std::function<void(const QString &)> openMenu, QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_openMenu(std::move(openMenu))
{
    // Reads m_spec because the parameter was already moved from. The page class serves as object
    // name, so the placeholder can be found under it.
    setObjectName(m_spec.page);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = roleLabel(title, TextRole::Title, this);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    // Shown until setNote() replaces it; this constructor has no AppState to look a text up with.
    m_note = new QLabel(QStringLiteral("not built yet"), this);
    m_note->setObjectName(QStringLiteral("placeholderNote"));
    m_note->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_note);
    layout->addStretch();
}

void ShellPlaceholderPage::setNote(const QString &text)
{
    m_note->setText(text);
}

QString ShellPlaceholderPage::title() const
{
    return m_title->text();
}

} // namespace kivo
