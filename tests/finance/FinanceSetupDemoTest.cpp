// The finance setup against the demo server through the real HTTP client:
// the owner of "Demo Akiba" saves the setup while the server cannot be
// reached, and once it is back the reopened setup page hands the kept
// values to it; a server without the setup route keeps them on the device
// until the route is there.

#include "features/finance/FinanceSetupScreen.h"

#include "core/AppState.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/FinanceSetupKeep.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kAkiba = QStringLiteral("b_demo_akiba");

QJsonObject serverObject(AppState &state, const QString &path)
{
    return await(state.api().get(path)).data.toObject();
}

// The demo server's switch: its setup PUT answers 404 as if the route were missing.
void setSetupRouteMissing(DemoSignIn &demo, bool missing)
{
    const QJsonObject body{{"on", missing}};
    await(demo.state().api().put(QStringLiteral("/api/v1/demo/switches/finance-setup-put-missing"), body));
}

FinanceSetupScreen *openSetup(DemoSignIn &demo)
{
    auto *page = demo.show(new FinanceSetupScreen(demo.state(), "sacco"));
    waitUntil([&] { return !page->isLoading() && !page->setup().isEmpty(); });
    return page;
}

void saveBudget(DemoSignIn &demo, const QString &capital, const QString &budget)
{
    QTest::mouseClick(demo.window.findChild<QPushButton *>("editFinanceSetupButton"), Qt::LeftButton);
    auto *capitalField = demo.window.findChild<QLineEdit *>("setupOperatingCapital");
    capitalField->clear();
    QTest::keyClicks(capitalField, capital);
    auto *budgetField = demo.window.findChild<QLineEdit *>("setupMonthlyBudget");
    budgetField->clear();
    QTest::keyClicks(budgetField, budget);
    QTest::mouseClick(demo.window.findChild<QPushButton *>("setupSaveButton"), Qt::LeftButton);
}

} // namespace

TEST(FinanceSetupDemo, ASetupSavedWhileTheServerIsDownReachesItWhenThePageOpensAgain)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kAkiba, .switchable = true});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    FinanceSetupScreen *page = openSetup(demo);
    ASSERT_TRUE(demo.window.findChild<QWidget *>("financeSetupNotSetTile"));

    // The server stops: nothing reaches it.
    demo.switchable->down = true;
    for (const char *method : {"GET", "PUT"}) {
        demo.app.http->on(method, kFinanceSetupPath, FakeAnswer::fail(FakeFailure::refused));
        demo.app.http->on(method, kLoanSettingsPath, FakeAnswer::fail(FakeFailure::refused));
    }
    saveBudget(demo, "2,750,000", "400000");
    ASSERT_TRUE(waitUntil([&] { return demo.snacks->currentText() == "Saved on this device. It will go to the server when it answers."; }));
    ASSERT_TRUE(pendingFinanceSetup(demo.state()));
    delete page;

    // It is back: the reopened page sends the kept setup first.
    demo.switchable->down = false;
    page = openSetup(demo);
    ASSERT_TRUE(waitUntil([&] { return !pendingFinanceSetup(demo.state()); }));
    const QJsonObject onServer = serverObject(demo.state(), kFinanceSetupPath);
    EXPECT_EQ(onServer.value("operating_capital").toDouble(), 2750000);
    EXPECT_EQ(onServer.value("monthly_budget").toDouble(), 400000);
    EXPECT_EQ(serverObject(demo.state(), kLoanSettingsPath).value("loan_due_reminder_days").toInt(), 7);
    ASSERT_TRUE(waitUntil([&] { return page->setup().value("monthly_budget").toDouble() == 400000; }));
    EXPECT_FALSE(page->setup().value("offline_pending").toBool());
}

TEST(FinanceSetupDemo, AServerWithoutTheSetupRouteKeepsTheSetupOnTheDevice)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kAkiba});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    setSetupRouteMissing(demo, true);
    FinanceSetupScreen *page = openSetup(demo);
    saveBudget(demo, "1000", "250");
    ASSERT_TRUE(waitUntil([&] { return demo.snacks->currentText() == "Saved on this device. It will go to the server when it answers."; }));
    EXPECT_TRUE(page->setup().value("offline_pending").toBool());
    // The loan rules went on their own.
    EXPECT_EQ(serverObject(demo.state(), kLoanSettingsPath).value("loan_due_reminder_days").toInt(), 7);
    EXPECT_TRUE(serverObject(demo.state(), kFinanceSetupPath).isEmpty());
    delete page;

    // The route exists again: the next opening hands the setup over.
    setSetupRouteMissing(demo, false);
    page = openSetup(demo);
    ASSERT_TRUE(waitUntil([&] { return !pendingFinanceSetup(demo.state()); }));
    EXPECT_EQ(serverObject(demo.state(), kFinanceSetupPath).value("monthly_budget").toDouble(), 250);
}

// The church's setup holds a reserve fund: the page lists it beside the
// operating capital, the total capital is the sum of the two lines, and the
// treasurer edits the reserve like any other line.
TEST(FinanceSetupDemo, TheChurchsTotalCapitalIsTheSumOfItsShownLines)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_kanisa")});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    demo.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b_demo_kanisa"));
    auto *page = demo.show(new FinanceSetupScreen(demo.state(), "church"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !page->setup().isEmpty(); }));
    const auto shown = [&](const char *name) {
        auto *label = demo.window.findChild<QLabel *>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&demo.window) ? label->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !shown("setupValue_reserve_fund").isEmpty(); }));
    EXPECT_EQ(shown("setupValue_operating_capital"), "TZS 1,500,000");
    EXPECT_EQ(shown("setupValue_reserve_fund"), "TZS 800,000");
    EXPECT_EQ(shown("financeSetupSummaryValue"), "TZS 2,300,000");

    QTest::mouseClick(demo.window.findChild<QPushButton *>("editFinanceSetupButton"), Qt::LeftButton);
    auto *reserve = demo.window.findChild<QLineEdit *>("setupReserveFund");
    ASSERT_NE(reserve, nullptr);
    ASSERT_TRUE(reserve->isVisibleTo(&demo.window));
    EXPECT_FALSE(demo.window.findChild<QLineEdit *>("setupLendingCapital")->isVisibleTo(&demo.window));
    reserve->selectAll();
    QTest::keyClicks(reserve, "500000");
    QTest::mouseClick(demo.window.findChild<QPushButton *>("setupSaveButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown("financeSetupSummaryValue") == "TZS 2,000,000"; }))
        << shown("financeSetupSummaryValue").toStdString();
    EXPECT_EQ(serverObject(demo.state(), kFinanceSetupPath).value("reserve_fund").toDouble(), 500000);
}
