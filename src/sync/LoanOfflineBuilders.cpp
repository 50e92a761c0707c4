/*
 * Builds the microfinance dashboard from lists of borrowers, loans and ledger entries, and works
 * out how much of a repayment is interest. The cache entry point loads the three lists and passes
 * them to the list form, which filters them by branch, gives nothing when all are empty, and
 * resolves the period. The entry pass needs the loans too, because the interest in a repayment
 * comes from the payer's loans. The borrower pass must follow the loan pass, which gathers the
 * borrowers who still have an unpaid loan. The working totals live for one call.
 */
#include "sync/LoanOfflineBuilders.h"
#include "sync/LoanBuilderParts.h"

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

namespace lb = loanbuild;

// Reads a calendar day from a JSON value. Text shaped exactly yyyy-MM-dd is taken apart by hand;
// anything else, and such text that names no real day, goes on to parseLooseDate. The result is an
// invalid QDate when that fails too, so callers have to cope with one.
QDate loanbuild::looseDay(const QJsonValue &value)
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
                // A character that is no digit ends the loop; the number stored for it just below
                // is then never used, because plain is false.
                plain = c >= u'0' && c <= u'9';
                digits[i] = c - u'0';
            }
            if (plain) {
                // For 2024-03-09 this is 2×1000 + 0×100 + 2×10 + 4 = 2024, month 0×10 + 3 and day
                // 0×10 + 9.
                const QDate date(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                                 digits[5] * 10 + digits[6], digits[8] * 10 + digits[9]);
                // A text such as 2023-02-30 has the right shape but is no real day, so it falls
                // through to the loose parser.
                if (date.isValid())
                    return date;
            }
        }
    }
    // The day is the one in the parsed time's own time zone; no conversion is made here.
    const QDateTime time = parseLooseDate(value);
    return time.isValid() ? time.date() : QDate();
}

namespace {

// A loan's interest share: (total_due − principal) ÷ total_due, 0 when
// total_due is 0 or less, never negative.
double interestShare(const QJsonObject &loan)
{
    const double totalDue = lb::moneyOf(loan, QStringLiteral("total_due"));
    if (totalDue <= 0)
        return 0;
    // With total_due 1200 and principal 1000 the share is 200 ÷ 1200, about 0.167. A principal
    // above total_due would make it negative, hence the floor at 0.
    return std::max(0.0, (totalDue - lb::moneyOf(loan, QStringLiteral("principal"))) / totalDue);
}

// One loan that a repayment may belong to: the balance is its weight in the spread, the share is
// the part of the money counted as interest.
struct Candidate {
    double balance;
    double share;
};

// The interest contained in amount when it is spread over the candidate loans. Balances 300 and
// 100 with shares 0.2 and 0.1 split an amount of 100 into 75 and 25, giving 75 × 0.2 + 25 × 0.1 =
// 17.5.
double spreadExtra(const std::vector<Candidate> &candidates, double amount)
{
    if (candidates.empty())
        return 0;
    // A single loan takes the whole amount whatever its balance, so a balance of 0 does no harm
    // here.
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
        // Without a positive total there are no usable weights, and a total of 0 would mean
        // dividing by zero. An amount of 100 over two loans then counts 50 for each.
        const double each = amount / static_cast<double>(candidates.size());
        for (const Candidate &c : candidates)
            extra += each * c.share;
    }
    return extra;
}

// The candidates of each payer name: unpaid loans when the name has any, else all its loans.
class RepaymentIndex {
public:
    // Groups the loans by exact borrower name once, so that each repayment needs a lookup instead
    // of a scan of all loans. The choice of candidates must stay the same as in
    // repaymentExtraForBorrower, or the two will give different interest for the same repayment.
    explicit RepaymentIndex(const QList<QJsonObject> &loans)
    {
        for (const QJsonObject &loan : loans) {
            const QString name = lb::textOf(loan, QStringLiteral("borrower_name"));
            const Candidate c{lb::moneyOf(loan, QStringLiteral("balance")), interestShare(loan)};
            Lists &lists = m_byName[name];
            lists.all.push_back(c);
            if (lb::textOf(loan, QStringLiteral("status")) != QLatin1String("paid"))
                lists.unpaid.push_back(c);
        }
    }

    // The interest in one repayment by this payer. An unknown name gives 0, so such a repayment
    // still counts as collected but adds no interest.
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

} // namespace

// The form for a single repayment: it scans the loans directly and builds no index. For many
// repayments over the same loans RepaymentIndex does the same work with one scan.
double repaymentExtraForBorrower(const QString &payerName, const QList<QJsonObject> &loans, double amount)
{
    std::vector<Candidate> unpaid;
    std::vector<Candidate> all;
    for (const QJsonObject &loan : loans) {
        if (lb::textOf(loan, QStringLiteral("borrower_name")) != payerName)
            continue;
        const Candidate c{lb::moneyOf(loan, QStringLiteral("balance")), interestShare(loan)};
        all.push_back(c);
        if (lb::textOf(loan, QStringLiteral("status")) != QLatin1String("paid"))
            unpaid.push_back(c);
    }
    return spreadExtra(unpaid.empty() ? all : unpaid, amount);
}

// ---- Microfinance dashboard

QJsonObject emptyMicrofinanceDashboard(const QString &periodKey)
{
    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    // These are the same figure keys that microfinanceDashboardFromLists fills; a figure added
    // there needs its zero here.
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
    // The dashboard built from lists does not set this key, which tells the placeholder from real
    // figures that happen to be 0.
    out.insert(QStringLiteral("offline_empty"), true);
    return out;
}

namespace {

// The dashboard's sums over the ledger's entries, in one pass.
struct EntryTotals {
    // These four sums run over the whole ledger, whatever the period, because they feed standing
    // amounts (savings held, money available).
    double allIn = 0, allOut = 0, savingsIn = 0, savingsOut = 0;
    // These sums take in only the entries dated inside the period.
    double repaymentsCollected = 0, interestFromRepayments = 0, expensesPeriod = 0, feeIncome = 0;
    struct Month {
        double disbursed = 0;
        double collected = 0;
    };
    QMap<int, Month> months; // year × 100 + month, in time order
};

// Adds each entry to the sums it belongs to; one entry can count in several. A savings deposit,
// for example, raises both allIn and savingsIn, and its month gets a row even though neither
// monthly figure changes.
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
        const QDate day = lb::looseDay(entry.value(dateKey));
        // Lower case lets the word tests below match "Savings" and "savings" alike.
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
        // Repayments are left out of feeIncome because their interest is already estimated from
        // the payer's loans; counting them in both would add the same money twice to the interest
        // income.
        if (lb::inRange(day, range)) {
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
        // This stands outside the period test, so the monthly figures cover the whole ledger. An
        // entry without a readable date belongs to no month and is skipped.
        if (day.isValid()) {
            // March 2024 becomes the key 202403. Any dated entry creates its month, even an
            // expense, which leaves both figures at 0.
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
    // Holds trimmed borrower ids; the borrower pass must trim its ids as well or the lookup would
    // miss.
    QSet<QString> borrowersWithUnpaidLoan;
    QJsonArray highRisk;
};

// Sums the loans in one pass and gathers overdue debts per borrower. The order of the tests
// matters: issued loans are counted first, then paid loans drop out, then everything that is not
// overdue.
LoanTotals loanTotals(const QList<QJsonObject> &loans, const LocalDateRange &range)
{
    LoanTotals t;
    struct Risk {
        QJsonObject row;
        double balance = 0;
        qint64 loans = 0;
    };
    std::vector<Risk> risks;
    // Maps a borrower to a position in risks. A position stays valid when the vector grows, where
    // a pointer or reference would not.
    QHash<QString, std::size_t> riskIndex;
    for (const QJsonObject &loan : loans) {
        const QString status = lb::textOf(loan, QStringLiteral("status"));
        const double balance = lb::moneyOf(loan, QStringLiteral("balance"));
        // Tested before the paid check, so a loan handed out in the period counts as issued even
        // when it has since been repaid.
        if (lb::inRange(lb::looseDay(loan.value(QStringLiteral("disbursed_date"))), range)) {
            ++t.issuedInRange;
            t.disbursedInRange += lb::moneyOf(loan, QStringLiteral("principal"));
        }
        if (status == QLatin1String("paid")) {
            ++t.paidCount;
            continue;
        }
        t.outstanding += balance;
        const QString borrowerId = lb::textOf(loan, QStringLiteral("borrower_id")).trimmed();
        if (!borrowerId.isEmpty())
            t.borrowersWithUnpaidLoan.insert(borrowerId);
        // An unpaid loan with a status other than active or overdue still adds to outstanding but
        // shows in neither portfolio count.
        if (status == QLatin1String("active"))
            ++t.activeCount;
        if (status != QLatin1String("overdue"))
            continue;
        ++t.overdueCount;
        const QJsonValue id = loan.value(QStringLiteral("borrower_id"));
        // Loans are merged by borrower id, or by name when the id is missing, so loans without an
        // id under one name become a single row.
        const QString key = valueText(isMissing(id) ? loan.value(QStringLiteral("borrower_name")) : id);
        auto it = riskIndex.constFind(key);
        if (it == riskIndex.constEnd()) {
            Risk r;
            // Name and phone come from the borrower's first overdue loan; later ones only add to
            // the balance and the count.
            r.row.insert(QStringLiteral("borrower_id"), lb::presentOrNull(id));
            r.row.insert(QStringLiteral("name"), lb::presentOrNull(loan.value(QStringLiteral("borrower_name"))));
            r.row.insert(QStringLiteral("phone"), lb::presentOrNull(loan.value(QStringLiteral("borrower_phone"))));
            // The size is read before the push, so it is the position the new row is about to
            // take.
            it = riskIndex.insert(key, risks.size());
            risks.push_back(r);
        }
        risks[*it].balance += balance;
        risks[*it].loans += 1;
    }
    // The stable sort keeps borrowers with equal balances in the order they were first met, so the
    // cut at ten does not vary between builds.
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
    // Counts the months that have entries, not calendar months: a month without any is no row.
    // With 8 months the first 2 are skipped; with 6 or fewer, none.
    const qsizetype skip = std::max<qsizetype>(0, months.size() - 6);
    qsizetype index = 0;
    for (auto it = months.cbegin(); it != months.cend(); ++it, ++index) {
        if (index < skip)
            continue;
        // Turns 202403 back into "2024-03", padding the month to two digits.
        const QString key = QStringLiteral("%1-%2").arg(it.key() / 100, 4, 10, QLatin1Char('0')).arg(it.key() % 100, 2, 10, QLatin1Char('0'));
        performance.append(QJsonObject{{QStringLiteral("month"), key},
                                       {QStringLiteral("disbursed"), it->disbursed},
                                       {QStringLiteral("collected"), it->collected}});
    }
    return performance;
}

} // namespace

// Filters by branch before anything is summed, so repayments are also matched against that
// branch's loans alone.
std::optional<QJsonObject> microfinanceDashboardFromLists(const QList<QJsonObject> &allBorrowers,
                                                          const QList<QJsonObject> &allLoans,
                                                          const QList<QJsonObject> &allEntries,
                                                          const std::optional<QString> &branchId,
                                                          const QString &periodKey, const QDateTime &customStart,
                                                          const QDateTime &customEnd, const QDateTime &now)
{
    const QList<QJsonObject> borrowers = lb::forBranch(allBorrowers, branchId);
    const QList<QJsonObject> loans = lb::forBranch(allLoans, branchId);
    const QList<QJsonObject> entries = lb::forBranch(allEntries, branchId);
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
        // Someone waits for approval when an amount is requested and no loan is unpaid. A borrower
        // asking for 500 whose one loan is paid counts; with that loan still active, the borrower
        // does not.
        if (lb::moneyOf(borrower, QStringLiteral("requested_amount")) > 0
            && !lent.borrowersWithUnpaidLoan.contains(lb::textOf(borrower, QStringLiteral("id")).trimmed()))
            ++awaitingApproval;
        if (lb::inRange(lb::looseDay(borrower.value(QStringLiteral("created_at"))), range))
            ++newMembers;
    }

    // The two parts never share an entry: the first comes from repayments, the second leaves them
    // out.
    const double interestIncome = money.interestFromRepayments + money.feeIncome;
    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("period_start"), range.start.toString(lb::kDateFormat));
    out.insert(QStringLiteral("period_end"), range.end.toString(lb::kDateFormat));
    out.insert(QStringLiteral("location_id"), lb::branchValue(branchId));
    out.insert(QStringLiteral("total_members"), static_cast<qint64>(borrowers.size()));
    out.insert(QStringLiteral("new_members"), newMembers);
    // More savings paid out than in shows as 0, not as a negative holding.
    out.insert(QStringLiteral("total_member_savings"), std::max(0.0, money.savingsIn - money.savingsOut));
    out.insert(QStringLiteral("total_loans_issued"), lent.issuedInRange);
    out.insert(QStringLiteral("total_disbursed"), lent.disbursedInRange);
    out.insert(QStringLiteral("outstanding_balance"), lent.outstanding);
    // All money in less all money out since the ledger began, not just in the period; it can be
    // negative.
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

// Reads the kept lists and takes the present time from the state's clock. The list form wants
// borrowers, loans, entries in that order; all three have the same type, so a swap would still
// compile.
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

} // namespace kivo
