// The rules of the lending screens: the new loan's preview, body and dates,
// what a repayment writes, which loans are listed, the penalty settings and
// a borrower's payment history.

#include "LendingFixtures.h"

#include "core/LoanRules.h"
#include "core/StoredText.h"

#include <QJsonArray>

using namespace kivo;
using namespace kivo::test;

namespace {

// A fixed day keeps every date in these tests independent of the day they run on; the expected day
// counts and date texts below are worked out from 10 March 2026.
const QDate kDisbursed(2026, 3, 10);

// Builds the loan that the preview, body and offline row tests share, so only the period and the
// cycles vary. Amounts are texts, as typed in a form. The fixed part of the total is 500
// principal, 25 extra cost and 2 % of 500 = 10, so 535; interest and the tax on it come on top.
NewLoanInput loanOf(const QString &period, const QString &cycles)
{
    NewLoanInput input;
    input.borrower = rec(R"({"id":"br_1","name":"Neema","phone":"+255713","location_id":"loc_1"})");
    input.principal = QStringLiteral("500");
    input.interestRate = QStringLiteral("10");
    input.basis = QStringLiteral("per_period");
    input.taxRate = QStringLiteral("20");
    input.extraCost = QStringLiteral("25");
    input.extraCostRate = QStringLiteral("2");
    input.period = period;
    input.cycles = cycles;
    input.disbursed = kDisbursed;
    // Worked out once from the arguments: a caller that changes the period, cycles or disbursement
    // day afterwards must set the return date again, or it keeps the old one. The cycles go
    // through loanCyclesFromText first, so unreadable text gives a date one period away.
    input.returnDate = agreedReturnDate(kDisbursed, period, loanCyclesFromText(cycles));
    return input;
}

} // namespace

TEST(LoanRules, NewLoanPreviewBodyAndReturnDate)
{
    struct Case {
        const char *period, *cycles;
        double total, perPayment;
        // returnDays counts from the disbursement to the agreed return date; sentCycles is the
        // number put in the request body, which can differ from the typed text.
        int returnDays, sentCycles;
    };
    // Interest is 10 % of 500 = 50 per cycle, and the tax is 20 % of the interest, not of the
    // principal. Three weeks: 535 + 150 + 30 = 715. Two quarters: 535 + 100 + 20 = 655, paid as
    // 327.5 twice. One cycle: 535 + 50 + 10 = 595. The day counts come from 7 days a week, 30 a
    // month and 91 a quarter; one_time counts 30 days for each typed cycle, so 3 gives 90.
    const Case cases[] = {
        {"weekly", "3", 715, 715.0 / 3, 21, 3},
        {"one_time", "3", 595, 595, 90, 3},   // interest once; the cycles are still sent
        {"monthly", "abc", 595, 595, 30, 1},  // letters count as one cycle
        {"monthly", "0", 595, 595, 30, 1},
        {"daily", "-4", 595, 595, 1, 1},
        {"quarterly", "2", 655, 327.5, 182, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.period) + " " + c.cycles);
        const NewLoanInput input = loanOf(QString::fromLatin1(c.period), QString::fromLatin1(c.cycles));
        const LoanPreview preview = newLoanPreview(input);
        // A tolerance is needed because amounts such as 715 / 3 have no exact binary value.
        EXPECT_NEAR(preview.total, c.total, 1e-9);
        EXPECT_NEAR(preview.perPayment, c.perPayment, 1e-9);
        EXPECT_EQ(kDisbursed.daysTo(input.returnDate), c.returnDays);
        const QJsonObject body = newLoanBody(input);
        EXPECT_EQ(body.value("repayment_cycles").toInt(), c.sentCycles);
        EXPECT_EQ(body.value("disbursed_date").toString(), "2026-03-10");
        // The body must carry the return date held in the input, not one it works out again, so
        // that a date changed by the user would be the one sent.
        EXPECT_EQ(body.value("due_date").toString(), input.returnDate.toString("yyyy-MM-dd"));
        EXPECT_EQ(body.value("borrower_id").toString(), "br_1");
        EXPECT_EQ(body.value("principal").toDouble(), 500);
        EXPECT_EQ(body.value("interest_method").toString(), "flat");
        // Pins the number of keys, so a field added to or dropped from the body fails here even
        // when the values checked above still hold.
        EXPECT_EQ(body.keys().size(), 12);
    }
}

// The payments come to the total: the last takes what the rounding of the
// others left (500,000 at 10 % flat over three months: 550,000).
TEST(LoanRules, ThePaymentsOfThePreviewComeToTheTotal)
{
    struct Case {
        const char *principal, *rate, *period, *cycles;
        // The amount of each payment but the last, and the last one, both already rounded to
        // cents.
        double each, last;
    };
    // For 2,000 over seven days, 2000 / 7 = 285.714... is rounded to 285.71; six of those make
    // 1,714.26, so the last payment is 285.74. With 900 over three weeks nothing is left over and
    // both amounts are equal. A one_time loan has a single payment, so both hold the whole total
    // whatever the cycles say.
    const Case cases[] = {
        {"500000", "10", "monthly", "3", 183333.33, 183333.34},
        {"1000", "0", "weekly", "3", 333.33, 333.34},
        {"900", "0", "weekly", "3", 300, 300},
        {"1000", "0", "one_time", "3", 1000, 1000},
        {"2000", "0", "daily", "7", 285.71, 285.74},
    };
    for (const Case &c : cases) {
        NewLoanInput input = loanOf(QString::fromLatin1(c.period), QString::fromLatin1(c.cycles));
        input.principal = QString::fromLatin1(c.principal);
        input.interestRate = QString::fromLatin1(c.rate);
        // Interest is charged once for the whole loan here, and tax and costs are zeroed, so the
        // total is just principal plus interest and the expected cents can be checked by hand.
        input.basis = "whole_loan";
        input.taxRate = "0";
        input.extraCost = "0";
        input.extraCostRate = "0";
        const LoanPreview preview = newLoanPreview(input);
        SCOPED_TRACE(std::string(c.principal) + " " + c.period);
        EXPECT_DOUBLE_EQ(preview.eachPaid, c.each);
        EXPECT_DOUBLE_EQ(preview.lastPaid, c.last);
        // The number of payments actually made: one for one_time, where n - 1 is 0 and only the
        // last payment counts, otherwise the cycles.
        const int n = QString::fromLatin1(c.period) == "one_time" ? 1 : QString::fromLatin1(c.cycles).toInt();
        // Compared in whole cents, since adding amounts such as 183333.33 as doubles can leave a
        // tiny error that an exact comparison would report.
        EXPECT_EQ(std::llround((preview.eachPaid * (n - 1) + preview.lastPaid) * 100), std::llround(preview.total * 100));
    }
}

TEST(LoanRules, ReturnDateStaysAfterTheDisbursementInCalendarDays)
{
    struct Case {
        // kept is the date that must come out: the given return date if it is later than the
        // disbursement, otherwise the day after the disbursement. A null date, as in the last
        // case, is treated like one that is too early.
        QDate disbursed, returnDate, kept;
    };
    const Case cases[] = {
        {QDate(2026, 3, 10), QDate(2026, 4, 9), QDate(2026, 4, 9)},   // later: unchanged
        {QDate(2026, 4, 9), QDate(2026, 4, 9), QDate(2026, 4, 10)},   // onto it: the next day
        {QDate(2026, 5, 1), QDate(2026, 4, 9), QDate(2026, 5, 2)},    // past it: the next day
        {QDate(2026, 3, 28), QDate(), QDate(2026, 3, 29)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(returnDateAfterDisbursement(c.disbursed, c.returnDate), c.kept) << c.disbursed.toString().toStdString();
    // Calendar days across a daylight-saving change.
    ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(agreedReturnDate(QDate(2026, 3, 28), "daily", 1), QDate(2026, 3, 29));
    EXPECT_EQ(agreedReturnDate(QDate(2026, 3, 1), "monthly", 1), QDate(2026, 3, 31));
}

TEST(LoanRules, OfflineLoanRowAndBorrowerLabel)
{
    const NewLoanInput input = loanOf("weekly", "3");
    const QJsonObject body = newLoanBody(input);
    // The row is built from the request body plus what the body lacks: the borrower record gives
    // the name and the branch, and the caller passes the id and the total of the preview. Nothing
    // is paid yet, so the balance starts equal to the total.
    const QJsonObject row = offlineLoanRow(body, input.borrower, "offline_loan_x", 715);
    EXPECT_EQ(row.value("id").toString(), "offline_loan_x");
    EXPECT_EQ(row.value("borrower_name").toString(), "Neema");
    EXPECT_EQ(row.value("location_id").toString(), "loc_1");
    EXPECT_EQ(row.value("total_due").toDouble(), 715);
    EXPECT_EQ(row.value("balance").toDouble(), 715);
    EXPECT_EQ(row.value("amount_paid").toDouble(), 0);
    EXPECT_EQ(row.value("status").toString(), "active");
    EXPECT_TRUE(row.value("pending_offline").toBool());
    EXPECT_TRUE(isDeviceOnlyLoan(row));
    // The pending flag alone does not make a loan device-only: a kept server loan gets the same
    // flag after an offline repayment (see loanAfterOfflinePayment below), yet the server knows it
    // by its id.
    EXPECT_FALSE(isDeviceOnlyLoan(rec(R"({"id":"ln_1","pending_offline":true})")));

    EXPECT_EQ(borrowerChoiceLabel(rec(R"({"name":"Neema","phone":"+255713"})")), "Neema · +255713");
    // A phone that is blank or null must also drop the separator, so the label is the bare name.
    EXPECT_EQ(borrowerChoiceLabel(rec(R"({"name":"Juma","phone":"  "})")), "Juma");
    EXPECT_EQ(borrowerChoiceLabel(rec(R"({"name":"Juma","phone":null})")), "Juma");
}

TEST(LoanRules, OfflineRepaymentLowersTheKeptLoan)
{
    struct Case {
        const char *loan;
        double amount;
        // What the kept loan must hold afterwards: the balance never goes below zero, while paid
        // counts the full amount handed over.
        double balance, paid;
        const char *status;
    };
    // Paying 500 on a balance of 300 leaves 0 but adds all 500 to the 1,000 already paid, which is
    // stored as text with a thousands comma. A remainder of 0.0005 stays in the balance yet counts
    // as paid. A part payment leaves the status alone, so overdue stays overdue. An unreadable
    // balance and a missing amount_paid both read as 0.
    const Case cases[] = {
        {R"({"balance":300,"amount_paid":50,"status":"active"})", 100, 200, 150, "active"},
        {R"({"balance":300,"amount_paid":50,"status":"active"})", 300, 0, 350, "paid"},
        {R"({"balance":300,"amount_paid":"1,000","status":"active"})", 500, 0, 1500, "paid"},
        {R"({"balance":100.0005,"amount_paid":0,"status":"active"})", 100, 0.0005, 100, "paid"},
        {R"({"balance":300,"amount_paid":0,"status":"overdue"})", 100, 200, 100, "overdue"},
        {R"({"balance":"abc","status":"overdue"})", 10, 0, 10, "paid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loan);
        const QJsonObject after = loanAfterOfflinePayment(rec(c.loan), c.amount);
        EXPECT_NEAR(after.value("balance").toDouble(), c.balance, 1e-9);
        EXPECT_NEAR(after.value("amount_paid").toDouble(), c.paid, 1e-9);
        EXPECT_EQ(after.value("status").toString(), c.status);
        EXPECT_TRUE(after.value("pending_offline").toBool());
    }
}

TEST(LoanRules, RepaymentEntriesAndQueuedPayload)
{
    const QJsonObject loan = rec(R"({"id":"ln_1","borrower_name":"Neema","location_id":"loc_1"})");
    const QDate day(2026, 3, 12);
    // The stamp becomes part of the id. It is larger than a 32-bit integer can hold, so a narrower
    // type on the way would change the id.
    const QJsonObject online = onlineRepaymentEntry(loan, 100, day, 1770000000123);
    EXPECT_EQ(online.value("id").toString(), "local_1770000000123");
    // An entry for a payment sent online carries neither the pending flag nor the branch; only the
    // offline entry below has them.
    EXPECT_FALSE(online.contains("pending_offline"));
    EXPECT_FALSE(online.contains("location_id"));
    EXPECT_EQ(online.value("description").toString(), "Loan payment from Neema");
    EXPECT_EQ(online.value("entry_date").toString(), "2026-03-12");
    const QJsonObject offline = offlineRepaymentEntry(loan, 100, day, "offline_payment_u");
    EXPECT_EQ(offline.value("id").toString(), "offline_payment_u");
    EXPECT_EQ(offline.value("location_id").toString(), "loc_1");
    EXPECT_TRUE(offline.value("pending_offline").toBool());
    for (const QJsonObject &entry : {online, offline}) {
        EXPECT_EQ(entry.value("entry_type").toString(), "loan_repayment");
        EXPECT_EQ(entry.value("category").toString(), "Loan repayment");
        EXPECT_EQ(entry.value("person_name").toString(), "Neema");
        EXPECT_EQ(entry.value("amount").toDouble(), 100);
    }
    // Whole objects are compared, so an extra key fails too. The queued payload has to name its
    // loan, while the body of a direct payment holds just the amount and the date.
    EXPECT_EQ(offlineLoanPaymentPayload(loan, 100, day),
              (QJsonObject{{"loan_id", "ln_1"}, {"amount", 100}, {"payment_date", "2026-03-12"}}));
    EXPECT_EQ(loanPaymentBody(100, day), (QJsonObject{{"amount", 100}, {"payment_date", "2026-03-12"}}));
}

TEST(LoanRules, UnpaidLoansOfABranch)
{
    // The branch is a text in one loan, a number in another, and null or missing in others. Only
    // the exact status "paid" closes a loan here, so "Paid" is still listed.
    const QList<QJsonObject> loans = recs({R"({"id":"a","status":"active","location_id":"1"})",
                                           R"({"id":"b","status":"paid","location_id":"1"})",
                                           R"({"id":"c","status":"overdue","location_id":2})",
                                           R"({"id":"d","status":"active"})",
                                           R"({"id":"e","status":"Paid","location_id":null})"});
    const auto ids = [](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &row : rows)
            out << row.value("id").toString();
        return out;
    };
    // Without a branch every unpaid loan is listed, also those that have none. With a branch, d
    // and e drop out because they belong to no branch, and the number 2 of loan c matches the text
    // "2".
    EXPECT_EQ(ids(unpaidLoans(loans, std::nullopt)), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(ids(unpaidLoans(loans, QString("1"))), (QStringList{"a"}));
    EXPECT_EQ(ids(unpaidLoans(loans, QString("2"))), (QStringList{"c"}));
    EXPECT_EQ(ids(unpaidLoans(loans, QString("3"))), QStringList());
}

TEST(LoanRules, PenaltySettingsFieldsAndBody)
{
    struct Field {
        const char *answer;
        const char *shown;
    };
    // A whole number is shown without decimals even when the answer says 5.0, and a null or
    // missing setting gives an empty field, not "0".
    const Field fields[] = {
        {R"({"v":5.0})", "5"},     {R"({"v":5})", "5"},       {R"({"v":2.5})", "2.5"},
        {R"({"v":"7"})", "7"},     {R"({"v":null})", ""},     {R"({})", ""},
    };
    for (const Field &f : fields)
        EXPECT_EQ(loanSettingFieldText(rec(f.answer).value("v")), f.shown) << f.answer;

    struct Save {
        const char *penalty, *reminder;
        double sentPenalty;
        int sentDays;
    };
    // Commas are dropped as thousands separators, so "2,5" is sent as 25. An empty or unreadable
    // penalty becomes 0, even though the answer holds 5. The reminder takes whole days only:
    // "3.5", "x" and an empty text all fall back to 7.
    const Save saves[] = {
        {"5", "5", 5, 5}, {"2,5", "3", 25, 3}, {"", "", 0, 7}, {"abc", "3.5", 0, 7}, {"-1", "-2", -1, -2}, {"1.5", "x", 1.5, 7},
    };
    const QJsonObject answer = rec(R"({"default_loan_interest_rate":"12.5","default_loan_tax_rate":null,"late_penalty_rate":5.0})");
    for (const Save &s : saves) {
        SCOPED_TRACE(std::string(s.penalty) + "/" + s.reminder);
        const QJsonObject body = loanSettingsBody(answer, s.penalty, s.reminder);
        EXPECT_EQ(body.value("late_penalty_rate").toDouble(), s.sentPenalty);
        EXPECT_EQ(body.value("loan_due_reminder_days").toInt(), s.sentDays);
        // The two default rates are not on this form, so they are passed on from the answer: the
        // text "12.5" stays a text, while a null rate is sent as the number 0. Comparing as
        // QJsonValue checks the type along with the value.
        EXPECT_EQ(body.value("default_loan_interest_rate"), QJsonValue("12.5"));
        EXPECT_EQ(body.value("default_loan_tax_rate"), QJsonValue(0));
    }
    // Saving the shown values unchanged writes back what was read.
    const QJsonObject read = rec(R"({"late_penalty_rate":5.0,"loan_due_reminder_days":5.0})");
    const QJsonObject again = loanSettingsBody(read, loanSettingFieldText(read.value("late_penalty_rate")),
                                               loanSettingFieldText(read.value("loan_due_reminder_days")));
    EXPECT_EQ(again.value("loan_due_reminder_days").toInt(), 5);
    EXPECT_EQ(again.value("late_penalty_rate").toDouble(), 5);
}

TEST(LoanRules, PaymentHistoryListsEachRepaymentOnce)
{
    const QJsonObject loanA = rec(R"({"id":"A","principal":250000,"status":"active","borrower_name":"Neema Said"})");
    const QJsonObject loanB = rec(R"({"id":"B","principal":100000,"status":"overdue","borrower_name":"Neema Said"})");
    // For this borrower only e1 and e2 count: names match regardless of case and outer blanks, e3
    // is not a repayment and e4 belongs to someone else. Their dates and amounts equal those of p1
    // and p2, so taking both sources would double the total to 1,000.
    const QList<QJsonObject> entries = recs({
        R"({"id":"e1","entry_type":"loan_repayment","person_name":" neema said ","amount":300,"entry_date":"2026-03-01","description":"Loan payment from Neema Said"})",
        R"({"id":"e2","entry_type":"loan_repayment","person_name":"NEEMA SAID","amount":200,"entry_date":"2026-03-05","description":""})",
        R"({"id":"e3","entry_type":"expense","person_name":"Neema Said","amount":50,"entry_date":"2026-03-06"})",
        R"({"id":"e4","entry_type":"loan_repayment","person_name":"Juma","amount":70,"entry_date":"2026-03-07"})",
    });
    const QList<QJsonObject> serverA = recs({R"({"id":"p1","amount":300,"payment_date":"2026-03-01"})",
                                             R"({"id":"p2","amount":200,"payment_date":"2026-03-05"})"});

    // A has server payments, B none: A's payments once, not B's copies from the entries.
    QList<QJsonObject> rows = borrowerPaymentHistory("TZS", {{loanA, serverA}, {loanB, {}}}, entries);
    // ASSERT stops the test here if the size is wrong, because the indexing below must not go past
    // the end of the list.
    ASSERT_EQ(rows.size(), 2);
    // Newest first: p2 is of 5 March, p1 of 1 March.
    EXPECT_EQ(rows[0].value("id").toString(), "p2");
    EXPECT_EQ(rows[1].value("id").toString(), "p1");
    EXPECT_EQ(rows[0].value("loan_id").toString(), "A");
    EXPECT_EQ(rows[0].value("loan_label").toString(), "TZS 250,000");
    EXPECT_EQ(rows[0].value("loan_status").toString(), "active");
    EXPECT_EQ(paymentHistoryTotal(rows), 500);
    // Two loans went in, but both rows belong to A, so the answer depends on the rows and not on
    // the number of loans passed.
    EXPECT_FALSE(historySpansLoans(rows));

    // Neither has server payments: the entries once, under the first loan.
    rows = borrowerPaymentHistory("TZS", {{loanA, {}}, {loanB, {}}}, entries);
    // An entry names the borrower and not a loan, so it would fit A and B alike; it must be given
    // to one of them only.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toString(), "e2");
    EXPECT_EQ(rows[0].value("loan_id").toString(), "A");
    EXPECT_EQ(rows[0].value("note").toString(), "");
    EXPECT_EQ(rows[1].value("note").toString(), "Loan payment from Neema Said");
    EXPECT_EQ(paymentHistoryTotal(rows), 500);

    // Equal id, date and amount on two loans: listed once; different ones on
    // both loans: each listed under its loan.
    const QList<QJsonObject> serverB = recs({R"({"id":"p1","amount":300,"payment_date":"2026-03-01"})",
                                             R"({"id":"p9","amount":"1,000","payment_date":"2026-03-09"})"});
    rows = borrowerPaymentHistory("TZS", {{loanA, serverA}, {loanB, serverB}}, entries);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("id").toString(), "p9");
    EXPECT_EQ(rows[0].value("loan_id").toString(), "B");
    EXPECT_TRUE(historySpansLoans(rows));
    // 1,000 + 200 + 300: the amount of p9 is read from its text, and the shared p1 is counted
    // once.
    EXPECT_EQ(paymentHistoryTotal(rows), 1500);

    // Without loans there is nothing to list the entries under, so the history is empty although
    // matching entries exist.
    EXPECT_TRUE(borrowerPaymentHistory("TZS", {}, entries).isEmpty());
}

TEST(LoanRules, LoanPaymentsFromEntriesNewestFirst)
{
    const QJsonObject loan = rec(R"({"id":"L","borrower_name":"Neema"})");
    const QList<QJsonObject> payments = loanPaymentsFromEntries(
        loan, recs({R"({"id":"e1","entry_type":"loan_repayment","person_name":"neema","amount":1,"entry_date":"2026-01-01","description":"x"})",
                    R"({"id":"e2","entry_type":"loan_repayment","person_name":"Neema ","amount":2,"entry_date":"2026-02-01"})",
                    R"({"id":"e3","entry_type":"loan_repayment","person_name":null,"amount":3,"entry_date":"2026-03-01"})"}));
    // e3 is the newest entry but has no person name, so it cannot be matched to the borrower and
    // is left out.
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[0].value("id").toString(), "e2");
    EXPECT_EQ(payments[0].value("loan_id").toString(), "L");
    // QJsonObject returns its keys sorted, so the order in which they were set does not matter.
    // This row comes from e2, which has no description: the note key must be there all the same.
    EXPECT_EQ(payments[0].keys(), (QStringList{"amount", "id", "loan_id", "note", "payment_date"}));
    EXPECT_EQ(payments[1].value("id").toString(), "e1");
    EXPECT_EQ(payments[1].value("note").toString(), "x");
    EXPECT_EQ(payments[1].value("payment_date").toString(), "2026-01-01");
}

TEST(LoanRules, BorrowerCardRowsGroupTheUnpaidLoansOfTheBranch)
{
    const QList<QJsonObject> loans = recs({
        R"({"id":"1","borrower_id":"b","borrower_name":"Zed","status":"active","due_date":"2026-05-01","next_payment_date":"2026-04-01","balance":100,"total_due":150,"amount_paid":50,"location_id":"k","repayment_period":"monthly","repayment_cycles":3})",
        R"({"id":"2","borrower_id":"a","borrower_name":"Amani","status":"active","due_date":"2026-06-01","balance":200,"total_due":200,"amount_paid":0,"location_id":"k"})",
        R"({"id":"3","borrower_id":"b","borrower_name":"Zed","status":"overdue","due_date":"2026-03-01","balance":60,"total_due":60,"amount_paid":0,"location_id":"m"})",
        R"({"id":"4","borrower_id":"c","borrower_name":"Chausiku","status":"paid","balance":0,"location_id":"k"})",
    });
    // Loans 1 and 3 share borrower b and make one card; the paid loan 4 makes none. One overdue
    // loan is enough to mark the card and move it ahead of Amani.
    const QList<BorrowerCardRow> all = borrowerCardRows("en", "TZS", loans, std::nullopt);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].texts.name, "Zed"); // overdue first
    EXPECT_EQ(all[0].texts.loanCount, 2);
    EXPECT_TRUE(all[0].texts.overdue);
    const QStringList lines = all[0].texts.lines;
    ASSERT_EQ(lines.size(), 3);
    // Paid and total are summed over the card's loans: 50 + 0 and 150 + 60.
    EXPECT_EQ(lines[2], "TZS 50 / TZS 210");
    EXPECT_EQ(all[0].loans.size(), 2);
    // A card of one loan has four lines, since it can also show that loan's interest; a card of
    // several has three.
    EXPECT_EQ(all[1].texts.lines.size(), 4);

    const QList<BorrowerCardRow> branch = borrowerCardRows("en", "TZS", loans, QString("k"));
    // The branch filter comes before the grouping: loan 3 lies in branch m, so Zed keeps only loan
    // 1, is no longer overdue and falls back behind Amani by name.
    ASSERT_EQ(branch.size(), 2);
    EXPECT_EQ(branch[0].texts.name, "Amani");
    EXPECT_FALSE(branch[1].texts.overdue);
    EXPECT_TRUE(borrowerCardRows("en", "TZS", recs({R"({"id":"4","status":"paid"})"}), std::nullopt).isEmpty());
}

// The whole of each card: how loans group and order, and every line, over
// loans that read their fields in each of the ways a kept loan may hold them
// (numbers or texts, notes instead of fields, missing or unreadable dates).
TEST(LoanRules, BorrowerCardRowsTexts)
{
    // The raw strings use the delimiter j because the notes of b1 contain a closing bracket
    // followed by a quote, which would end a plain raw string too early. Note also the borrower id
    // of c1 and c2, once the number 7 and once the text "7": both must land on the same card.
    const QList<QJsonObject> loans = recs({
        // Weekly, per payment period, three cycles, no stored instalment.
        R"j({"id":"a1","borrower_id":"A","borrower_name":"Asha","status":"active","principal":1000,"interest_rate":12.5,"interest_rate_basis":" Per_Period ","repayment_period":"Weekly","repayment_cycles":3,"total_due":1375,"amount_paid":"375","balance":"1,000","due_date":"2026-05-20","next_payment_date":"2026-04-10T09:30:00+03:00"})j",
        // Basis, period and cycles only in the notes; no next payment date; pending.
        R"j({"id":"b1","borrower_id":null,"borrower_name":"  Baraka ","status":"active","interest_rate":"7.25","notes":"Interest basis: whole_loan. Repayment period: Daily (4 cycles)","total_due":400,"amount_paid":0,"balance":400,"due_date":"2026-04-02","pending_offline":true})j",
        // The same borrower by name, other case and blanks; an unreadable date.
        R"j({"id":"b2","borrower_name":"baraka","status":"active","installment_amount":55.555,"total_due":"1234.565","amount_paid":12.345,"balance":-5,"due_date":"2026-03-01","next_payment_date":"soon"})j",
        // Two loans of one borrower, one overdue, zoned times.
        R"j({"id":"c1","borrower_id":7,"borrower_name":"Chausiku","status":"active","total_due":300,"amount_paid":100,"balance":200,"repayment_period":"monthly","repayment_cycles":2,"due_date":"2026-06-01","next_payment_date":"2026-04-30T23:30:00Z"})j",
        R"j({"id":"c2","borrower_id":"7","borrower_name":"Chausiku M","status":"overdue","total_due":90,"amount_paid":0,"balance":90,"due_date":"2026-04-01","next_payment_date":"2026-04-01T00:30:00+03:00"})j",
        // No readable date at all: the first loan's raw date; a number status.
        R"j({"id":"d1","borrower_id":"D","borrower_name":"Dawa","status":5,"interest_rate":null,"repayment_period":"one_time","total_due":50,"balance":50,"due_date":null,"next_payment_date":null})j",
        // Paid: no card.
        R"j({"id":"e1","borrower_id":"E","borrower_name":"Eliya","status":"paid","balance":0})j",
    });
    const QList<BorrowerCardRow> rows = borrowerCardRows("en", "TZS", loans, std::nullopt);
    // Flattens a card to one text: name, loan count, overdue and pending marks, the lines, then
    // the loan ids. A mismatch then shows the whole card, and the order of its loans is checked as
    // well.
    const auto card = [](const BorrowerCardRow &row) {
        QStringList out{row.texts.name, QString::number(row.texts.loanCount), row.texts.overdue ? "overdue" : "-",
                        row.pending ? "pending" : "-"};
        out << row.texts.lines;
        for (const QJsonObject &loan : row.loans)
            out << loan.value("id").toString();
        return out.join(QLatin1Char('\n'));
    };
    QStringList shown;
    for (const BorrowerCardRow &row : rows)
        shown << card(row);
    // Chausiku pays 300 / 2 + 90 = 240 each time; the next due time of c2, 00:30 at +03:00, is
    // 21:30 UTC on the day before, hence 31 March. Asha pays 1375 / 3. Baraka pays 400 / 4 +
    // 55.555, owes 400 - 5 = 395, and is due on 2 April because the unreadable date of b2 is
    // skipped, not replaced by its due date. Dawa has no date, which leaves the gap after "Due". A
    // shared card takes its name from the loan listed first, c2 and b2.
    EXPECT_EQ(shown, QStringList({
        "Chausiku M\n2\noverdue\n-\nPay each time: TZS 240\n"
        "Remaining balance: TZS 290 · Next due 2026-03-31 · overdue\nTZS 100 / TZS 390\nc2\nc1",
        "Asha\n1\n-\n-\nPay each time: TZS 458.33\n12.5% per payment period (weekly)\n"
        "Weekly · Due 2026-04-10 · active\nTZS 375 / TZS 1,375 · Remaining balance: TZS 1,000\na1",
        "Dawa\n1\n-\n-\nPay each time: TZS 50\n0% for the whole loan period\n"
        "One payment on due date · Due  · 5\nTZS 0 / TZS 50 · Remaining balance: TZS 50\nd1",
        "baraka\n2\n-\npending\nPay each time: TZS 155.56\n"
        "Remaining balance: TZS 395 · Next due 2026-04-02 · active\nTZS 12.35 / TZS 1,634.57\nb2\nb1",
    }));

    // A card of one loan in the user's language, its state too.
    const QList<BorrowerCardRow> swahili = borrowerCardRows("sw", "TZS", {loans[0]}, std::nullopt);
    ASSERT_EQ(swahili.size(), 1);
    EXPECT_EQ(card(swahili[0]), "Asha\n1\n-\n-\nLipa kila mara: TZS 458.33\n"
                                "12.5% kwa kila kipindi cha malipo (kila wiki)\n"
                                "Kila wiki · Inadaiwa 2026-04-10 · Hai\n"
                                "TZS 375 / TZS 1,375 · Salio lililobaki: TZS 1,000\na1");
    const QList<BorrowerCardRow> arabic = borrowerCardRows("ar", "TZS", loans, std::nullopt);
    ASSERT_FALSE(arabic.isEmpty());
    ASSERT_GE(arabic[0].texts.lines.size(), 2);
    // The first card is the overdue one with two loans, so its state closes the second line.
    EXPECT_TRUE(arabic[0].texts.lines[1].endsWith(QStringLiteral(" · متأخر"))) << arabic[0].texts.lines[1].toStdString();

    // Every card of a list shows its own state in the user's language (the
    // states are looked up once per list).
    const QStringList sent{"overdue", "active", "5", "active"};
    for (const QString language : {"sw", "ar", "fr"}) {
        SCOPED_TRACE(language.toStdString());
        const QList<BorrowerCardRow> translated = borrowerCardRows(language, "TZS", loans, std::nullopt);
        ASSERT_EQ(translated.size(), sent.size());
        for (qsizetype i = 0; i < translated.size(); ++i) {
            const BorrowerCardTexts &texts = translated[i].texts;
            // The state ends the second line on a card of several loans and the third on a card of
            // one, which has the interest line before it. value() gives an empty text if the line
            // is missing, so the check fails instead of reading past the end.
            const QString stateLine = texts.lines.value(texts.loanCount > 1 ? 1 : 2);
            EXPECT_TRUE(stateLine.endsWith(QStringLiteral(" · ") + shownKnownValue(language, sent[i])))
                << i << ": " << stateLine.toStdString();
        }
    }
}
