/*
 * Turns a menu label into a widget: the label is looked up as a page spec, and the spec decides
 * between an empty box and a placeholder page that keeps the spec and the menu callback. Both
 * results are made without a parent, so the caller has to take ownership.
 */
#include "features/shell/ShellPageFactory.h"

#include "core/ShellMenus.h"
#include "core/TextLookup.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

ShellPlaceholderPage::ShellPlaceholderPage(const QString &title, ShellPageSpec spec,
                                           std::function<void(const QString &)> openMenu, QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_openMenu(std::move(openMenu))
{
    // Read from the member, because the parameter has already been moved from.
    setObjectName(m_spec.page);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = new QLabel(title, this);
    QFont f = m_title->font();
    f.setPixelSize(20);
    f.setBold(true);
    m_title->setFont(f);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_note = new QLabel(QStringLiteral("not built yet"), this);
    m_note->setObjectName(QStringLiteral("placeholderNote"));
    m_note->setAlignment(Qt::AlignCenter);
    QLabel *note = m_note;
    layout->addWidget(note);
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

QWidget *buildShellPage(AppState &state, const QString &label, const QString &businessType,
                        const BusinessNavFlags &flags, std::function<void(const QString &)> openMenu)
{
    ShellPageSpec spec = shellPageFor(label, businessType, flags);
    if (spec.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("emptyMenuPage"));
        box->setFixedSize(0, 0);
        return box;
    }
    // A page whose spec does not open menus gets an empty function, so code that uses openMenu()
    // must test it before the call.
    if (!spec.opensMenus)
        openMenu = nullptr;
    auto *page = new ShellPlaceholderPage(businessNavLabel(state, label), std::move(spec), std::move(openMenu));
    // Replaces the constructor's fixed English note with the text in the current language.
    page->setNote(kivo::tr(state, QStringLiteral("not_built_yet")));
    return page;
}

} // namespace kivo
