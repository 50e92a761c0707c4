/*
 * Runs the loan helpers on small JSON records and compares the figures, labels and groups they
 * give. The tests build up from reading single values to totals, cycles, installments and overdue
 * days, and then to groups and sums over many loans. The later results rest on the earlier rules:
 * an installment comes from the total due, the cycles and the period, and a borrower's summary
 * adds installments together. The overdue and timing checks are given the day to count from, so
 * they do not depend on when they run.
 */
#include "lending/LendingFixtures.h"

#include "core/LoanArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

// Reduces a group to its ids in their order, so one comparison checks both who is in the group and
// how it is sorted.
QStringList loanIds(const QList<QJsonObject> &group)
{
    QStringList out;
    for (const QJsonObject &loan : group)
        out << loan.value("id").toString();
    return out;
}

} // namespace

TEST(LoanReading, TextFormAndNumbers)
{
    // Qt's JSON holds 3.0 as the integer 3: it reads as the whole number 3.
    const QJsonObject r = rec(R"({"i": 3, "f": 3.0, "g": 2.5, "t": "x", "n": null, "b": true})");
    EXPECT_EQ(loanValueText(r.value("i")), "3");
    EXPECT_EQ(loanValueText(r.value("f")), "3");
    EXPECT_EQ(loanValueText(r.value("g")), "2.5");
    EXPECT_EQ(loanValueText(r.value("t")), "x");
    // Null and missing fields both read as the word "null", not as empty text, so a check for
    // emptiness would not notice them.
    EXPECT_EQ(loanValueText(r.value("n")), "null");
    EXPECT_EQ(loanValueText(r.value("missing")), "null");
    EXPECT_EQ(loanWholeNumber(r.value("f")), 3);
    // A fraction is refused, not rounded, and the caller has to choose its own fallback.
    EXPECT_EQ(loanWholeNumber(r.value("g")), std::nullopt);
    EXPECT_EQ(loanWholeNumber(r.value("n")), std::nullopt);
    EXPECT_EQ(loanWholeNumber(QJsonValue("12")), 12);
    // Text must be written as a whole number: "12.0" is refused although the JSON number 3.0 is
    // taken as 3.
    EXPECT_EQ(loanWholeNumber(QJsonValue("12.0")), std::nullopt);
    EXPECT_EQ(loanFraction(QJsonValue(" 2.5 ")), 2.5);
    // Spaces around a number are ignored but a grouping comma is not, so "1,500" gives no value
    // instead of 1 or 1500.
    EXPECT_EQ(loanFraction(QJsonValue("1,500")), std::nullopt);
    EXPECT_EQ(loanFraction(r.value("n")), std::nullopt);
}

TEST(LoanArithmetic, PreviewTotalDue)
{
    // Only the interest, and the tax on it, grows with the cycles. The costs are taken once from
    // the principal: 25 + 2% of 500 = 35.
    struct Case {
        const char *basis;
        int cycles;
        double expected;
    };
    // Principal 500, rate 10, tax 20% of interest, fixed cost 25, cost rate 2% of principal.
    const Case cases[] = {
        {"per_period", 3, 715}, // interest 150, tax 30, costs 35
        {"whole_loan", 3, 595}, // interest 50, tax 10, costs 35
        {"per_period", 1, 595},
        {"per_period", 0, 595},
        {"PER_PERIOD", 3, 595}, // only the exact key multiplies
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.basis) + " x" + std::to_string(c.cycles));
        // The last three arguments are the tax rate, the fixed cost and the cost rate, plain
        // numbers that are easy to swap. Zero cycles count as one: 500 + 50 + 10 + 35 = 595, so
        // the interest does not vanish.
        EXPECT_DOUBLE_EQ(previewLoanTotalDue(500, 10, c.basis, c.cycles, 20, 25, 2), c.expected);
    }
}

TEST(LoanArithmetic, CyclesAndPeriodFromFieldsOrNotes)
{
    struct Case {
        const char *loan;
        int cycles;
        const char *period;
        const char *label;
    };
    // The j in the raw strings is needed where the notes end in a bracket followed by a quote,
    // which would close a plain raw string early. A cycle count is taken from its field only if it
    // is a whole number above zero; otherwise the number in the notes is used, and failing that,
    // 1. So 0, 2.5 and "3.0" all give way to the 4 in the notes, while "6" stands.
    const Case cases[] = {
        {R"j({"repayment_cycles": null, "notes": "Repayment period: Weekly (4 cycles)"})j", 4, "weekly", "Weekly"},
        {R"j({"repayment_cycles": 0, "notes": "Repayment period: Weekly (4 cycles)"})j", 4, "weekly", "Weekly"},
        {R"j({"repayment_cycles": 2.5, "notes": "Repayment period: Weekly (4 cycles)"})j", 4, "weekly", "Weekly"},
        {R"j({"repayment_cycles": "3.0", "notes": "Repayment period: Weekly (4 cycles)"})j", 4, "weekly", "Weekly"},
        {R"({"repayment_cycles": "6", "repayment_period": " Monthly "})", 6, "monthly", "Monthly"},
        {R"({})", 1, "one_time", "One payment on due date"},
        {R"({"repayment_period": "fortnightly"})", 1, "fortnightly", "Monthly"},
        {R"j({"notes": "x repayment PERIOD:daily (0 cycle)"})j", 1, "daily", "Daily"},
        {R"({"repayment_cycles": 2, "repayment_period": "quarterly"})", 2, "quarterly", "Quarterly"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loan);
        const QJsonObject loan = rec(c.loan);
        EXPECT_EQ(loanRepaymentCycles(loan), c.cycles);
        // The key is trimmed and put in lower case, but an unknown one is kept as it is:
        // "fortnightly" stays the key even though its label falls back to "Monthly".
        EXPECT_EQ(loanRepaymentPeriod(loan), c.period);
        EXPECT_EQ(loanRepaymentPeriodLabel(QStringLiteral("en"), loan), c.label);
    }
}

TEST(LoanArithmetic, InterestBasisAndLabel)
{
    struct Case {
        const char *loan;
        const char *basis;
        const char *label;
    };
    const Case cases[] = {
        {R"({"interest_rate": 10, "interest_rate_basis": "per_period", "repayment_period": "weekly"})", "per_period",
         "10% per payment period (weekly)"},
        {R"({"interest_rate": "12.5", "notes": "Interest basis: PER_PERIOD"})", "per_period",
         "12.5% per payment period (one payment on due date)"},
        {R"({"interest_rate": 7})", "whole_loan", "7% for the whole loan period"},
        {R"({"interest_rate_basis": " Whole_Loan "})", "whole_loan", "0% for the whole loan period"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loan);
        const QJsonObject loan = rec(c.loan);
        // The basis may come from the field or from the notes, in any letter case, and is the
        // whole loan when neither names one. previewLoanTotalDue multiplies for the exact key
        // only, so it needs this cleaned form and not the raw field.
        EXPECT_EQ(loanInterestBasis(loan), c.basis);
        // A missing rate reads as 0%, and a missing period as one payment on the due date. The
        // period is in lower case here, unlike the label that stands alone.
        EXPECT_EQ(loanInterestLabel(QStringLiteral("en"), loan), c.label);
    }
}

// The words after the rate go on the line in the middle of a sentence: in no
// language do they begin with a capital.
TEST(LoanArithmetic, TheInterestLineIsOneSentenceInEveryLanguage)
{
    // One loan for each of the two wordings, as each has its own words in every language.
    const QJsonObject perPeriod = rec(R"({"interest_rate": 10, "interest_rate_basis": "per_period", "repayment_period": "monthly"})");
    const QJsonObject wholeLoan = rec(R"({"interest_rate": 10})");
    for (const char *language : {"en", "sw", "fr", "es", "pt", "ar"}) {
        for (const QJsonObject &loan : {perPeriod, wholeLoan}) {
            // The rate without the marks that keep its digits apart in a
            // right-to-left line.
            const QString label = loanInterestLabel(QString::fromLatin1(language), loan).remove(QChar(0x2068)).remove(QChar(0x2069));
            SCOPED_TRACE(label.toStdString());
            // Arabic too is expected to put the rate first and in Western digits.
            EXPECT_TRUE(label.startsWith("10")) << language;
            const qsizetype percent = label.indexOf('%');
            // Without this stop a missing percent sign would pass unseen: indexOf gives -1, mid(0)
            // returns the whole label, and its first character is a digit, which is not upper
            // case.
            ASSERT_GT(percent, 0);
            const QString words = label.mid(percent + 1).trimmed();
            ASSERT_FALSE(words.isEmpty());
            // Arabic letters have no case, so for "ar" only the checks before this one can fail.
            EXPECT_FALSE(words.at(0).isUpper()) << language;
        }
    }
}

TEST(LoanArithmetic, InstallmentAmount)
{
    struct Case {
        const char *loan;
        double expected;
    };
    // An installment amount above zero is taken as it stands, even with no balance left. Otherwise
    // the share is the total due over the cycles, never more than the balance: 300 / 4 = 75 is
    // asked of a balance of 120, but 50 of a balance of 50. A one-time loan, or one with a single
    // cycle, asks for the whole balance. A missing total or a negative balance gives 0.
    const Case cases[] = {
        {R"({"balance": 120, "total_due": 300, "repayment_period": "monthly", "repayment_cycles": 4})", 75},
        {R"({"balance": 50, "total_due": 300, "repayment_period": "monthly", "repayment_cycles": 4})", 50},
        {R"({"balance": 120, "total_due": 300, "repayment_period": "one_time", "repayment_cycles": 4})", 120},
        {R"({"balance": "1,200", "total_due": "3,000", "repayment_period": "monthly", "repayment_cycles": 4})", 750},
        {R"({"installment_amount": 250, "balance": 0})", 250},
        {R"({"installment_amount": 0, "balance": 0})", 0},
        {R"({"installment_amount": "0", "balance": 80, "repayment_cycles": 1, "repayment_period": "weekly"})", 80},
        {R"({"balance": 120, "repayment_period": "weekly", "repayment_cycles": 4})", 0}, // no total_due
        {R"({"balance": -5, "total_due": 300, "repayment_period": "monthly", "repayment_cycles": 4})", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loan);
        EXPECT_DOUBLE_EQ(loanInstallmentAmount(rec(c.loan)), c.expected);
    }
}

// Paying the prefilled amount each time settles a loan to the cent, however
// its total divides by its cycles.
TEST(LoanArithmetic, PrefilledPaymentsSettleTheLoan)
{
    struct Case {
        double totalDue;
        int cycles;
        std::vector<double> payments;
    };
    // The last payment takes up what rounding left. 1000 / 3 is 333.33, and two of those leave
    // 333.34, so the last one is a cent more. 100 / 6 rounds up to 16.67, and five of those leave
    // 16.65, so the last one is less.
    const Case cases[] = {
        {1000, 3, {333.33, 333.33, 333.34}},
        {100, 6, {16.67, 16.67, 16.67, 16.67, 16.67, 16.65}},
        {1200, 4, {300, 300, 300, 300}},
        {10, 3, {3.33, 3.33, 3.34}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.totalDue);
        double balance = c.totalDue;
        for (double expected : c.payments) {
            // Only the balance changes from one payment to the next. The record holds no count of
            // payments made, so the last one has to be recognised from the balance.
            const QJsonObject loan{{"balance", balance},
                                   {"total_due", c.totalDue},
                                   {"repayment_period", "monthly"},
                                   {"repayment_cycles", c.cycles}};
            const double prefilled = loanPrefilledPayment(loan);
            EXPECT_DOUBLE_EQ(prefilled, expected);
            // Rounding to the cent keeps the tiny remainders of binary fractions from adding up;
            // the exact comparison with 0 below relies on it.
            balance = std::round((balance - prefilled) * 100) / 100;
        }
        EXPECT_EQ(balance, 0);
    }
}

TEST(LoanArithmetic, DaysOverdueAndTimingLabel)
{
    const QDate today(2025, 3, 10);
    struct Case {
        const char *loan;
        int daysOverdue;
        const char *label;
    };
    // A whole number in "days_overdue" goes before the dates, and a negative one counts as 0.
    // "5.5" is not whole, so the dates decide. The next payment date goes before the due date,
    // which is used only when the former is null or missing.
    const Case cases[] = {
        {R"({"days_overdue": 5, "next_payment_date": "2025-03-11"})", 5, "Overdue by 5 days"},
        {R"({"days_overdue": -2, "next_payment_date": "2025-03-11"})", 0, "Next payment in 1 day"},
        {R"({"days_overdue": "5.5", "next_payment_date": "2025-03-11"})", 0, "Next payment in 1 day"},
        {R"({"next_payment_date": "2025-03-09"})", 1, "Overdue by 1 day"},
        {R"({"next_payment_date": "2025-03-10"})", 0, "Payment due today"},
        {R"({"next_payment_date": "2025-03-11"})", 0, "Next payment in 1 day"},
        {R"({"due_date": "2025-03-13"})", 0, "Next payment in 3 days"},
        {R"({"next_payment_date": null, "due_date": "2025-03-08"})", 2, "Overdue by 2 days"},
        // An unreadable next payment date does not fall back to the due date.
        {R"({"next_payment_date": "", "due_date": "2025-03-08"})", 0, "Paid"},
        {R"({})", 0, "Paid"},
        // A UTC time counts on its UTC day (here the 9th; it is already the 10th in local time).
        {R"({"next_payment_date": "2025-03-09T22:30:00Z"})", 1, "Overdue by 1 day"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loan);
        const QJsonObject loan = rec(c.loan);
        EXPECT_EQ(loanDaysOverdue(loan, today), c.daysOverdue);
        EXPECT_EQ(loanPaymentTimingLabel(loan, today), c.label);
    }
}

TEST(LoanArithmetic, DayCountsAreCalendarDaysAcrossDaylightSaving)
{
    // Clocks in Paris went forward on 31 March 2024: that day lasted 23 hours.
    ScopedTimeZone paris("Europe/Paris");
    // From midnight on 30 March to midnight on 1 April is 47 hours here. Dividing that by 24 and
    // dropping the rest would give 1 day instead of 2.
    EXPECT_EQ(loanDaysOverdue(rec(R"({"next_payment_date": "2024-03-30"})"), QDate(2024, 4, 1)), 2);
    EXPECT_EQ(loanPaymentTimingLabel(rec(R"({"next_payment_date": "2024-03-31"})"), QDate(2024, 3, 30)),
              "Next payment in 1 day");
    // These two midnights are 23 hours apart, so a count of full 24-hour days would say the
    // payment is due today.
    EXPECT_EQ(loanPaymentTimingLabel(rec(R"({"next_payment_date": "2024-03-31"})"), QDate(2024, 4, 1)),
              "Overdue by 1 day");
}

TEST(LoanBorrowers, GroupsByBorrowerKeyOverdueFirstThenName)
{
    // The key is the borrower's id, trimmed and in lower case, so " B1 " and "b1" are one person.
    // Without an id the name is used in the same way, which brings "Zed" and " zed " together.
    const QList<QJsonObject> loans = recs({
        R"({"id": "a2", "borrower_id": " B1 ", "borrower_name": "amina", "due_date": "2025-05-01"})",
        R"({"id": "a1", "borrower_id": "b1", "borrower_name": "amina", "due_date": "2025-04-01"})",
        R"({"id": "z1", "borrower_name": "Zed", "due_date": "2025-06-01"})",
        R"({"id": "c1", "borrower_id": "c9", "borrower_name": "carol", "status": "overdue"})",
        R"({"id": "z2", "borrower_id": null, "borrower_name": " zed "})",
    });
    const QList<QList<QJsonObject>> groups = groupLoansByBorrower(loans);
    ASSERT_EQ(groups.size(), 3);
    // Carol has the only overdue loan and so comes first, although her name would sort last.
    EXPECT_EQ(loanIds(groups[0]), QStringList({"c1"}));
    // Upper case sorts before lower case; a missing due date reads "null", after any date.
    EXPECT_EQ(loanIds(groups[1]), QStringList({"z1", "z2"}));
    // Inside a group the loans go by due date: a1 in April comes before a2 in May, though the
    // input has them the other way round.
    EXPECT_EQ(loanIds(groups[2]), QStringList({"a1", "a2"}));
    EXPECT_TRUE(groupLoansByBorrower({}).isEmpty());
    // Loans with neither id nor name share the key "null" and so would fall into one group.
    EXPECT_EQ(loanBorrowerKey(QJsonObject()), "null");
}

TEST(LoanBorrowers, SummaryOfAGroup)
{
    const QList<QJsonObject> group = recs({
        R"({"borrower_id": "b1", "borrower_name": "Amina", "borrower_phone": null, "status": "active",
            "next_payment_date": "2025-04-10", "due_date": "2025-05-01", "balance": "1,500", "amount_paid": 500,
            "total_due": 2000, "installment_amount": 300})",
        R"({"borrower_id": "b1", "borrower_name": "Amina", "status": "overdue", "next_payment_date": null,
            "due_date": "2025-04-05", "balance": 200, "total_due": "1,000"})",
    });
    const QJsonObject s = summarizeBorrowerLoans(group);
    EXPECT_EQ(s.value("borrower_name").toString(), "Amina");
    EXPECT_TRUE(s.value("borrower_phone").isNull());
    EXPECT_EQ(s.value("loan_count").toInteger(), 2);
    EXPECT_EQ(s.value("loans").toArray().size(), 2);
    // Amounts may carry grouping commas: "1,500" + 200 = 1700. The second loan has no amount paid,
    // which adds 0 to the sum below.
    EXPECT_DOUBLE_EQ(s.value("balance").toDouble(), 1700);
    EXPECT_DOUBLE_EQ(s.value("amount_paid").toDouble(), 500);
    EXPECT_DOUBLE_EQ(s.value("total_due").toDouble(), 3000);
    EXPECT_DOUBLE_EQ(s.value("installment_total").toDouble(), 500); // 300 + the one-time balance 200
    // One overdue loan is enough to make the whole borrower overdue.
    EXPECT_EQ(s.value("status").toString(), "overdue");
    // The earliest date among the loans wins. Each loan gives its next payment date, or its due
    // date when that is null: 10 April for the first, not 1 May, and 5 April for the second.
    EXPECT_EQ(s.value("due_date").toString(), "2025-04-05");

    // No readable date at all: the first loan's raw value.
    const QJsonObject unreadable =
        summarizeBorrowerLoans(recs({R"({"next_payment_date": "soon", "due_date": "2025-01-01", "status": "active"})",
                                     R"({"due_date": "later"})"}));
    // The unreadable "soon" hides that loan's readable due date, the same rule as in the timing
    // label.
    EXPECT_EQ(unreadable.value("due_date").toString(), "soon");
    EXPECT_EQ(unreadable.value("status").toString(), "active");

    // An empty group still gives a summary, with a count of 0 and a null date, though there is no
    // first loan to take values from.
    const QJsonObject empty = summarizeBorrowerLoans({});
    EXPECT_EQ(empty.value("loan_count").toInteger(), 0);
    EXPECT_TRUE(empty.value("due_date").isNull());
}

TEST(LoanBorrowers, UpcomingRepaymentsGroupedByBorrower)
{
    const QList<QJsonObject> groups = groupUpcomingByBorrower(recs({
        R"({"borrower_id": "C", "borrower_name": "Carol", "amount": 10, "due_date": "2025-03-11"})",
        R"({"borrower_id": "B1", "borrower_name": "Amina", "amount": "100", "due_date": "2025-03-12"})",
        R"({"borrower_id": " b1", "borrower_name": "Amina", "amount": 50.5, "due_date": "2025-03-10"})",
        R"({"borrower_id": "B1", "borrower_name": "Amina", "amount": "x", "due_date": "2025-03-12"})",
    }));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].value("borrower_name").toString(), "Amina");
    // 100 + 50.5, with the unreadable "x" adding 0. That row still counts as a loan, hence the 3
    // below.
    EXPECT_DOUBLE_EQ(groups[0].value("amount").toDouble(), 150.5);
    EXPECT_EQ(groups[0].value("loan_count").toInteger(), 3);
    EXPECT_EQ(groups[0].value("due_date").toString(), "2025-03-10");
    // The dates are sorted and each is listed once, though two rows share the 12th.
    EXPECT_EQ(groups[0].value("due_dates").toString(), "2025-03-10, 2025-03-12");
    // The id is kept as it was written; the lower-case key serves only for grouping.
    EXPECT_EQ(groups[1].value("borrower_id").toString(), "C");
}

TEST(LoanLists, LoansDueByAndRepaymentsBetween)
{
    const QList<QJsonObject> loans = recs({
        R"({"due_date": "2025-03-10"})",
        R"({"due_date": "2025-03-09T23:00:00Z"})",
        R"({"due_date": "2025-03-11"})",
        R"({"due_date": "soon"})",
        R"({"next_payment_date": "2025-03-01"})",
    });
    // Only "due_date" is looked at, so the loan with just a next payment date is not counted, nor
    // is the unreadable one.
    EXPECT_EQ(loansDueBy(loans, localAt(2025, 3, 10, 23, 30)), 2);
    // Whole days are compared, so midnight still takes in a loan due later that day. The loan at
    // 23:00 UTC stays on the 9th, its UTC day, although it is already the 10th in local time.
    EXPECT_EQ(loansDueBy(loans, localAt(2025, 3, 9, 0, 0)), 1);

    const QList<QJsonObject> entries = recs({
        R"({"entry_type": "loan_repayment", "amount": "1,000", "entry_date": "2025-03-10"})",
        R"({"entry_type": "loan_repayment", "amount": 20, "entry_date": "2025-03-10T08:00:00Z"})",
        R"({"entry_type": "loan_repayment", "amount": 50, "entry_date": "2025-03-09"})",
        R"({"entry_type": "loan_repayment", "amount": 70, "entry_date": "2025-03-11"})",
        R"({"entry_type": "expense", "amount": 5, "entry_date": "2025-03-10"})",
        R"({"entry_type": "loan_repayment", "amount": 9, "entry_date": "bad"})",
    });
    const QDateTime day = localAt(2025, 3, 10, 12);
    // The same noon at both ends covers the whole day: 1000 + 20. The expense and the entry with a
    // bad date add nothing.
    EXPECT_DOUBLE_EQ(sumRepaymentsBetween(entries, day, day), 1020);
    // Both end days are included: 1020 + 50 from the 9th + 70 from the 11th = 1140.
    EXPECT_DOUBLE_EQ(sumRepaymentsBetween(entries, localAt(2025, 3, 9), localAt(2025, 3, 11)), 1140);
}

TEST(LoanLists, RowsOfADecodedAnswer)
{
    const QJsonObject answer = rec(R"({"list": [{"id": 1}, 5, "x", null, {"id": 2}], "map": {"id": 3}, "text": "t"})");
    EXPECT_EQ(financeRows(answer.value("list")).size(), 2); // elements that are not objects are skipped
    EXPECT_EQ(financeRows(answer.value("list")).at(1).value("id").toInt(), 2);
    // A single object is not taken as a list of one; like text and null, it gives no rows and no
    // error.
    EXPECT_TRUE(financeRows(answer.value("map")).isEmpty());
    EXPECT_TRUE(financeRows(answer.value("text")).isEmpty());
    EXPECT_TRUE(financeRows(QJsonValue(QJsonValue::Null)).isEmpty());
}
