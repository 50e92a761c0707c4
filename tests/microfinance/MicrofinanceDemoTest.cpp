// The microfinance overview and the operations records against the demo
// server through the real HTTP client: with nothing kept on the device the
// overview shows the server's figures after its 3 s check, and the
// operations screen lists and adds records of "Demo Mikopo".

#include "features/microfinance/MicrofinanceDashboard.h"
#include "features/microfinance/MicrofinanceOperationsScreen.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/FakeDialogService.h"
#include "support/Loopback.h"
#include "support/TestApp.h"
#include "sync/LoanDashboardSnapshots.h"
#include "ui/SnackBar.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

void signInToMikopo(TestApp &app)
{
    SignInFlow flow(*app.state, deviceSignInServices(*app.state));
    await(flow.login(QString::fromLatin1(kDemoOwnerLogin.identifier), QString::fromLatin1(kDemoOwnerLogin.password)));
    ASSERT_TRUE(app.state->sessionProvider.state().has_value()) << flow.errorText().toStdString();
    Session session = *app.state->sessionProvider.state();
    session.businessId = QStringLiteral("b_demo_mikopo");
    await(app.state->sessionProvider.set(session));
}

} // namespace

TEST(MicrofinanceDemo, TheOverviewShowsTheServersFiguresAfterItsCheck)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    app.transport = makeCurlTransport();
    signInToMikopo(app);
    if (HasFatalFailure())
        return;

    QWidget window;
    window.resize(900, 900);
    auto *layout = new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    SnackBarHost::install(&window, app.clock);
    new FakeDialogService(&window);
    auto *page = new MicrofinanceDashboard(*app.state, [](const QString &) {});
    layout->addWidget(page);
    window.show();

    ASSERT_TRUE(waitUntil([&] { return page->view() == ShellPage::View::Content; }));
    EXPECT_TRUE(page->emptyPlaceholder());
    EXPECT_TRUE(page->showingLocal());

    app.clock.advance(3100);
    ASSERT_TRUE(waitUntil([&] { return !page->showingLocal(); }));
    const QJsonObject figures = page->dashboard();
    EXPECT_EQ(figures.value("total_members").toInt(), 6);
    EXPECT_EQ(figures.value("loan_performance").toArray().size(), 6);
    EXPECT_TRUE(figures.value("high_risk_members").isArray());
    EXPECT_TRUE(figures.value("upcoming_repayments").isArray());
    EXPECT_FALSE(figures.contains("offline_built"));
    const auto kept = OfflineMicrofinanceDashboard::load(*app.state, "b_demo_mikopo", "month");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->data.value("total_members").toInt(), 6);
}

TEST(MicrofinanceDemo, TheOperationsScreenListsAndAddsRecords)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    app.transport = makeCurlTransport();
    signInToMikopo(app);
    if (HasFatalFailure())
        return;

    QWidget window;
    window.resize(900, 900);
    auto *layout = new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    SnackBarHost::install(&window, app.clock);
    new FakeDialogService(&window);
    auto *page = new MicrofinanceOperationsScreen(*app.state, [](const QString &) {});
    layout->addWidget(page);
    window.show();

    ASSERT_TRUE(waitUntil([&] { return page->shownRecords().size() == 1; }));
    page->setRecordKind("collateral");
    ASSERT_EQ(page->shownRecords().size(), 1);

    QTest::mouseClick(window.findChild<QPushButton *>("addRecordButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLineEdit *>("recordName") != nullptr; }));
    window.findChild<QLineEdit *>("recordName")->setText("Title deed plot 14");
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = window.findChild<QPushButton *>("dialogConfirmButton");
        return confirm && confirm->isVisible() && confirm->isEnabled();
    }));
    QTest::mouseClick(window.findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->shownRecords().size() == 2; }));
    EXPECT_EQ(page->shownRecords().last().value("name").toString(), QStringLiteral("Title deed plot 14"));
    EXPECT_TRUE(page->shownRecords().last().value("location_id").isNull());
}
