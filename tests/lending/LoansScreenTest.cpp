// The loans screen, the repayment flow, the loan sheets, the penalty
// settings and the payment history, against scripted server answers.

#include "LendingFixtures.h"

#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "features/lending/LoanSheets.h"
#include "features/lending/LoansScreen.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStores.h"
#include "ui/AppForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <cmath>

using namespace kivo;
using namespace kivo::test;

namespace {

// The client's connect time-out: a scripted connectTimeout failure arrives
// when the manual clock has gone this far; the client tries such a
// connection twice before the write counts as not sent.
constexpr qint64 kConnectTimeoutMs = 12000;

// The same path serves twice in these tests: as the address scripted on the fake HTTP client and
// as the key of the list kept on the device, as in loadLocalFinanceList(f.state(), kLoans).
const QString kLoans = QStringLiteral("/api/v1/finance/loans");
const QString kBorrowers = QStringLiteral("/api/v1/finance/borrowers");
const QString kEntries = QStringLiteral("/api/v1/finance/entries");
const QString kSettings = QStringLiteral("/api/v1/finance/loan-settings");

// Builds a loan whose figures agree: total_due is balance plus paid, so balance 100 with 20 paid
// gives a total of 120. The borrower id comes from the name, so two loans with one name share a
// borrower. The principal stays 300 whatever the balance, and tests that need other fields insert
// or remove them afterwards.
QJsonObject loanNamed(const QString &id, const QString &name, double balance, const QString &status,
                      double paid = 0)
{
    return QJsonObject{{"id", id},           {"borrower_id", "b_" + name}, {"borrower_name", name},
                       {"principal", 300},   {"total_due", balance + paid}, {"balance", balance},
                       {"amount_paid", paid}, {"status", status},           {"installment_amount", 100},
                       {"repayment_period", "monthly"}, {"repayment_cycles", 3}, {"due_date", "2026-09-01"}};
}

// A body that is not a JSON object comes back as an empty object, so a malformed request fails the
// comparison on its fields and does not stop the test.
QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Two flags, because false alone is ambiguous: a flow that is still waiting and one that ended
// without a payment both have result false. Tests check done before they trust result.
struct Outcome {
    bool done = false;
    bool result = false;
};

// Runs the repayment flow as a coroutine while the test goes on driving its form. The loan and
// siblings are taken by value, so they live in the coroutine across its waits; context, state and
// out are plain pointers and must outlive the part of the flow that uses them. The result is
// stored before done is set, so done means result is final.
QCoro::Task<void> payInto(QWidget *context, AppState *state, QJsonObject loan, std::optional<QList<QJsonObject>> siblings,
                          Outcome *out)
{
    out->result = co_await recordLoanPayment(context, *state, loan, siblings);
    out->done = true;
}

// The counterpart of payInto for smart collection, with the same order of result and done. No
// branch means the loans of all branches are considered.
QCoro::Task<void> collectInto(QWidget *context, AppState *state, std::optional<QString> branch, Outcome *out)
{
    out->result = co_await startSmartCollection(context, *state, branch);
    out->done = true;
}

// Counts the rows and does not merely look for one, so a write stored twice under one id is caught
// as well as a missing one.
int rowsWithId(const QList<QJsonObject> &rows, const QString &id)
{
    return int(std::count_if(rows.begin(), rows.end(), [&](const QJsonObject &row) { return row.value("id").toString() == id; }));
}

// Gives null when no form of that name is in the window, which tests use both to wait for a form
// and to prove that none opened.
AppForm *openForm(ScreenFixture &f, const QString &name)
{
    return f.window.findChild<AppForm *>(name);
}

// The ASSERT leaves this helper only, not the test that called it: a missing field is reported,
// then the test runs on without the text.
void type(ScreenFixture &f, const QString &name, const QString &text)
{
    auto *line = f.find<QLineEdit>(name);
    ASSERT_NE(line, nullptr);
    line->setText(text);
}

// Clicks the body of a card, 80 pixels in from its left edge, which opens the card or picks the
// choice. The card's payment button is a separate target and is clicked through buttonRect. The
// row must exist in the model.
void clickRow(QListView *view, int row)
{
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view itself.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 80, rect.center().y()));
}

} // namespace

// Without a borrower there is nobody to lend to, so the button answers with a message in place of
// the form. The empty loans list and the empty borrower list are separate answers, and the second
// one decides this.
TEST(LoansScreen, NewLoanWithoutBorrowersSaysSoAndOpensNoDialog)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{}));
    f.http().on("GET", kBorrowers, FakeAnswer::json(200, QJsonArray{}));
    f.show(new LoansScreen(f.state()));
    f.settle();
    EXPECT_EQ(f.textOf("pageEmptyText"), "No loans yet. Add a borrower and disburse the first loan.");
    EXPECT_TRUE(f.shows("loanBranchSelector"));
    f.click("newLoanButton");
    EXPECT_EQ(f.snackText(), "Register a borrower first, then issue their loan.");
    EXPECT_EQ(openForm(f, "newLoanForm"), nullptr);
}

// Follows one form through a chain of edits, where each step starts from the values left by the
// one before. The order of the edits therefore matters to the dates and totals expected further
// down.
TEST(LoansScreen, NewLoanPreviewMovesTheReturnDateAndSendsTheBody)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{}));
    f.http().on("GET", kBorrowers,
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_1"}, {"name", "Neema"}, {"phone", "+255713"}}}));
    // The server's loan carries a total of 595, the figure that the preview reaches for a one-time
    // loan below.
    f.http().on("POST", kLoans, FakeAnswer::json(201, loanNamed("ln_new", "Neema", 595, "active")));
    f.show(new LoansScreen(f.state()));
    f.settle();
    f.click("newLoanButton");
    AppForm *form = openForm(f, "newLoanForm");
    ASSERT_NE(form, nullptr);
    // Dates are taken from the fixture's clock, the one the form is expected to use, so the test
    // gives the same result on whatever day it runs.
    const QDate today = f.clock().now().date();
    EXPECT_EQ(form->date("loanReturnDate"), today.addDays(30));

    type(f, "loanPrincipal", "500");
    type(f, "loanInterestRate", "10");
    form->setPickerValue("loanInterestBasis", "per_period");
    type(f, "loanTaxRate", "20");
    type(f, "loanExtraCost", "25");
    type(f, "loanExtraCostRate", "2");
    form->setPickerValue("loanPeriod", "weekly");
    type(f, "loanCycles", "3");
    // The return date follows period and cycles: three weeks of 7 days make 21 days.
    EXPECT_EQ(form->date("loanReturnDate"), today.addDays(21));
    // Interest per period is 500 x 10% x 3 = 150, the tax is 20% of that interest = 30, the fixed
    // cost is 25 and the cost rate adds 2% of 500 = 10. Together with the principal: 500 + 150 +
    // 30 + 25 + 10 = 715.
    EXPECT_EQ(f.textOf("loanPreviewTotal"), "Total due: 715");
    // Nothing was set aside for lending: the loan is lent, but not without a word.
    EXPECT_TRUE(f.shows("loanPreviewBeyondAvailable"));
    EXPECT_EQ(f.textOf("loanPreviewBeyondAvailable"), "This loan is more than the money available for lending (0).");
    // Three payments of 238.33 would leave a cent of the 715 unpaid: the last takes it.
    EXPECT_EQ(f.textOf("loanPreviewPerPayment"), "Pay each time: 238.33 · last payment 238.34");
    EXPECT_EQ(form->field("loanCycles")->label(), "Number of weeks");

    // A one-time loan charges one period of interest although the cycles field still says 3: 500 +
    // 50 + 10 tax + 25 + 10 = 595, due in a single payment. The cycles still set the length of the
    // loan, 3 x 30 = 90 days.
    form->setPickerValue("loanPeriod", "one_time");
    EXPECT_EQ(form->date("loanReturnDate"), today.addDays(90));
    EXPECT_EQ(f.textOf("loanPreviewTotal"), "Total due: 595");
    EXPECT_EQ(f.textOf("loanPreviewPerPayment"), "Pay each time: 595");

    // A count that cannot be read as a number is treated as one cycle, so the monthly loan falls
    // due after 30 days. The 3 is then put back, because the body sent later is checked for it.
    type(f, "loanCycles", "abc");
    form->setPickerValue("loanPeriod", "monthly");
    EXPECT_EQ(form->date("loanReturnDate"), today.addDays(30));
    type(f, "loanCycles", "3");
    form->setPickerValue("loanPeriod", "one_time");

    // A disbursement after the return date moves the return date to the next day.
    const QDate later = today.addDays(100);
    // The return date stands at day 90 here, so a disbursement on day 100 passes it and pushes it
    // to day 101.
    form->setDate("loanDisbursedDate", later);
    EXPECT_EQ(form->date("loanReturnDate"), later.addDays(1));
    // The return-date picker now opens inside its range.
    f.dialogs->answerDate(std::nullopt);
    f.click("loanReturnDate");
    EXPECT_EQ(f.dialogs->lastDate.firstDate, later.addDays(1));

    // The server lists the new loan from now on.
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loanNamed("ln_new", "Neema", 595, "active")}));
    // The borrower was never picked in this test: the body must still name br_1, the one borrower
    // the server listed.
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    const auto posts = f.http().requestsTo("POST", kLoans);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = bodyOf(posts[0]);
    // The typed count is sent as it stands, even though a one-time loan is repaid at once.
    EXPECT_EQ(body.value("repayment_cycles").toInt(), 3);
    EXPECT_EQ(body.value("repayment_period").toString(), "one_time");
    EXPECT_EQ(body.value("disbursed_date").toString(), later.toString("yyyy-MM-dd"));
    EXPECT_EQ(body.value("due_date").toString(), later.addDays(1).toString("yyyy-MM-dd"));
    EXPECT_EQ(body.value("borrower_id").toString(), "br_1");
    EXPECT_FALSE(headerValue(posts[0].headers, kIdempotencyKeyHeader).isEmpty());
    EXPECT_EQ(f.snackText(), "Loan disbursed and borrower balance created.");
    // The created loan is in the kept list once, although both the answer to the POST and the
    // later GET carry it.
    EXPECT_EQ(loadLocalFinanceList(f.state(), kLoans).size(), 1);
}

// With the connection refused, the loan must appear in two places that agree: a row in the sync
// queue for the server and a loan in the list for the user. They are tied together by the
// operation id.
TEST(LoansScreen, NewLoanOfflineKeepsTheLoanAndQueuesTheBodyUnderTheKeySent)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{}));
    f.http().on("GET", kBorrowers, FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_1"}, {"name", "Neema"}}}));
    f.http().on("POST", kLoans, FakeAnswer::fail(FakeFailure::refused));
    auto *page = f.show(new LoansScreen(f.state()));
    f.settle();
    f.click("newLoanButton");
    AppForm *form = openForm(f, "newLoanForm");
    ASSERT_NE(form, nullptr);
    type(f, "loanPrincipal", "1000");
    // The list loads normally first and is cut off only now, so the loan seen on the page at the
    // end must come from the device.
    f.http().on("GET", kLoans, FakeAnswer::fail(FakeFailure::refused));
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), "Saved on this device. It will go to the server when it answers.");
    const auto queued = f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "loan");
    // The local id is built from the operation id, so the loan on the screen can be matched to its
    // queued write.
    EXPECT_EQ(queued[0].entityId, "offline_loan_" + queued[0].operationId);
    const auto posts = f.http().requestsTo("POST", kLoans);
    ASSERT_FALSE(posts.empty());
    // The number of attempts is left open, but each must carry the key that was queued. If the
    // server did receive one of them, the later push is then recognisable as the same operation.
    for (const auto &post : posts)
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, kIdempotencyKeyHeader)), queued[0].operationId);
    const QJsonObject payload = jsonObjectFromText(queued[0].payloadJson);
    // The queued body holds what the user entered. The local id and the computed total belong to
    // the kept copy on the device and must not be sent as if the server had issued them.
    EXPECT_FALSE(payload.contains("total_due"));
    EXPECT_FALSE(payload.contains("id"));
    f.settle();
    ASSERT_EQ(page->shownGroups().size(), 1);
    const QJsonObject kept = page->shownGroups()[0][0];
    // The kept copy does have the computed total: 1,000 with no interest or costs entered stays
    // 1,000. The pending_offline mark tells it from a loan the server has confirmed.
    EXPECT_EQ(kept.value("id").toString(), queued[0].entityId);
    EXPECT_EQ(kept.value("total_due").toDouble(), 1000);
    EXPECT_TRUE(kept.value("pending_offline").toBool());
}

// A server error on the first load, with nothing kept on the device, must show the server's own
// detail text and leave a way back. The second script for the same path replaces the first, so the
// retry succeeds.
TEST(LoansScreen, AFailedLoadShowsTheFailureWithRetry)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(500, QJsonObject{{"detail", "Loans are being moved"}}));
    auto *page = f.show(new LoansScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(page->failureText().contains("Loans are being moved"));
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loanNamed("ln_1", "Neema", 300, "active")}));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->shownGroups().size(), 1);
}

// Covers the accepted payment from form to kept lists: the loan is replaced by the server's
// answer, and a local entry is written so that the payment can be seen before the entries are next
// fetched.
TEST(LoansScreen, OnlineRepaymentRecordsAndKeepsAnEntry)
{
    ScreenFixture f;
    const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
    QJsonObject answered = loan;
    answered.insert("balance", 200);
    answered.insert("amount_paid", 100);
    f.http().on("POST", kLoans + "/ln_1/payments", FakeAnswer::json(200, answered));
    Outcome out;
    auto task = payInto(&f.window, &f.state(), loan, std::nullopt, &out);
    f.settle();
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    // The form opens with the loan's installment_amount, 100, already filled in.
    EXPECT_EQ(f.textOf("paymentAmount"), "100");
    type(f, "paymentAmount", "100");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(out.done);
    EXPECT_TRUE(out.result);
    const auto posts = f.http().requestsTo("POST", kLoans + "/ln_1/payments");
    ASSERT_EQ(posts.size(), 1u);
    // The whole body is compared, so an extra field sent with the payment fails the test as well
    // as a missing one.
    EXPECT_EQ(bodyOf(posts[0]), (QJsonObject{{"amount", 100}, {"payment_date", f.clock().now().date().toString("yyyy-MM-dd")}}));
    EXPECT_FALSE(headerValue(posts[0].headers, kIdempotencyKeyHeader).isEmpty());
    EXPECT_EQ(f.snackText(), "Payment recorded. Loan balance updated.");
    const QList<QJsonObject> entries = loadLocalFinanceList(f.state(), kEntries);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].value("id").toString().startsWith("local_"));
    // The server has accepted this payment, so its entry must not carry the mark of a write still
    // waiting to be sent.
    EXPECT_FALSE(entries[0].contains("pending_offline"));
    // No loan was put in the kept list beforehand, so this row can only come from the payment's
    // answer. If it were missing, value(0) would give an empty object and the comparison would
    // fail without an index error.
    EXPECT_EQ(loadLocalFinanceList(f.state(), kLoans).value(0).value("balance").toDouble(), 200);
}

// Confirming the prefilled amount three times pays a loan of 1,000 over three
// cycles to the cent: the last prefilled amount is what is left.
TEST(LoansScreen, ThreePrefilledRepaymentsSettleTheLoan)
{
    ScreenFixture f;
    QJsonObject loan = loanNamed("ln_1", "Neema", 1000, "active");
    // Without a stored installment the form has to work the amount out from the loan itself, which
    // is what this test is about.
    loan.remove("installment_amount");
    qint64 paidCents = 0;
    for (const char *expected : {"333.33", "333.33", "333.34"}) {
        SCOPED_TRACE(expected);
        QJsonObject answered = loan;
        // Amounts are counted in whole cents, because sums of decimals such as 333.33 are not
        // exact in a double. The balances answered are 666.67, then 333.34, then 0.
        answered.insert("balance", (100000 - paidCents - std::llround(QString(expected).toDouble() * 100)) / 100.0);
        f.http().on("POST", kLoans + "/ln_1/payments", FakeAnswer::json(200, answered));
        Outcome out;
        auto task = payInto(&f.window, &f.state(), loan, std::nullopt, &out);
        f.settle();
        AppForm *form = openForm(f, "loanPaymentForm");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(f.textOf("paymentAmount"), expected);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
        ASSERT_TRUE(out.done);
        // The requests of earlier rounds stay in the list, as all three rounds share one fixture,
        // so the newest is the last.
        const auto posts = f.http().requestsTo("POST", kLoans + "/ln_1/payments");
        ASSERT_FALSE(posts.empty());
        paidCents += std::llround(bodyOf(posts.back()).value("amount").toDouble() * 100);
        // The next round pays the loan as the server last answered it; with the old balance the
        // form could not know that 333.34 is left.
        loan = answered;
    }
    EXPECT_EQ(paidCents, 100000);
}

// A 202 answer with pending_approval is neither a success nor a failure: the form closes with the
// server's message, but no money has moved yet. So the result is false, and the loan, the entries
// and the queue stay untouched.
TEST(LoansScreen, HeldRepaymentShowsTheNoticeAndChangesNothing)
{
    ScreenFixture f;
    const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
    // The loan is kept on the device first, so that the comparison at the end can show it was left
    // exactly as it was.
    upsertOfflineFinanceListItem(f.state(), kLoans, loan);
    f.http().on("POST", kLoans + "/ln_1/payments",
                FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Sent to the owner for approval"}}));
    Outcome out;
    auto task = payInto(&f.window, &f.state(), loan, std::nullopt, &out);
    f.settle();
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(f.snackText(), "Sent to the owner for approval");
    EXPECT_TRUE(loadLocalFinanceList(f.state(), kEntries).isEmpty());
    EXPECT_EQ(loadLocalFinanceList(f.state(), kLoans), QList<QJsonObject>{loan});
    EXPECT_TRUE(f.state().database().syncQueue.select().empty());
}

// Both cases end the same way for the user, with the kept loan lowered and one payment queued.
// They differ in whether a request is tried first.
TEST(LoansScreen, OfflineRepaymentLowersTheKeptLoanAndQueuesThePayment)
{
    struct Case {
        const char *name;
        bool online; // false: the loan exists only on this device
    };
    for (const Case &c : {Case{"server loan, no connection", true}, Case{"loan made offline", false}}) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        QJsonObject loan = loanNamed(c.online ? "ln_1" : "offline_loan_abc", "Neema", 300, "overdue");
        loan.insert("location_id", "loc_1");
        upsertOfflineFinanceListItem(f.state(), kLoans, loan);
        f.http().on("POST", kLoans + "/ln_1/payments", FakeAnswer::fail(FakeFailure::refused));
        Outcome out;
        auto task = payInto(&f.window, &f.state(), loan, std::nullopt, &out);
        f.settle();
        AppForm *form = openForm(f, "loanPaymentForm");
        ASSERT_NE(form, nullptr);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
        ASSERT_TRUE(out.done);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(f.snackText(), "Saved on this device. It will go to the server when it answers.");
        const QJsonObject kept = loadLocalFinanceList(f.state(), kLoans).value(0);
        // Paying 100 of the 300 leaves 200 still owed, so an overdue loan stays overdue and is not
        // turned back to active.
        EXPECT_EQ(kept.value("status").toString(), "overdue");
        EXPECT_EQ(kept.value("balance").toDouble(), 200);
        EXPECT_TRUE(kept.value("pending_offline").toBool());
        const auto queued = f.state().database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].entityType, "loan_payment");
        const QJsonObject entry = loadLocalFinanceList(f.state(), kEntries).value(0);
        // The entry and the queued payment share an id, so the row on the screen can be traced to
        // the write that is waiting.
        EXPECT_EQ(entry.value("id").toString(), queued[0].entityId);
        EXPECT_TRUE(queued[0].entityId.startsWith("offline_payment_"));
        // The entry takes its branch from the loan, so that it is found under the same branch
        // filter.
        EXPECT_EQ(entry.value("location_id").toString(), "loc_1");
        // For the loan made offline this is the local id: the queue then holds a payment that
        // refers to a loan the server has not numbered yet.
        EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson).value("loan_id").toString(), loan.value("id").toString());
        // Every attempt of the online write carried the queued operation's id.
        const auto posts = f.http().requestsTo("POST", kLoans + "/ln_1/payments");
        // A loan known only to this device has no address on the server, so its payment goes
        // straight to the queue without a request.
        EXPECT_EQ(posts.empty(), !c.online);
        for (const auto &post : posts)
            EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, kIdempotencyKeyHeader)), queued[0].operationId);
    }
}

// A branch with no loans says why the list is empty; all branches show them.
TEST(LoansScreen, ABranchWithoutLoansSaysWhyTheListIsEmpty)
{
    ScreenFixture f;
    QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
    loan.insert("location_id", "loc_1");
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loan}));
    f.http().on("GET", kBorrowers, FakeAnswer::json(200, QJsonArray{}));
    // The only loan belongs to loc_1, so this filter hides it although the server did list it. The
    // empty text must tell this apart from having no loans at all.
    f.state().financeBranchFilterProvider.set(QString("loc_2"));
    auto *page = f.show(new LoansScreen(f.state()));
    f.settle();
    EXPECT_TRUE(page->shownGroups().isEmpty());
    EXPECT_EQ(page->emptyText(), "No loans in this branch. Choose All branches to see every loan.");
    f.state().financeBranchFilterProvider.set(std::nullopt);
    // The reload comes after the filter is cleared, so the list is built again with all branches.
    page->reload();
    f.settle();
    EXPECT_EQ(page->shownGroups().size(), 1);
    EXPECT_EQ(page->emptyText(), QString());
}

// The loans are put in the kept list and no server answer is scripted, so the collection must work
// from what the device holds.
TEST(LoansScreen, SmartCollectionFindsTheUnpaidLoansOfTheBranch)
{
    {
        ScreenFixture f;
        // This loan has 300 paid and a balance of 0, so there is nothing to collect and the flow
        // ends by itself, with no form to close.
        upsertOfflineFinanceListItem(f.state(), kLoans, loanNamed("ln_1", "Neema", 0, "paid", 300));
        Outcome out;
        auto task = collectInto(&f.window, &f.state(), std::nullopt, &out);
        f.settle();
        ASSERT_TRUE(out.done);
        EXPECT_FALSE(out.result);
        EXPECT_EQ(f.snackText(), "No active loans to collect from. Disburse a loan first.");
    }
    ScreenFixture f;
    QJsonObject inBranch = loanNamed("ln_1", "Neema", 300, "active");
    inBranch.insert("location_id", "loc_1");
    QJsonObject otherBranch = loanNamed("ln_2", "Juma", 300, "overdue");
    otherBranch.insert("location_id", "loc_2");
    // A loan without any branch is not counted as part of loc_1. Were it let in, two borrowers
    // would remain and the flow could not go straight to Neema's form.
    const QJsonObject noBranch = loanNamed("ln_3", "Musa", 300, "overdue");
    for (const QJsonObject &loan : {inBranch, otherBranch, noBranch})
        upsertOfflineFinanceListItem(f.state(), kLoans, loan);
    Outcome out;
    auto task = collectInto(&f.window, &f.state(), QString("loc_1"), &out);
    f.settle();
    // One borrower left: straight to that borrower's payment.
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Record Payment · Neema");
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.result);
}

// Passing the borrower's loans as siblings puts a choice before the payment form, and the payment
// must go to the loan chosen there, not to the loan the flow was started with.
TEST(LoansScreen, SeveralLoansOfABorrowerAskWhichLoanFirst)
{
    ScreenFixture f;
    const QList<QJsonObject> group{loanNamed("ln_1", "Neema", 300, "active"), loanNamed("ln_2", "Neema", 150, "overdue")};
    // Only the second loan has a scripted payment answer; the flow starts from the first, so the
    // two cannot be confused.
    f.http().on("POST", kLoans + "/ln_2/payments", FakeAnswer::json(200, group[1]));
    Outcome out;
    auto task = payInto(&f.window, &f.state(), group[0], group, &out);
    f.settle();
    auto *choices = f.find<QListView>("loanChoiceList");
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->model()->rowCount(), 2);
    clickRow(choices, 1);
    f.settle();
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(out.result);
    EXPECT_EQ(f.http().requestsTo("POST", kLoans + "/ln_2/payments").size(), 1u);
}

// Removing a loan needs the server's consent: when the connection fails or the server refuses, the
// sheet stays open and the loan stays listed. A refusal shows the server's own words, a lost
// connection a general message.
TEST(LoansScreen, LoanDetailRemovesAnUnpaidLoan)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        const char *snack;
        bool removed;
    };
    const Case cases[] = {
        {"accepted", FakeAnswer::json(200, QJsonObject{{"status", "voided"}}), "Loan removed.", true},
        {"no connection", FakeAnswer::fail(FakeFailure::refused), "Could not remove the loan.", false},
        {"refused", FakeAnswer::json(422, QJsonObject{{"detail", "A loan with payments cannot be removed"}}),
         "A loan with payments cannot be removed", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
        f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loan, loanNamed("ln_2", "Juma", 100, "active", 20)}));
        f.http().on("GET", kLoans + "/ln_1", FakeAnswer::json(200, loan));
        f.http().on("GET", kEntries, FakeAnswer::json(200, QJsonArray{}));
        f.http().on("POST", kLoans + "/ln_1/void", c.answer);
        auto *page = f.show(new LoansScreen(f.state()));
        f.settle();
        ASSERT_EQ(page->shownGroups().size(), 2);
        // The page decides the order of its groups, so the row of ln_1 is looked up. With two
        // groups, if ln_2 is first then ln_1 is in row 1.
        const int row = page->shownGroups()[0][0].value("id").toString() == "ln_2" ? 1 : 0;
        clickRow(page->cardList(), row);
        f.settle();
        ASSERT_TRUE(f.shows("loanDetailSheet"));
        EXPECT_TRUE(f.shows("loanDetailNoPayments"));
        if (c.removed)
            f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loanNamed("ln_2", "Juma", 100, "active", 20)}));
        // The answer to the confirmation is prepared before the click, because the question is
        // asked while the click is being handled. The shortened list above is scripted early for
        // the same reason: the page reads it again once the loan is gone.
        f.dialogs->answerConfirm(true);
        f.click("loanDeleteButton");
        f.settle();
        EXPECT_EQ(f.dialogs->lastConfirm.title, "Remove this loan?");
        EXPECT_EQ(f.snackText(), c.snack);
        EXPECT_EQ(f.shows("loanDetailSheet"), !c.removed);
        QStringList ids;
        for (const auto &group : page->shownGroups())
            ids << group[0].value("id").toString();
        EXPECT_EQ(ids.contains("ln_1"), !c.removed);
    }
}

// The amount_paid field alone decides whether the delete button is shown, and it may arrive as a
// number or as text.
TEST(LoansScreen, LoanDetailOffersDeleteOnlyWhileNothingWasPaid)
{
    struct Case {
        QJsonValue paid;
        bool deletable;
    };
    // Text that is not a number counts as nothing paid, so the button stays. In "1,000" the comma
    // is a thousands separator: the loan has 1000 paid and cannot be deleted.
    for (const Case &c : {Case{0, true}, Case{"abc", true}, Case{50, false}, Case{"1,000", false}}) {
        ScreenFixture f;
        QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
        loan.insert("amount_paid", c.paid);
        // This payment is present in all four cases, so the cases with the button show that the
        // payments list does not take part in the decision.
        loan.insert("payments", QJsonArray{QJsonObject{{"id", "p1"}, {"amount", 50}, {"payment_date", "2026-03-01"}}});
        // The fresh read of the loan fails, so the sheet has to rely on the loan handed to it,
        // with the amount under test.
        f.http().on("GET", kLoans + "/ln_1", FakeAnswer::fail(FakeFailure::refused));
        f.http().on("GET", kEntries, FakeAnswer::json(200, QJsonArray{}));
        auto task = showLoanDetailSheet(&f.window, f.state(), loan, [] {}, [] {});
        f.settle();
        ASSERT_TRUE(f.shows("loanDetailSheet"));
        EXPECT_EQ(f.shows("loanDeleteButton"), c.deletable) << c.paid.toVariant().toString().toStdString();
        f.dialogs->answerConfirm(false);
    }
}

// A local id means nothing to the server, so the sheet neither reads nor voids the loan there. The
// user is told to wait for the sync, and the sheet stays open.
TEST(LoansScreen, ALoanMadeOfflineIsNotVoidedByItsLocalId)
{
    ScreenFixture f;
    const QJsonObject loan = loanNamed("offline_loan_1", "Neema", 300, "active");
    f.http().on("GET", kEntries, FakeAnswer::json(200, QJsonArray{}));
    auto task = showLoanDetailSheet(&f.window, f.state(), loan, [] {}, [] {});
    f.settle();
    ASSERT_TRUE(f.shows("loanDetailSheet"));
    f.dialogs->answerConfirm(true);
    f.click("loanDeleteButton");
    EXPECT_EQ(f.snackText(), "This loan is still waiting to sync.");
    EXPECT_TRUE(f.shows("loanDetailSheet"));
    EXPECT_TRUE(f.http().requests().empty() || f.http().requestsTo("POST", kLoans + "/offline_loan_1/void").empty());
    EXPECT_TRUE(f.http().requestsTo("GET", kLoans + "/offline_loan_1").empty());
}

// The dialog edits two of the four settings, but the PUT carries all four, so those not on the
// form must be carried over or given a default.
TEST(LoansScreen, PenaltySettingsPrefillAndSend)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{}));
    // The answer is raw text to keep the spelling 5.0, which a QJsonObject would write as 5. The
    // form must still show it as "5".
    f.http().on("GET", kSettings, FakeAnswer::text(200, R"({"default_loan_interest_rate":12.5,"late_penalty_rate":5.0})",
                                                   "application/json"));
    f.http().on("PUT", kSettings, FakeAnswer::json(200, QJsonObject{}));
    f.show(new LoansScreen(f.state()));
    f.settle();
    // The two answers fill the fields in order, penalty rate then reminder days.
    f.dialogs->answerForm(QStringList{"2,5", "abc"});
    f.click("loanSettingsButton");
    ASSERT_EQ(f.dialogs->lastForm.fields.size(), 2u);
    EXPECT_EQ(f.dialogs->lastForm.fields[0].initial, "5");
    EXPECT_EQ(f.dialogs->lastForm.fields[1].initial, "");
    const auto puts = f.http().requestsTo("PUT", kSettings);
    ASSERT_EQ(puts.size(), 1u);
    // The rate 12.5 is passed through from the read, and the tax rate missing there becomes 0. The
    // typed "2,5" is read as 25, since the comma only groups digits, and "abc" falls back to 7
    // days.
    EXPECT_EQ(bodyOf(puts[0]), (QJsonObject{{"default_loan_interest_rate", 12.5}, {"default_loan_tax_rate", 0},
                                             {"late_penalty_rate", 25}, {"loan_due_reminder_days", 7}}));
    EXPECT_EQ(f.snackText(), "Penalty and reminder rules saved.");

    // A failed read says why and opens nothing.
    f.advance(5000);
    f.http().on("GET", kSettings, FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner sets penalties"}}));
    // The calls so far are counted so that a dialog opened after the failed read would show up as
    // one more.
    const std::size_t forms = f.dialogs->calls.size();
    f.click("loanSettingsButton");
    EXPECT_EQ(f.snackText(), "Only the owner sets penalties");
    EXPECT_EQ(f.dialogs->calls.size(), forms);
}

// One payment can be known twice, as a payment inside its loan and as a finance entry of the
// borrower. The history must show it once.
TEST(LoansScreen, PaymentHistoryListsServerPaymentsOnce)
{
    ScreenFixture f;
    const QJsonObject loanA{{"id", "A"}, {"principal", 250000}, {"borrower_name", "Neema"}, {"status", "active"}};
    const QJsonObject loanB{{"id", "B"}, {"principal", 100000}, {"borrower_name", "Neema"}, {"status", "active"}};
    QJsonObject answerA = loanA;
    answerA.insert("payments", QJsonArray{QJsonObject{{"id", "p1"}, {"amount", 300}, {"payment_date", "2026-03-01"}},
                                          QJsonObject{{"id", "p2"}, {"amount", 200}, {"payment_date", "2026-03-05"}}});
    f.http().on("GET", kLoans + "/A", FakeAnswer::json(200, answerA));
    f.http().on("GET", kLoans + "/B", FakeAnswer::json(200, loanB));
    // These entries repeat p1 and p2 with the same amounts and dates under other ids, and one
    // writes the name in lower case. Counted again they would make 4 rows and 1,000 instead of 2
    // rows and 500.
    const QJsonArray entries{
        QJsonObject{{"id", "e1"}, {"entry_type", "loan_repayment"}, {"person_name", "neema"}, {"amount", 300}, {"entry_date", "2026-03-01"}},
        QJsonObject{{"id", "e2"}, {"entry_type", "loan_repayment"}, {"person_name", "Neema"}, {"amount", 200}, {"entry_date", "2026-03-05"}}};
    f.http().on("GET", kEntries, FakeAnswer::json(200, entries));
    const QList<QJsonObject> loans{loanA, loanB};
    auto task = showBorrowerPaymentHistorySheet(&f.window, f.state(), "Neema", loans);
    f.settle();
    ASSERT_TRUE(f.shows("paymentHistorySheet"));
    EXPECT_EQ(f.textOf("historyTotal"), "500");
    EXPECT_EQ(f.textOf("historyCount"), "2 payments");
    EXPECT_EQ(f.find<QListView>("historyList")->model()->rowCount(), 2);
}

// A card has two targets with different results, so the test checks that pressing the button does
// not open the sheet as well.
TEST(LoansScreen, TheCardsPaymentButtonPaysAndATapOpensTheSheet)
{
    ScreenFixture f;
    const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loan}));
    f.http().on("GET", kLoans + "/ln_1", FakeAnswer::json(200, loan));
    f.http().on("GET", kEntries, FakeAnswer::json(200, QJsonArray{}));
    auto *page = f.show(new LoansScreen(f.state()));
    f.settle();
    RecordTileView *cards = page->cardList();
    ASSERT_EQ(cards->model()->rowCount(), 1);
    const QModelIndex card = cards->model()->index(0, 0);
    EXPECT_EQ(card.data(RecordListModel::TileRole).value<RecordTile>().button.label, "Payment");
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->buttonRect(card).center());
    f.settle();
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(f.shows("loanDetailSheet"));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    f.settle();

    // The payment form was cancelled first, so this click reaches the card and the sheet seen
    // afterwards comes from it.
    clickRow(cards, 0);
    f.settle();
    EXPECT_TRUE(f.shows("loanDetailSheet"));
    EXPECT_EQ(f.textOf("loanDetailName"), "Neema");
}

// A disbursement or a repayment confirmed while the connection is still trying
// belongs to the write road: closing the page, or opening another business,
// before the answer neither loses it nor files it elsewhere. Meanwhile the
// form's confirm waits and a second press sends nothing.
TEST(LoansScreen, AConfirmedLoanOrRepaymentOutlivesItsPageAndStaysWithItsBusiness)
{
    struct Case {
        const char *what;
        bool repayment;
        bool closePage; // else another business is opened
    };
    for (const Case &c : {Case{"loan, page closed", false, true}, Case{"loan, business switched", false, false},
                          Case{"repayment, page closed", true, true}, Case{"repayment, business switched", true, false}}) {
        SCOPED_TRACE(c.what);
        ScreenFixture f;
        const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
        f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{loan}));
        f.http().on("GET", kBorrowers, FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_1"}, {"name", "Neema"}}}));
        const QString posted = c.repayment ? kLoans + "/ln_1/payments" : kLoans;
        f.http().on("POST", posted, FakeAnswer::fail(FakeFailure::connectTimeout));
        auto *page = f.show(new LoansScreen(f.state()));
        f.settle();
        Outcome out;
        // Only the repayment cases start a coroutine from the test; in the loan cases the page
        // runs the flow itself. The task is declared after out, so it is destroyed before the
        // flags it points to.
        std::optional<QCoro::Task<void>> paying;
        AppForm *form = nullptr;
        if (c.repayment) {
            paying.emplace(payInto(page, &f.state(), loan, std::nullopt, &out));
            f.settle();
            form = openForm(f, "loanPaymentForm");
        } else {
            f.click("newLoanButton");
            form = openForm(f, "newLoanForm");
            ASSERT_NE(form, nullptr);
            type(f, "loanPrincipal", "1000");
        }
        ASSERT_NE(form, nullptr);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
        // The first attempt is still open at this point, as the manual clock has not moved. The
        // disabled button is what makes the next press harmless.
        EXPECT_FALSE(form->confirmButton()->isEnabled());
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();

        if (c.closePage)
            delete page;
        else
            f.signIn("b2");
        // From here on form must not be used: in the cases that delete the page its form may be
        // gone too.
        f.settle();
        // The first step ends the first attempt and the second step ends the one that follows it.
        // After a single step the write would still be trying and nothing would be queued.
        f.advance(kConnectTimeoutMs);
        f.advance(kConnectTimeoutMs);

        // One write, its connection tried twice, every attempt under the key
        // that became the queued operation's id.
        const auto posts = f.http().requestsTo("POST", posted);
        ASSERT_EQ(posts.size(), 2u);
        const auto queued = f.state().database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        // The fixture starts in business b1, where the confirmation was given; b2 may be the open
        // business by the time the write is queued.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, c.repayment ? "loan_payment" : "loan");
        for (const auto &attempt : posts)
            EXPECT_EQ(QString::fromLatin1(headerValue(attempt.headers, kIdempotencyKeyHeader)), queued[0].operationId);
        // The kept lists of the business of the confirmation show it; the
        // other business's lists do not.
        const QString path = c.repayment ? kEntries : kLoans;
        // The list to check depends on the write: a repayment adds a finance entry, a disbursement
        // adds a loan.
        EXPECT_EQ(rowsWithId(OfflineFinanceStore::loadList(f.state(), "b1", path), queued[0].entityId), 1);
        EXPECT_EQ(rowsWithId(OfflineFinanceStore::loadList(f.state(), "b2", path), queued[0].entityId), 0);
        if (c.repayment) {
            // The kept loan of that business shows the payment.
            const QList<QJsonObject> loans = OfflineFinanceStore::loadList(f.state(), "b1", kLoans);
            // The loan must be there once before it is read by position. The prefilled installment
            // of 100 then brings its balance from 300 to 200.
            ASSERT_EQ(rowsWithId(loans, "ln_1"), 1);
            EXPECT_EQ(loans[0].value("balance").toDouble(), 200);
        }
    }
}

// The counterpart of the test above for a connection that works but is slow: a second press during
// the wait sends nothing, and an answered write leaves no copy in the queue to be pushed again.
TEST(LoansScreen, AnAnsweredLoanIsSentOnceAndQueuesNothing)
{
    ScreenFixture f;
    f.http().on("GET", kLoans, FakeAnswer::json(200, QJsonArray{}));
    f.http().on("GET", kBorrowers, FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_1"}, {"name", "Neema"}}}));
    // The answer is held back for 500 ms of the manual clock, which leaves time for the second
    // press while the first is unanswered.
    f.http().on("POST", kLoans, FakeAnswer::json(201, loanNamed("ln_9", "Neema", 1000, "active")).after(500));
    f.show(new LoansScreen(f.state()));
    f.settle();
    f.click("newLoanButton");
    AppForm *form = openForm(f, "newLoanForm");
    ASSERT_NE(form, nullptr);
    type(f, "loanPrincipal", "1000");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    f.advance(500);
    EXPECT_EQ(f.http().requestsTo("POST", kLoans).size(), 1u);
    EXPECT_TRUE(f.state().database().syncQueue.select().empty());
    EXPECT_EQ(f.snackText(), "Loan disbursed and borrower balance created.");
}

// A refusal by the server differs from a lost connection: sending the same payment again later
// would not help, so it is not queued. The form stays open with its confirm enabled, and the user
// can correct the amount or give up.
TEST(LoansScreen, ARefusedRepaymentStaysInItsFormWithTheServersWords)
{
    ScreenFixture f;
    const QJsonObject loan = loanNamed("ln_1", "Neema", 300, "active");
    f.http().on("POST", kLoans + "/ln_1/payments",
                FakeAnswer::json(422, QJsonObject{{"detail", "The payment is larger than the balance"}}));
    Outcome out;
    auto task = payInto(&f.window, &f.state(), loan, std::nullopt, &out);
    f.settle();
    AppForm *form = openForm(f, "loanPaymentForm");
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    // The flow is still waiting on its form here. Only the cancel below ends it, with false
    // because nothing was paid.
    EXPECT_FALSE(out.done);
    EXPECT_EQ(form->formError(), "The payment is larger than the balance");
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    EXPECT_TRUE(f.state().database().syncQueue.select().empty());
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.result);
}
