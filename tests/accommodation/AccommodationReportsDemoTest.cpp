// The accommodation performance report against the demo server, through the
// real HTTP client: the rental business's report of this week, with an
// expense recorded on the server and its units' occupancy.

#include "core/AppState.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kNyumba = QStringLiteral("b_demo_nyumba");

// A label that is not there reads as an empty string, so a missing part of the report fails its
// comparison instead of ending the test on a null pointer.
QString labelText(QWidget &window, const char *name)
{
    const auto *label = window.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

TEST(AccommodationReportsDemo, TheWeekReportOfTheRentalBusinessComesFromItsRecords)
{
    // The server runs on a fixed time, so "this week" has the same days on whatever date the test
    // is run.
    DemoApiServer server{kDemoServerNow};
    DemoSignIn demo{server, DemoSignInOptions{.businessId = kNyumba}};
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = demo.state();
    state.currencyProvider.setForBusiness("TZS", kNyumba);

    const QJsonObject expense{{"category", "Repairs"}, {"description", "Gate lock"}, {"amount", 25000}};
    // The expense is posted and awaited before the page opens, so the report already has to
    // include it.
    await(state.api().post("/api/v1/expenses", ApiBody(expense)));
    // The expected occupancy is counted from the server's own units, so the test still holds if
    // the demo data gains or loses a unit.
    int occupied = 0;
    int units = 0;
    for (const QJsonValue &unit : await(state.api().get("/api/v1/accommodation/units")).data.toArray()) {
        ++units;
        occupied += unit.toObject().value("status").toString() == "occupied" ? 1 : 0;
    }

    // Recording starts after the setup, ahead of the page's own requests, whose queries the wait
    // below looks at.
    server.setRecording(true);
    auto *page = demo.show(new AccommodationReportsScreen(state, false));
    // The first report must be on the page before the week chip is clicked, so that the click asks
    // for a second one.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->view() == ShellPage::View::Content; }))
        << page->failureText().toStdString();
    QTest::mouseClick(page->findChild<QWidget *>("periodChip_week"), Qt::LeftButton);
    // Waiting on isLoading() alone could succeed before the click has had any effect, so the last
    // recorded query must also be the week's. The check for an empty list comes before back(),
    // which needs an entry.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !page->isLoading() && !server.receivedTo("GET", "/api/v1/accommodation/reports/performance").empty() &&
                   server.receivedTo("GET", "/api/v1/accommodation/reports/performance").back().query == "period=week";
        }));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->view(), ShellPage::View::Content) << page->failureText().toStdString();

    // The server's week: Monday to today (Wednesday) in the business's zone.
    EXPECT_EQ(labelText(demo.window, "accommodationReportRange"), "2024-03-04 → 2024-03-06");
    EXPECT_EQ(labelText(demo.window, "accommodationReportTitle"), "Rental performance");
    EXPECT_EQ(labelText(demo.window, "accommodationReportExpensesValue"), "TZS 25,000");
    EXPECT_EQ(labelText(demo.window, "accommodationReportOccupied"),
              QString("%1 of %2 rooms occupied").arg(occupied).arg(units));
    // One point a day for 4, 5 and 6 March.
    EXPECT_EQ(page->report().value("trend").toArray().size(), 3);
    // The rent timing section belongs to rental reports; the hotel form of this page leaves it
    // out.
    EXPECT_NE(demo.window.findChild<QWidget *>("accommodationReportRentTiming"), nullptr);
}
