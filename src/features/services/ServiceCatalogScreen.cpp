/*
 * Lists the services of the open business and lets owners and managers add or change them through
 * a dialog. The constructor builds the header, list and footer once; load() refreshes the role,
 * reads the kept or fetched records and fills the model. A tapped card and the add button both
 * lead to add(), which opens the form, checks its entries, hands one write to the app state and
 * then reloads. The role stored by showRole() is shared by all of this: it enables the button,
 * puts the edit icon on cards and lets add() go on. After a wait, the ticket is tested before the
 * model or the dialog pointer is touched.
 */
#include "features/services/ServiceCatalogScreen.h"
#include "core/PluralText.h"
#include "core/ShownError.h"
#include "core/StoredText.h"
#include "core/DateText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/catalog/CatalogScreen.h"
#include "features/services/ServiceRules.h"
#include "features/services/ServiceSaleRules.h"
#include "features/shell/ShellNavigation.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

QLabel *wrappedLine(const QString &text, TextRole role, QWidget *parent)
{
    QLabel *label = roleLabel(text, role, parent);
    // Without wrapping, a long translated sentence would set the least width of the whole page.
    label->setWordWrap(true);
    return label;
}

// Catches missing and null before valueText sees them, so a form field opens blank for both.
QString textOrEmpty(const QJsonObject &row, const char *key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isNull() || value.isUndefined() ? QString() : valueText(value);
}

} // namespace

ServiceCatalogScreen::ServiceCatalogScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceCatalogScreen"));

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(6);

    auto *intro = new QWidget(this);
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 4, 16, 4);
    introLayout->setSpacing(4);
    // The namespace is written out because a plain tr inside this class would find QObject::tr
    // first.
    introLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("service_menu")), TextRole::Title, intro));
    // The intro is chosen once, while the page is built. With no active profile the empty object
    // stands in, and a type that serviceMenuIntroKey does not list gets its general text.
    introLayout->addWidget(wrappedLine(
        kivo::tr(state, serviceMenuIntroKey(valueText(
                            state.activeProfileProvider.get().value_or(QJsonObject()).value(QStringLiteral("business_type"))))),
        TextRole::Body, intro));
    setHeader(intro);

    // Turns one record into its card. Role, language and currency are read from the page on each
    // run, so a card built after a change shows the new values.
    m_model = new RecordListModel(
        [this](const QJsonObject &row) {
            RecordTile tile;
            tile.title = jsonText(row, QStringLiteral("name"));
            // The phrase is passed in as a function, which keeps serviceCardLine free of the app
            // state. The minutes go in twice: as the count that picks the plural form and as the
            // text put into the phrase.
            tile.subtitle = serviceCardLine(row, screenLanguage(appState()), [this](const QString &minutes) {
                return trCount(appState(), QStringLiteral("service_duration_minutes"), minutes, {{QStringLiteral("minutes"), minutes}});
            });
            tile.trailing = formatMoney(appState().currencyProvider.code(), row.value(QStringLiteral("price")));
            if (mayEdit())
                tile.trailingIcon = QStringLiteral("edit");
            tile.iconName = QStringLiteral("spa");
            tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
            return tile;
        },
        this);
    m_list = makeRecordTileView(m_model, QStringLiteral("serviceList"), contentArea(), QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);
    const auto open = [this](const QModelIndex &index) {
        // Only owners and managers open a card; for others it does nothing.
        if (mayEdit())
            runAction(this, add(index.data(RecordListModel::RecordRole).toJsonObject()));
    };
    // Some platforms send both signals for one click. The second add() then stops at its m_dialog
    // test, since the first has set the pointer before it waits.
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);

    // The retail products' card stays under the services in every state.
    auto *footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 8);
    footerLayout->setSpacing(6);
    auto *products = new QWidget(footer);
    auto *productsLayout = new QVBoxLayout(products);
    productsLayout->setContentsMargins(16, 8, 16, 0);
    productsLayout->setSpacing(4);
    productsLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("rezor_products_optional")), TextRole::Subtitle, products));
    productsLayout->addWidget(
        wrappedLine(kivo::tr(state, QStringLiteral("lotion_cream_shampoo_and_accessories_add_rezor_before_selling")),
                    TextRole::Caption, products));
    footerLayout->addWidget(products);

    AppRecordTile::Fields manage;
    manage.title = kivo::tr(state, QStringLiteral("manage_products"));
    manage.subtitle = kivo::tr(state, QStringLiteral("add_retail_items_and_opening_rezor_sell_them_from_sell_sell_products"));
    manage.margin = QMargins(12, 0, 12, 0);
    manage.onTap = [this] { runAction(this, openProducts()); };
    auto *manageCard = new AppRecordTile(manage, footer);
    manageCard->setObjectName(QStringLiteral("manageProductsCard"));
    footerLayout->addWidget(manageCard);
    setFooter(footer);

    m_add = makeFilledButton(kivo::tr(state, QStringLiteral("add_service")), this, QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("addServiceButton"));
    // Has to follow the creation of m_add, which showRole() enables or disables; it also gives the
    // button its state before the first load.
    showRole();
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, add()); });
    addToolbarWidget(m_add);

    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    // Money texts follow the active currency.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { m_model->setRows(m_model->rows()); });
}

ServiceCatalogScreen::~ServiceCatalogScreen() = default;

// Answers from the role stored last, so a changed role counts only once showRole() has run again.
bool ServiceCatalogScreen::mayEdit() const
{
    return mayEditServices(m_role);
}

// Stores the role before it sets the button, because mayEdit() reads m_role. It runs in the
// constructor and at the start of each load.
void ServiceCatalogScreen::showRole()
{
    // The member's rights in the open business; a member's until the profile is known.
    const MemberAccess access = memberAccess(appState());
    // An empty role becomes "staff", which may not edit, so the button stays disabled until a role
    // is known.
    m_role = access.role.isEmpty() ? QStringLiteral("staff") : access.role;
    m_add->setEnabled(mayEdit());
}

// Refreshes the role before the rows, so the cards are built with the current rights. A load whose
// ticket no longer holds after the wait leaves the model as it is, and so does one that throws.
QCoro::Task<void> ServiceCatalogScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    showRole();
    QList<QJsonObject> rows = co_await loadOfflineEntityList(appState(), kServiceOfferingsPath, kServiceOfferingKind);
    if (!ticket)
        co_return;
    // Without a kept service and an answer, the menu is not known to be empty.
    if (rows.isEmpty() && serverSilentInLoad())
        throw ShownError(QStringLiteral("services_not_read_server_silent"));
    // Noted before the move below, after which rows no longer tells how many there were.
    const bool none = rows.isEmpty();
    // Set for an empty list too, so that cards of removed services go away.
    m_model->setRows(std::move(rows));
    if (none)
        setEmpty(kivo::tr(appState(), QStringLiteral("add_your_first_service")) + QLatin1Char('\n')
                 + kivo::tr(appState(), QStringLiteral("use_add_service_below_you_can_sell_it_from_the_sell_menu")));
}

namespace {

// The form of a new service, or of the given one being edited.
AppForm *newServiceForm(AppState &state, QWidget *parent, const QJsonObject &given, bool editing)
{
    auto *form = new AppForm(kivo::tr(state, editing ? QStringLiteral("edit_service") : QStringLiteral("add_service")),
                             QStringLiteral("spa"), parent,
                             kivo::tr(state, editing ? QStringLiteral("save_changes") : QStringLiteral("save_service")));
    form->setObjectName(QStringLiteral("serviceForm"));
    // The field names are also the keys by which add() reads the form; a name changed here must be
    // changed there.
    form->addText(QStringLiteral("serviceNameField"), kivo::tr(state, QStringLiteral("service_name")),
                  textOrEmpty(given, "name"));
    // The default category is shown in the person's language, and add() turns it back with
    // storedDefaultCategory. A new service starts with "General".
    form->addText(QStringLiteral("serviceCategoryField"), kivo::tr(state, QStringLiteral("category_your_own_name")),
                  shownDefaultCategory(screenLanguage(state),
                                       editing ? textOrEmpty(given, "category") : QStringLiteral("General")));
    // Stays without a value for a new service or a row with no price, so the form is not given an
    // amount nobody entered.
    std::optional<double> price;
    if (editing && !textOrEmpty(given, "price").isEmpty())
        price = parseAmount(given.value(QStringLiteral("price")));
    form->addMoney(QStringLiteral("servicePriceField"), kivo::tr(state, QStringLiteral("price")), price);
    // A new service starts with 30, the same number serviceDurationMinutes falls back to. An
    // edited row without a duration opens blank and, left so, is saved as 30.
    form->addText(QStringLiteral("serviceDurationField"), kivo::tr(state, QStringLiteral("duration_in_minutes")),
                  editing ? textOrEmpty(given, "duration_minutes") : QStringLiteral("30"));
    // This is only a hint for on-screen keyboards; other text can still be typed, and
    // serviceDurationMinutes deals with it.
    if (auto *duration = form->findChild<QLineEdit *>(QStringLiteral("serviceDurationField")))
        duration->setInputMethodHints(Qt::ImhDigitsOnly);
    return form;
}

// The write of a new service (the server's "create") or of the given one's change.
ConfirmedWrite serviceWrite(const std::optional<QJsonObject> &row, const QJsonObject &body)
{
    // A new service gets its id on the device, so its row can be kept before any answer. The same
    // id goes into entityId and the local row, while the payload stays the plain request body.
    const QString id = row ? valueText(row->value(QStringLiteral("id"))) : newUuidV4();
    OfflineMutation mutation;
    mutation.operationId = newOperationId();
    mutation.action = row ? QStringLiteral("update") : QStringLiteral("create");
    mutation.entityId = id;
    mutation.entityType = kServiceOfferingKind;
    // Path and kind are the pair load() reads with; they have to match for the kept row to show in
    // this list.
    mutation.cachedListPath = kServiceOfferingsPath;
    mutation.localKind = kServiceOfferingKind;
    mutation.localRow = serviceLocalRow(row, body, id);
    // Action, method and path all hang on the same test and must change together: an edit is a PUT
    // to the record's own path, a new service a POST to the list's path.
    mutation.method = row ? QStringLiteral("PUT") : QStringLiteral("POST");
    mutation.path = row ? serviceOfferingPath(id) : kServiceOfferingsPath;
    mutation.payload = body;
    return confirmedWriteOf(std::move(mutation));
}

} // namespace

QCoro::Task<void> ServiceCatalogScreen::add(std::optional<QJsonObject> row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Tested here as well as by the card's handler, since add() is public. A set m_dialog means
    // another add or edit is still open.
    if (!mayEdit() || m_dialog)
        co_return;
    const bool editing = row.has_value();
    // A service the server has never seen cannot be changed by its id: the
    // push would create it as it was first saved.
    if (editing && serviceRecordOnlyOnDevice(state, kServiceOfferingKind, *row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("service_still_waiting_to_sync")));
        co_return;
    }

    const QJsonObject given = row.value_or(QJsonObject());
    AppForm *form = newServiceForm(state, this, given, editing);
    // Set before the first wait, which is what makes a second call stop at the test above.
    m_dialog = form;

    // "Save" closes the dialog with its entries; they are checked afterwards.
    const QString language = screenLanguage(state);
    // The values follow the member order of ServiceEntries: name, category, price, duration. The
    // language is copied into the function, so the category is read back in the language it was
    // shown in.
    QCoro::Task<std::optional<ServiceEntries>> taking = form->takeEntries<ServiceEntries>([form, language] {
        return ServiceEntries{form->text(QStringLiteral("serviceNameField")),
                              storedDefaultCategory(language, form->text(QStringLiteral("serviceCategoryField"))),
                              form->text(QStringLiteral("servicePriceField")),
                              form->text(QStringLiteral("serviceDurationField"))};
    });
    const std::optional<ServiceEntries> entries = co_await std::move(taking);
    if (!ticket)
        co_return;
    // Cleared before the entries are looked at, so that every return below leaves the page ready
    // for the next add.
    m_dialog = nullptr;
    if (!entries)
        co_return;

    // A blank name ends quietly, while a name with price 0 gets the message below; in both cases
    // nothing is written.
    const ServiceEntryCheck check = checkServiceEntries(*entries);
    if (check.outcome == ServiceEntryCheck::Outcome::Nothing)
        co_return;
    if (check.outcome == ServiceEntryCheck::Outcome::PriceTooLow) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("enter_a_service_price_greater_than_zero")));
        co_return;
    }

    // A refusal passes on to the action's top, which shows the server's detail.
    // The write is the road's: it ends (sent or kept) even if the page
    // closes; the add button waits, showing it, until it has ended.
    const BusyButton busy(m_add);
    QCoro::Task<WriteOutcome> writing = state.writes().run(serviceWrite(row, check.body), watchedBy(ticket));
    const WriteOutcome saved = co_await std::move(writing);
    // Stands before the ticket test, so a refusal is thrown even when the page has closed
    // meanwhile.
    saved.rethrowRefusal();
    if (!ticket)
        co_return;
    // When the notice is shown, add() ends here and asks for no reload itself.
    if (showHeldNotice(this, saved))
        co_return;
    reload();
}

// Nothing follows the wait, so unlike add() this needs no ticket.
QCoro::Task<void> ServiceCatalogScreen::openProducts()
{
    AppState &state = appState();
    auto *catalog = new CatalogScreen(state);
    co_await pushShellSubScreen(this, catalog, kivo::tr(state, QStringLiteral("manage_products")));
}

} // namespace kivo
