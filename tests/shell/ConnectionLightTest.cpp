#include "core/ConnectionStatus.h"
#include "features/shell/ConnectionStatusLight.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QDateTime kNow(QDate(2024, 3, 16), QTime(14, 30), Qt::LocalTime);

struct LightCase {
    const char *name;
    bool online;
    bool syncing;
    std::optional<qint64> secondsAgo; // none: never synced
    quint32 argb;
    ConnectionStatusView::Icon icon;
    QString label;
    QString tooltip;
};

TEST(ConnectionStatus, ColourLabelIconAndTooltip)
{
    using Icon = ConnectionStatusView::Icon;
    const LightCase cases[] = {
        {"syncing wins over a stale sync", true, true, 2 * 3600, kConnectionBlue, Icon::Spinner, "Syncing",
         "Syncing with server…"},
        {"offline, never synced", false, false, std::nullopt, kConnectionAmber, Icon::Offline, "Offline",
         "Offline — work is saved on this device"},
        {"online, never synced is green", true, false, std::nullopt, kConnectionGreen, Icon::Online, "Not synced",
         "Online — waiting for first sync"},
        {"online, 10 s ago", true, false, 10, kConnectionGreen, Icon::Online, "Just now", "Synced just now"},
        {"online, 45 min ago is stale", true, false, 45 * 60, kConnectionAmber, Icon::Online, "45m ago",
         "Synced 45 min ago • refresh recommended"},
        {"online, exactly 30 min ago is not stale", true, false, 30 * 60, kConnectionGreen, Icon::Online, "30m ago",
         "Synced 30 min ago"},
        {"online, one second past 30 min", true, false, 30 * 60 + 1, kConnectionAmber, Icon::Online, "30m ago",
         "Synced 30 min ago • refresh recommended"},
        {"offline, 3 h ago: no refresh advice", false, false, 3 * 3600, kConnectionAmber, Icon::Offline, "Offline",
         "Offline • Synced 3h ago"},
        {"online, 2 days ago", true, false, 2 * 86400 + 5, kConnectionAmber, Icon::Online, "2d ago",
         "Last synced 14 Mar 14:29 • refresh recommended"},
        {"online, 10 days ago shows the date", true, false, 10 * 86400, kConnectionAmber, Icon::Online, "6 Mar",
         "Last synced 6 Mar 14:30 • refresh recommended"},
        {"a last sync in the future counts as now", true, false, -600, kConnectionGreen, Icon::Online, "Just now",
         "Synced just now"},
        {"44 s is still just now", true, false, 44, kConnectionGreen, Icon::Online, "Just now", "Synced just now"},
        {"45 s is 0m ago", true, false, 45, kConnectionGreen, Icon::Online, "0m ago", "Synced 0 min ago"},
        {"23 h 59 min", true, false, 24 * 3600 - 60, kConnectionAmber, Icon::Online, "23h ago", "Synced 23h ago • refresh recommended"},
    };
    for (const LightCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QDateTime> last;
        if (c.secondsAgo)
            last = kNow.addSecs(-*c.secondsAgo);
        const ConnectionStatusView v = connectionStatusFor(c.online, c.syncing, last, kNow);
        EXPECT_EQ(v.argb, c.argb);
        EXPECT_EQ(v.icon, c.icon);
        EXPECT_EQ(v.label, c.label);
        EXPECT_EQ(v.tooltip, c.tooltip);
    }
}

TEST(ConnectionStatus, UtcLastSyncIsShownInLocalTime)
{
    // The last sync is often kept in UTC; dates are shown in local time.
    const QDateTime last = kNow.addDays(-10).toUTC();
    const ConnectionStatusView v = connectionStatusFor(true, false, last, kNow);
    EXPECT_EQ(v.tooltip, "Last synced 6 Mar 14:30 • refresh recommended");
}

TEST(ConnectionStatusLight, FollowsSharedValuesAndMovesOnWithTheTick)
{
    TestApp app;
    app.clock.setNow(kNow);
    app.state->lastSyncedAtProvider.set(kNow);
    ConnectionStatusLight light(*app.state);
    light.show();
    processEvents();
    EXPECT_EQ(light.labelText(), "Just now");

    // Left open with nothing else changing: the 30 s tick moves the text on.
    app.clock.advanceSeconds(30);
    EXPECT_EQ(light.labelText(), "Just now");
    app.clock.advanceSeconds(30);
    EXPECT_EQ(light.labelText(), "1m ago");
    app.clock.advanceSeconds(29 * 60);
    EXPECT_EQ(light.labelText(), "30m ago");
    EXPECT_EQ(light.view().argb, kConnectionGreen);
    app.clock.advanceSeconds(30);
    EXPECT_EQ(light.view().argb, kConnectionAmber);
    EXPECT_EQ(light.toolTip(), "Synced 30 min ago • refresh recommended");

    // Each shared value rebuilds it at once.
    app.state->backgroundSyncInProgressProvider.set(true);
    EXPECT_EQ(light.labelText(), "Syncing");
    EXPECT_EQ(light.view().argb, kConnectionBlue);
    app.state->backgroundSyncInProgressProvider.set(false);
    app.state->connectivityOnlineProvider.set(false);
    EXPECT_EQ(light.labelText(), "Offline");
    EXPECT_EQ(light.toolTip(), "Offline • Synced 30 min ago");
    app.state->connectivityOnlineProvider.set(true);
    app.state->lastSyncedAtProvider.set(app.clock.now());
    EXPECT_EQ(light.labelText(), "Just now");
    EXPECT_EQ(light.view().argb, kConnectionGreen);
}

TEST(ConnectionStatusLight, HiddenLightIsNotRefreshedByTheTick)
{
    TestApp app;
    app.clock.setNow(kNow);
    app.state->lastSyncedAtProvider.set(kNow);
    ConnectionStatusLight light(*app.state);
    light.show();
    processEvents();
    light.hide();
    app.clock.advanceSeconds(120);
    EXPECT_EQ(light.labelText(), "Just now");
    light.show();
    processEvents();
    EXPECT_EQ(light.labelText(), "2m ago");
}

} // namespace
