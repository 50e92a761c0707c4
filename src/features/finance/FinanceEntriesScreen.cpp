#include "features/finance/FinanceEntriesScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceEntriesParts.h"
#include "features/finance/TransactionApprovalAlerts.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/KindRowHeights.h"
#include "ui/LendingWidgets.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>

#include <utility>

namespace kivo {

namespace {

const QString kEntryIdPrefix = QStringLiteral("offline_entry_");

void keepOldRemoved(AppState &state, const SessionScope &scope, const QJsonObject &entry);
QCoro::Task<bool> correctByReplacing(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject entry,
                                     QJsonObject body, WriteOutcome refused);

// The ledger as a period list: no money header, its rows placed by their
// calendar "entry_date", a month (or the mode's period) first, a custom
// range of the last 30 days and any day the dialog offers.
PeriodListPage::Fields ledgerList(FinanceEntriesMode mode)
{
    PeriodListPage::Fields fields;
    fields.name = QStringLiteral("finance");
    fields.emptyIcon = QStringLiteral("receipt_long");
    fields.emptyTitleKey = QStringLiteral("record_your_first_money_activity");
    fields.dayField = QStringLiteral("entry_date");
    fields.periodKey = defaultLedgerPeriod(mode);
    // The custom range starts as the last 30 days: today and 29 days back.
    fields.customDays = 30;
    fields.offeredDays = [](const QDate &) { return DateRange{QDate(2020, 1, 1), QDate(2040, 1, 1)}; };
    return fields;
}

} // namespace

FinanceEntriesScreen::FinanceEntriesScreen(AppState &state, QString businessType, FinanceEntriesMode mode, QWidget *parent)
    : PeriodListPage(state, ledgerList(mode), parent), m_businessType(std::move(businessType)), m_mode(mode)
{
    setObjectName(QStringLiteral("FinanceEntriesScreen"));
    m_filter.mode = m_mode;
    m_filter.allowedTypes = allowedEntryTypes(m_mode, m_businessType);
    if (m_businessType == QLatin1String("microfinance")) {
        m_branch = new FinanceBranchChooser(state, this);
        setFilterBar(m_branch->row());
        // Every branch reads the same kept list: a choice cuts it again.
        connect(m_branch, &FinanceBranchChooser::changed, this, [this] {
            m_filter.branchId = m_branch->chosen();
            refilter();
        });
    }
    if (m_mode != FinanceEntriesMode::all) {
        QLabel *title = roleLabel(kivo::tr(state, m_mode == FinanceEntriesMode::expenses ? QStringLiteral("expenses")
                                                                                        : QStringLiteral("collections")),
                                  TextRole::Title, this);
        title->setObjectName(QStringLiteral("financeLedgerTitle"));
        addUnderPeriodBar(title);
    }
    m_approvalCard = new TransactionApprovalAlerts(state, [this] { reload(); }, this);
    addUnderPeriodBar(m_approvalCard);
    if (m_mode == FinanceEntriesMode::expenses)
        setApprovalModule(QStringLiteral("expenses"));
    rowMenu(QStringLiteral("entryRowMenu"),
            {{QStringLiteral("edit"), QStringLiteral("entryEditAction"), [this](QJsonObject row) { return editEntry(row); }},
             {QStringLiteral("delete"), QStringLiteral("entryDeleteAction"),
              [this](QJsonObject row) { return deleteEntry(row); }}});
    addBottomButton(QStringLiteral("record_entry"), QStringLiteral("add"), QStringLiteral("recordEntryButton"),
                    [this] { return addEntry(); });
    // A row with a person line is taller than one without: each row takes
    // the height of its kind, never the first row's.
    useKindRowHeights(listView(), filterModel(), [](const QJsonObject &entry) { return ledgerTileKind(entry); });
    watchRevision(state.syncRevisionProvider);
    // A review or an entry whose answer was lost: read again once the server answers.
    connect(&WriteNews::of(state.writes()), &WriteNews::serverAnsweredAfterLoss, this, &ShellPage::reload);
}

std::optional<QString> FinanceEntriesScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

// Every kept entry; the period, the mode's types and the branch cut them.
// A long list is read in place: the list decodes the entries it shows.
QCoro::Task<JsonRows> FinanceEntriesScreen::loadRowSet()
{
    // The user's Refresh reads the waiting requests again too.
    if (refreshAsked())
        runInBackground(m_approvalCard, m_approvalCard->load(), "transaction approval requests");
    m_filter.branchId = selectedLocationId();
    JsonRows kept = co_await loadOfflineFinanceRows(appState(), kFinanceEntriesPath, ledgerReadKeys());
    // A saved entry is kept at the end of the device's copy: the list shows
    // every entry where its day puts it. The days read for the order are
    // the ones the period cuts by.
    LedgerRowOrder order = ledgerOrdered(kept);
    knowRowDays(order.entries, std::move(order.dayKeys));
    co_return std::move(order.entries);
}

void FinanceEntriesScreen::rowsLoaded()
{
    if (m_branch)
        m_branch->showChosen();
    PeriodListPage::rowsLoaded();
}

bool FinanceEntriesScreen::accepts(const QJsonObject &row) const
{
    return PeriodListPage::accepts(row) && ledgerKeepsKind(row, m_filter);
}

bool FinanceEntriesScreen::acceptsRow(int sourceRow) const
{
    return onPeriodAt(sourceRow) && ledgerKeepsKindAt(model()->rows(), sourceRow, m_filter);
}

// A loan repayment is changed from its loan: no menu.
bool FinanceEntriesScreen::allowsRowMenu(const QJsonObject &row) const
{
    return entryEditableInLedger(row);
}

RecordTile FinanceEntriesScreen::present(const QJsonObject &row) const
{
    const bool in = isMoneyInEntry(jsonText(row, QStringLiteral("entry_type")));
    RecordTile tile;
    tile.title = shownFinanceCategory(screenLanguage(appState()), jsonText(row, QStringLiteral("category")));
    tile.subtitle = jsonText(row, QStringLiteral("entry_date")) + QStringLiteral(" \u2022 ")
        + jsonText(row, QStringLiteral("description"));
    if (ledgerShowsPerson(row))
        tile.addLine(valueText(row.value(QStringLiteral("person_name"))));
    tile.iconName = in ? QStringLiteral("south_west") : QStringLiteral("north_east");
    tile.accent = in ? theme::success : theme::danger;
    tile.trailing = (in ? QStringLiteral("+ ") : QStringLiteral("- "))
        + formatMoney(appState().currencyProvider.code(), row.value(QStringLiteral("amount")));
    tile.trailingColor = in ? theme::success : theme::danger;
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    // A loan repayment is changed from its loan: no button.
    if (entryEditableInLedger(row))
        tile.button.iconName = QStringLiteral("more_vert");
    return tile;
}

QCoro::Task<QStringList> FinanceEntriesScreen::categorySuggestions()
{
    // The page may close while the reads wait: they hold no part of it.
    return entryCategorySuggestionsOf(appState(), m_businessType);
}

QCoro::Task<void> FinanceEntriesScreen::addEntry()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QList<EntryTypeOption> types = recordableEntryTypes(m_mode, m_businessType);
    if (types.isEmpty())
        co_return;
    const QStringList suggestions = co_await categorySuggestions();
    if (!ticket)
        co_return;
    EntryFormFields fields;
    fields.withType = true;
    fields.categoryHint = m_businessType == QLatin1String("custom") ? kivo::tr(state, QStringLiteral("category_hint")) : QString();
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_donor_optional"));
    AppForm *form = entryForm(state, this, kivo::tr(state, QStringLiteral("record_money_activity")),
                              kivo::tr(state, QStringLiteral("save_entry")), fields, types, suggestions, std::nullopt);
    AppState *statePtr = &state;
    const std::optional<QString> branch = selectedLocationId();
    const QString firstType = types.front().type;
    FormWriteBuild build = [form, statePtr, branch, firstType]() -> std::optional<ConfirmedWrite> {
        QString type = form->pickerValue(QStringLiteral("entryType"));
        if (type.isEmpty())
            type = firstType;
        const QJsonObject body = newEntryBody(entryInputOf(form, type, statePtr->clock().now().date()), branch);
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.path = kFinanceEntriesPath;
        write.body = ApiBody(body);
        write.afterSent = keepAnsweredEntry;
        // Without the server: the entry is queued for the push (its body
        // without id) and shown at once under its device id.
        const QString id = kEntryIdPrefix + newUuidV4();
        QJsonObject row = body;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("pending_offline"), true);
        write.keep = [kept = LendingKeep{QStringLiteral("finance_entry"), id, body, {{kFinanceEntriesPath, row}}}](
                         DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!ticket || !outcome)
        co_return;
    if (outcome->kept()) {
        reload();
        showKeptOnDevice(this);
        co_return;
    }
    if (showServerChange(this, *outcome, kivo::tr(state, QStringLiteral("could_not_save_entry")))) {
        reload();
        showSnackBar(this, kivo::tr(state, QStringLiteral("entry_saved")));
    }
}

QCoro::Task<void> FinanceEntriesScreen::editEntry(QJsonObject entry)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!entryEditableInLedger(entry))
        co_return;
    // Never sent to the server by its device id.
    if (waitsToSync(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("entry_still_waiting_to_sync")));
        co_return;
    }
    const QStringList suggestions = co_await categorySuggestions();
    if (!ticket)
        co_return;
    EntryFormFields fields;
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_optional"));
    AppForm *form = entryForm(state, this, kivo::tr(state, QStringLiteral("edit_transaction")),
                              kivo::tr(state, QStringLiteral("save_changes")), fields, {}, suggestions, entry);
    AppState *statePtr = &state;
    const QString id = valueText(entry.value(QStringLiteral("id")));
    const QString type = jsonText(entry, QStringLiteral("entry_type"));
    auto sentBody = std::make_shared<QJsonObject>();
    FormWriteBuild build = [form, statePtr, id, type, sentBody]() -> std::optional<ConfirmedWrite> {
        *sentBody = editedEntryBody(entryInputOf(form, type, statePtr->clock().now().date()));
        ConfirmedWrite write; // corrections need the server
        write.operationId = newOperationId();
        write.method = QStringLiteral("PUT");
        write.path = financeEntryPath(id);
        write.body = ApiBody(*sentBody);
        nameLostAnswer(write, QStringLiteral("lost_answer_finance_edit"));
        write.afterSent = keepAnsweredEntry;
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!outcome)
        co_return;
    const std::optional<int> status = outcome->refused() ? refusalStatus(outcome->failure) : std::nullopt;
    if (status == 404 || status == 405) {
        // A server without the correction route: the entry is replaced.
        QCoro::Task<bool> replacing = correctByReplacing(this, state, ticket, entry, *sentBody, *outcome);
        const bool replaced = co_await std::move(replacing);
        if (replaced && ticket)
            reload();
        co_return;
    }
    if (!ticket)
        co_return;
    if (outcome->refused()) {
        showSnackBar(this, serverDetailOr(outcome->failure, kivo::tr(state, QStringLiteral("could_not_update_transaction"))));
        co_return;
    }
    if (showServerChange(this, *outcome, kivo::tr(state, QStringLiteral("could_not_update_transaction"))))
        reload();
}

namespace {

// Takes an entry the server no longer has out of the kept list.
void keepOldRemoved(AppState &state, const SessionScope &scope, const QJsonObject &entry)
{
    upsertOfflineFinanceListItem(state, scope, kFinanceEntriesPath, entry, true);
    state.notifyLocalDataChanged(true);
}

// A correction on a server without the correction route: the corrected entry
// is recorded anew (with the old one's branch), then the old one removed. It
// runs to its end when the page has closed; the page is touched only while
// its ticket holds. True when the page should reload.
QCoro::Task<bool> correctByReplacing(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject entry,
                                     QJsonObject body, WriteOutcome refused)
{
    // The new entry keeps the old one's branch.
    if (entry.contains(QStringLiteral("location_id")) && !entry.value(QStringLiteral("location_id")).isNull())
        body.insert(QStringLiteral("location_id"), entry.value(QStringLiteral("location_id")));
    ConfirmedWrite post;
    post.operationId = newOperationId();
    post.path = kFinanceEntriesPath;
    post.body = ApiBody(body);
    post.afterSent = keepAnsweredEntry;
    post.scope = refused.scope;
    post.client = refused.client;
    QCoro::Task<WriteOutcome> posting = state.writes().run(std::move(post), watchedBy(ticket));
    const WriteOutcome created = co_await std::move(posting);
    if (!created.sent()) {
        if (ticket && !showHeldNotice(page, created))
            showSnackBar(page, serverDetailOr(created.failure, kivo::tr(state, QStringLiteral("could_not_update_transaction"))));
        co_return false;
    }
    ConfirmedWrite removal;
    removal.operationId = newOperationId();
    removal.method = QStringLiteral("DELETE");
    removal.path = financeEntryPath(valueText(entry.value(QStringLiteral("id"))));
    removal.scope = created.scope;
    removal.client = created.client;
    removal.afterSent = [entry](AppState &s, const SessionScope &scope, const ApiResponse &) {
        upsertOfflineFinanceListItem(s, scope, kFinanceEntriesPath, entry, true);
    };
    QCoro::Task<WriteOutcome> removing = state.writes().run(std::move(removal), watchedBy(ticket));
    const WriteOutcome removed = co_await std::move(removing);
    if (removed.refused() && refusalStatus(removed.failure) == 404)
        keepOldRemoved(state, removed.scope, entry);
    if (!ticket)
        co_return false;
    // The new entry is kept whatever became of the old one.
    if (removed.refused() && refusalStatus(removed.failure) != 404)
        showSnackBar(page, kivo::tr(state, QStringLiteral("old_entry_not_removed")));
    else if (removed.held())
        showHeldNotice(page, removed);
    co_return true;
}

} // namespace

QCoro::Task<void> FinanceEntriesScreen::deleteEntry(QJsonObject entry)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!entryEditableInLedger(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("loan_repayments_cannot_be_deleted_here")), 4000);
        co_return;
    }
    if (waitsToSync(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("entry_still_waiting_to_sync")));
        co_return;
    }
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete"));
    ask.message = kivo::tr(state, QStringLiteral("entry_removed_from_reports_notice"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write; // removals need the server
    write.operationId = newOperationId();
    write.method = QStringLiteral("DELETE");
    write.path = financeEntryPath(valueText(entry.value(QStringLiteral("id"))));
    nameLostAnswer(write, QStringLiteral("lost_answer_finance_edit"));
    // Taken out of the kept list only once the server took it: a held
    // removal leaves the entry, whether or not the ledger is still open.
    write.afterSent = [entry](AppState &s, const SessionScope &scope, const ApiResponse &) {
        upsertOfflineFinanceListItem(s, scope, kFinanceEntriesPath, entry, true);
    };
    QCoro::Task<WriteOutcome> removing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(removing);
    // Already gone on the server (another device removed it): gone here too, silently.
    if (outcome.refused() && refusalStatus(outcome.failure) == 404) {
        keepOldRemoved(state, outcome.scope, entry);
        if (ticket)
            reload();
        co_return;
    }
    if (!ticket)
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_save_entry"))));
        co_return;
    }
    if (showServerChange(this, outcome, kivo::tr(state, QStringLiteral("could_not_save_entry"))))
        reload();
}

} // namespace kivo
