/*
 * Runs the purchases page on top of PeriodListPage: the constructor hands over the list's
 * settings, the row menu and the button, loadRows brings the rows and present turns one row into a
 * tile. Recording, correcting and voiding are coroutines started from the button or a row's menu.
 * Recording and correcting take a page ticket first and test it after each wait before they touch
 * the page again, as the page may be gone by then. They do not refresh the list themselves; the
 * reload after writes to the purchases path does that.
 */
#include "features/purchases/PurchasesScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "features/purchases/PurchaseForms.h"
#include "features/purchases/PurchaseRules.h"
#include "features/stock/StockRules.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "ui/PageWrites.h"
#include "ui/DialogService.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QLocale>

namespace kivo {

namespace {

// The local time of a row as "d MMM yyyy • HH:mm" (empty when it does not parse).
QString purchaseTimeText(const QJsonObject &row, const QString &language)
{
    const QDateTime at = parseIsoDateTime(valueText(row.value(QStringLiteral("created_at"))));
    if (!at.isValid())
        return QString();
    return dateText(language, at.toLocalTime(), QStringLiteral("d MMM yyyy \u2022 HH:mm"));
}

PeriodListPage::Fields purchasesList()
{
    PeriodListPage::Fields fields;
    fields.name = QStringLiteral("purchases");
    fields.titleKey = QStringLiteral("purchases");
    fields.subtitleKey = QStringLiteral("rezor_bought_from_suppliers");
    fields.iconName = QStringLiteral("shopping_cart");
    // The same field that present shows as the amount at the end of each tile.
    fields.figure = QStringLiteral("total");
    fields.module = QStringLiteral("purchases");
    fields.emptyIcon = QStringLiteral("shopping_cart");
    fields.emptyTitleKey = QStringLiteral("no_purchases_yet");
    fields.emptyTextKey = QStringLiteral("record_a_purchase_to_increase_rezor_and_create_a_receipt");
    return fields;
}

} // namespace

PurchasesScreen::PurchasesScreen(AppState &state, QWidget *parent) : PeriodListPage(state, purchasesList(), parent)
{
    setObjectName(QStringLiteral("PurchasesScreen"));
    // Each action takes the row by value, so its coroutine keeps its own copy through the waits
    // even when the list is loaded again meanwhile.
    rowMenu(QStringLiteral("purchaseRowMenu"),
            {{QStringLiteral("correct_purchase"), QStringLiteral("purchaseCorrectAction"),
              [this](QJsonObject row) { return editPurchase(row); }},
             {QStringLiteral("void_purchase"), QStringLiteral("purchaseVoidAction"),
              [this](QJsonObject row) { return voidPurchase(row); }}});
    addBottomButton(QStringLiteral("new_purchase"), QStringLiteral("add_shopping_cart"), QStringLiteral("newPurchaseButton"),
                    [this] { return addPurchase(); });
    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    // The list and its total follow every purchase recorded, corrected or voided.
    reloadAfterWritesTo(this, {kPurchasesPath});
    // Started without waiting for it, so the page is built at once while the offline records are
    // pushed.
    runInBackground(this, syncOfflineRecords(state), "purchases screen push");
}

// The member's rights are read again on each load, before the rows are awaited, so a change of
// role takes effect with the next load.
QCoro::Task<QList<QJsonObject>> PurchasesScreen::loadRows()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The role decides the row menus.
    m_canManage = memberAccess(state).managesRecords();
    const QString kind = kPurchaseLocalKind;
    const QString path = kPurchasesPath;
    QList<QJsonObject> rows = co_await loadCachedList(state, kind, path);
    co_return rows;
}

RecordTile PurchasesScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    const QString invoice = jsonText(row, QStringLiteral("invoice_number"));
    // The invoice number is optional in the form, so a purchase without one gets a text of its own
    // as its title.
    tile.title = invoice.isEmpty() ? kivo::tr(appState(), QStringLiteral("purchase_without_invoice")) : invoice;
    tile.subtitle = purchaseTimeText(row, screenLanguage(appState()));
    // decimalFigure makes a missing or unreadable total an amount of 0, the same value that
    // sumOfFigure adds for such a row.
    tile.trailing = formatMoney(appState().currencyProvider.code(), decimalFigure(row.value(QStringLiteral("total"))));
    tile.iconName = QStringLiteral("inventory_2");
    tile.accent = theme::accentIndigo;
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    return tile;
}

// Goes step by step through loading the products, the form, the outcome of the write, the question
// and the receipts. Each step may end the action, and each way out before the question tells the
// user why, unless the page is gone or the form was cancelled.
QCoro::Task<void> PurchasesScreen::addPurchase()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    QList<QJsonObject> products;
    // Failures are only put into words inside the handlers. They are shown further down, after the
    // ticket has told whether the page is still there to show them.
    QString loadFailure;
    try {
        const QList<QJsonObject> loaded = co_await loadProductsForOfflineUse(state);
        products = loaded;
    } catch (const ApiError &error) {
        // Without a connection the user is told how to get the products onto the device; any other
        // API error shows the server's own detail when there is one.
        loadFailure = isConnectionFailure(error)
            ? kivo::tr(state, QStringLiteral("open_sell_or_rezor_once_while_online_for_offline_purchases"))
            : detailOrFallback(error.body, kivo::tr(state, QStringLiteral("could_not_load_products_for_this_purchase")));
    } catch (const std::exception &error) {
        loadFailure = apiFailureDetail(error);
    }
    if (!ticket)
        co_return;
    // The form starts on the first product, so an empty list has to stop here. It gets its own
    // text, as nothing failed.
    if (!loadFailure.isEmpty() || products.isEmpty()) {
        showSnackBar(this, loadFailure.isEmpty() ? kivo::tr(state, QStringLiteral("add_a_product_before_recording_a_purchase"))
                                                 : loadFailure);
        co_return;
    }
    QCoro::Task<std::optional<PurchaseFormResult>> asking = runPurchaseForm(state, this, products, watchedBy(ticket));
    const std::optional<PurchaseFormResult> entered = co_await std::move(asking);
    if (!ticket || !entered)
        co_return;
    if (!entered->written) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_0_and_the_actual_unit_cost")));
        co_return;
    }
    // This refers into entered, which lives in the coroutine's frame and so outlasts the waits
    // below.
    const WriteOutcome &sent = *entered->written;
    // A kept purchase ends here because the question below is built from the server's answer, with
    // its total and cost updates.
    if (sent.kept()) {
        showKeptOnDevice(this);
        co_return;
    }
    // Held for the owner's approval (nothing changed yet) or refused.
    if (!showServerChange(this, sent, kivo::tr(state, QStringLiteral("could_not_save_the_purchase_check_details"))))
        co_return;
    const ConfirmRequest done = purchaseRecordedQuestion(state, entered->quantityText, sent.answer());
    const bool viewReceipt = co_await DialogService::of(this).confirm(this, done);
    // The ticket is tested again because the page may have closed while the question was open.
    if (!ticket || !viewReceipt)
        co_return;
    co_await openPushedBillingDocuments(this, state);
}

// Corrects the first line of a purchase. Unlike recording, it asks nothing afterwards: the outcome
// is told and the action ends.
QCoro::Task<void> PurchasesScreen::editPurchase(QJsonObject row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Tested before anything is loaded: the correction's path is made from the row's id, and a
    // waiting purchase may only have a local one.
    if (waitsToSync(row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("purchase_still_waiting_to_sync")));
        co_return;
    }
    QList<QJsonObject> products;
    // Tells a failed load from a catalogue that is really empty. Only the failure has a text to
    // show; the empty list ends the action quietly below.
    bool loaded = false;
    try {
        const QList<QJsonObject> found = co_await loadProductsForOfflineUse(state);
        products = found;
        loaded = true;
    } catch (...) {
        // Told below by the text that asks to save the catalogue while online.
        qCWarning(lcUi).noquote() << "purchases: the products of a correction were not loaded:"
                                  << actionErrorText(std::current_exception());
    }
    if (!ticket)
        co_return;
    if (!loaded) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_load_products_open_sell_once_online_so_the_catalogue_is_saved_for_offline_use")), 4000);
        co_return;
    }
    // The correction form takes the first product and the first item without a test, so both lists
    // must have an entry before it opens.
    if (products.isEmpty() || asRows(row.value(QStringLiteral("items"))).isEmpty())
        co_return;
    QCoro::Task<std::optional<WriteOutcome>> asking = runPurchaseCorrectionForm(state, this, row, products, watchedBy(ticket));
    const std::optional<WriteOutcome> sent = co_await std::move(asking);
    if (!ticket || !sent)
        co_return;
    // The result is not needed here, since no step depends on whether the server took the change.
    showServerChange(this, *sent, kivo::tr(state, QStringLiteral("could_not_correct_purchase")));
}

// Gathers everything the removal needs, from the question and the path to the texts for a waiting
// row and a refusal, and leaves the steps themselves to removeOnServer.
QCoro::Task<void> PurchasesScreen::voidPurchase(QJsonObject row)
{
    AppState &state = appState();
    ServerRemoval removal;
    removal.waitingText = kivo::tr(state, QStringLiteral("purchase_still_waiting_to_sync"));
    removal.ask.title = kivo::tr(state, QStringLiteral("void_this_purchase"));
    removal.ask.message =
        kivo::tr(state, QStringLiteral("it_will_leave_reports_and_its_rezor_will_be_reversed_the_audit_history_will_remain"));
    removal.ask.confirmLabel = kivo::tr(state, QStringLiteral("void_purchase"));
    removal.ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // Marks the question as one about a destructive act; its message says that the purchase leaves
    // the reports and that its effect is reversed.
    removal.ask.destructive = true;
    removal.path = purchasePath(valueText(row.value(QStringLiteral("id"))));
    removal.refusalFallback = kivo::tr(state, QStringLiteral("could_not_void_purchase"));
    // A void the server took reloads the page through the write's news.
    QCoro::Task<bool> removing = removeOnServer(this, state, pageTicket(), row, std::move(removal));
    // Whether the purchase was removed is not used, as nothing follows.
    co_await std::move(removing);
}

} // namespace kivo
