// The loans screen against the demo server through the real HTTP client:
// the owner of "Demo Mikopo" sees the seeded loans, disburses a loan and
// records a repayment.

#include "ui/LoanPayments.h"
#include "features/lending/LoansScreen.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "net/HttpClient.h"
#include "database/AppDatabase.h"
#include "support/DemoSignIn.h"
#include "sync/BackgroundSync.h"
#include "server/DemoApiServer.h"
#include "support/Loopback.h"
#include "ui/AppForm.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The client's connect time-out: a scripted connectTimeout failure arrives
// when the manual clock has gone this far.
constexpr qint64 kDemoConnectTimeoutMs = 12000;

QCoro::Task<void> payIntoDemo(QWidget *context, AppState *state, QJsonObject loan, bool *done, bool *result)
{
    *result = co_await recordLoanPayment(context, *state, loan);
    *done = true;
}

QJsonObject serverLoan(AppState &state, const QString &id)
{
    return await(state.api().get("/api/v1/finance/loans/" + id)).data.toObject();
}

} // namespace

TEST(LoansDemo, TheOwnerDisbursesAndRecordsARepayment)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_mikopo")});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    auto *page = demo.show(new LoansScreen(*app.state));

    // The seeded loans, grouped by borrower; the paid loan is not listed and
    // the two overdue borrowers come first.
    ASSERT_TRUE(waitUntil([&] { return page->shownGroups().size() == 5; })) << page->shownGroups().size();
    const auto groups = page->shownGroups();
    EXPECT_EQ(groups[0][0].value("status").toString(), "overdue");
    EXPECT_EQ(groups[1][0].value("status").toString(), "overdue");

    // Disburse a new loan to the first borrower of the list.
    QTest::mouseClick(window.findChild<QPushButton *>("newLoanButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("newLoanForm") != nullptr; }));
    AppForm *form = window.findChild<AppForm *>("newLoanForm");
    form->findChild<QLineEdit *>("loanPrincipal")->setText("100000");
    form->findChild<QLineEdit *>("loanInterestRate")->setText("10");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Loan disbursed and borrower balance created."; }))
        << snacks->currentText().toStdString();
    const QJsonArray loans = await(app.state->api().get("/api/v1/finance/loans")).data.toArray();
    EXPECT_EQ(loans.size(), 9);
    ASSERT_TRUE(waitUntil([&] {
        int count = 0;
        for (const auto &group : page->shownGroups())
            count += int(group.size());
        return count == 8;
    }));

    app.clock.advance(5000); // the snack bar's time is over

    // Repay the single loan of Musa.
    QJsonObject musa;
    for (const auto &group : page->shownGroups()) {
        if (group[0].value("borrower_name").toString() == "Musa Kimaro")
            musa = group[0];
    }
    ASSERT_FALSE(musa.isEmpty());
    bool done = false;
    bool result = false;
    auto task = payIntoDemo(page, app.state.get(), musa, &done, &result);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("loanPaymentForm") != nullptr; }));
    AppForm *payment = window.findChild<AppForm *>("loanPaymentForm");
    payment->findChild<QLineEdit *>("paymentAmount")->setText("5000");
    QTest::mouseClick(payment->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(result);
    EXPECT_EQ(snacks->currentText(), "Payment recorded. Loan balance updated.");
    const QJsonObject repaid = serverLoan(*app.state, musa.value("id").toString());
    EXPECT_EQ(repaid.value("amount_paid").toDouble(), 5000);
    ASSERT_EQ(repaid.value("payments").toArray().size(), 1);
    EXPECT_EQ(repaid.value("payments").toArray()[0].toObject().value("amount").toDouble(), 5000);

    // A loan with a payment cannot be removed; an unpaid one can.
    EXPECT_THROW(await(app.state->api().post("/api/v1/finance/loans/" + musa.value("id").toString() + "/void")), std::exception);
}

// A disbursement and a repayment confirmed while the server cannot be
// reached, each with its page closed before the failure came back: both are
// kept on the device and the push applies each of them exactly once.
TEST(LoansDemo, WritesKeptWhileTheirPageClosedArePushedOnce)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_mikopo"), .switchable = true});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    const std::shared_ptr<SwitchableTransport> switchable = demo.switchable;
    const auto openPage = [&] { return demo.show(new LoansScreen(*app.state)); };

    LoansScreen *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownGroups().size() == 5; })) << page->shownGroups().size();
    QJsonObject musa;
    for (const auto &group : page->shownGroups()) {
        if (group[0].value("borrower_name").toString() == "Musa Kimaro")
            musa = group[0];
    }
    ASSERT_FALSE(musa.isEmpty());
    const QString musaId = musa.value("id").toString();
    const int loansBefore = int(await(app.state->api().get("/api/v1/finance/loans")).data.toArray().size());

    // The connection fails only after a while: each page closes first.
    app.http->on("POST", "/api/v1/finance/loans", FakeAnswer::fail(FakeFailure::connectTimeout));
    app.http->on("POST", "/api/v1/finance/loans/" + musaId + "/payments", FakeAnswer::fail(FakeFailure::connectTimeout));
    for (const char *path : {"/api/v1/finance/loans", "/api/v1/finance/borrowers", "/api/v1/finance/locations",
                             "/api/v1/finance/entries", "/api/v1/finance/loan-settings", "/health"})
        app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
    app.http->on("POST", "/api/v1/sync/push", FakeAnswer::fail(FakeFailure::refused));
    // Each attempt of a write times out on the manual clock; then the write
    // is kept on the device.
    const auto keptAfterTimeouts = [&](int queuedAfter) {
        for (int round = 0; round < 3; ++round) {
            app.clock.advance(kDemoConnectTimeoutMs);
            if (waitUntil([&] { return int(app.state->database().syncQueue.select().size()) == queuedAfter; }, 2000))
                return true;
        }
        return false;
    };

    QTest::mouseClick(window.findChild<QPushButton *>("newLoanButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("newLoanForm") != nullptr; }));
    AppForm *form = window.findChild<AppForm *>("newLoanForm");
    form->findChild<QLineEdit *>("loanPrincipal")->setText("123456");
    switchable->down = true;
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.http->requestsTo("POST", "/api/v1/finance/loans").size() == 1; }));
    delete page;
    ASSERT_TRUE(keptAfterTimeouts(1));

    page = openPage();
    bool done = false;
    bool result = false;
    auto task = payIntoDemo(page, app.state.get(), musa, &done, &result);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("loanPaymentForm") != nullptr; }));
    AppForm *payment = window.findChild<AppForm *>("loanPaymentForm");
    payment->findChild<QLineEdit *>("paymentAmount")->setText("5000");
    QTest::mouseClick(payment->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return app.http->requestsTo("POST", "/api/v1/finance/loans/" + musaId + "/payments").size() == 1;
    }));
    delete page;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result); // the page went before the outcome
    ASSERT_TRUE(keptAfterTimeouts(2));

    // Back online: one push applies both; a second finds nothing to send.
    switchable->down = false;
    EXPECT_EQ(await(app.state->sync().pushPending()), 2);
    EXPECT_EQ(await(app.state->sync().pushPending()), 0);
    const QJsonArray loans = await(app.state->api().get("/api/v1/finance/loans")).data.toArray();
    EXPECT_EQ(loans.size(), loansBefore + 1);
    QList<QJsonObject> disbursed;
    for (const QJsonValue &loan : loans) {
        if (loan.toObject().value("principal").toDouble() == 123456)
            disbursed << loan.toObject();
    }
    ASSERT_EQ(disbursed.size(), 1);
    // Nothing repaid yet: the new loan owes its whole total.
    EXPECT_EQ(disbursed[0].value("amount_paid").toDouble(), 0);
    EXPECT_EQ(disbursed[0].value("balance").toDouble(), 123456);
    const QJsonObject repaid = serverLoan(*app.state, musaId);
    EXPECT_EQ(repaid.value("amount_paid").toDouble(), 5000);
    EXPECT_EQ(repaid.value("payments").toArray().size(), 1);
    // The repayment came off the loan's balance once.
    EXPECT_EQ(repaid.value("total_due").toDouble(), 180000);
    EXPECT_EQ(repaid.value("balance").toDouble(), 175000);
}
