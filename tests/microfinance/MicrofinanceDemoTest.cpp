// The microfinance overview and the operations records against the demo
// server through the real HTTP client: with nothing kept on the device the
// overview shows the server's figures after its 3 s check, and the
// operations screen lists and adds records of "Demo Mikopo".

#include "features/microfinance/MicrofinanceDashboard.h"
#include "features/microfinance/MicrofinanceOperationsScreen.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/LoanDashboardSnapshots.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The owner in the demo lender.
const DemoSignInOptions kMikopoOwner{.businessId = QStringLiteral("b_demo_mikopo"), .windowSize = QSize(900, 900)};

} // namespace

// Walks the overview through its two sources in order: a placeholder built on the device, then the
// server's answer once the test clock has passed the check. The answer must replace what is shown
// and also be kept on the device for the next opening.
TEST(MicrofinanceDemo, TheOverviewShowsTheServersFiguresAfterItsCheck)
{
    DemoApiServer server;
    DemoSignIn demo(server, kMikopoOwner);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    auto *page = demo.show(new MicrofinanceDashboard(*app.state, [](const QString &) {}));

    // Content is reached while the page still shows local figures, and these are only a
    // placeholder. Both flags have to be read before the clock moves, because the check changes
    // them.
    ASSERT_TRUE(waitUntil([&] { return page->view() == ShellPage::View::Content; }));
    EXPECT_TRUE(page->emptyPlaceholder());
    EXPECT_TRUE(page->showingLocal());

    // Moving the app's clock by 3100 ms passes the 3 s mark by 100 ms without sleeping. The
    // request it starts is real, so the end of the local state still has to be waited for.
    app.clock.advance(3100);
    ASSERT_TRUE(waitUntil([&] { return !page->showingLocal(); }));
    const QJsonObject figures = page->dashboard();
    EXPECT_EQ(figures.value("total_members").toInt(), 6);
    EXPECT_EQ(figures.value("loan_performance").toArray().size(), 6);
    EXPECT_TRUE(figures.value("high_risk_members").isArray());
    EXPECT_TRUE(figures.value("upcoming_repayments").isArray());
    EXPECT_FALSE(figures.contains("offline_built"));
    // The answer is stored per business and period, here "month" although the test chose no
    // period. The ASSERT comes before the arrow because reading through an empty optional is
    // undefined.
    const auto kept = OfflineMicrofinanceDashboard::load(*app.state, "b_demo_mikopo", "month");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->data.value("total_members").toInt(), 6);
}

TEST(MicrofinanceDemo, TheOperationsScreenListsAndAddsRecords)
{
    DemoApiServer server;
    DemoSignIn demo(server, kMikopoOwner);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    auto *page = demo.show(new MicrofinanceOperationsScreen(*app.state, [](const QString &) {}));

    ASSERT_TRUE(waitUntil([&] { return page->shownRecords().size() == 1; }));
    // Nothing is waited for after this call: the records are already loaded, and changing the kind
    // picks from them at once.
    page->setRecordKind("collateral");
    ASSERT_EQ(page->shownRecords().size(), 1);

    QTest::mouseClick(window.findChild<QPushButton *>("addRecordButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QLineEdit *>("recordName") != nullptr; }));
    window.findChild<QLineEdit *>("recordName")->setText("Title deed plot 14");
    // A click on a hidden or disabled button would be lost, so the wait covers the button's state
    // and not just its existence.
    ASSERT_TRUE(waitUntil([&] {
        auto *confirm = window.findChild<QPushButton *>("dialogConfirmButton");
        return confirm && confirm->isVisible() && confirm->isEnabled();
    }));
    QTest::mouseClick(window.findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->shownRecords().size() == 2; }));
    EXPECT_EQ(page->shownRecords().last().value("name").toString(), QStringLiteral("Title deed plot 14"));
    // A missing key would read as undefined, for which isNull() is false, so this proves that the
    // record came back with an explicit null branch.
    EXPECT_TRUE(page->shownRecords().last().value("location_id").isNull());
}
