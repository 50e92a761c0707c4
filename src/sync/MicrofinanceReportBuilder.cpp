/*
 * Builds the microfinance report from lists of loans, ledger entries and borrowers: a summary,
 * detail rows and a daily trend of money lent and collected. The cache entry point loads the lists
 * and calls the list form, which filters by branch, gives nothing when all three are empty, and
 * resolves the period. The loan pass writes disbursements straight into the trend, while the entry
 * pass returns its repayments so that they can be added afterwards; this order decides the order
 * of the trend rows. Some totals cover all dates and others just the period, so where a sum stands
 * relative to the range test matters.
 */
#include "sync/LoanOfflineBuilders.h"
#include "sync/LoanBuilderParts.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "sync/OfflineKit.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

namespace lb = loanbuild;

// ---- Microfinance report

namespace {

// The report's trend: one row per day, in the order the days are first met.
class ReportTrend {
public:
    // Adds to the day's row, creating it at the first call for that day. Callers pass 0 for the
    // side they do not have, so a day with a loan of 500 and a repayment of 80 ends as one row
    // with both figures.
    void add(const QDate &day, double disbursed, double collected)
    {
        auto it = m_index.constFind(day);
        if (it == m_index.constEnd()) {
            // The size before the push is the new row's position, so the index entry has to be
            // made first.
            it = m_index.insert(day, m_days.size());
            m_days.push_back({day.toString(lb::kDateFormat)});
        }
        m_days[*it].disbursed += disbursed;
        m_days[*it].collected += collected;
    }
    // Gives the rows in the order of the add calls; they are not sorted by date.
    QJsonArray rows() const
    {
        QJsonArray rows;
        for (const Day &d : m_days)
            rows.append(QJsonObject{{QStringLiteral("label"), d.label},
                                    {QStringLiteral("disbursed"), d.disbursed},
                                    {QStringLiteral("collected"), d.collected}});
        return rows;
    }

private:
    struct Day {
        QString label;
        double disbursed = 0;
        double collected = 0;
    };
    // The rows keep their order here, while the hash, which has no order of its own, only finds a
    // day's position.
    std::vector<Day> m_days;
    QHash<QDate, std::size_t> m_index;
};

// The report's figures and rows of the loans.
struct ReportLoans {
    // activeLoans counts all loans that are not paid, overdue ones included; portfolioActive
    // counts just those whose status is "active".
    qint64 activeLoans = 0, overdueLoans = 0, paidLoans = 0, portfolioActive = 0;
    // outstanding, overdueBalance and totalDisbursed cover all dates; disbursedPeriod is limited
    // to the period.
    double outstanding = 0, overdueBalance = 0, totalDisbursed = 0, disbursedPeriod = 0;
    QJsonArray disbursements, overdueRows, highRisk;
};

// Sorts each loan into the figures and rows it belongs to and adds the period's disbursements to
// the caller's trend. Paid loans leave the loop early, and so do loans that are not overdue, so a
// new figure has to be placed before the exit that would skip it.
ReportLoans reportLoans(const QList<QJsonObject> &loans, const LocalDateRange &range, ReportTrend &trend)
{
    ReportLoans r;
    for (const QJsonObject &loan : loans) {
        const QString status = lb::textOf(loan, QStringLiteral("status"));
        const double principal = lb::moneyOf(loan, QStringLiteral("principal"));
        const double balance = lb::moneyOf(loan, QStringLiteral("balance"));
        // Added before any test, so paid loans and loans from outside the period count here too.
        r.totalDisbursed += principal;
        const QDate disbursed = lb::looseDay(loan.value(QStringLiteral("disbursed_date")));
        if (lb::inRange(disbursed, range)) {
            r.disbursedPeriod += principal;
            trend.add(disbursed, principal, 0);
            // The rows carry the loan's values as they were stored, not the numbers parsed for the
            // sums; a missing value goes through presentOrNull.
            r.disbursements.append(QJsonObject{
                {QStringLiteral("loan_id"), lb::presentOrNull(loan.value(QStringLiteral("id")))},
                {QStringLiteral("borrower_name"), lb::presentOrNull(loan.value(QStringLiteral("borrower_name")))},
                {QStringLiteral("borrower_phone"), lb::presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
                {QStringLiteral("principal"), lb::presentOrNull(loan.value(QStringLiteral("principal")))},
                {QStringLiteral("total_due"), lb::presentOrNull(loan.value(QStringLiteral("total_due")))},
                {QStringLiteral("disbursed_date"), lb::presentOrNull(loan.value(QStringLiteral("disbursed_date")))},
                {QStringLiteral("due_date"), lb::presentOrNull(loan.value(QStringLiteral("due_date")))},
                {QStringLiteral("status"), lb::presentOrNull(loan.value(QStringLiteral("status")))}});
        }
        // Comes after the disbursement part, so a loan both handed out in the period and already
        // repaid still has its row and its place in the trend.
        if (status == QLatin1String("paid")) {
            ++r.paidLoans;
            continue;
        }
        // With one paid loan, two active and one overdue, activeLoans ends at 3, portfolioActive
        // at 2 and overdueLoans at 1.
        ++r.activeLoans;
        r.outstanding += balance;
        if (status == QLatin1String("active"))
            ++r.portfolioActive;
        if (status != QLatin1String("overdue"))
            continue;
        ++r.overdueLoans;
        r.overdueBalance += balance;
        // A missing count of days is shown as 0, unlike the other fields of the row; no count is
        // worked out from the due date.
        const QJsonValue daysOverdue = loan.value(QStringLiteral("days_overdue"));
        r.overdueRows.append(QJsonObject{
            {QStringLiteral("loan_id"), lb::presentOrNull(loan.value(QStringLiteral("id")))},
            {QStringLiteral("borrower_name"), lb::presentOrNull(loan.value(QStringLiteral("borrower_name")))},
            {QStringLiteral("borrower_phone"), lb::presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
            {QStringLiteral("balance"), lb::presentOrNull(loan.value(QStringLiteral("balance")))},
            {QStringLiteral("due_date"), lb::presentOrNull(loan.value(QStringLiteral("due_date")))},
            {QStringLiteral("days_overdue"), isMissing(daysOverdue) ? QJsonValue(0) : daysOverdue},
            {QStringLiteral("installment_amount"), lb::presentOrNull(loan.value(QStringLiteral("installment_amount")))}});
        // One row is added per overdue loan, so its loan count is fixed at 1. A borrower with two
        // overdue loans appears twice, where the dashboard merges them into one row.
        r.highRisk.append(QJsonObject{
            {QStringLiteral("name"), lb::presentOrNull(loan.value(QStringLiteral("borrower_name")))},
            {QStringLiteral("phone"), lb::presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
            {QStringLiteral("overdue_balance"), lb::presentOrNull(loan.value(QStringLiteral("balance")))},
            {QStringLiteral("overdue_loans"), 1},
            {QStringLiteral("status"), QStringLiteral("overdue")}});
    }
    return r;
}

// The report's figures and rows of the ledger's entries in the period.
struct ReportEntries {
    // totalCollected takes in repayments of any date; the other three are limited to the period.
    double totalCollected = 0, collectedPeriod = 0, interestIncome = 0, expensesPeriod = 0;
    QJsonArray collections;
    lb::NamedSums expenseCategories;
    // Day and amount of each repayment, kept for the trend, which this pass does not touch.
    std::vector<std::pair<QDate, double>> repaymentsInRange;
};

// Repayments are totalled before the range test and everything else after it. The tests that
// follow are separate, not a chain, so each one looks at the entry on its own.
ReportEntries reportEntries(const QList<QJsonObject> &entries, const LocalDateRange &range)
{
    ReportEntries r;
    for (const QJsonObject &entry : entries) {
        const QString type = lb::textOf(entry, QStringLiteral("entry_type"));
        const double amount = lb::moneyOf(entry, QStringLiteral("amount"));
        const bool repayment = type == QLatin1String("loan_repayment");
        if (repayment)
            r.totalCollected += amount;
        const QDate day = lb::looseDay(entry.value(QStringLiteral("entry_date")));
        // Any sum that should ignore the period has to be made above this line.
        if (!lb::inRange(day, range))
            continue;
        if (repayment) {
            r.collectedPeriod += amount;
            r.repaymentsInRange.emplace_back(day, amount);
            const QJsonValue person = entry.value(QStringLiteral("person_name"));
            const QJsonValue method = entry.value(QStringLiteral("payment_method"));
            // The row shows the payer's name, or the entry's category when no name was stored, and
            // takes cash as the method when none is given.
            r.collections.append(QJsonObject{
                {QStringLiteral("borrower_name"),
                 isMissing(person) ? lb::presentOrNull(entry.value(QStringLiteral("category"))) : person},
                {QStringLiteral("amount"), lb::presentOrNull(entry.value(QStringLiteral("amount")))},
                {QStringLiteral("payment_date"), lb::presentOrNull(entry.value(QStringLiteral("entry_date")))},
                {QStringLiteral("payment_method"), isMissing(method) ? QJsonValue(QStringLiteral("cash")) : method},
                {QStringLiteral("note"), lb::presentOrNull(entry.value(QStringLiteral("description")))}});
        }
        // Counts the full amount of an entry that is income from interest. Repayments are not
        // split by the payer's loans here, as the dashboard does, so the interest figures of the
        // two can differ.
        if (interestIncomeEntry(entry))
            r.interestIncome += amount;
        if (type == QLatin1String("expense")) {
            r.expensesPeriod += amount;
            const QJsonValue category = entry.value(QStringLiteral("category"));
            // Expenses without a category are summed together under the name "Expense", along with
            // any that really carry that name.
            r.expenseCategories.add(isMissing(category) ? QStringLiteral("Expense") : valueText(category), amount);
        }
    }
    return r;
}

} // namespace

// Filters the lists, runs the loan and entry passes, then assembles the answer. The lists come as
// loans, entries, borrowers, a different order from the dashboard's; they share one type, so the
// compiler would not notice a mix-up.
std::optional<QJsonObject> microfinanceReportFromLists(const QList<QJsonObject> &allLoans,
                                                       const QList<QJsonObject> &allEntries,
                                                       const QList<QJsonObject> &allBorrowers,
                                                       const std::optional<QString> &branchId,
                                                       const QString &periodKey, const QDateTime &customStart,
                                                       const QDateTime &customEnd, const QDateTime &now)
{
    const QList<QJsonObject> loans = lb::forBranch(allLoans, branchId);
    const QList<QJsonObject> entries = lb::forBranch(allEntries, branchId);
    const QList<QJsonObject> borrowers = lb::forBranch(allBorrowers, branchId);
    if (loans.isEmpty() && entries.isEmpty() && borrowers.isEmpty())
        return std::nullopt;

    // Custom dates are replaced by empty ones for any other period, so dates left over from an
    // earlier choice cannot shift the range.
    const bool custom = periodKey == QLatin1String("custom");
    const LocalDateRange range =
        resolvePeriodRange(periodKey, now, custom ? customStart : QDateTime(), custom ? customEnd : QDateTime());

    // Shared by both sources, so that money lent and collected on one day meets in a single row.
    ReportTrend trend;
    // Runs before the repayments are added, so days with disbursements come first, in loan order.
    // Loans on 5 and 2 March and repayments on 2 and 4 March give the rows 5, 2, 4.
    const ReportLoans lent = reportLoans(loans, range, trend);
    const ReportEntries money = reportEntries(entries, range);
    // Repayments join the trend after every disbursement.
    for (const auto &[day, amount] : money.repaymentsInRange)
        trend.add(day, 0, amount);
    const qint64 activeLoans = lent.activeLoans, overdueLoans = lent.overdueLoans, paidLoans = lent.paidLoans,
                 portfolioActive = lent.portfolioActive;
    const double outstanding = lent.outstanding, overdueBalance = lent.overdueBalance,
                 totalDisbursed = lent.totalDisbursed, disbursedPeriod = lent.disbursedPeriod;
    const double totalCollected = money.totalCollected, collectedPeriod = money.collectedPeriod,
                 interestIncome = money.interestIncome, expensesPeriod = money.expensesPeriod;

    qint64 activeBorrowers = 0;
    for (const QJsonObject &borrower : borrowers) {
        const QJsonValue status = borrower.value(QStringLiteral("status"));
        // A borrower stored without a status counts as active.
        if (isMissing(status) || valueText(status) == QLatin1String("active"))
            ++activeBorrowers;
    }

    const QJsonArray trendRows = trend.rows();

    QJsonObject summary;
    summary.insert(QStringLiteral("total_borrowers"), static_cast<qint64>(borrowers.size()));
    summary.insert(QStringLiteral("active_borrowers"), activeBorrowers);
    summary.insert(QStringLiteral("active_loans"), activeLoans);
    summary.insert(QStringLiteral("overdue_loans"), overdueLoans);
    summary.insert(QStringLiteral("paid_loans"), paidLoans);
    // Equals active_loans plus paid_loans, because the loan pass puts each loan in exactly one of
    // the two.
    summary.insert(QStringLiteral("total_loans"), static_cast<qint64>(loans.size()));
    summary.insert(QStringLiteral("outstanding_balance"), outstanding);
    summary.insert(QStringLiteral("overdue_balance"), overdueBalance);
    summary.insert(QStringLiteral("total_disbursed"), totalDisbursed);
    summary.insert(QStringLiteral("total_collected"), totalCollected);
    summary.insert(QStringLiteral("disbursed_period"), disbursedPeriod);
    summary.insert(QStringLiteral("collected_period"), collectedPeriod);
    summary.insert(QStringLiteral("expected_collections"), collectedPeriod);
    summary.insert(QStringLiteral("interest_income_period"), interestIncome);
    summary.insert(QStringLiteral("expenses_period"), expensesPeriod);
    // Interest income less expenses, both of the period; it is negative when expenses are higher.
    summary.insert(QStringLiteral("net_profit_period"), interestIncome - expensesPeriod);
    // The share of the unpaid money that is overdue: 250 of 1000 gives 25 percent. The test avoids
    // dividing by zero when nothing is owed.
    summary.insert(QStringLiteral("par_percent"),
                   outstanding > 0 ? lb::percentText(overdueBalance / outstanding * 100) : QStringLiteral("0.00"));
    // Money collected in the period against money lent in it: 800 on 1000 gives 80 percent. The
    // repayments may belong to older loans, so it can pass 100. A period without lending gives
    // "0".
    summary.insert(QStringLiteral("collection_rate_percent"),
                   disbursedPeriod > 0 ? lb::percentText(collectedPeriod / disbursedPeriod * 100) : QStringLiteral("0"));

    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("start_date"), range.start.toString(lb::kDateFormat));
    out.insert(QStringLiteral("end_date"), range.end.toString(lb::kDateFormat));
    out.insert(QStringLiteral("location_id"), lb::branchValue(branchId));
    out.insert(QStringLiteral("summary"), summary);
    // This active count leaves out overdue loans, unlike active_loans in the summary, so an
    // overdue loan is not shown in two parts of the portfolio.
    out.insert(QStringLiteral("portfolio"), QJsonObject{{QStringLiteral("active"), portfolioActive},
                                                        {QStringLiteral("overdue"), overdueLoans},
                                                        {QStringLiteral("paid"), paidLoans}});
    out.insert(QStringLiteral("trend"), trendRows);
    out.insert(QStringLiteral("disbursements"), lent.disbursements);
    out.insert(QStringLiteral("collections"), money.collections);
    out.insert(QStringLiteral("overdue_loans"), lent.overdueRows);
    out.insert(QStringLiteral("due_schedule"), QJsonArray());
    out.insert(QStringLiteral("aging"), QJsonArray());
    out.insert(QStringLiteral("borrower_performance"), QJsonArray());
    out.insert(QStringLiteral("high_risk_borrowers"), lent.highRisk);
    out.insert(QStringLiteral("expense_categories"), money.expenseCategories.rows());
    out.insert(QStringLiteral("offline_built"), true);
    return out;
}

// Loads the three kept lists and uses the state's clock for the present time, which leaves the
// arithmetic in the list form free of any stored state.
std::optional<QJsonObject> buildMicrofinanceReportFromCache(AppState &state, const std::optional<QString> &branchId,
                                                            const QString &periodKey, const QDateTime &customStart,
                                                            const QDateTime &customEnd)
{
    const QList<QJsonObject> loans = loadLocalFinanceList(state, kLoansPath);
    const QList<QJsonObject> entries = loadLocalFinanceList(state, kFinanceEntriesPath);
    const QList<QJsonObject> borrowers = loadLocalFinanceList(state, kBorrowersPath);
    return microfinanceReportFromLists(loans, entries, borrowers, branchId, periodKey, customStart, customEnd,
                                       state.clock().now());
}

} // namespace kivo
