// The microfinance overview: where its figures come from (kept snapshot,
// cached answer, built on the device, placeholder), when it asks the server,
// its timers, and what its layout shows.

#include "features/microfinance/MicrofinanceDashboard.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "net/OfflineApiCache.h"
#include "support/FakeDialogService.h"
#include "support/ScreenFixture.h"
#include "sync/LoanDashboardSnapshots.h"
#include "sync/LoanOfflineBuilders.h"
#include "sync/OfflineStores.h"
#include "ui/DashboardComponents.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kDashboard = QStringLiteral("/api/v1/finance/microfinance/dashboard");

// Records the menu labels the page asks its shell to open, in the order of the clicks.
struct Opened {
    QStringList menus;
};

// The callback keeps the pointer, so the Opened object must live for as long as the test clicks on
// the page. With null, the labels are dropped.
MicrofinanceDashboard *openDashboard(ScreenFixture &f, Opened *opened = nullptr)
{
    auto *page = f.show(new MicrofinanceDashboard(f.state(), [opened](const QString &label) {
        if (opened)
            opened->menus << label;
    }));
    f.settle();
    return page;
}

// Stores one borrower and one active loan, just enough for the device to build its own figures.
// These show total_members as 1, so a test can tell them from a server answer with another count.
void keepLists(ScreenFixture &f, const QString &branch = QStringLiteral("loc_a"))
{
    OfflineFinanceStore::saveList(f.state(), "b1", kBorrowersPath,
                                  {QJsonObject{{"id", "br1"}, {"location_id", branch}, {"created_at", "2024-03-01"}}});
    OfflineFinanceStore::saveList(f.state(), "b1", kLoansPath,
                                  {QJsonObject{{"borrower_id", "br1"}, {"borrower_name", "Neema"}, {"location_id", branch},
                                               {"principal", 1000}, {"total_due", 1200}, {"balance", 1200},
                                               {"status", "active"}, {"disbursed_date", "2024-03-02"}}});
}

// The member count acts as a marker: each test picks its own numbers and reads total_members to
// see which source is on screen. A null location stands for all branches.
QJsonObject serverAnswer(int members, const QJsonValue &location = QJsonValue())
{
    return QJsonObject{{"period", "month"}, {"total_members", members}, {"outstanding_balance", 5000},
                       {"location_id", location}, {"overdue_loans", 0}};
}

// Reads the stored text itself instead of asking the page. A missing key gives nullopt, while text
// that is not valid JSON would give an empty object. The figures sit one level down, under "data".
std::optional<QJsonObject> storedSnapshot(ScreenFixture &f, const QString &period)
{
    const std::optional<QString> text = f.app.prefs->getString(OfflineMicrofinanceDashboard::key("b1", period));
    if (!text)
        return std::nullopt;
    return QJsonDocument::fromJson(text->toUtf8()).object();
}

} // namespace

TEST(MicrofinanceDashboard, KeptListsGiveFiguresBuiltOnTheDeviceAndNoRequest)
{
    ScreenFixture f;
    keepLists(f);
    auto *page = openDashboard(f);
    EXPECT_TRUE(page->dashboard().value("offline_built").toBool());
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 1);
    EXPECT_TRUE(page->showingLocal());
    EXPECT_FALSE(page->emptyPlaceholder());
    // Built on the device while the server is not known to be down: the
    // figures are the page's own, no "saved on this device" notice.
    EXPECT_FALSE(f.shows("mfiOfflineBanner"));
    // Well past the three seconds after which a page with nothing local asks the server, so the
    // silence here is due to the kept lists.
    f.advance(10000);
    EXPECT_TRUE(f.http().requests().empty());

    // A period change asks the server.
    f.http().on("GET", kDashboard, FakeAnswer::json(200, serverAnswer(9)));
    page->onPeriodChanged("week");
    f.settle();
    EXPECT_EQ(f.http().requestsTo("GET", kDashboard).size(), 1u);
    EXPECT_FALSE(page->showingLocal());
    EXPECT_FALSE(f.shows("mfiOfflineBanner"));
}

// With no snapshot and no lists, the page shows a placeholder and asks after three seconds: first
// /health, then the dashboard. The answer is stored for the next visit.
TEST(MicrofinanceDashboard, NothingLocalAsksTheServerOnceAfterThreeSeconds)
{
    ScreenFixture f;
    f.http().on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"status", "ok"}}));
    f.http().on("GET", kDashboard, FakeAnswer::json(200, serverAnswer(4)));
    auto *page = openDashboard(f);
    EXPECT_TRUE(page->emptyPlaceholder());
    EXPECT_TRUE(page->dashboard().value("offline_empty").toBool());
    f.advance(2900);
    EXPECT_TRUE(f.http().requests().empty());
    // 2900 + 200 = 3100 ms, so the two checks stand on either side of the three seconds.
    f.advance(200);
    EXPECT_EQ(f.http().requestsTo("GET", "/health").size(), 1u);
    EXPECT_EQ(f.http().requestsTo("GET", kDashboard).size(), 1u);
    EXPECT_FALSE(page->showingLocal());
    EXPECT_FALSE(f.shows("mfiOfflineBanner"));
    const auto snapshot = storedSnapshot(f, "month");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->value("data").toObject().value("total_members").toInt(), 4);
    // Half a minute more shows that the request is made once and is not repeated on a timer.
    f.advance(30000);
    EXPECT_EQ(f.http().requestsTo("GET", kDashboard).size(), 1u);
}

// The failed health check stops the dashboard request before it is made. No timer tries again, and
// since the server is now known to be down, the offline banner shows.
TEST(MicrofinanceDashboard, NothingLocalAndNoConnectionWaitsForATrigger)
{
    ScreenFixture f;
    f.http().on("GET", "/health", FakeAnswer::fail(FakeFailure::refused));
    auto *page = openDashboard(f);
    f.advance(3100);
    const size_t attempts = f.http().requestsTo("GET", "/health").size(); // the client may try twice
    EXPECT_GE(attempts, 1u);
    EXPECT_TRUE(f.http().requestsTo("GET", kDashboard).empty());
    f.advance(60000);
    EXPECT_EQ(f.http().requestsTo("GET", "/health").size(), attempts);
    EXPECT_TRUE(page->emptyPlaceholder());
    EXPECT_TRUE(f.shows("mfiOfflineBanner"));
}

// The server is asked for yesterday as a custom range whose start and end are the same day, yet
// the answer is kept under "yesterday", so it cannot be mistaken for a range the user picked.
TEST(MicrofinanceDashboard, YesterdayAsksForThatDayAndKeepsItUnderItsOwnKey)
{
    ScreenFixture f;
    keepLists(f);
    f.http().on("GET", kDashboard, FakeAnswer::json(200, serverAnswer(6)));
    auto *page = openDashboard(f);
    page->onPeriodChanged("yesterday");
    f.settle();
    const auto sent = f.http().requestsTo("GET", kDashboard);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent.front().url.contains("period=custom")) << sent.front().url.toStdString();
    // The scripted clock stands at 6 March 2024, which makes the day before the 5th.
    EXPECT_TRUE(sent.front().url.contains("start_date=2024-03-05&end_date=2024-03-05")) << sent.front().url.toStdString();
    EXPECT_TRUE(storedSnapshot(f, "yesterday"));
    EXPECT_FALSE(storedSnapshot(f, "month"));
}

// An answer counts only if its location_id is the chosen branch. Even a matching one is shown but
// not stored, because the snapshot under this key holds the figures for all branches.
TEST(MicrofinanceDashboard, ABranchAnswerOfAnotherBranchChangesNothingAndNothingIsKept)
{
    ScreenFixture f;
    keepLists(f);
    // Both sources are present: the lists would give 1 member and the snapshot 50, so the 50 read
    // below shows that the snapshot comes first.
    OfflineMicrofinanceDashboard::save(f.state(), "b1", "month", serverAnswer(50));
    const std::optional<QString> before = f.app.prefs->getString(OfflineMicrofinanceDashboard::key("b1", "month"));
    auto *page = openDashboard(f);
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 50); // the snapshot, all branches

    f.http().on("GET", kDashboard, FakeAnswer::json(200, serverAnswer(7, "loc_b")));
    page->chooseBranch(QString("loc_a"));
    f.settle();
    EXPECT_FALSE(f.http().requestsTo("GET", kDashboard).empty());
    // No snapshot read for a branch: the figures built for loc_a stay.
    EXPECT_TRUE(page->dashboard().value("offline_built").toBool());
    EXPECT_EQ(page->dashboard().value("location_id").toString(), QStringLiteral("loc_a"));
    EXPECT_TRUE(page->showingLocal());

    // Now the branch matches, so the answer replaces the figures built on the device.
    f.http().on("GET", kDashboard, FakeAnswer::json(200, serverAnswer(8, "loc_a")));
    page->reload();
    f.settle();
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 8);
    EXPECT_FALSE(page->showingLocal());
    // The stored text is compared as a whole, so even a rewrite that kept the member count would
    // show.
    EXPECT_EQ(f.app.prefs->getString(OfflineMicrofinanceDashboard::key("b1", "month")), before);
}

TEST(MicrofinanceDashboard, ARefreshAnsweredFromTheOfflineCacheKeepsTheBannerAndTheSnapshot)
{
    ScreenFixture f;
    OfflineMicrofinanceDashboard::save(f.state(), "b1", "month", serverAnswer(3));
    const std::optional<QString> before = f.app.prefs->getString(OfflineMicrofinanceDashboard::key("b1", "month"));
    // The cache entry is found by its query as well as its path, so it has to be written with the
    // same query as the page's request for this month.
    const QueryParams query = microfinanceDashboardQuery(f.clock(), "month", std::nullopt, std::nullopt);
    writeOfflineApiCache(f.state(), f.state().apiBaseUrlProvider.url(), QString("b1"), serverAnswer(11), kDashboard,
                         QString("u1"), query);
    f.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::refused));
    auto *page = openDashboard(f);
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 3);
    f.advance(60000);

    page->reload(); // the Refresh action
    f.settle();
    EXPECT_FALSE(f.http().requestsTo("GET", kDashboard).empty());
    // An answer from the cache is not news from the server: the figures still count as local, the
    // banner stays, and the snapshot with 3 members is not overwritten by the cached 11.
    EXPECT_TRUE(page->showingLocal());
    EXPECT_TRUE(f.shows("mfiOfflineBanner"));
    EXPECT_EQ(f.app.prefs->getString(OfflineMicrofinanceDashboard::key("b1", "month")), before);
}

TEST(MicrofinanceDashboard, ABurstOfSyncChangesGivesOneLocalRebuildThreeSecondsAfterTheLast)
{
    ScreenFixture f;
    keepLists(f);
    auto *page = openDashboard(f);
    // Opening the page has already built the figures, so the later counts are compared with this
    // number and not with zero.
    const int runs = page->localRuns();
    for (int i = 0; i < 10; ++i) {
        f.state().syncRevisionProvider.bump();
        page->reload(); // the shell reloads the open page on each change
        f.advance(200);
    }
    // The last change is 200 ms old when the loop ends, so this makes 2900 ms without a rebuild.
    // The next 200 ms pass the three seconds, and the whole burst gives a single one.
    f.advance(2700);
    EXPECT_EQ(page->localRuns(), runs);
    f.advance(200);
    EXPECT_EQ(page->localRuns(), runs + 1);
    f.advance(10000);
    EXPECT_EQ(page->localRuns(), runs + 1);
    EXPECT_TRUE(f.http().requests().empty());
}

TEST(MicrofinanceDashboard, ALateAnswerOfAnOlderPeriodIsNotShown)
{
    ScreenFixture f;
    keepLists(f);
    // The first request, for the week, is answered after two seconds; the second, for the year, at
    // once. The answers therefore arrive in the opposite order to the requests.
    f.http().onSequence("GET", kDashboard,
                        {FakeAnswer::json(200, serverAnswer(21)).after(2000), FakeAnswer::json(200, serverAnswer(22))});
    auto *page = openDashboard(f);
    page->onPeriodChanged("week");
    f.settle();
    page->onPeriodChanged("year");
    f.settle();
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 22);
    // By now the answer for the week has come as well. It must not replace the 22 members of the
    // chosen year.
    f.advance(2100);
    EXPECT_EQ(page->dashboard().value("total_members").toInt(), 22);
    EXPECT_EQ(page->period(), QStringLiteral("year"));
    // The older answer is still kept under its own period.
    EXPECT_TRUE(storedSnapshot(f, "week"));
}

TEST(MicrofinanceDashboard, CustomRangeFromThePicker)
{
    ScreenFixture f;
    keepLists(f);
    auto *page = openDashboard(f);
    // No range means that the dialog was cancelled: the period stays as it was and nothing is
    // asked. The answer has to be set before the click that opens the dialog.
    f.dialogs->answerDateRange(std::nullopt);
    f.click("periodOption_custom");
    EXPECT_EQ(page->period(), QStringLiteral("month"));
    EXPECT_TRUE(f.http().requests().empty());

    f.dialogs->answerDateRange(DateRange{QDate(2024, 2, 3), QDate(2024, 3, 1)});
    f.click("periodOption_custom");
    EXPECT_EQ(page->period(), QStringLiteral("custom"));
    ASSERT_TRUE(page->customRange());
    EXPECT_EQ(page->customRange()->start, QDate(2024, 2, 3));
    // No server answer is scripted in this test, so this start date comes from the figures built
    // on the device for the chosen range.
    EXPECT_EQ(page->dashboard().value("period_start").toString(), QStringLiteral("2024-02-03"));
    const auto sent = f.http().requestsTo("GET", kDashboard);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent.front().url.contains("start_date=2024-02-03&end_date=2024-03-01"));
}

// Runs once without and once with overdue loans. The quick menus and the messages for empty
// sections must be the same in both.
TEST(MicrofinanceDashboard, OverdueAlertQuickMenusAndEmptySections)
{
    const struct {
        int overdue;
        bool alert;
    } cases[] = {{0, false}, {2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.overdue);
        ScreenFixture f;
        QJsonObject data = serverAnswer(5);
        data.insert("overdue_loans", c.overdue);
        OfflineMicrofinanceDashboard::save(f.state(), "b1", "month", data);
        Opened opened;
        openDashboard(f, &opened);
        EXPECT_EQ(f.shows("mfiOverdueAlert"), c.alert);
        auto *grid = f.find<AppPortfolioStatGrid>("mfiPortfolio");
        ASSERT_EQ(grid->tiles().size(), 6u);
        // The first tile has the warning accent only while the alert is not shown.
        EXPECT_EQ(grid->tiles().front()->accent() == theme::warning, !c.alert);
        if (c.alert) {
            const QString text = f.textOf("mfiOverdueAlertText");
            EXPECT_TRUE(text.startsWith("Overdue / defaulted loans: 2 \u00b7 ")) << text.toStdString();
            EXPECT_TRUE(text.endsWith(" outstanding loan balance")) << text.toStdString();
        }
        // The stored data has no chart and no member lists, so these sections show their empty
        // messages and the due list is left out.
        EXPECT_TRUE(f.shows("mfiNoChartData"));
        EXPECT_TRUE(f.shows("mfiNoOverdueMembers"));
        EXPECT_FALSE(f.shows("mfiDueList"));

        for (int i = 0; i < 12; ++i) {
            auto *tile = f.find<AppQuickMenuTile>(QStringLiteral("mfiQuickMenu%1").arg(i));
            ASSERT_NE(tile, nullptr);
            QTest::mouseClick(tile->card(), Qt::LeftButton, {}, tile->card()->rect().center());
        }
        // Compared in click order, as several tiles share a target: Reports is opened by tiles 5,
        // 6 and 10, counted from 0.
        EXPECT_EQ(opened.menus, (QStringList{"Branches", "Operations", "Borrowers", "Loans", "Collections", "Reports",
                                             "Reports", "Borrowers", "Loans", "Setup", "Reports", "Expenses"}));
    }
}

// However many members are at risk, they are rows of one painted list (a few
// shown at once, the rest scrolled to), never a widget each.
TEST(MicrofinanceDashboard, HighRiskMembersArePaintedRowsOfOneList)
{
    ScreenFixture f;
    QJsonObject data = serverAnswer(600);
    QJsonArray risky;
    for (int i = 0; i < 500; ++i)
        risky.append(QJsonObject{{"name", QString("Member %1").arg(i)}, {"overdue_balance", 100 + i}, {"days_overdue", 3}});
    data.insert("high_risk_members", risky);
    OfflineMicrofinanceDashboard::save(f.state(), "b1", "month", data);
    openDashboard(f);
    auto *list = f.find<RecordTileView>("mfiHighRiskList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 500);
    // The balances rise with the number, from 100 to 599, so finding Member 7 in row 7 also shows
    // that the list keeps the order it was given.
    EXPECT_EQ(list->model()->index(7, 0).data(RecordListModel::TileRole).value<RecordTile>().title, "Member 7");
    // The few widgets allowed are the view's own parts, such as its viewport and scroll bars. One
    // widget for each member would make at least 500.
    EXPECT_LT(list->findChildren<QWidget *>().size(), 20);
    EXPECT_LE(list->height(), 5 * RecordTileDelegate::kTileHeight);
}
