// A lender's collections page: the board of the chosen period and branch
// over the kept entries and loans, and the collection writes under it.

#include "features/finance/CollectionsScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/TextLookup.h"
#include "features/finance/CollectionsBoard.h"
#include "features/finance/FinanceEntriesParts.h"
#include "features/finance/FinanceRules.h"
#include "features/finance/TransactionApprovalAlerts.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "ui/PeriodChooser.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Passed to allowedEntryTypes as the business type. The page fixes it here, so the filter does not
// wait for a business profile to be read.
const QString kLenderType = QStringLiteral("microfinance");

// The row of Record fee / penalty and Record repayment under the page.
QWidget *collectionButtons(AppState &state, QWidget *page, QPushButton **fee, QPushButton **repay)
{
    // The footer owns both buttons; the out pointers let the constructor connect them. The stretch
    // in front pushes them to the far end of the row.
    auto *footer = new QWidget(page);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(12, 4, 12, 8);
    buttons->addStretch(1);
    *fee = makeOutlinedButton(kivo::tr(state, QStringLiteral("record_fee_penalty")), footer, QStringLiteral("receipt"));
    (*fee)->setObjectName(QStringLiteral("recordFeePenaltyButton"));
    (*fee)->setToolTip(kivo::tr(state, QStringLiteral("record_fee_penalty")));
    buttons->addWidget(*fee);
    *repay = makeFilledButton(kivo::tr(state, QStringLiteral("record_repayment")), footer, QStringLiteral("payments"));
    (*repay)->setObjectName(QStringLiteral("recordRepaymentButton"));
    buttons->addWidget(*repay);
    return footer;
}

} // namespace

// showBoard() uses the branch chooser, the period chooser and the board, so all three are built
// before their change signals are connected at the end.
CollectionsScreen::CollectionsScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("CollectionsScreen"));
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 4, 12, 0);
    m_branch = new FinanceBranchChooser(state, this);
    headerLayout->addWidget(m_branch->row());
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("financePeriodBar");
    period.periodKey = defaultLedgerPeriod(FinanceEntriesMode::collections);
    // The custom range starts as the last 30 days: today and 29 days back.
    period.customDays = 30;
    // The argument is ignored: on whatever day the page opens, the days offered run from 1 January
    // 2020 to 1 January 2040.
    period.offeredDays = [](const QDate &) { return DateRange{QDate(2020, 1, 1), QDate(2040, 1, 1)}; };
    m_period = new PeriodChooser(state, this, period);
    headerLayout->addWidget(m_period->bar());
    m_approvalCard = new TransactionApprovalAlerts(state, [this] { reload(); }, header);
    headerLayout->addWidget(m_approvalCard);
    setHeader(header);

    m_board = new CollectionsBoard(state, contentArea());
    contentLayout()->addWidget(m_board, 1);
    QPushButton *fee = nullptr;
    QPushButton *repay = nullptr;
    setFooter(collectionButtons(state, this, &fee, &repay));
    connect(fee, &QPushButton::clicked, this, [this] { runAction(this, recordFeeOrPenalty()); });
    connect(repay, &QPushButton::clicked, this, [this] { runAction(this, recordRepayment()); });
    connect(m_board, &CollectionsBoard::collectRequested, this,
            [this](const QList<QJsonObject> &loans) { runAction(this, collectFrom(loans)); });
    connect(m_board, &CollectionsBoard::historyRequested, this, [this](const QString &name, const QList<QJsonObject> &loans) {
        // An empty list comes from a recent repayment, where only the name is known. It is passed
        // on as no value, so that "no loans given" stays distinct from a list of loans.
        runAction(this, showBorrowerPaymentHistorySheet(
                            this, appState(), name, loans.isEmpty() ? std::nullopt : std::optional<QList<QJsonObject>>(loans)));
    });
    // A period or a branch cuts what the last load read; it reads nothing.
    connect(m_period, &PeriodChooser::changed, this, [this] { showBoard(); });
    connect(m_branch, &FinanceBranchChooser::changed, this, [this] { showBoard(); });
    // The amounts on the board are finished text, so a new currency needs them written again, but
    // no new read.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showBoard(); });
    watchRevision(state.syncRevisionProvider);
}

QCoro::Task<void> CollectionsScreen::load()
{
    // Asked after each wait, before a member is touched. Both reads go into locals and are moved
    // to the members together, so a load that is given up between them leaves the earlier pair in
    // place, and the board does not mix new entries with old loans.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The user's Refresh reads the waiting requests again too.
    if (refreshAsked())
        runInBackground(m_approvalCard, m_approvalCard->load(), "transaction approval requests");
    const QString entriesPath = kFinanceEntriesPath;
    const QueryParams noQuery;
    QList<QJsonObject> entries = co_await loadOfflineList(state, entriesPath, noQuery, true);
    if (!ticket)
        co_return;
    QList<QJsonObject> loans = co_await loadLendingList(state, kLoansPath);
    if (!ticket)
        co_return;
    m_entries = std::move(entries);
    m_loans = std::move(loans);
    m_branch->showChosen();
    showBoard();
}

// Entries are cut by type, branch and period, loans by branch only. With a past month chosen, the
// collected figures see just that month's entries, while the due count and the borrower cards
// still come from all open loans of the branch. The period's days and the board's today are read
// from the same clock.
void CollectionsScreen::showBoard()
{
    AppState &state = appState();
    const std::optional<QString> branch = m_branch->chosen();
    const ListPeriod &period = m_period->period();
    const LedgerFilter filter{FinanceEntriesMode::collections,
                              allowedEntryTypes(FinanceEntriesMode::collections, kLenderType), branch,
                              period.days(state.clock())};
    m_board->show(ledgerRows(m_entries, filter), activeLoansOf(m_loans, branch), state.clock().now().date());
}

QCoro::Task<void> CollectionsScreen::recordRepayment()
{
    // Taken before the user starts and asked after the wait. The page reads again only if
    // something was collected and the ticket still holds; otherwise the board stays as it is.
    const ScreenGuard::Ticket ticket = pageTicket();
    const bool collected = co_await startSmartCollection(this, appState(), m_branch->chosen());
    if (collected && ticket)
        reload();
}

QCoro::Task<void> CollectionsScreen::recordFeeOrPenalty()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // The kivo:: prefix is needed: without it the name would find this method and not the free
    // function that does the recording. The ticket goes along, so the recording can check the page
    // too.
    QCoro::Task<bool> recording = kivo::recordFeeOrPenalty(this, appState(), ticket, m_branch->chosen());
    const bool recorded = co_await std::move(recording);
    if (recorded && ticket)
        reload();
}

// The list is taken by value, so the coroutine owns it across its waits; a reference to the
// signal's argument could be gone by then. It must hold at least one loan, because front() picks
// the one to pay, and the whole group goes along with it.
QCoro::Task<void> CollectionsScreen::collectFrom(QList<QJsonObject> loans)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const bool saved = co_await recordLoanPayment(this, appState(), loans.front(), loans);
    if (saved && ticket)
        reload();
}

} // namespace kivo
