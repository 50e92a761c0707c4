/*
 * Lists the expenses of a period and lets them be added, edited and deleted. Loading refreshes the
 * rows and also the business type and properties, which the page keeps and later hands to the
 * form. Changed rows are not patched into the list here: a write to the expenses path triggers a
 * reload instead. Loading and editing each take a ticket before their first wait and test it
 * before touching the page again.
 */
#include "features/expenses/ExpensesScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/TextLookup.h"
#include "features/expenses/ExpenseForm.h"
#include "features/expenses/ExpenseRules.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "ui/PageWrites.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

namespace kivo {

namespace {


// A free function because the base constructor needs these settings before the screen's own
// members exist. The figure names the same "amount" key that present formats for each tile.
PeriodListPage::Fields expensesList()
{
    PeriodListPage::Fields fields;
    fields.name = QStringLiteral("expenses");
    fields.titleKey = QStringLiteral("expenses");
    fields.subtitleKey = QStringLiteral("operating_costs_and_expenditure");
    fields.iconName = QStringLiteral("payments");
    fields.expense = true;
    fields.figure = QStringLiteral("amount");
    fields.module = QStringLiteral("expenses");
    fields.emptyIcon = QStringLiteral("receipt_long");
    fields.emptyTitleKey = QStringLiteral("no_expenses_yet");
    fields.emptyTextKey = QStringLiteral("record_business_costs_to_calculate_accurate_profit");
    return fields;
}

} // namespace

ExpensesScreen::ExpensesScreen(AppState &state, QWidget *parent) : PeriodListPage(state, expensesList(), parent)
{
    setObjectName(QStringLiteral("ExpensesScreen"));
    // Editing goes through addExpense with the row given; the button below calls it without one,
    // which means a new expense.
    rowMenu(QStringLiteral("expenseRowMenu"),
            {{QStringLiteral("edit_expense"), QStringLiteral("expenseEditAction"), [this](QJsonObject row) { return addExpense(row); }},
             {QStringLiteral("delete_expense"), QStringLiteral("expenseDeleteAction"),
              [this](QJsonObject row) { return deleteExpense(row); }}});
    addBottomButton(QStringLiteral("new_expense"), QStringLiteral("add"), QStringLiteral("newExpenseButton"),
                    [this] { return addExpense(); });
    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    // The list and its total follow every expense saved, edited or deleted.
    reloadAfterWritesTo(this, {kExpensesPath});
    // Started without waiting, since a constructor cannot suspend; the page is built while the
    // offline records are being pushed.
    runInBackground(this, syncOfflineRecords(state), "expenses screen push");
}

QCoro::Task<QList<QJsonObject>> ExpensesScreen::loadRows()
{
    // Taken before the first wait, so the test after the last one can tell whether this load still
    // counts.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Role and business type.
    const MemberAccess access = memberAccess(state);
    // Set before any wait, so these two change even if the load is dropped later; the properties
    // are stored only by a load that still counts.
    m_canManage = access.managesRecords();
    m_businessType = access.businessType;
    // The properties the form offers are read beside the list, not before
    // it, and like the list the device's copy stands in after a moment
    // without an answer: a silent server never holds the list for them.
    std::shared_ptr<PendingRead<OfflineValue>> propertiesRead;
    // For other businesses the read stays null, the wait below is skipped and the stored property
    // list ends up empty.
    if (isAccommodationBusiness(m_businessType)) {
        const QString propertiesPath = kAccommodationPropertiesPath;
        const QueryParams noQuery;
        // Started before the list is awaited, so the two waits overlap rather than add up.
        propertiesRead = startPendingRead(loadOfflineValueTold(state, propertiesPath, noQuery));
    }
    const QString kind = kExpenseLocalKind;
    const QString path = kExpensesPath;
    QList<QJsonObject> rows = co_await loadCachedList(state, kind, path);
    QList<QJsonObject> properties;
    if (propertiesRead) {
        co_await awaitPendingRead(state.clock(), propertiesRead, 0);
        try {
            // Rethrown inside the try so that a failed read and an error while unpacking the value
            // end in the same catch. Neither fails the load: the expenses are still returned.
            if (propertiesRead->failure())
                std::rethrow_exception(propertiesRead->failure());
            // The read can succeed and still carry no value; the properties then stay empty.
            if (propertiesRead->value()->value)
                properties = asRows(*propertiesRead->value()->value);
        } catch (...) {
            // The form then offers only the general choice.
            qCWarning(lcUi).noquote() << "expenses: the properties were not read:" << actionErrorText(std::current_exception());
        }
    }
    // Tested before the member is written, so a load that no longer counts leaves the stored
    // properties alone and gives back no rows.
    if (!ticket)
        co_return QList<QJsonObject>();
    // Replaced even when the read failed, so an earlier list of properties is not kept beside
    // newer rows.
    m_properties = properties;
    co_return rows;
}

RecordTile ExpensesScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    tile.title = jsonText(row, QStringLiteral("category"));
    // The lines come without blanks, so no stray bullet appears: a row with property Annex and no
    // description shows "Annex", a bullet and its date.
    tile.subtitle = expenseSubtitleLines(row, screenLanguage(appState())).join(QStringLiteral(" \u2022 "));
    tile.trailing = formatMoney(appState().currencyProvider.code(), decimalFigure(row.value(QStringLiteral("amount"))));
    tile.iconName = QStringLiteral("arrow_upward");
    tile.accent = theme::accentDeepOrange;
    // Set by offlineExpenseRecord on an expense kept on the device.
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    return tile;
}

QCoro::Task<void> ExpensesScreen::addExpense(std::optional<QJsonObject> row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = row.has_value();
    // An edit is a PUT to the server under the row's id and has no device fallback, so a row still
    // waiting to sync is turned away before the form opens.
    if (editing && waitsToSync(*row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("expense_still_waiting_to_sync")));
        co_return;
    }
    // The form gets copies, so a reload while it is open does not change the choices it offers.
    ExpenseFormInput input{row, m_businessType, m_properties};
    QCoro::Task<std::optional<WriteOutcome>> asking = runExpenseForm(state, this, watchedBy(ticket), std::move(input));
    const std::optional<WriteOutcome> sent = co_await std::move(asking);
    // The ticket is tested first because the page may have changed during the wait; no outcome
    // means the form was cancelled, and nothing is shown.
    if (!ticket || !sent)
        co_return;
    // Only a new expense can end here, since the form gives edits no step for keeping them on the
    // device.
    if (sent->kept()) {
        showKeptOnDevice(this);
        co_return;
    }
    // Held for the owner's approval (nothing changed yet) or refused; a sent
    // expense reloads the page through the write's news.
    showServerChange(this, *sent, kivo::tr(state, editing ? QStringLiteral("expense_edits_need_a_live_connection")
                                                          : QStringLiteral("could_not_save_the_expense")));
}

// Only describes the removal, its question and its texts; asking, sending and reporting are left
// to removeOnServer, which also gets the row and the page's ticket.
QCoro::Task<void> ExpensesScreen::deleteExpense(QJsonObject row)
{
    AppState &state = appState();
    ServerRemoval removal;
    removal.waitingText = kivo::tr(state, QStringLiteral("expense_still_waiting_to_sync"));
    removal.ask.title = kivo::tr(state, QStringLiteral("delete_expense"));
    removal.ask.message = kivo::tr(state, QStringLiteral("it_will_be_removed_from_expense_and_profit_reports"));
    removal.ask.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    removal.ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    removal.ask.destructive = true;
    removal.path = expensePath(valueText(row.value(QStringLiteral("id"))));
    removal.refusalFallback = kivo::tr(state, QStringLiteral("could_not_delete_the_expense"));
    // A deletion the server took reloads the page through the write's news.
    QCoro::Task<bool> removing = removeOnServer(this, state, pageTicket(), row, std::move(removal));
    // The result is not needed: the list follows through the reload set up in the constructor.
    co_await std::move(removing);
}

} // namespace kivo
