#include "sync/LoanOfflineBuilders.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "sync/LoanDashboardSnapshots.h"
#include "sync/OfflineKit.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");


QJsonValue presentOrNull(const QJsonValue &v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; }

QString textOf(const QJsonObject &row, const QString &key) { return valueText(row.value(key)); }

double moneyOf(const QJsonObject &row, const QString &key) { return plainMoney(row.value(key)); }

// The local calendar date of a record's date value (as parseLooseDate reads
// it); invalid when there is none. A plain "yyyy-MM-dd" text is read directly:
// it names its own local day, and the builders meet thousands of them.
QDate looseDay(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
            int digits[10] = {};
            bool plain = true;
            for (int i = 0; i < 10 && plain; ++i) {
                if (i == 4 || i == 7)
                    continue;
                const char16_t c = text.at(i).unicode();
                plain = c >= u'0' && c <= u'9';
                digits[i] = c - u'0';
            }
            if (plain) {
                const QDate date(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                                 digits[5] * 10 + digits[6], digits[8] * 10 + digits[9]);
                if (date.isValid())
                    return date;
            }
        }
    }
    const QDateTime time = parseLooseDate(value);
    return time.isValid() ? time.date() : QDate();
}

bool inRange(const QDate &day, const LocalDateRange &range)
{
    return day.isValid() && day >= range.start && day <= range.end;
}

// Rows whose `location_id`, as text, equals the branch id; all rows without a branch.
QList<QJsonObject> forBranch(const QList<QJsonObject> &rows, const std::optional<QString> &branchId)
{
    if (!branchId)
        return rows;
    QList<QJsonObject> out;
    const QString key = QStringLiteral("location_id");
    for (const QJsonObject &row : rows) {
        const QJsonValue location = row.value(key);
        if (!isMissing(location) && valueText(location) == *branchId)
            out.append(row);
    }
    return out;
}

QJsonValue branchValue(const std::optional<QString> &branchId)
{
    return branchId ? QJsonValue(*branchId) : QJsonValue(QJsonValue::Null);
}

// A loan's interest share: (total_due − principal) ÷ total_due, 0 when
// total_due is 0 or less, never negative.
double interestShare(const QJsonObject &loan)
{
    const double totalDue = moneyOf(loan, QStringLiteral("total_due"));
    if (totalDue <= 0)
        return 0;
    return std::max(0.0, (totalDue - moneyOf(loan, QStringLiteral("principal"))) / totalDue);
}

struct Candidate {
    double balance;
    double share;
};

double spreadExtra(const std::vector<Candidate> &candidates, double amount)
{
    if (candidates.empty())
        return 0;
    if (candidates.size() == 1)
        return amount * candidates.front().share;
    double totalBalance = 0;
    for (const Candidate &c : candidates)
        totalBalance += c.balance;
    double extra = 0;
    if (totalBalance > 0) {
        for (const Candidate &c : candidates)
            extra += amount * c.balance / totalBalance * c.share;
    } else {
        const double each = amount / static_cast<double>(candidates.size());
        for (const Candidate &c : candidates)
            extra += each * c.share;
    }
    return extra;
}

// The candidates of each payer name: unpaid loans when the name has any, else all its loans.
class RepaymentIndex {
public:
    explicit RepaymentIndex(const QList<QJsonObject> &loans)
    {
        for (const QJsonObject &loan : loans) {
            const QString name = textOf(loan, QStringLiteral("borrower_name"));
            const Candidate c{moneyOf(loan, QStringLiteral("balance")), interestShare(loan)};
            Lists &lists = m_byName[name];
            lists.all.push_back(c);
            if (textOf(loan, QStringLiteral("status")) != QLatin1String("paid"))
                lists.unpaid.push_back(c);
        }
    }

    double extra(const QString &payerName, double amount) const
    {
        const auto it = m_byName.constFind(payerName);
        if (it == m_byName.constEnd())
            return 0;
        return spreadExtra(it->unpaid.empty() ? it->all : it->unpaid, amount);
    }

private:
    struct Lists {
        std::vector<Candidate> unpaid;
        std::vector<Candidate> all;
    };
    QHash<QString, Lists> m_byName;
};

// Sums by name in the order the names are first met.
class NamedSums {
public:
    void add(const QString &name, double amount)
    {
        auto it = m_index.constFind(name);
        if (it == m_index.constEnd()) {
            m_index.insert(name, m_rows.size());
            m_rows.push_back({name, amount});
        } else {
            m_rows[*it].second += amount;
        }
    }
    QJsonArray rows() const
    {
        QJsonArray out;
        for (const auto &[name, amount] : m_rows)
            out.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("amount"), amount}});
        return out;
    }

private:
    QHash<QString, qsizetype> m_index;
    std::vector<std::pair<QString, double>> m_rows;
};

QString percentText(double value)
{
    return QString::number(roundHalfAwayFromZero(value, 2), 'f', 2);
}

// The change of a figure against its previous value, in percent; null when both are 0.
QJsonValue changePercent(double current, double previous)
{
    if (previous != 0)
        return (current - previous) / std::fabs(previous) * 100;
    if (current != 0)
        return 100.0;
    return QJsonValue(QJsonValue::Null);
}

} // namespace

double repaymentExtraForBorrower(const QString &payerName, const QList<QJsonObject> &loans, double amount)
{
    std::vector<Candidate> unpaid;
    std::vector<Candidate> all;
    for (const QJsonObject &loan : loans) {
        if (textOf(loan, QStringLiteral("borrower_name")) != payerName)
            continue;
        const Candidate c{moneyOf(loan, QStringLiteral("balance")), interestShare(loan)};
        all.push_back(c);
        if (textOf(loan, QStringLiteral("status")) != QLatin1String("paid"))
            unpaid.push_back(c);
    }
    return spreadExtra(unpaid.empty() ? all : unpaid, amount);
}

// ---- Microfinance dashboard

QJsonObject emptyMicrofinanceDashboard(const QString &periodKey)
{
    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    for (const char *key : {"total_members", "new_members", "total_member_savings", "total_loans_issued",
                            "total_disbursed", "outstanding_balance", "available_for_lending",
                            "loans_awaiting_approval", "loan_applications_pending", "pending_approval_requests",
                            "overdue_loans", "defaulted_loans", "repayments_collected", "interest_income",
                            "expenses_period", "net_profit"})
        out.insert(QLatin1String(key), 0);
    out.insert(QStringLiteral("portfolio"),
               QJsonObject{{QStringLiteral("active"), 0}, {QStringLiteral("overdue"), 0}, {QStringLiteral("paid"), 0}});
    out.insert(QStringLiteral("loan_performance"), QJsonArray());
    out.insert(QStringLiteral("high_risk_members"), QJsonArray());
    out.insert(QStringLiteral("upcoming_repayments"), QJsonArray());
    out.insert(QStringLiteral("offline_built"), true);
    out.insert(QStringLiteral("offline_empty"), true);
    return out;
}

namespace {

// The dashboard's sums over the ledger's entries, in one pass.
struct EntryTotals {
    double allIn = 0, allOut = 0, savingsIn = 0, savingsOut = 0;
    double repaymentsCollected = 0, interestFromRepayments = 0, expensesPeriod = 0, feeIncome = 0;
    struct Month {
        double disbursed = 0;
        double collected = 0;
    };
    QMap<int, Month> months; // year × 100 + month, in time order
};

EntryTotals entryTotals(const QList<QJsonObject> &entries, const QList<QJsonObject> &loans, const LocalDateRange &range)
{
    const QString typeKey = QStringLiteral("entry_type");
    const QString amountKey = QStringLiteral("amount");
    const QString dateKey = QStringLiteral("entry_date");
    const QString categoryKey = QStringLiteral("category");
    const RepaymentIndex repayments(loans);
    EntryTotals t;
    for (const QJsonObject &entry : entries) {
        const double amount = plainMoney(entry.value(amountKey));
        const QString type = valueText(entry.value(typeKey));
        const QDate day = looseDay(entry.value(dateKey));
        const QString category = valueText(entry.value(categoryKey)).toLower();
        const bool saving = category.contains(QLatin1String("saving"));
        if (isMoneyInEntryType(type)) {
            t.allIn += amount;
            if (saving)
                t.savingsIn += amount;
        } else if (isMoneyOutEntryType(type)) {
            t.allOut += amount;
            if (saving)
                t.savingsOut += amount;
        }
        if (inRange(day, range)) {
            if (type == QLatin1String("loan_repayment")) {
                t.repaymentsCollected += amount;
                t.interestFromRepayments += repayments.extra(valueText(entry.value(QStringLiteral("person_name"))), amount);
            } else if (type == QLatin1String("expense")) {
                t.expensesPeriod += amount;
            }
            // Fee or interest income (interestIncomeEntry), from the values read above.
            if (isMoneyInEntryType(type) && type != QLatin1String("loan_repayment")
                && (category.contains(QLatin1String("interest")) || category.contains(QLatin1String("fee"))
                    || category.contains(QLatin1String("penalt"))))
                t.feeIncome += amount;
        }
        if (day.isValid()) {
            EntryTotals::Month &month = t.months[day.year() * 100 + day.month()];
            if (type == QLatin1String("loan_disbursement"))
                month.disbursed += amount;
            else if (type == QLatin1String("loan_repayment"))
                month.collected += amount;
        }
    }
    return t;
}

// The dashboard's figures of the loans, and the ten members owing most on
// overdue loans.
struct LoanTotals {
    double outstanding = 0, disbursedInRange = 0;
    qint64 issuedInRange = 0, overdueCount = 0, activeCount = 0, paidCount = 0;
    QSet<QString> borrowersWithUnpaidLoan;
    QJsonArray highRisk;
};

LoanTotals loanTotals(const QList<QJsonObject> &loans, const LocalDateRange &range)
{
    LoanTotals t;
    struct Risk {
        QJsonObject row;
        double balance = 0;
        qint64 loans = 0;
    };
    std::vector<Risk> risks;
    QHash<QString, std::size_t> riskIndex;
    for (const QJsonObject &loan : loans) {
        const QString status = textOf(loan, QStringLiteral("status"));
        const double balance = moneyOf(loan, QStringLiteral("balance"));
        if (inRange(looseDay(loan.value(QStringLiteral("disbursed_date"))), range)) {
            ++t.issuedInRange;
            t.disbursedInRange += moneyOf(loan, QStringLiteral("principal"));
        }
        if (status == QLatin1String("paid")) {
            ++t.paidCount;
            continue;
        }
        t.outstanding += balance;
        const QString borrowerId = textOf(loan, QStringLiteral("borrower_id")).trimmed();
        if (!borrowerId.isEmpty())
            t.borrowersWithUnpaidLoan.insert(borrowerId);
        if (status == QLatin1String("active"))
            ++t.activeCount;
        if (status != QLatin1String("overdue"))
            continue;
        ++t.overdueCount;
        const QJsonValue id = loan.value(QStringLiteral("borrower_id"));
        const QString key = valueText(isMissing(id) ? loan.value(QStringLiteral("borrower_name")) : id);
        auto it = riskIndex.constFind(key);
        if (it == riskIndex.constEnd()) {
            Risk r;
            r.row.insert(QStringLiteral("borrower_id"), presentOrNull(id));
            r.row.insert(QStringLiteral("name"), presentOrNull(loan.value(QStringLiteral("borrower_name"))));
            r.row.insert(QStringLiteral("phone"), presentOrNull(loan.value(QStringLiteral("borrower_phone"))));
            it = riskIndex.insert(key, risks.size());
            risks.push_back(r);
        }
        risks[*it].balance += balance;
        risks[*it].loans += 1;
    }
    std::stable_sort(risks.begin(), risks.end(), [](const Risk &a, const Risk &b) { return a.balance > b.balance; });
    for (std::size_t i = 0; i < risks.size() && i < 10; ++i) {
        QJsonObject row = risks[i].row;
        row.insert(QStringLiteral("overdue_balance"), risks[i].balance);
        row.insert(QStringLiteral("overdue_loans"), risks[i].loans);
        t.highRisk.append(row);
    }
    return t;
}

// The last six months of disbursements and collections.
QJsonArray loanPerformance(const QMap<int, EntryTotals::Month> &months)
{
    QJsonArray performance;
    const qsizetype skip = std::max<qsizetype>(0, months.size() - 6);
    qsizetype index = 0;
    for (auto it = months.cbegin(); it != months.cend(); ++it, ++index) {
        if (index < skip)
            continue;
        const QString key = QStringLiteral("%1-%2").arg(it.key() / 100, 4, 10, QLatin1Char('0')).arg(it.key() % 100, 2, 10, QLatin1Char('0'));
        performance.append(QJsonObject{{QStringLiteral("month"), key},
                                       {QStringLiteral("disbursed"), it->disbursed},
                                       {QStringLiteral("collected"), it->collected}});
    }
    return performance;
}

} // namespace

std::optional<QJsonObject> microfinanceDashboardFromLists(const QList<QJsonObject> &allBorrowers,
                                                          const QList<QJsonObject> &allLoans,
                                                          const QList<QJsonObject> &allEntries,
                                                          const std::optional<QString> &branchId,
                                                          const QString &periodKey, const QDateTime &customStart,
                                                          const QDateTime &customEnd, const QDateTime &now)
{
    const QList<QJsonObject> borrowers = forBranch(allBorrowers, branchId);
    const QList<QJsonObject> loans = forBranch(allLoans, branchId);
    const QList<QJsonObject> entries = forBranch(allEntries, branchId);
    if (borrowers.isEmpty() && loans.isEmpty() && entries.isEmpty())
        return std::nullopt;

    const bool custom = periodKey == QLatin1String("custom");
    const LocalDateRange range =
        resolvePeriodRange(periodKey, now, custom ? customStart : QDateTime(), custom ? customEnd : QDateTime());

    const EntryTotals money = entryTotals(entries, loans, range);
    const LoanTotals lent = loanTotals(loans, range);

    // Borrowers.
    qint64 awaitingApproval = 0, newMembers = 0;
    for (const QJsonObject &borrower : borrowers) {
        if (moneyOf(borrower, QStringLiteral("requested_amount")) > 0
            && !lent.borrowersWithUnpaidLoan.contains(textOf(borrower, QStringLiteral("id")).trimmed()))
            ++awaitingApproval;
        if (inRange(looseDay(borrower.value(QStringLiteral("created_at"))), range))
            ++newMembers;
    }

    const double interestIncome = money.interestFromRepayments + money.feeIncome;
    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("period_start"), range.start.toString(kDateFormat));
    out.insert(QStringLiteral("period_end"), range.end.toString(kDateFormat));
    out.insert(QStringLiteral("location_id"), branchValue(branchId));
    out.insert(QStringLiteral("total_members"), static_cast<qint64>(borrowers.size()));
    out.insert(QStringLiteral("new_members"), newMembers);
    out.insert(QStringLiteral("total_member_savings"), std::max(0.0, money.savingsIn - money.savingsOut));
    out.insert(QStringLiteral("total_loans_issued"), lent.issuedInRange);
    out.insert(QStringLiteral("total_disbursed"), lent.disbursedInRange);
    out.insert(QStringLiteral("outstanding_balance"), lent.outstanding);
    out.insert(QStringLiteral("available_for_lending"), money.allIn - money.allOut);
    out.insert(QStringLiteral("loans_awaiting_approval"), awaitingApproval);
    out.insert(QStringLiteral("loan_applications_pending"), awaitingApproval);
    out.insert(QStringLiteral("pending_approval_requests"), 0);
    out.insert(QStringLiteral("overdue_loans"), lent.overdueCount);
    out.insert(QStringLiteral("defaulted_loans"), lent.overdueCount);
    out.insert(QStringLiteral("repayments_collected"), money.repaymentsCollected);
    out.insert(QStringLiteral("interest_income"), interestIncome);
    out.insert(QStringLiteral("expenses_period"), money.expensesPeriod);
    out.insert(QStringLiteral("net_profit"), interestIncome - money.expensesPeriod);
    out.insert(QStringLiteral("portfolio"), QJsonObject{{QStringLiteral("active"), lent.activeCount},
                                                        {QStringLiteral("overdue"), lent.overdueCount},
                                                        {QStringLiteral("paid"), lent.paidCount}});
    out.insert(QStringLiteral("loan_performance"), loanPerformance(money.months));
    out.insert(QStringLiteral("high_risk_members"), lent.highRisk);
    out.insert(QStringLiteral("upcoming_repayments"), QJsonArray());
    out.insert(QStringLiteral("offline_built"), true);
    return out;
}

std::optional<QJsonObject> buildMicrofinanceDashboardFromCache(AppState &state, const std::optional<QString> &branchId,
                                                               const QString &periodKey, const QDateTime &customStart,
                                                               const QDateTime &customEnd)
{
    const QList<QJsonObject> borrowers = loadLocalFinanceList(state, kBorrowersPath);
    const QList<QJsonObject> loans = loadLocalFinanceList(state, kLoansPath);
    const QList<QJsonObject> entries = loadLocalFinanceList(state, kFinanceEntriesPath);
    return microfinanceDashboardFromLists(borrowers, loans, entries, branchId, periodKey, customStart, customEnd,
                                          state.clock().now());
}

// ---- Microfinance report

namespace {

// The report's trend: one row per day, in the order the days are first met.
class ReportTrend {
public:
    void add(const QDate &day, double disbursed, double collected)
    {
        auto it = m_index.constFind(day);
        if (it == m_index.constEnd()) {
            it = m_index.insert(day, m_days.size());
            m_days.push_back({day.toString(kDateFormat)});
        }
        m_days[*it].disbursed += disbursed;
        m_days[*it].collected += collected;
    }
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
    std::vector<Day> m_days;
    QHash<QDate, std::size_t> m_index;
};

// The report's figures and rows of the loans.
struct ReportLoans {
    qint64 activeLoans = 0, overdueLoans = 0, paidLoans = 0, portfolioActive = 0;
    double outstanding = 0, overdueBalance = 0, totalDisbursed = 0, disbursedPeriod = 0;
    QJsonArray disbursements, overdueRows, highRisk;
};

ReportLoans reportLoans(const QList<QJsonObject> &loans, const LocalDateRange &range, ReportTrend &trend)
{
    ReportLoans r;
    for (const QJsonObject &loan : loans) {
        const QString status = textOf(loan, QStringLiteral("status"));
        const double principal = moneyOf(loan, QStringLiteral("principal"));
        const double balance = moneyOf(loan, QStringLiteral("balance"));
        r.totalDisbursed += principal;
        const QDate disbursed = looseDay(loan.value(QStringLiteral("disbursed_date")));
        if (inRange(disbursed, range)) {
            r.disbursedPeriod += principal;
            trend.add(disbursed, principal, 0);
            r.disbursements.append(QJsonObject{
                {QStringLiteral("loan_id"), presentOrNull(loan.value(QStringLiteral("id")))},
                {QStringLiteral("borrower_name"), presentOrNull(loan.value(QStringLiteral("borrower_name")))},
                {QStringLiteral("borrower_phone"), presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
                {QStringLiteral("principal"), presentOrNull(loan.value(QStringLiteral("principal")))},
                {QStringLiteral("total_due"), presentOrNull(loan.value(QStringLiteral("total_due")))},
                {QStringLiteral("disbursed_date"), presentOrNull(loan.value(QStringLiteral("disbursed_date")))},
                {QStringLiteral("due_date"), presentOrNull(loan.value(QStringLiteral("due_date")))},
                {QStringLiteral("status"), presentOrNull(loan.value(QStringLiteral("status")))}});
        }
        if (status == QLatin1String("paid")) {
            ++r.paidLoans;
            continue;
        }
        ++r.activeLoans;
        r.outstanding += balance;
        if (status == QLatin1String("active"))
            ++r.portfolioActive;
        if (status != QLatin1String("overdue"))
            continue;
        ++r.overdueLoans;
        r.overdueBalance += balance;
        const QJsonValue daysOverdue = loan.value(QStringLiteral("days_overdue"));
        r.overdueRows.append(QJsonObject{
            {QStringLiteral("loan_id"), presentOrNull(loan.value(QStringLiteral("id")))},
            {QStringLiteral("borrower_name"), presentOrNull(loan.value(QStringLiteral("borrower_name")))},
            {QStringLiteral("borrower_phone"), presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
            {QStringLiteral("balance"), presentOrNull(loan.value(QStringLiteral("balance")))},
            {QStringLiteral("due_date"), presentOrNull(loan.value(QStringLiteral("due_date")))},
            {QStringLiteral("days_overdue"), isMissing(daysOverdue) ? QJsonValue(0) : daysOverdue},
            {QStringLiteral("installment_amount"), presentOrNull(loan.value(QStringLiteral("installment_amount")))}});
        r.highRisk.append(QJsonObject{
            {QStringLiteral("name"), presentOrNull(loan.value(QStringLiteral("borrower_name")))},
            {QStringLiteral("phone"), presentOrNull(loan.value(QStringLiteral("borrower_phone")))},
            {QStringLiteral("overdue_balance"), presentOrNull(loan.value(QStringLiteral("balance")))},
            {QStringLiteral("overdue_loans"), 1},
            {QStringLiteral("status"), QStringLiteral("overdue")}});
    }
    return r;
}

// The report's figures and rows of the ledger's entries in the period.
struct ReportEntries {
    double totalCollected = 0, collectedPeriod = 0, interestIncome = 0, expensesPeriod = 0;
    QJsonArray collections;
    NamedSums expenseCategories;
    std::vector<std::pair<QDate, double>> repaymentsInRange;
};

ReportEntries reportEntries(const QList<QJsonObject> &entries, const LocalDateRange &range)
{
    ReportEntries r;
    for (const QJsonObject &entry : entries) {
        const QString type = textOf(entry, QStringLiteral("entry_type"));
        const double amount = moneyOf(entry, QStringLiteral("amount"));
        const bool repayment = type == QLatin1String("loan_repayment");
        if (repayment)
            r.totalCollected += amount;
        const QDate day = looseDay(entry.value(QStringLiteral("entry_date")));
        if (!inRange(day, range))
            continue;
        if (repayment) {
            r.collectedPeriod += amount;
            r.repaymentsInRange.emplace_back(day, amount);
            const QJsonValue person = entry.value(QStringLiteral("person_name"));
            const QJsonValue method = entry.value(QStringLiteral("payment_method"));
            r.collections.append(QJsonObject{
                {QStringLiteral("borrower_name"),
                 isMissing(person) ? presentOrNull(entry.value(QStringLiteral("category"))) : person},
                {QStringLiteral("amount"), presentOrNull(entry.value(QStringLiteral("amount")))},
                {QStringLiteral("payment_date"), presentOrNull(entry.value(QStringLiteral("entry_date")))},
                {QStringLiteral("payment_method"), isMissing(method) ? QJsonValue(QStringLiteral("cash")) : method},
                {QStringLiteral("note"), presentOrNull(entry.value(QStringLiteral("description")))}});
        }
        if (interestIncomeEntry(entry))
            r.interestIncome += amount;
        if (type == QLatin1String("expense")) {
            r.expensesPeriod += amount;
            const QJsonValue category = entry.value(QStringLiteral("category"));
            r.expenseCategories.add(isMissing(category) ? QStringLiteral("Expense") : valueText(category), amount);
        }
    }
    return r;
}

} // namespace

std::optional<QJsonObject> microfinanceReportFromLists(const QList<QJsonObject> &allLoans,
                                                       const QList<QJsonObject> &allEntries,
                                                       const QList<QJsonObject> &allBorrowers,
                                                       const std::optional<QString> &branchId,
                                                       const QString &periodKey, const QDateTime &customStart,
                                                       const QDateTime &customEnd, const QDateTime &now)
{
    const QList<QJsonObject> loans = forBranch(allLoans, branchId);
    const QList<QJsonObject> entries = forBranch(allEntries, branchId);
    const QList<QJsonObject> borrowers = forBranch(allBorrowers, branchId);
    if (loans.isEmpty() && entries.isEmpty() && borrowers.isEmpty())
        return std::nullopt;

    const bool custom = periodKey == QLatin1String("custom");
    const LocalDateRange range =
        resolvePeriodRange(periodKey, now, custom ? customStart : QDateTime(), custom ? customEnd : QDateTime());

    ReportTrend trend;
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
    summary.insert(QStringLiteral("net_profit_period"), interestIncome - expensesPeriod);
    summary.insert(QStringLiteral("par_percent"),
                   outstanding > 0 ? percentText(overdueBalance / outstanding * 100) : QStringLiteral("0.00"));
    summary.insert(QStringLiteral("collection_rate_percent"),
                   disbursedPeriod > 0 ? percentText(collectedPeriod / disbursedPeriod * 100) : QStringLiteral("0"));

    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("start_date"), range.start.toString(kDateFormat));
    out.insert(QStringLiteral("end_date"), range.end.toString(kDateFormat));
    out.insert(QStringLiteral("location_id"), branchValue(branchId));
    out.insert(QStringLiteral("summary"), summary);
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

// ---- Finance summary

namespace {

enum class BucketSize { Day, Week, Month };

QDate bucketStart(const QDate &day, BucketSize size)
{
    switch (size) {
    case BucketSize::Day:
        return day;
    case BucketSize::Week:
        return day.addDays(1 - day.dayOfWeek());
    case BucketSize::Month:
        return QDate(day.year(), day.month(), 1);
    }
    return day;
}

QDate nextBucket(const QDate &start, BucketSize size)
{
    switch (size) {
    case BucketSize::Day:
        return start.addDays(1);
    case BucketSize::Week:
        return start.addDays(7);
    case BucketSize::Month:
        return start.addMonths(1);
    }
    return start.addDays(1);
}

} // namespace

std::optional<QJsonObject> financeSummaryFromEntries(const QList<QJsonObject> &entries, const QString &periodKey,
                                                     const QDateTime &customStart, const QDateTime &customEnd,
                                                     const QDateTime &now)
{
    if (entries.isEmpty())
        return std::nullopt;
    const bool custom = periodKey == QLatin1String("custom");
    const LocalDateRange range =
        resolvePeriodRange(periodKey, now, custom ? customStart : QDateTime(), custom ? customEnd : QDateTime());
    // Calendar days from start to end, both counted (0 or less for a reversed custom range).
    const qint64 span = range.start.daysTo(range.end) + 1;
    const BucketSize size = span <= 31 ? BucketSize::Day : (span <= 120 ? BucketSize::Week : BucketSize::Month);
    const LocalDateRange previous{range.start.addDays(-span), range.start.addDays(-1)};

    struct Bucket {
        QString key;
        double in = 0;
        double out = 0;
    };
    std::vector<Bucket> buckets;
    QHash<QDate, std::size_t> bucketIndex;
    const QString keyFormat = size == BucketSize::Month ? QStringLiteral("yyyy-MM") : kDateFormat;
    if (range.start <= range.end) {
        const QDate last = bucketStart(range.end, size);
        for (QDate b = bucketStart(range.start, size); b <= last; b = nextBucket(b, size)) {
            bucketIndex.insert(b, buckets.size());
            buckets.push_back({b.toString(keyFormat)});
        }
    }

    double moneyIn = 0, moneyOut = 0, previousIn = 0, previousOut = 0;
    qint64 entryCount = 0;
    NamedSums categories, incomeBreakdown, expenseBreakdown;
    for (const QJsonObject &entry : entries) {
        const double amount = moneyOf(entry, QStringLiteral("amount"));
        const QString type = textOf(entry, QStringLiteral("entry_type"));
        const QDate day = looseDay(entry.value(QStringLiteral("entry_date")));
        const bool in = isMoneyInEntryType(type);
        const bool out = isMoneyOutEntryType(type);
        if (inRange(day, previous)) {
            if (in)
                previousIn += amount;
            else if (out)
                previousOut += amount;
        }
        if (!inRange(day, range))
            continue;
        ++entryCount;
        if (in)
            moneyIn += amount;
        else if (out)
            moneyOut += amount;
        const auto it = bucketIndex.constFind(bucketStart(day, size));
        if (it != bucketIndex.constEnd()) {
            if (in)
                buckets[*it].in += amount;
            else
                buckets[*it].out += amount;
        }
        const QJsonValue categoryValue = entry.value(QStringLiteral("category"));
        const QString category = isMissing(categoryValue) ? type : valueText(categoryValue);
        categories.add(category, amount);
        if (in)
            incomeBreakdown.add(category, amount);
        else if (out)
            expenseBreakdown.add(category, amount);
    }

    const double balance = moneyIn - moneyOut;
    const double previousBalance = previousIn - previousOut;
    QJsonObject comparison;
    comparison.insert(QStringLiteral("revenue_change_percent"), changePercent(moneyIn, previousIn));
    comparison.insert(QStringLiteral("expenses_change_percent"), changePercent(moneyOut, previousOut));
    comparison.insert(QStringLiteral("net_profit_change_percent"), changePercent(balance, previousBalance));
    comparison.insert(QStringLiteral("previous_money_in"), previousIn);
    comparison.insert(QStringLiteral("previous_money_out"), previousOut);
    comparison.insert(QStringLiteral("previous_balance"), previousBalance);

    QJsonArray monthly;
    for (const Bucket &b : buckets)
        monthly.append(QJsonObject{{QStringLiteral("month"), b.key},
                                   {QStringLiteral("label"), b.key},
                                   {QStringLiteral("money_in"), b.in},
                                   {QStringLiteral("money_out"), b.out},
                                   {QStringLiteral("revenue"), b.in},
                                   {QStringLiteral("expenses"), b.out},
                                   {QStringLiteral("profit"), b.in - b.out}});

    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("start_date"), range.start.toString(kDateFormat));
    out.insert(QStringLiteral("end_date"), range.end.toString(kDateFormat));
    out.insert(QStringLiteral("money_in"), moneyIn);
    out.insert(QStringLiteral("money_out"), moneyOut);
    out.insert(QStringLiteral("balance"), balance);
    out.insert(QStringLiteral("profit_margin_percent"), moneyIn > 0 ? balance / moneyIn * 100 : 0.0);
    out.insert(QStringLiteral("entry_count"), entryCount);
    out.insert(QStringLiteral("comparison"), comparison);
    out.insert(QStringLiteral("trend_bucket"), size == BucketSize::Day    ? QStringLiteral("day")
                                               : size == BucketSize::Week ? QStringLiteral("week")
                                                                          : QStringLiteral("month"));
    out.insert(QStringLiteral("monthly"), monthly);
    out.insert(QStringLiteral("categories"), categories.rows());
    out.insert(QStringLiteral("income_breakdown"), incomeBreakdown.rows());
    out.insert(QStringLiteral("expense_breakdown"), expenseBreakdown.rows());
    out.insert(QStringLiteral("offline_built"), true);
    return out;
}

std::optional<QJsonObject> buildFinanceSummaryFromCache(AppState &state, const QString &periodKey,
                                                        const QDateTime &customStart, const QDateTime &customEnd)
{
    const QList<QJsonObject> entries = loadLocalFinanceList(state, kFinanceEntriesPath);
    return financeSummaryFromEntries(entries, periodKey, customStart, customEnd, state.clock().now());
}

} // namespace kivo
