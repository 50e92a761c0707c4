// Branches and finance reports of the finance businesses ("Demo Akiba",
// "Demo Mikopo"): the branch list with each branch's loan figures, new
// branches and their changes, the finance summary of a period worked out from
// the business's entries (with the window before it), and the lender's report
// of a period and branch worked out from its loans, repayments and entries.

#include "server/DemoFigures.h"
#include "server/DemoRouter.h"

#include <QDate>
#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace kivo::test::demo {

namespace {


// Works out branch figures and two reports on request from the stored loans, repayments, entries
// and branches, and saves none of the results. Each report first turns the query into a range of
// days with both ends included, then walks the rows once per kind, adding to running sums and to
// maps whose key order becomes the order of the rows sent. Most sums stay unrounded until they
// enter the reply, so small rounding errors do not pile up. Branch saves share one field check and
// then clear the main flag of the other branches.
double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// The days of the asked period (the server's own calendar), both included.
struct Range {
    QDate first;
    QDate last;
    // A date that could not be read is invalid and lies in no range, so such rows drop out of the
    // period figures.
    bool contains(const QDate &day) const { return day.isValid() && day >= first && day <= last; }
    // The added 1 counts both ends: from 1 to 31 March daysTo gives 30, and the range has 31 days.
    qint64 days() const { return first.daysTo(last) + 1; }
};

Range rangeOf(const DemoCall &call)
{
    const QDate today = serverToday();
    const auto [first, last] = periodDaysUpTo(call.query, today);
    // A custom period that ends before it starts is today alone.
    if (first > last)
        return {today, today};
    return {first, last};
}

// A type not listed here counts as money out, which covers loan_disbursement, expense and
// custom_out but also any unknown type.
bool moneyIn(const QString &type)
{
    static const QStringList in{"income", "donation", "contribution", "loan_repayment", "custom_in"};
    return in.contains(type);
}

// With nothing before there is no base to divide by, so the answer is 0 for no change and 100
// otherwise. The absolute base keeps the sign meaningful for losses: from -200 to -100 is 100 /
// 200, a rise of 50.
double changePercent(double current, double previous)
{
    if (previous == 0)
        return current == 0 ? 0 : 100;
    return cents((current - previous) / std::abs(previous) * 100);
}

// ---- Branches

QJsonObject branchSummary(DemoCall &call, const QString &branchId)
{
    int borrowers = 0;
    for (const QJsonObject &borrower : call.records(kBorrowers))
        borrowers += textOf(borrower.value("location_id")) == branchId ? 1 : 0;
    int activeLoans = 0;
    int overdue = 0;
    double disbursed = 0;
    double collected = 0;
    double outstanding = 0;
    QStringList activeBorrowers;
    for (const QJsonObject &loan : call.records(kLoans)) {
        if (textOf(loan.value("location_id")) != branchId)
            continue;
        // Lent and collected sums include loans already paid off; the counts and the outstanding
        // balance after the paid test do not.
        disbursed += numberOf(loan.value("principal"));
        collected += numberOf(loan.value("amount_paid"));
        const QString status = textOf(loan.value("status"));
        if (status == QLatin1String("paid"))
            continue;
        ++activeLoans;
        overdue += status == QLatin1String("overdue") ? 1 : 0;
        outstanding += numberOf(loan.value("balance"));
        const QString borrower = textOf(loan.value("borrower_id"));
        // A borrower with several unpaid loans counts once here, though each of the loans counts
        // in activeLoans.
        if (!activeBorrowers.contains(borrower))
            activeBorrowers << borrower;
    }
    return QJsonObject{{"borrowers", borrowers},
                       {"active_borrowers", int(activeBorrowers.size())},
                       {"active_loans", activeLoans},
                       {"overdue_loans", overdue},
                       {"total_disbursed", cents(disbursed)},
                       {"total_collected", cents(collected)},
                       {"outstanding_balance", cents(outstanding)}};
}

Reply listBranches(DemoCall &call)
{
    QJsonArray rows;
    // Each branch is copied by the loop, so the summary goes into the reply only and is never
    // stored with the branch.
    for (QJsonObject branch : call.records(kLocations)) {
        branch.insert("summary", branchSummary(call, textOf(branch.value("id"))));
        rows.append(branch);
    }
    return jsonReply(200, rows);
}

// Serves creation and change. A name is required both times, while the other keys are taken only
// when sent, so a change that leaves out the phone keeps the old one.
std::optional<Reply> takeBranchFields(const QJsonObject &body, QJsonObject &branch)
{
    const QString name = textOf(body.value("name")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("Enter a branch name of at least 2 characters"));
    // Only these keys are taken over, so a body cannot replace the branch's id.
    for (const char *key : {"name", "code", "address", "phone", "manager_name", "is_main"}) {
        if (body.contains(QLatin1String(key)))
            branch.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    return std::nullopt;
}

// One main branch: a branch saved as main takes the flag from the others.
void keepOneMain(DemoCall &call, const QJsonObject &saved)
{
    // The rule kept is at most one main branch; saving a branch without the flag changes no other.
    if (!saved.value("is_main").toBool())
        return;
    for (QJsonObject &branch : call.records(kLocations)) {
        // Compared by id because saved is a copy and not the stored row.
        if (branch.value("id") != saved.value("id"))
            branch.insert("is_main", false);
    }
}

Reply createBranch(DemoCall &call)
{
    // The flag starts as false so that the key is present even when the body does not mention it.
    QJsonObject branch{{"id", newId(QStringLiteral("loc_"))}, {"is_main", false}};
    if (const auto refused = takeBranchFields(call.bodyObject(), branch))
        return *refused;
    call.records(kLocations).push_back(branch);
    keepOneMain(call, branch);
    return jsonReply(201, branch);
}

Reply updateBranch(DemoCall &call)
{
    QJsonObject *branch = findRecord(call.records(kLocations), call.param(0));
    if (!branch)
        return detailReply(404, QStringLiteral("Branch not found"));
    // The checks run on a copy, so a refused change leaves the branch as it was. The pointer can
    // still be used for the write, because takeBranchFields touches no stored list.
    QJsonObject edited = *branch;
    if (const auto refused = takeBranchFields(call.bodyObject(), edited))
        return *refused;
    *branch = edited;
    keepOneMain(call, edited);
    return jsonReply(200, edited);
}

// ---- Finance summary

struct Totals {
    double in = 0;
    double out = 0;
    int count = 0;
};

Totals totalsOf(const std::vector<QJsonObject> &entries, const Range &range)
{
    Totals totals;
    for (const QJsonObject &entry : entries) {
        if (!range.contains(dateOf(entry.value("entry_date"))))
            continue;
        // The conditional below yields one of the two sums itself, not its value, so the addition
        // lands directly in in or out.
        ++totals.count;
        (moneyIn(textOf(entry.value("entry_type"))) ? totals.in : totals.out) += numberOf(entry.value("amount"));
    }
    return totals;
}

Reply financeSummary(DemoCall &call)
{
    const Range range = rangeOf(call);
    // The window before has the same length and ends the day before the period starts: 10 to 16
    // March is 7 days, so it is compared with 3 to 9 March.
    const Range previous{range.first.addDays(-range.days()), range.first.addDays(-1)};
    const std::vector<QJsonObject> &entries = call.records(kEntries);
    const Totals now = totalsOf(entries, range);
    const Totals before = totalsOf(entries, previous);
    // Up to 31 days get one bucket a day; longer periods get one a month, with keys such as
    // 2026-03.
    const bool byDay = range.days() <= 31;
    QMap<QString, std::pair<double, double>> buckets;
    // Fills in zeros first, so days or months without entries still appear in the reply. In a
    // monthly view the same key is set again for each day, which does no harm before the amounts
    // are added.
    for (QDate day = range.first; day <= range.last; day = day.addDays(1))
        buckets.insert(byDay ? dayText(day) : day.toString(QStringLiteral("yyyy-MM")), {0, 0});
    QStringList categoryOrder;
    QMap<QString, double> categories;
    for (const QJsonObject &entry : entries) {
        const QDate day = dateOf(entry.value("entry_date"));
        if (!range.contains(day))
            continue;
        const double amount = numberOf(entry.value("amount"));
        // Must be formed exactly as in the loop above, or the amount would open a new bucket next
        // to the prepared one.
        const QString key = byDay ? dayText(day) : day.toString(QStringLiteral("yyyy-MM"));
        (moneyIn(textOf(entry.value("entry_type"))) ? buckets[key].first : buckets[key].second) += amount;
        const QString category = textOf(entry.value("category"));
        // The map sorts by name, so the order of first appearance is kept apart for ties. The test
        // has to come before the addition below, which creates the key.
        if (!categories.contains(category))
            categoryOrder << category;
        // Money in and money out of the same category are added together here.
        categories[category] += amount;
    }
    QJsonArray monthly;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
        monthly.append(QJsonObject{{"month", it.key()}, {"label", it.key()}, {"money_in", cents(it->first)},
                                   {"money_out", cents(it->second)}, {"revenue", cents(it->first)},
                                   {"expenses", cents(it->second)}, {"profit", cents(it->first - it->second)}});
    // Ranked largest first; equal amounts keep the order they were first seen in.
    std::stable_sort(categoryOrder.begin(), categoryOrder.end(),
                     [&categories](const QString &a, const QString &b) { return categories.value(a) > categories.value(b); });
    QJsonArray categoryRows;
    for (const QString &category : categoryOrder)
        categoryRows.append(QJsonObject{{"name", category}, {"amount", cents(categories.value(category))}});
    // Kept unrounded for the margin and the comparison. With 200 in and 150 out the balance is 50
    // and the margin 25 percent; with nothing in, the margin is given as 0.
    const double balance = now.in - now.out;
    return jsonReply(200, QJsonObject{
        {"period", call.query.queryItemValue(QStringLiteral("period"))},
        {"start_date", dayText(range.first)},
        {"end_date", dayText(range.last)},
        {"money_in", cents(now.in)},
        {"money_out", cents(now.out)},
        {"balance", cents(balance)},
        {"profit_margin_percent", now.in > 0 ? cents(balance / now.in * 100) : 0},
        {"entry_count", now.count},
        {"comparison", QJsonObject{{"previous_money_in", cents(before.in)},
                                   {"previous_money_out", cents(before.out)},
                                   {"previous_balance", cents(before.in - before.out)},
                                   {"revenue_change_percent", changePercent(now.in, before.in)},
                                   {"expenses_change_percent", changePercent(now.out, before.out)},
                                   {"net_profit_change_percent", changePercent(balance, before.in - before.out)}}},
        {"monthly", monthly},
        {"categories", categoryRows},
    });
}

// ---- The lender's report

Reply microfinanceReport(DemoCall &call)
{
    const Range range = rangeOf(call);
    const QString branch = call.query.queryItemValue(QStringLiteral("location_id"));
    // Without a location_id in the query every row passes, including rows that belong to no
    // branch.
    const auto inBranch = [&branch](const QJsonObject &row) {
        return branch.isEmpty() || textOf(row.value("location_id")) == branch;
    };
    const QDate today = serverToday();
    double outstanding = 0, overdueBalance = 0, disbursed = 0, collected = 0, interest = 0, expenses = 0;
    int active = 0, overdueCount = 0;
    QJsonArray disbursements, overdueRows, dueRows, highRisk, collections;
    QMap<QString, std::pair<double, double>> trend;
    QMap<QString, QJsonObject> performance;
    int aging[4] = {0, 0, 0, 0};
    double agingBalance[4] = {0, 0, 0, 0};
    QMap<QString, QJsonObject> loansById;
    for (const QJsonObject &loan : call.records(kLoans)) {
        if (!inBranch(loan))
            continue;
        // Paid loans are kept here too, since repayments made within the period may belong to a
        // loan that has since been paid off.
        loansById.insert(textOf(loan.value("id")), loan);
        const QString status = textOf(loan.value("status"));
        const double balance = numberOf(loan.value("balance"));
        const QString name = textOf(loan.value("borrower_name"));
        // Rows are grouped by borrower name, so loans under the same name share one. person refers
        // to the row inside the map, and the insertions below change it in place; a missing figure
        // reads as 0, so the first loan starts the count at 1.
        QJsonObject &person = performance[name];
        person.insert("name", name);
        person.insert("loans", person.value("loans").toInt() + 1);
        person.insert("collected", cents(person.value("collected").toDouble() + numberOf(loan.value("amount_paid"))));
        person.insert("outstanding", cents(person.value("outstanding").toDouble() + balance));
        const QDate disbursedOn = dateOf(loan.value("disbursed_date"));
        // Stands before the paid test, because money lent in the period counts even when the loan
        // is already settled.
        if (range.contains(disbursedOn)) {
            disbursed += numberOf(loan.value("principal"));
            trend[dayText(disbursedOn)].first += numberOf(loan.value("principal"));
            disbursements.append(QJsonObject{{"borrower_name", name}, {"disbursed_date", loan.value("disbursed_date")},
                                             {"due_date", loan.value("due_date")}, {"principal", loan.value("principal")}});
        }
        if (status == QLatin1String("paid"))
            continue;
        ++active;
        outstanding += balance;
        const QDate next = dateOf(loan.value("next_payment_date"));
        // The schedule looks 30 days past the period: one ending on 31 March lists payments due up
        // to 30 April. Loans without a readable next payment date are left out.
        if (range.contains(next) || (next.isValid() && next >= range.first && next <= range.last.addDays(30)))
            dueRows.append(QJsonObject{{"borrower_name", name}, {"due_date", dayText(next)}, {"balance", balance}});
        if (status != QLatin1String("overdue"))
            continue;
        ++overdueCount;
        overdueBalance += balance;
        person.insert("overdue_loans", person.value("overdue_loans").toInt() + 1);
        // Lateness counts from the next payment date, and from the loan's final due date only when
        // there is none.
        const QDate payBy = next.isValid() ? next : dateOf(loan.value("due_date"));
        // A date still ahead would give a negative number of days, so it is held at 0 and falls in
        // the first group.
        const qint64 late = std::max<qint64>(0, payBy.daysTo(today));
        // The upper limits belong to the lower group: 30 days late is group 0, 31 is group 1, and
        // 91 is group 3.
        const int bucket = late <= 30 ? 0 : late <= 60 ? 1 : late <= 90 ? 2 : 3;
        ++aging[bucket];
        agingBalance[bucket] += balance;
        overdueRows.append(QJsonObject{{"borrower_name", name}, {"due_date", dayText(payBy)}, {"days_overdue", int(late)},
                                       {"balance", balance}});
        highRisk.append(QJsonObject{{"name", name}, {"overdue_loans", 1}, {"status", "overdue"}, {"overdue_balance", balance}});
    }
    for (const QJsonObject &payment : call.records(kRepayments)) {
        const auto loan = loansById.constFind(textOf(payment.value("loan_id")));
        const QDate paidOn = dateOf(payment.value("payment_date"));
        // Repayments are tied to a branch through their loan, so one whose loan was filtered out
        // above is dropped here. This test must come before loan is read.
        if (loan == loansById.constEnd() || !range.contains(paidOn))
            continue;
        const double amount = numberOf(payment.value("amount"));
        collected += amount;
        const double total = numberOf(loan->value("total_due"));
        // Each repayment carries interest in the proportion the whole loan does. With a principal
        // of 100000 and 120000 due, a payment of 30000 holds 30000 x 20000 / 120000 = 5000 of
        // interest. The test prevents a division by zero, and the maximum prevents negative
        // interest when less than the principal is due.
        if (total > 0)
            interest += amount * std::max(0.0, total - numberOf(loan->value("principal"))) / total;
        // The second figure of a day is money collected and the first is money lent. Only days
        // with one or the other get a row, unlike the prepared buckets of financeSummary.
        trend[dayText(paidOn)].second += amount;
        collections.append(QJsonObject{{"borrower_name", loan->value("borrower_name")}, {"payment_date", dayText(paidOn)},
                                       {"amount", amount}});
    }
    QMap<QString, double> expenseCategories;
    for (const QJsonObject &entry : call.records(kEntries)) {
        // Only entries of type expense count as costs; other money going out, such as a
        // loan_disbursement entry, is left out.
        if (!inBranch(entry) || textOf(entry.value("entry_type")) != QLatin1String("expense")
            || !range.contains(dateOf(entry.value("entry_date"))))
            continue;
        expenses += numberOf(entry.value("amount"));
        expenseCategories[textOf(entry.value("category"))] += numberOf(entry.value("amount"));
    }
    QJsonArray trendRows;
    for (auto it = trend.cbegin(); it != trend.cend(); ++it)
        trendRows.append(QJsonObject{{"label", it.key()}, {"disbursed", cents(it->first)}, {"collected", cents(it->second)}});
    const char *agingLabels[] = {"1-30 days", "31-60 days", "61-90 days", "Over 90 days"};
    QJsonArray agingRows;
    // All four groups are sent, also those with no loans.
    for (int i = 0; i < 4; ++i)
        agingRows.append(QJsonObject{{"label", agingLabels[i]}, {"loan_count", aging[i]}, {"balance", cents(agingBalance[i])}});
    QJsonArray performanceRows;
    for (const QJsonObject &person : performance)
        performanceRows.append(person);
    // Ranked largest first; equal amounts in name order.
    QStringList expenseOrder = expenseCategories.keys();
    // keys() returns the names already sorted, and the stable sort keeps that order where amounts
    // are equal.
    std::stable_sort(expenseOrder.begin(), expenseOrder.end(), [&expenseCategories](const QString &a, const QString &b) {
        return expenseCategories.value(a) > expenseCategories.value(b);
    });
    QJsonArray categoryRows;
    for (const QString &name : expenseOrder)
        categoryRows.append(QJsonObject{{"name", name}, {"amount", cents(expenseCategories.value(name))}});
    // Percentages of this report are sent as text with two decimals, so 12.5 becomes "12.50";
    // financeSummary sends numbers.
    const auto percentText = [](double value) { return QString::number(value, 'f', 2); };
    // Profit is interest less expenses, so principal coming back is not income. par_percent is the
    // overdue share of the outstanding balance, and the collection rate can pass 100 when more
    // came in than was lent. Both give 0 when there is nothing to divide by.
    return jsonReply(200, QJsonObject{
        {"period", call.query.queryItemValue(QStringLiteral("period"))},
        {"start_date", dayText(range.first)},
        {"end_date", dayText(range.last)},
        {"location_id", branch.isEmpty() ? QJsonValue() : QJsonValue(branch)},
        {"summary", QJsonObject{{"outstanding_balance", cents(outstanding)},
                                {"disbursed_period", cents(disbursed)},
                                {"collected_period", cents(collected)},
                                {"interest_income_period", cents(interest)},
                                {"expenses_period", cents(expenses)},
                                {"net_profit_period", cents(interest - expenses)},
                                {"active_loans", active},
                                {"overdue_loans", overdueCount},
                                {"par_percent", percentText(outstanding > 0 ? overdueBalance / outstanding * 100 : 0)},
                                {"collection_rate_percent", percentText(disbursed > 0 ? collected / disbursed * 100 : 0)}}},
        {"trend", trendRows},
        {"disbursements", disbursements},
        {"collections", collections},
        {"overdue_loans", overdueRows},
        {"due_schedule", dueRows},
        {"aging", agingRows},
        {"high_risk_borrowers", highRisk},
        {"borrower_performance", performanceRows},
        {"expense_categories", categoryRows},
    });
}

} // namespace

void addFinanceReportsArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/finance/locations"), listBranches);
    router.post(QStringLiteral("/api/v1/finance/locations"), createBranch);
    // A partial change: fields not sent keep their values, except that the name has to be sent
    // each time.
    router.patch(QStringLiteral("/api/v1/finance/locations/{id}"), updateBranch);
    router.get(QStringLiteral("/api/v1/finance/summary"), financeSummary);
    router.get(QStringLiteral("/api/v1/finance/microfinance/reports"), microfinanceReport);
}

} // namespace kivo::test::demo
