/*
 * Checks the dashboard, report and finance summary that are built on the device from kept lists of
 * borrowers, loans and finance entries. Small JSON records go into builder functions that take the
 * current time as an argument, so the fixed `kNow` decides which days belong to a period. Expected
 * figures are worked out by hand from those records. One test saves the same lists to the offline
 * store and requires the cache-reading builders to return exactly what the direct calls return.
 * Builders answer with an optional that stays empty when there is nothing to build from, so most
 * tests check it before reading figures.
 */
#include "lending/LendingFixtures.h"

#include "sync/LoanOfflineBuilders.h"
#include "sync/OfflineStores.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Wednesday 12 March 2025, 10:00 local: "month" runs from the 1st to the 12th.
const QDateTime kNow = localAt(2025, 3, 12);

double num(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toDouble(); }

// Collects one field from each row in row order, so a single comparison checks both content and
// sorting. Numbers become text, and a row without the key adds an empty string rather than being
// skipped.
QStringList texts(const QJsonArray &rows, const char *key)
{
    QStringList out;
    for (const QJsonValue &row : rows)
        out << row.toObject().value(QLatin1String(key)).toVariant().toString();
    return out;
}

// A small lender: two borrowers of branch L1 and one of L2, three loans, and the
// finance entries of a few weeks.
struct Lender {
    // Only b1 was created in March, which makes one new member. b2's amount is text and still
    // counts as a request; b3 asks for 0 and has no creation date, so it counts as neither an
    // applicant nor a new member.
    QList<QJsonObject> borrowers = recs({
        R"({"id": "b1", "location_id": "L1", "created_at": "2025-03-05T08:00:00Z", "requested_amount": 500})",
        R"({"id": "b2", "location_id": "L1", "created_at": "2024-12-01", "requested_amount": "300"})",
        R"({"id": "b3", "location_id": "L2", "requested_amount": 0})",
    });
    QList<QJsonObject> loans = recs({
        // Interest shares 0.2 and 0.1.
        R"({"id": "l1", "borrower_id": "b1", "borrower_name": "Amina", "location_id": "L1", "principal": 800,
            "total_due": 1000, "balance": 300, "status": "active", "disbursed_date": "2025-03-02"})",
        R"({"id": "l2", "borrower_id": "b1", "borrower_name": "Amina", "location_id": "L1", "principal": 900,
            "total_due": 1000, "balance": 100, "status": "overdue", "disbursed_date": "2025-02-10"})",
        R"({"id": "l3", "borrower_id": "b2", "borrower_name": "Baraka", "location_id": "L1", "principal": 1000,
            "total_due": 1200, "balance": 0, "status": "paid", "disbursed_date": "2025-03-05"})",
    });
    // The dates and types are chosen to separate figures limited to 1–12 March from figures over
    // the whole list. Several entries have no `location_id`: they count when no branch is asked
    // for and drop out when one is. Changing an amount here shifts the expected sums in more than
    // one test.
    QList<QJsonObject> entries = recs({
        R"({"entry_type": "loan_repayment", "amount": 100, "entry_date": "2025-03-10", "person_name": "Amina",
            "location_id": "L1"})",
        R"({"entry_type": "loan_repayment", "amount": 60, "entry_date": "2025-03-11", "person_name": "Nobody",
            "location_id": "L1"})",
        R"({"entry_type": "loan_repayment", "amount": 40, "entry_date": "2025-02-20", "person_name": "Amina",
            "location_id": "L1"})",
        R"({"entry_type": "income", "amount": "25", "entry_date": "2025-03-03", "category": "Processing fees"})",
        R"({"entry_type": "expense", "amount": 30, "entry_date": "2025-03-04", "category": "Rent"})",
        R"({"entry_type": "income", "amount": 100, "entry_date": "2025-03-04", "category": "Member savings"})",
        R"({"entry_type": "custom_out", "amount": 150, "entry_date": "2025-03-05", "category": "Savings withdrawal"})",
        R"({"entry_type": "loan_disbursement", "amount": 800, "entry_date": "2025-03-02", "location_id": "L1"})",
        R"({"entry_type": "transfer", "amount": 999, "entry_date": "2024-09-01"})",
        R"({"entry_type": "expense", "amount": "1,000", "entry_date": "2025-03-06", "category": "Typo"})",
    });
};

} // namespace

TEST(OfflineDashboard, FiguresFromTheKeptLists)
{
    const Lender l;
    // `nullopt` asks for all branches, which comes back as a null `location_id`. The two empty
    // arguments are the custom start and end, which "month" does not need.
    const auto built = microfinanceDashboardFromLists(l.borrowers, l.loans, l.entries, std::nullopt, "month", {}, {}, kNow);
    ASSERT_TRUE(built.has_value());
    const QJsonObject &d = *built;
    EXPECT_EQ(d.value("period_start").toString(), "2025-03-01");
    EXPECT_EQ(d.value("period_end").toString(), "2025-03-12");
    EXPECT_TRUE(d.value("location_id").isNull());
    EXPECT_EQ(d.value("total_members").toInteger(), 3);
    EXPECT_EQ(d.value("new_members").toInteger(), 1);
    // Savings in 100, out 150: never below 0; both still move the money available.
    EXPECT_DOUBLE_EQ(num(d, "total_member_savings"), 0);
    // This covers the entire list, not just the month: 325 in less 980 out gives -655, so it may
    // go negative. February's repayment of 40 is included, while the 999 transfer moves nothing.
    EXPECT_DOUBLE_EQ(num(d, "available_for_lending"), (100 + 60 + 40 + 25 + 100) - (30 + 150 + 800));
    // Loans count by disbursement date, whatever their status: l1 (800) and l3 (1000) fall in
    // March and give 1800, while l2 from February is left out.
    EXPECT_EQ(d.value("total_loans_issued").toInteger(), 2);
    EXPECT_DOUBLE_EQ(num(d, "total_disbursed"), 1800);
    // Balances are summed without regard to the period: 300 + 100 + 0.
    EXPECT_DOUBLE_EQ(num(d, "outstanding_balance"), 400);
    // b2 asked for "300" and has only a paid loan; b1 has unpaid loans.
    EXPECT_EQ(d.value("loans_awaiting_approval").toInteger(), 1);
    EXPECT_EQ(d.value("loan_applications_pending").toInteger(), 1);
    // The single overdue loan l2 feeds both this count and the defaulted one.
    EXPECT_EQ(d.value("overdue_loans").toInteger(), 1);
    EXPECT_EQ(d.value("defaulted_loans").toInteger(), 1);
    // March repayments of 100 and 60. The 60 from an unknown payer is still money collected,
    // though it earns no interest below.
    EXPECT_DOUBLE_EQ(num(d, "repayments_collected"), 160);
    // 100 over balances 300 and 100: 75 × 0.2 + 25 × 0.1 = 17.5; plus fees 25. The
    // repayment of an unknown payer adds nothing.
    EXPECT_DOUBLE_EQ(num(d, "interest_income"), 42.5);
    EXPECT_DOUBLE_EQ(num(d, "expenses_period"), 30); // "1,000" reads as 0 here
    // Interest income less expenses, 42.5 - 30. Repaid principal and member savings are not profit
    // and stay out.
    EXPECT_DOUBLE_EQ(num(d, "net_profit"), 12.5);
    EXPECT_EQ(d.value("portfolio").toObject(), rec(R"({"active": 1, "overdue": 1, "paid": 1})"));
    // A month appears only if something is dated in it, so the gap between September and February
    // is not filled. The transfer alone is enough to bring in 2024-09, even though it is neither a
    // disbursement nor a repayment.
    EXPECT_EQ(texts(d.value("loan_performance").toArray(), "month"), QStringList({"2024-09", "2025-02", "2025-03"}));
    // The 800 comes from the `loan_disbursement` entry. Taken from the loans list, March would
    // show 1800, as `total_disbursed` does.
    EXPECT_EQ(d.value("loan_performance").toArray().at(2).toObject(),
              rec(R"({"month": "2025-03", "disbursed": 800, "collected": 160})"));
    // Only overdue loans make a borrower high risk, and only their balance is added: Amina's 100
    // from l2, without the 300 of her active l1.
    ASSERT_EQ(d.value("high_risk_members").toArray().size(), 1);
    EXPECT_EQ(d.value("high_risk_members").toArray().at(0).toObject(),
              rec(R"({"borrower_id": "b1", "name": "Amina", "phone": null, "overdue_balance": 100,
                      "overdue_loans": 1})"));
    EXPECT_TRUE(d.value("upcoming_repayments").toArray().isEmpty());
    EXPECT_EQ(d.value("pending_approval_requests").toInteger(), 0);
    EXPECT_TRUE(d.value("offline_built").toBool());
    EXPECT_FALSE(d.contains("offline_empty"));
}

TEST(OfflineDashboard, BranchesAndEmptyLists)
{
    const Lender l;
    // Only b3 belongs to L2, and one matching borrower is enough for a dashboard. The 0 available
    // shows that entries without a branch are left out: their 125 in and 180 out would otherwise
    // give -55.
    const auto l2 = microfinanceDashboardFromLists(l.borrowers, l.loans, l.entries, QString("L2"), "month", {}, {}, kNow);
    ASSERT_TRUE(l2.has_value());
    EXPECT_EQ(l2->value("location_id").toString(), "L2");
    EXPECT_EQ(l2->value("total_members").toInteger(), 1);
    EXPECT_DOUBLE_EQ(num(*l2, "available_for_lending"), 0);
    EXPECT_DOUBLE_EQ(num(*l2, "outstanding_balance"), 0);

    // A branch that matches no record gives no dashboard, the same as three empty lists. Callers
    // that want something to show use `emptyMicrofinanceDashboard`, which is marked by
    // `offline_empty`.
    EXPECT_FALSE(microfinanceDashboardFromLists(l.borrowers, l.loans, l.entries, QString("L9"), "month", {}, {}, kNow));
    EXPECT_FALSE(microfinanceDashboardFromLists({}, {}, {}, std::nullopt, "month", {}, {}, kNow));

    const QJsonObject empty = emptyMicrofinanceDashboard("week");
    EXPECT_EQ(empty.value("period").toString(), "week");
    EXPECT_TRUE(empty.value("offline_empty").toBool());
    EXPECT_TRUE(empty.value("offline_built").toBool());
    // The empty dashboard is made from the period name alone, so dates and branch are absent keys,
    // not nulls.
    EXPECT_FALSE(empty.contains("period_start"));
    EXPECT_FALSE(empty.contains("location_id"));
    EXPECT_EQ(empty.value("total_members").toInteger(), 0);
    EXPECT_TRUE(empty.value("loan_performance").toArray().isEmpty());
}

TEST(OfflineDashboard, LatestSixMonthsAndTenLargestRisks)
{
    QList<QJsonObject> entries;
    // Eight months with one entry each, all well before the current period. The trend ignores the
    // period and keeps the latest six, so January and February 2024 drop out.
    for (int month = 1; month <= 8; ++month)
        entries << QJsonObject{{"entry_type", "expense"}, {"amount", 1},
                               {"entry_date", QDate(2024, month, 15).toString(Qt::ISODate)}};
    QList<QJsonObject> loans;
    // Balances rise from 10 for r1 to 120 for r12. The extra loan added after the loop lifts r1
    // from the smallest risk to the largest, 10 + 500 = 510, which only works if loans are summed
    // per borrower before sorting and cutting.
    for (int i = 1; i <= 12; ++i)
        loans << QJsonObject{{"borrower_id", QString("r%1").arg(i)}, {"borrower_name", QString("R%1").arg(i)},
                             {"status", "overdue"}, {"balance", i * 10}};
    loans << QJsonObject{{"borrower_id", "r1"}, {"borrower_name", "R1"}, {"status", "overdue"}, {"balance", 500}};

    const auto d = microfinanceDashboardFromLists({}, loans, entries, std::nullopt, "month", {}, {}, kNow);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(texts(d->value("loan_performance").toArray(), "month"),
              QStringList({"2024-03", "2024-04", "2024-05", "2024-06", "2024-07", "2024-08"}));
    const QJsonArray risks = d->value("high_risk_members").toArray();
    ASSERT_EQ(risks.size(), 10);
    EXPECT_EQ(risks.at(0).toObject().value("borrower_id").toString(), "r1");
    EXPECT_DOUBLE_EQ(num(risks.at(0).toObject(), "overdue_balance"), 510);
    EXPECT_EQ(risks.at(0).toObject().value("overdue_loans").toInteger(), 2);
    // After r1 come r12 (120) and r11 (110), down to r4 (40) in tenth place. r3 and r2 are cut.
    EXPECT_EQ(texts(risks, "borrower_id").mid(1, 2), QStringList({"r12", "r11"}));
    EXPECT_FALSE(texts(risks, "borrower_id").contains("r2"));
}

TEST(OfflineDashboard, RepaymentInterestShare)
{
    // A loan's interest share is (total due - principal) / total due. Neema's second loan has a
    // total due of 0 and must give a share of 0 instead of a division by zero; the loan of "Low"
    // would give a negative share and is held at 0.
    const QList<QJsonObject> loans = recs({
        R"({"borrower_name": "Amina", "status": "active", "total_due": 1000, "principal": 800, "balance": 300})",
        R"({"borrower_name": "Amina", "status": "overdue", "total_due": 1000, "principal": 900, "balance": 100})",
        R"({"borrower_name": "Amina", "status": "paid", "total_due": 1000, "principal": 500, "balance": 0})",
        R"({"borrower_name": "Juma", "status": "paid", "total_due": 1200, "principal": 1000, "balance": 0})",
        R"({"borrower_name": "Neema", "status": "active", "total_due": 1000, "principal": 800, "balance": 0})",
        R"({"borrower_name": "Neema", "status": "active", "total_due": 0, "principal": 800, "balance": 0})",
        R"({"borrower_name": "Low", "status": "active", "total_due": 900, "principal": 1000, "balance": 9})",
    });
    struct Case {
        const char *payer;
        double expected;
    };
    const Case cases[] = {
        {"Amina", 17.5},         // unpaid loans only, spread by balance
        {"Juma", 100.0 / 6},     // only paid loans: those count
        {"Neema", 10},           // balances sum to 0: spread equally, 50 × 0.2 + 50 × 0
        {"Low", 0},              // total due below the principal
        {"amina", 0},            // letter case counts
        {"Nobody", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payer);
        // The repayment amount is 100, so each expected value can be read as a percentage. For
        // Juma that is 200 / 1200 of 100, or 100 / 6. Loans are found by borrower name, not by id.
        EXPECT_DOUBLE_EQ(repaymentExtraForBorrower(c.payer, loans, 100), c.expected);
    }
}

TEST(OfflineDashboard, BuiltFromTheListsKeptOnTheDevice)
{
    TestApp app;
    // The cache builders take no time argument, so the app's clock must stand at `kNow` for their
    // results to equal the direct calls below.
    app.clock.setNow(kNow);
    // Without a signed-in user there is no result, and after sign-in there is still none until
    // lists have been saved.
    EXPECT_FALSE(buildMicrofinanceDashboardFromCache(*app.state, std::nullopt, "month").has_value());
    signInLending(app);
    EXPECT_FALSE(buildMicrofinanceDashboardFromCache(*app.state, std::nullopt, "month").has_value());

    const Lender l;
    // The lists are stored per business and path. They must go under the business that
    // `signInLending` sets up, or the builders would find nothing.
    OfflineFinanceStore::saveList(*app.state, kLendingBusiness, kBorrowersPath, l.borrowers);
    OfflineFinanceStore::saveList(*app.state, kLendingBusiness, kLoansPath, l.loans);
    OfflineFinanceStore::saveList(*app.state, kLendingBusiness, kFinanceEntriesPath, l.entries);
    const auto built = buildMicrofinanceDashboardFromCache(*app.state, std::nullopt, "month");
    ASSERT_TRUE(built.has_value());
    // Whole objects are compared, so a field added to only one of the two routes fails here.
    EXPECT_EQ(*built, *microfinanceDashboardFromLists(l.borrowers, l.loans, l.entries, std::nullopt, "month", {}, {}, kNow));

    const auto report = buildMicrofinanceReportFromCache(*app.state, QString("L1"), "month");
    ASSERT_TRUE(report.has_value());
    // The report takes loans, entries, borrowers, while the dashboard takes borrowers, loans,
    // entries. All three have the same type, so a swapped order compiles without complaint.
    EXPECT_EQ(*report, *microfinanceReportFromLists(l.loans, l.entries, l.borrowers, QString("L1"), "month", {}, {}, kNow));

    const auto summary = buildFinanceSummaryFromCache(*app.state, "week");
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, *financeSummaryFromEntries(l.entries, "week", {}, {}, kNow));
}

namespace {

struct Portfolio {
    // None of these records has a `location_id`, so a report for a single branch finds nothing. l1
    // and l3 share a disbursement day, and l2 has no `total_due`, which leaves no interest share
    // to work out for Juma's repayment.
    QList<QJsonObject> loans = recs({
        R"({"id": "l1", "borrower_name": "Amina", "status": "active", "balance": 3000, "principal": 2000,
            "total_due": 3400, "disbursed_date": "2025-03-03", "due_date": "2025-06-03"})",
        R"({"id": "l2", "borrower_name": "Juma", "borrower_phone": "+255700000001", "status": "overdue",
            "balance": 1000, "principal": 1000, "disbursed_date": "2025-01-15", "due_date": "2025-02-15",
            "installment_amount": 250})",
        R"({"id": "l3", "borrower_name": "Neema", "status": "paid", "balance": 0, "principal": 500,
            "disbursed_date": "2025-03-03"})",
    });
    QList<QJsonObject> entries = recs({
        R"({"entry_type": "loan_repayment", "amount": 500, "entry_date": "2025-03-03", "category": "Loan repayment"})",
        R"({"entry_type": "loan_repayment", "amount": 50, "entry_date": "2025-03-12", "person_name": "Juma",
            "payment_method": "mobile_money", "description": "Part"})",
        R"({"entry_type": "loan_repayment", "amount": 200, "entry_date": "2025-02-01", "person_name": "Amina"})",
        R"({"entry_type": "expense", "amount": 40, "entry_date": "2025-03-05"})",
        R"({"entry_type": "expense", "amount": 10, "entry_date": "2025-03-06", "category": ""})",
        R"({"entry_type": "expense", "amount": 5, "entry_date": "2025-03-07", "category": "Rent"})",
        R"({"entry_type": "expense", "amount": 7, "entry_date": "2025-03-08"})",
        R"({"entry_type": "income", "amount": 15, "entry_date": "2025-03-09", "category": "Late penalty"})",
    });
    // A borrower without a status counts as active and "inactive" does not, hence 2 in total and 1
    // active.
    QList<QJsonObject> borrowers = recs({R"({"id": "b1"})", R"({"id": "b2", "status": "inactive"})"});
};

} // namespace

TEST(OfflineReport, MonthOfAPortfolio)
{
    const Portfolio p;
    const auto built = microfinanceReportFromLists(p.loans, p.entries, p.borrowers, std::nullopt, "month", {}, {}, kNow);
    ASSERT_TRUE(built.has_value());
    const QJsonObject s = built->value("summary").toObject();
    EXPECT_EQ(built->value("start_date").toString(), "2025-03-01");
    EXPECT_EQ(built->value("end_date").toString(), "2025-03-12");
    EXPECT_EQ(s.value("total_borrowers").toInteger(), 2);
    EXPECT_EQ(s.value("active_borrowers").toInteger(), 1);
    // Active here means not yet paid, so the overdue l2 is included. The `portfolio` object
    // instead counts each status separately and shows 1 active.
    EXPECT_EQ(s.value("active_loans").toInteger(), 2);
    EXPECT_EQ(s.value("overdue_loans").toInteger(), 1);
    EXPECT_EQ(s.value("paid_loans").toInteger(), 1);
    EXPECT_EQ(s.value("total_loans").toInteger(), 3);
    EXPECT_DOUBLE_EQ(num(s, "outstanding_balance"), 4000);
    EXPECT_DOUBLE_EQ(num(s, "overdue_balance"), 1000);
    // The `total_` sums run over the full lists, 2000 + 1000 + 500 disbursed and 500 + 50 + 200
    // collected. The `_period` ones drop l2 from January and the repayment of 1 February, leaving
    // 2500 and 550.
    EXPECT_DOUBLE_EQ(num(s, "total_disbursed"), 3500);
    EXPECT_DOUBLE_EQ(num(s, "total_collected"), 750);
    EXPECT_DOUBLE_EQ(num(s, "disbursed_period"), 2500);
    EXPECT_DOUBLE_EQ(num(s, "collected_period"), 550);
    EXPECT_DOUBLE_EQ(num(s, "expected_collections"), 550);
    // Only the penalty of 15 adds income. The 500 repayment names no payer and Juma's loan has no
    // total due, so neither brings interest.
    EXPECT_DOUBLE_EQ(num(s, "interest_income_period"), 15);
    EXPECT_DOUBLE_EQ(num(s, "expenses_period"), 62);
    EXPECT_DOUBLE_EQ(num(s, "net_profit_period"), -47);
    // Overdue balance over outstanding balance, 1000 / 4000. The collection rate below is
    // collected over disbursed in the period, 550 / 2500. Both are text with two decimals.
    EXPECT_EQ(s.value("par_percent").toString(), "25.00");
    EXPECT_EQ(s.value("collection_rate_percent").toString(), "22.00");

    EXPECT_EQ(built->value("portfolio").toObject(), rec(R"({"active": 1, "overdue": 1, "paid": 1})"));
    // One day held both the disbursements and a repayment; days keep the order first met.
    const QJsonArray trend = built->value("trend").toArray();
    ASSERT_EQ(trend.size(), 2);
    // Disbursed amounts come from the loans here, 2000 + 500, since these entries contain no
    // disbursement. The dashboard's monthly trend uses the entries instead.
    EXPECT_EQ(trend.at(0).toObject(), rec(R"({"label": "2025-03-03", "disbursed": 2500, "collected": 500})"));
    EXPECT_EQ(trend.at(1).toObject(), rec(R"({"label": "2025-03-12", "disbursed": 0, "collected": 50})"));
    EXPECT_EQ(texts(built->value("disbursements").toArray(), "loan_id"), QStringList({"l1", "l3"}));
    const QJsonArray collections = built->value("collections").toArray();
    ASSERT_EQ(collections.size(), 2);
    // With no `person_name` the category stands in as the name, a missing payment method becomes
    // "cash", and a missing description gives a null note.
    EXPECT_EQ(collections.at(0).toObject(),
              rec(R"({"borrower_name": "Loan repayment", "amount": 500, "payment_date": "2025-03-03",
                      "payment_method": "cash", "note": null})"));
    EXPECT_EQ(collections.at(1).toObject().value("payment_method").toString(), "mobile_money");
    EXPECT_EQ(built->value("overdue_loans").toArray().at(0).toObject(),
              rec(R"({"loan_id": "l2", "borrower_name": "Juma", "borrower_phone": "+255700000001", "balance": 1000,
                      "due_date": "2025-02-15", "days_overdue": 0, "installment_amount": 250})"));
    EXPECT_EQ(built->value("high_risk_borrowers").toArray().at(0).toObject(),
              rec(R"({"name": "Juma", "phone": "+255700000001", "overdue_balance": 1000, "overdue_loans": 1,
                      "status": "overdue"})"));
    // A missing category is named "Expense", but an empty one keeps its empty name and its own
    // row. The two entries without a category merge: 40 + 7 = 47.
    EXPECT_EQ(texts(built->value("expense_categories").toArray(), "name"), QStringList({"Expense", "", "Rent"}));
    EXPECT_DOUBLE_EQ(num(built->value("expense_categories").toArray().at(0).toObject(), "amount"), 47);
    for (const char *key : {"due_schedule", "aging", "borrower_performance"})
        EXPECT_TRUE(built->value(QLatin1String(key)).toArray().isEmpty()) << key;
    EXPECT_TRUE(built->value("offline_built").toBool());
}

TEST(OfflineReport, PercentagesWithoutABase)
{
    const Portfolio p;
    // Today: a repayment of 50 but nothing disbursed.
    const auto today = microfinanceReportFromLists(p.loans, p.entries, p.borrowers, std::nullopt, "day", {}, {}, kNow);
    ASSERT_TRUE(today.has_value());
    EXPECT_DOUBLE_EQ(num(today->value("summary").toObject(), "collected_period"), 50);
    // With nothing disbursed there is no base, and the rate is the plain text "0". The risk
    // percentage without a base, checked below, is "0.00", so the two must not be formatted alike.
    EXPECT_EQ(today->value("summary").toObject().value("collection_rate_percent").toString(), "0");

    // Only paid loans: nothing outstanding.
    const auto paid = microfinanceReportFromLists(p.loans.mid(2), {}, {}, std::nullopt, "month", {}, {}, kNow);
    ASSERT_TRUE(paid.has_value());
    EXPECT_EQ(paid->value("summary").toObject().value("par_percent").toString(), "0.00");

    // A third overdue rounds half away from zero to two decimals.
    const QList<QJsonObject> thirds = recs({R"({"status": "overdue", "balance": 1})", R"({"status": "active", "balance": 2})"});
    const auto third = microfinanceReportFromLists(thirds, {}, {}, std::nullopt, "month", {}, {}, kNow);
    EXPECT_EQ(third->value("summary").toObject().value("par_percent").toString(), "33.33");

    EXPECT_FALSE(microfinanceReportFromLists(p.loans, p.entries, p.borrowers, QString("L1"), "month", {}, {}, kNow));
}

TEST(OfflineSummary, BucketSizeFollowsTheSpan)
{
    // One entry is enough for a summary; the bucket counts below depend on the span alone.
    const QList<QJsonObject> entries = recs({R"({"entry_type": "income", "amount": 1, "entry_date": "2025-01-10"})"});
    struct Case {
        QDate end;
        const char *bucket;
        int buckets;
        const char *firstKey;
    };
    // All from Wednesday 1 January 2025.
    const Case cases[] = {
        {QDate(2025, 1, 31), "day", 31, "2025-01-01"},   // 31 days
        {QDate(2025, 2, 1), "week", 5, "2024-12-30"},    // 32 days, from the Monday before
        {QDate(2025, 4, 30), "week", 18, "2024-12-30"},  // 120 days
        {QDate(2025, 5, 1), "month", 5, "2025-01"},      // 121 days
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.end.toString(Qt::ISODate).toStdString());
        const auto s = financeSummaryFromEntries(entries, "custom", localAt(2025, 1, 1), QDateTime(c.end, QTime(9, 0)),
                                                 kNow);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->value("trend_bucket").toString(), c.bucket);
        const QJsonArray monthly = s->value("monthly").toArray();
        // Buckets without entries are listed too, or the single entry would leave just one. Week
        // buckets are keyed by their Monday, which can lie before the start date.
        ASSERT_EQ(monthly.size(), c.buckets);
        EXPECT_EQ(monthly.at(0).toObject().value("month").toString(), c.firstKey);
        EXPECT_EQ(monthly.at(0).toObject().value("label").toString(), c.firstKey);
    }
    // Custom dates count only for "custom".
    const auto month = financeSummaryFromEntries(entries, "month", localAt(2025, 1, 1), localAt(2025, 1, 2), kNow);
    EXPECT_EQ(month->value("start_date").toString(), "2025-03-01");
}

TEST(OfflineSummary, WeekOnAWednesday)
{
    // The window is Monday 10 to Wednesday 12 March, and the comparison covers the three days
    // before it. The sale of 400 falls there, the expense of the 6th in neither window, and the
    // entry with an unreadable date is left out of all figures.
    const QList<QJsonObject> entries = recs({
        R"({"entry_type": "income", "amount": 400, "entry_date": "2025-03-08", "category": "Sales"})",
        R"({"entry_type": "income", "amount": 500, "entry_date": "2025-03-11", "category": "Sales"})",
        R"({"entry_type": "expense", "amount": 300, "entry_date": "2025-03-12"})",
        R"({"entry_type": "transfer", "amount": 70, "entry_date": "2025-03-10", "category": "Sales"})",
        R"({"entry_type": "expense", "amount": 1, "entry_date": "2025-03-06"})",
        R"({"entry_type": "income", "amount": 9, "entry_date": "bad"})",
    });
    const auto s = financeSummaryFromEntries(entries, "week", {}, {}, kNow);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->value("start_date").toString(), "2025-03-10");
    EXPECT_EQ(s->value("end_date").toString(), "2025-03-12");
    EXPECT_DOUBLE_EQ(num(*s, "money_in"), 500);
    EXPECT_DOUBLE_EQ(num(*s, "money_out"), 300); // the unknown type stays out
    EXPECT_DOUBLE_EQ(num(*s, "balance"), 200);
    // Balance over money in: 200 / 500.
    EXPECT_DOUBLE_EQ(num(*s, "profit_margin_percent"), 40);
    // The transfer is counted as an entry although it adds to neither money in nor money out.
    EXPECT_EQ(s->value("entry_count").toInteger(), 3);
    // Previous window: Friday 7 to Sunday 9 March (the expense of the 6th is before it).
    EXPECT_EQ(s->value("comparison").toObject(),
              rec(R"({"revenue_change_percent": 25, "expenses_change_percent": 100, "net_profit_change_percent": -50,
                      "previous_money_in": 400, "previous_money_out": 0, "previous_balance": 400})"));
    const QJsonArray monthly = s->value("monthly").toArray();
    EXPECT_EQ(texts(monthly, "month"), QStringList({"2025-03-10", "2025-03-11", "2025-03-12"}));
    // In the daily trend an entry that is not income lands on the out side, so the transfer shows
    // as 70 of expenses. The daily figures thus add up to 370 out, while `money_out` is 300.
    EXPECT_EQ(monthly.at(0).toObject(),
              rec(R"({"month": "2025-03-10", "label": "2025-03-10", "money_in": 0, "money_out": 70, "revenue": 0,
                      "expenses": 70, "profit": -70})"));
    // Categories add up all types under one name, 500 + 70 for "Sales", whereas the breakdowns
    // below keep to income or expense. An entry without a category is listed under its raw type,
    // "expense" in lower case, unlike the report's "Expense".
    EXPECT_EQ(s->value("categories").toArray(),
              QJsonArray({QJsonObject{{"name", "Sales"}, {"amount", 570}}, QJsonObject{{"name", "expense"}, {"amount", 300}}}));
    EXPECT_EQ(s->value("income_breakdown").toArray(), QJsonArray({QJsonObject{{"name", "Sales"}, {"amount", 500}}}));
    EXPECT_EQ(s->value("expense_breakdown").toArray(), QJsonArray({QJsonObject{{"name", "expense"}, {"amount", 300}}}));
    EXPECT_TRUE(s->value("offline_built").toBool());
}

TEST(OfflineSummary, ChangePercentages)
{
    struct Case {
        double previousIn, previousOut, in, out;
        QJsonValue revenue, expenses, net;
        double margin;
    };
    const QJsonValue null(QJsonValue::Null);
    // Change is (current - previous) / |previous|. From a previous 0 it is 100 if there is now any
    // amount and null if both are 0. In the fourth case the balance goes from -200 to 100, so 300
    // / 200 gives 150; without the absolute value the sign would flip. In the last, a fall from 0
    // to -300 also reads as 100.
    const Case cases[] = {
        {400, 0, 500, 0, 25.0, null, 25.0, 100},
        {0, 0, 500, 0, 100.0, null, 100.0, 100},
        {0, 0, 0, 0, null, null, null, 0},
        {100, 300, 400, 300, 300.0, 0.0, 150.0, 25}, // previous balance −200, balance 100
        {0, 0, 0, 300, null, 100.0, 100.0, 0},       // balance −300, margin 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.previousIn) + "/" + std::to_string(c.previousOut) + " -> " + std::to_string(c.in)
                     + "/" + std::to_string(c.out));
        // The first two entries lie in the previous window, 7 to 9 March, and the last two in the
        // current one. Entries with amount 0 still make the list non-empty, so the all-zero case
        // gets a summary and dereferencing the optional is valid.
        const QList<QJsonObject> entries = {
            QJsonObject{{"entry_type", "income"}, {"amount", c.previousIn}, {"entry_date", "2025-03-08"}},
            QJsonObject{{"entry_type", "expense"}, {"amount", c.previousOut}, {"entry_date", "2025-03-09"}},
            QJsonObject{{"entry_type", "income"}, {"amount", c.in}, {"entry_date", "2025-03-10"}},
            QJsonObject{{"entry_type", "expense"}, {"amount", c.out}, {"entry_date", "2025-03-11"}},
        };
        const QJsonObject comparison = financeSummaryFromEntries(entries, "week", {}, {}, kNow)->value("comparison").toObject();
        // Compared as JSON values because null and 0 mean different things here; `num` would read
        // both as 0.
        EXPECT_EQ(comparison.value("revenue_change_percent"), c.revenue);
        EXPECT_EQ(comparison.value("expenses_change_percent"), c.expenses);
        EXPECT_EQ(comparison.value("net_profit_change_percent"), c.net);
        EXPECT_DOUBLE_EQ(num(*financeSummaryFromEntries(entries, "week", {}, {}, kNow), "profit_margin_percent"), c.margin);
    }
    EXPECT_FALSE(financeSummaryFromEntries({}, "week", {}, {}, kNow).has_value());
}

TEST(OfflineSummary, AllAndYearRanges)
{
    // The "all" range starts on 1 January 2000, so this entry falls one day before it. A summary
    // is still built, with the 5 showing up only as the previous window's money in.
    const QList<QJsonObject> entries = recs({R"({"entry_type": "income", "amount": 5, "entry_date": "1999-12-31"})"});
    const auto all = financeSummaryFromEntries(entries, "all", {}, {}, kNow);
    const QJsonArray months = all->value("monthly").toArray();
    EXPECT_EQ(all->value("trend_bucket").toString(), "month");
    EXPECT_EQ(months.first().toObject().value("month").toString(), "2000-01");
    EXPECT_EQ(months.last().toObject().value("month").toString(), "2025-03");
    // Each month from 2000 to 2024 plus January to March 2025, 303 buckets, empty ones included.
    EXPECT_EQ(months.size(), 25 * 12 + 3);
    EXPECT_DOUBLE_EQ(num(all->value("comparison").toObject(), "previous_money_in"), 5);

    // 10 March of a year that is not a leap year: 69 days, by week from the Monday on or before 1 January.
    const auto year = financeSummaryFromEntries(entries, "year", {}, {}, localAt(2025, 3, 10));
    EXPECT_EQ(year->value("trend_bucket").toString(), "week");
    EXPECT_EQ(year->value("monthly").toArray().first().toObject().value("month").toString(), "2024-12-30");
    // 10 March 2025 is itself a Monday, so the last week bucket holds a single day of the range.
    EXPECT_EQ(year->value("monthly").toArray().last().toObject().value("month").toString(), "2025-03-10");
}

TEST(OfflineSummary, EntryDatesReadInLocalTime)
{
    // The expected days hold only where local time is three hours ahead of UTC. Read as UTC, the 7
    // would fall before the week and the 5 inside it.
    const QList<QJsonObject> entries = recs({
        R"({"entry_type": "income", "amount": 7, "entry_date": "2025-03-09T22:30:00Z"})", // 01:30 on the 10th here
        R"({"entry_type": "income", "amount": 5, "entry_date": "2025-03-12T21:30:00Z"})", // 00:30 on the 13th here
        R"({"entry_type": "income", "amount": 3, "entry_date": "2025-3-11"})",
        R"({"entry_type": "income", "amount": 2, "entry_date": "+025-03-11"})",
        R"({"entry_type": "income", "amount": 1, "entry_date": " 2025-03-11 "})",
    });
    const auto s = financeSummaryFromEntries(entries, "week", {}, {}, kNow);
    ASSERT_TRUE(s.has_value());
    // 7 + 1: spaces around a date are accepted, but a one-digit month or a signed year is not, so
    // the 3 and the 2 are left out.
    EXPECT_DOUBLE_EQ(num(*s, "money_in"), 8);
    EXPECT_EQ(s->value("entry_count").toInteger(), 2);
    // The first bucket is Monday 10 March, which confirms that trend days follow local time as
    // well.
    EXPECT_DOUBLE_EQ(num(s->value("monthly").toArray().at(0).toObject(), "money_in"), 7);
}
