/*
 * Shows the products as cards and runs adding, editing, scanning and deleting as coroutines
 * started from clicks. Loading also notes the member's role, and the menu and row clicks are
 * allowed or refused by that role. Each coroutine of the page takes or receives a ticket and tests
 * it after a wait, because the page may have gone or moved on meanwhile. A write can be sent to
 * the server or kept on the device, and the message shown follows that outcome.
 */
#include "features/catalog/CatalogScreen.h"
#include "core/PluralText.h"
#include "core/ShownError.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/catalog/CatalogRules.h"
#include "features/catalog/ProductForm.h"
#include "features/catalog/ProductKeep.h"
#include "ui/BarcodeScannerScreen.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

void floatingMessage(const QWidget *context, const QString &text, QColor background = QColor())
{
    SnackBar bar;
    bar.text = text;
    bar.floating = true;
    bar.background = background;
    showSnackBar(context, bar);
}

// The categories or units for the dialog: a connection failure leaves the
// list empty; any other failure ends the add or edit.
QCoro::Task<QList<QJsonObject>> loadChoiceRows(AppState &state, QString path)
{
    // The path is taken by value, so the coroutine has its own copy for as long as the request is
    // under way.
    try {
        const ApiResponse answer = co_await state.api().get(path);
        co_return asRows(answer.data);
    } catch (...) {
        // The bare throw passes the original error on with its type, for example a refusal by the
        // server, and addProduct then ends before a form is opened.
        if (!isConnectionFailure(std::current_exception()))
            throw;
    }
    co_return QList<QJsonObject>();
}

// Takes a product the server deleted out of the business's catalogue.
void dropFromCatalogue(AppState &state, const QString &businessId, const QString &id)
{
    // The kept catalogue is stored per business, so without a business there is no list to change.
    if (businessId.isEmpty())
        return;
    QList<QJsonObject> rows = OfflineProductCatalog::load(state, businessId);
    const qsizetype before = rows.size();
    rows.removeIf([&id](const QJsonObject &row) { return rowIdText(row) == id; });
    // Nothing is written when the product was not in the list. With 9 rows left the limit passed
    // is 10, so the saved list counts as complete and not as a first page of more.
    if (rows.size() != before) // a list shorter than its limit is the whole catalogue
        OfflineProductCatalog::saveServerList(state, businessId, rows, int(rows.size()) + 1);
}

} // namespace

CatalogScreen::CatalogScreen(AppState &state, QWidget *parent)
    : ListPage(state, parent)
{
    setObjectName(QStringLiteral("CatalogScreen"));
    setApprovalModule(QStringLiteral("products"));

    // The header card under the approval banner.
    auto *card = new Surface(contentArea());
    card->setObjectName(QStringLiteral("catalogHeaderCard"));
    card->setRadius(theme::cardRadius);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    cardLayout->setSpacing(4);
    cardLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("product_catalogue")), TextRole::Subtitle, card));
    QLabel *line = roleLabel(kivo::tr(state, QStringLiteral("manage_prices_barcodes_and_product_details")),
                             TextRole::Body, card);
    line->setWordWrap(true);
    cardLayout->addWidget(line);
    // Starts empty because the count and the units are known only once loadRows has its rows.
    m_headerCount = roleLabel(QString(), TextRole::Caption, card);
    m_headerCount->setObjectName(QStringLiteral("catalogHeaderCount"));
    cardLayout->addWidget(m_headerCount);
    auto *cardRow = new QWidget(contentArea());
    auto *cardRowLayout = new QVBoxLayout(cardRow);
    cardRowLayout->setContentsMargins(12, 0, 12, 0);
    cardRowLayout->addWidget(card);
    // Index 1 places the card directly below the widget that already stands first in the content
    // layout.
    contentLayout()->insertWidget(1, cardRow);

    m_newProduct = makeFilledButton(kivo::tr(state, QStringLiteral("new_product")), this, QStringLiteral("add"));
    m_newProduct->setObjectName(QStringLiteral("newProductButton"));
    connect(m_newProduct, &QPushButton::clicked, this, [this] { runAction(this, addProduct()); });
    addToolbarWidget(m_newProduct);

    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_products")));

    listView()->setSpacing(4); // 8 logical pixels between the cards
    listView()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the list's viewport, not to the view's frame, so both the lookup
    // and the mapping to the screen go by the viewport. A click between or below the cards has no
    // valid index and opens nothing.
    connect(listView(), &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = listView()->indexAt(pos);
        if (index.isValid())
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), listView()->viewport()->mapToGlobal(pos));
    });
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) {
        // Asked at the moment of the click, since a reload may have changed the role after the
        // page was built. For other members a click on a card does nothing.
        if (mayManage())
            runAction(this, addProduct(row));
    });

    watchRevision(state.syncRevisionProvider);
    // Another active profile can mean other products and other rights, and loadRows reads both
    // again.
    watchRevision(state.activeProfileRevisionProvider);
    // The currency changes only how prices are written in present(), so the rows already loaded
    // are enough and no new read is needed.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { refilter(); });
    // Pushes what waits in the queue; the list follows through the sync revision.
    runInBackground(this, syncOfflineRecords(state), "product screen push");
}

CatalogScreen::~CatalogScreen() = default;

bool CatalogScreen::mayManage() const
{
    return mayManageProducts(m_role);
}

// Ends in one of three ways: with the answer of the read, with rows made from the device's records
// while the read goes on, or with an error. The role is set before the first wait, so rights are
// up to date even while the products are still on their way.
QCoro::Task<QList<QJsonObject>> CatalogScreen::loadRows()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The member's rights in the open business; a member's until the profile is known.
    const MemberAccess access = memberAccess(state);
    // "staff" is not a role mayManageProducts accepts, so an unknown role can look at the products
    // but not change them.
    m_role = access.role.isEmpty() ? QStringLiteral("staff") : access.role;
    // A kept catalogue answers at once; without one the server is given a
    // moment, then the page shows the products the device's own records
    // hold (or says that it keeps none yet) and reloads when the answer comes.
    auto read = startPendingRead(loadProductsForOfflineUse(state));
    const bool answered = co_await awaitPendingRead(state.clock(), read, kProductsPatienceMs);
    // Leaves before the header and the kept-copy mark are touched, so a load that is no longer
    // wanted cannot overwrite what a newer one shows.
    if (!ticket)
        co_return QList<QJsonObject>();
    QList<QJsonObject> rows;
    if (answered) {
        // The pending read stores its failure instead of throwing it from the wait, so it is
        // thrown again here to reach whoever awaits loadRows.
        if (read->failure())
            std::rethrow_exception(read->failure());
        rows = *read->value();
    } else {
        // The same read is shared with the waiting coroutine, so running out of patience neither
        // drops the request nor sends a second one.
        runInBackground(this, reloadWhenRead(ticket, read), "waiting for the products");
        rows = applyLocalProductChanges(state, QList<QJsonObject>(), QString());
        if (rows.isEmpty())
            throw ShownError(QStringLiteral("products_not_read_server_silent"));
        markKeptCopy();
    }
    // Set only once there are rows to show; a load that fails leaves the earlier count in place.
    m_headerCount->setText(trCount(state, QStringLiteral("products_count_stock_units"), rows.size(),
                                   {{QStringLiteral("units"), formatDecimal(totalStockUnits(rows), 2)}}));
    co_return rows;
}

// The value of the finished read is not put into the list directly. A reload goes through loadRows
// again, so role, header count and rows are renewed together.
QCoro::Task<void> CatalogScreen::reloadWhenRead(ScreenGuard::Ticket ticket,
                                               std::shared_ptr<PendingRead<QList<QJsonObject>>> read)
{
    co_await awaitPendingRead(appState().clock(), read, 0);
    // A failed read leaves the page as it is: Refresh asks again.
    if (ticket && !read->failure())
        reload();
}

RecordTile CatalogScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    tile.title = jsonText(row, QStringLiteral("name"));
    tile.subtitle = productSubtitle(row, kivo::tr(appState(), QStringLiteral("no_barcode")));
    tile.trailing = formatMoney(appState().currencyProvider.code(), row.value(QStringLiteral("selling_price")));
    tile.iconName = QStringLiteral("inventory_2");
    // Low stock shows only through the accent colour; the tile has no text for it.
    tile.accent = productIsLow(row) ? theme::warning : theme::seed;
    tile.pending = row.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

// Gives nullptr when the member may not change products. The menu deletes itself on closing, so
// the returned pointer is good only while the menu is open.
QMenu *CatalogScreen::openRowMenu(const QJsonObject &product, const QPoint &globalPos)
{
    if (!mayManage())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("productRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(kivo::tr(appState(), QStringLiteral("product_actions")));
    QAction *edit = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("edit_product"))));
    edit->setObjectName(QStringLiteral("productEditAction"));
    QAction *remove = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("delete_product"))));
    remove->setObjectName(QStringLiteral("productDeleteAction"));
    // The product is copied into both actions, so they still act on the card that was clicked if
    // the list reloads under the open menu.
    connect(edit, &QAction::triggered, this, [this, product] { runAction(this, addProduct(product)); });
    connect(remove, &QAction::triggered, this, [this, product] { runAction(this, deleteProduct(product)); });
    // popup() returns at once, unlike exec(), so the caller gets the menu while it is still open.
    menu->popup(globalPos);
    return menu;
}

// True means the refusal has been shown and the caller must stop. The server cannot change or
// delete a product whose create is still waiting in the queue.
bool CatalogScreen::refuseDeviceOnly(const QJsonObject &product)
{
    if (!productOnlyOnDevice(product))
        return false;
    floatingMessage(this, kivo::tr(appState(), QStringLiteral("product_still_waiting_to_sync")));
    return true;
}

// Without a product the form adds a new one, with a product it edits that one. Categories and
// units are both read before the form is made, so the form starts with complete choices, or with
// empty ones when there is no connection.
QCoro::Task<void> CatalogScreen::addProduct(std::optional<QJsonObject> product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = product.has_value();
    if (editing && refuseDeviceOnly(*product))
        co_return;
    const QList<QJsonObject> categories = co_await loadChoiceRows(state, kCategoriesPath);
    if (!ticket)
        co_return;
    const QList<QJsonObject> units = co_await loadChoiceRows(state, kUnitsPath);
    if (!ticket)
        co_return;
    // Claimed after the waits, just before the form is made: two quick clicks can both get this
    // far, and the call whose claim is empty stops without opening a form.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;

    auto *form = new ProductForm(state, product, categories, units, ticket, this);
    m_dialog = form;
    // The comparison matters when an older form is destroyed late: m_dialog may already point to a
    // newer one, which must not be cleared. The captured pointer serves here only as an address.
    connect(form, &QObject::destroyed, this, [this, form] {
        if (m_dialog == form)
            m_dialog = nullptr;
    });
    // The id of the edited product goes along so that its own barcode is not reported as taken.
    connect(form->scanButton(), &QPushButton::clicked, this,
            [this, form] { runAction(this, scanIntoDialog(form, form->editedId())); });
    // Wrapped in a function so that the fields are read when the write is built, not as they stand
    // when the form opens.
    AskedFormWriteBuild build = [form]() { return form->write(); };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openAskedForm(std::move(claim), form, std::move(build), productRefusalText(state));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!ticket)
        co_return;
    m_dialog = nullptr;
    // An empty outcome means the form ended without a write. When showHeldNotice returns true it
    // has already told the user, so no second message follows.
    if (!outcome || showHeldNotice(this, *outcome))
        co_return;
    if (outcome->sent())
        floatingMessage(this, kivo::tr(state, editing ? QStringLiteral("product_updated_done")
                                                      : QStringLiteral("product_added_successfully")),
                        theme::success);
    else if (outcome->kept())
        floatingMessage(this, keptOnDeviceText(this), theme::success);
}

// Page and form can go away separately, so both tickets are tested after each wait, and the form
// pointer is used only while its ticket holds.
QCoro::Task<void> CatalogScreen::scanIntoDialog(AppForm *form, QString editedId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const ScreenGuard::Ticket alive = form->ticket();
    AppState &state = appState();
    // The scanner page opens over the page; the dialog steps aside meanwhile.
    form->hide();
    const std::optional<QString> scanned = co_await scanCode(state, this);
    if (!ticket || !alive)
        co_return;
    // Shown again before the result is looked at, so a cancelled scan also brings the dialog back,
    // with its barcode field unchanged.
    form->show();
    if (!scanned)
        co_return;
    const QString code = normalizeScannedProductCode(*scanned);
    if (code.isEmpty())
        co_return;
    QList<QJsonObject> candidates;
    // The first read asks for this code alone. A failure is only logged and leaves the candidates
    // empty, which leads to the wider read below.
    try {
        candidates = co_await loadProductsForOfflineUse(state, code);
    } catch (const std::exception &e) {
        qCInfo(lcUi, "products for the scanned code not read: %s", e.what());
    }
    if (!ticket || !alive)
        co_return;
    // Reached when the narrow read failed or found nothing; the full product list is then compared
    // with the code. If that cannot be read either, the check below finds no clash and the code
    // goes into the field.
    if (candidates.isEmpty()) {
        try {
            candidates = co_await loadProductsForOfflineUse(state);
        } catch (const std::exception &e) {
            qCInfo(lcUi, "product list for the scanned code not read: %s", e.what());
        }
        if (!ticket || !alive)
            co_return;
    }
    // The field hands out a general editor widget, and the cast gives null when it is not a line
    // edit.
    auto *line = qobject_cast<QLineEdit *>(form->field(QStringLiteral("productBarcodeField"))->editor());
    if (!line)
        co_return;
    if (scannedCodeUsedElsewhere(candidates, code, editedId)) {
        // Emptied so that neither the clashing code nor an earlier one stays in the field after
        // the warning.
        line->clear();
        floatingMessage(this,
                        kivo::tr(state, QStringLiteral("this_barcode_or_qr_code_is_already_used_scan_again_or_enter_a_different_code")),
                        theme::danger);
        co_return;
    }
    line->setText(code);
}

// Asks first, then hands the delete to the shared write path, which either sends it or keeps it on
// the device. The product is held by value, since the list may change while the question is open.
QCoro::Task<void> CatalogScreen::deleteProduct(QJsonObject product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (refuseDeviceOnly(product))
        co_return;
    const QString name = jsonText(product, QStringLiteral("name"));
    const QString id = valueText(product.value(QStringLiteral("id")));
    const double stock = decimalOf(product.value(QStringLiteral("rezor")));

    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete_product"));
    ask.message = kivo::tr(state, QStringLiteral("remove_product_question"), {{QStringLiteral("name"), name}});
    // The warning about remaining units appears for a stock above 0 only; zero or negative stock
    // adds no sentence.
    if (stock > 0)
        ask.message += QStringLiteral("\n\n")
            + trCount(state, QStringLiteral("product_still_has_units"), formatDecimal(stock, 2));
    ask.message += QStringLiteral("\n\n") + kivo::tr(state, QStringLiteral("product_history_stays_in_reports"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete_product"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool sure = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !sure)
        co_return;

    // Built only after the user has agreed, so a cancelled question makes no operation id and
    // queues nothing.
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.method = QStringLiteral("DELETE");
    write.path = productPath(id);
    // No connection: the product waits to be deleted by the push.
    QJsonObject localRow = product;
    localRow.insert(QStringLiteral("pending_delete"), true);
    // The marked row and the queued delete are kept under the same id, so the list and the later
    // push speak of the same product. Both values are captured by copy and do not depend on this
    // coroutine.
    write.keep = [id, localRow](DeviceKeep &keep) {
        keep.keepRecord(kProductLocalKind, id, localRow);
        keep.queue(QStringLiteral("delete"), QStringLiteral("product"), id, QJsonObject{{QStringLiteral("id"), id}});
        return id;
    };
    // Uses the state and scope handed to it and not the page, so the row leaves the catalogue of
    // the business the delete was made in, even when the page has closed.
    write.afterSent = [id](AppState &sentState, const SessionScope &scope, const ApiResponse &) {
        dropFromCatalogue(sentState, scope.business(), id);
    };
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.sent()) {
        reload();
        floatingMessage(this, kivo::tr(state, QStringLiteral("product_was_deleted_history_kept"),
                                       {{QStringLiteral("name"), name}}),
                        theme::success);
        co_return;
    }
    if (outcome.kept()) {
        // The list is read again here too, so that it takes up the delete mark just kept on the
        // device.
        reload();
        floatingMessage(this, keptOnDeviceText(this));
        co_return;
    }
    try {
        outcome.rethrowRefusal();
    } catch (const ApiError &error) {
        // Only an answer from the server is explained here. An error without a response, or a lost
        // connection, is passed on to the caller, because there is no answer body to take a text
        // from.
        if (!error.hasResponse() || isConnectionFailure(error))
            throw;
        floatingMessage(this, productDeleteFailureText(error.body, kivo::tr(state, QStringLiteral("could_not_delete_the_product_only_an_owner_or_manager_can_do_this"))),
                        theme::danger);
    }
}

} // namespace kivo
