/*
 * Checks how connection state becomes a colour, icon, label and tooltip, first as plain function
 * calls and then through a live widget. The table tests pass a fixed moment to connectionStatusFor
 * and syncBadgeFor, so the results depend on the row and not on the real clock. The widget tests
 * build a ConnectionStatusLight on a TestApp's shared state, then change shared values or advance
 * the app's clock and read the text back. In those tests the clock is set before the light is
 * built, and the light is shown and events are processed before the first reading.
 */
#include "core/ConnectionStatus.h"
#include "features/shell/ConnectionStatusLight.h"
#include "core/TextLookup.h"
#include "support/TestApp.h"
#include "core/Async.h"
#include "core/AppState.h"
#include "sync/OfflineKit.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Ages are counted back from this moment, and the dates written in the expected texts follow from
// it. Two days and 5 seconds earlier is 14 Mar 14:29:55, expected as 14:29 because the seconds are
// cut off, not rounded. Changing it means rewriting those dates.
const QDateTime kNow(QDate(2024, 3, 16), QTime(14, 30), Qt::LocalTime);

// One row holds the inputs of a connectionStatusFor call and the four view fields it must give.
struct LightCase {
    const char *name;
    bool online;
    bool syncing;
    // A negative age puts the last sync after kNow: -600 is ten minutes in the future.
    std::optional<qint64> secondsAgo; // none: never synced
    quint32 argb;
    ConnectionStatusView::Icon icon;
    QString label;
    QString tooltip;
};

// Pins the plain connection view, without waiting counts or refusals.
TEST(ConnectionStatus, ColourLabelIconAndTooltip)
{
    using Icon = ConnectionStatusView::Icon;
    // The rows sit on the edges of the rules. An age of 1800 s is still green and 1801 s is amber,
    // though both read "30m ago", because whole minutes are shown while staleness is judged in
    // seconds. Likewise 86340 s reads "23h ago", not a day. Being offline drops the refresh advice
    // even after 3 hours.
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
        // Under a minute is just now: never "0m ago".
        {"59 s is still just now", true, false, 59, kConnectionGreen, Icon::Online, "Just now", "Synced just now"},
        {"a minute is 1m ago", true, false, 60, kConnectionGreen, Icon::Online, "1m ago", "Synced 1 min ago"},
        {"23 h 59 min", true, false, 24 * 3600 - 60, kConnectionAmber, Icon::Online, "23h ago", "Synced 23h ago • refresh recommended"},
    };
    for (const LightCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QDateTime> last;
        // Tests whether an age is present, not its value, so an age of 0 would still count as
        // synced.
        if (c.secondsAgo)
            last = kNow.addSecs(-*c.secondsAgo);
        // Failed expectations below do not stop the loop, so one run reports every wrong row,
        // named by the trace.
        const ConnectionStatusView v = connectionStatusFor(QStringLiteral("en"), c.online, c.syncing, last, kNow);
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
    // In a zone three hours ahead of UTC, this moment left unconverted would read 11:30 instead of
    // 14:30.
    const ConnectionStatusView v = connectionStatusFor(QStringLiteral("en"), true, false, last, kNow);
    EXPECT_EQ(v.tooltip, "Last synced 6 Mar 14:30 • refresh recommended");
}

TEST(ConnectionStatus, SpeaksTheUsersLanguage)
{
    // Each language's table gives the chip and its tooltip; a date is written
    // the language's way.
    struct Case {
        const char *language;
        bool online;
        std::optional<qint64> secondsAgo;
        // Held as UTF-8 bytes and decoded with fromUtf8 when compared, since the texts go beyond
        // Latin-1.
        const char *label;
        const char *tooltip;
    };
    // The rows take different wording paths: just now, never synced, stale minutes, offline with
    // hours, and a plain date.
    const Case cases[] = {
        {"sw", true, 10, "Sasa hivi", "Imesawazishwa sasa hivi"},
        {"sw", false, std::nullopt, "Bila mtandao", "Bila mtandao — kazi imehifadhiwa kwenye kifaa hiki"},
        {"fr", true, 45 * 60, "Il y a 45 min", "Synchronisé il y a 45 min • actualisation conseillée"},
        // The count inside the Arabic text is set apart in its own direction.
        {"ar", false, 3 * 3600, "دون اتصال", "دون اتصال • تمت المزامنة منذ \u20683\u2069 ساعات"},
        {"es", true, 10 * 86400, "6 mar", "Última sincronización: 6 mar 14:30 • se recomienda actualizar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        std::optional<QDateTime> last;
        if (c.secondsAgo)
            last = kNow.addSecs(-*c.secondsAgo);
        const ConnectionStatusView v = connectionStatusFor(QString::fromLatin1(c.language), c.online, false, last, kNow);
        EXPECT_EQ(v.label, QString::fromUtf8(c.label));
        EXPECT_EQ(v.tooltip, QString::fromUtf8(c.tooltip));
    }
    // A running sync wins over a missing network when nothing waits: the badge says it is syncing
    // although online is false.
    SyncBadgeState offline;
    offline.online = false;
    offline.waiting = 0;
    offline.syncing = true;
    EXPECT_EQ(syncBadgeFor(QStringLiteral("sw"), offline, kNow).label, QStringLiteral("Inasawazisha"));
}

// Pins which message wins when several conditions hold at once, and how their texts are joined.
TEST(SyncBadge, WaitingCountUnreachableServerAndRefusedPush)
{
    using Icon = ConnectionStatusView::Icon;
    struct Case {
        const char *name;
        QString language;
        // Filled by position: online, syncing, last sync, server reachable, own waiting count,
        // refusal text, waiting count of other businesses, refused changes. Rows that stop early
        // leave the last fields at their defaults, and a field added in the middle would shift the
        // values after it.
        SyncBadgeState state;
        quint32 argb;
        Icon icon;
        QString label;
        QString tooltip;
    };
    // Recent enough to read "Just now", so a row expecting other words proves that its condition
    // replaced the sync time.
    const QDateTime tenSecondsAgo = kNow.addSecs(-10);
    // A missing network sets the colour and icon even over refused changes, and a refusal's red
    // wins over the amber of waiting work. Syncing turns the badge blue but keeps the count as its
    // label. Waiting counts are added up: 1 here and 2 in other businesses read "3 waiting".
    // Tooltip parts go on separate lines, with the waiting count after the network, server or
    // refusal message.
    const std::vector<Case> cases{
        {"nothing waits: the time of the last sync", "en", {true, false, tenSecondsAgo, true, 0, std::nullopt},
         kConnectionGreen, Icon::Online, "Just now", "Synced just now"},
        {"two wait: the count, never a sync time", "en", {true, false, tenSecondsAgo, true, 2, std::nullopt},
         kConnectionAmber, Icon::Waiting, "2 waiting", "Changes waiting to be sent: 2. Tap to send them now."},
        {"waiting while syncing", "en", {true, true, tenSecondsAgo, true, 2, std::nullopt}, kConnectionBlue,
         Icon::Spinner, "2 waiting", "Changes waiting to be sent: 2. Tap to send them now."},
        {"no network with work waiting", "en", {false, false, tenSecondsAgo, true, 1, std::nullopt}, kConnectionAmber,
         Icon::Offline, "No network · 1 waiting",
         "No network: work is saved on this device.\nChanges waiting to be sent: 1. Tap to send them now."},
        {"no network wins over an unreachable server", "en", {false, false, tenSecondsAgo, false, 0, std::nullopt},
         kConnectionAmber, Icon::Offline, "No network", "No network: work is saved on this device."},
        {"server unreachable, nothing waits", "en", {true, false, tenSecondsAgo, false, 0, std::nullopt},
         kConnectionAmber, Icon::Offline, "Server not answering",
         "The network is up but the server does not answer. It is tried again by itself."},
        {"server unreachable with work waiting", "en", {true, false, tenSecondsAgo, false, 3, std::nullopt},
         kConnectionAmber, Icon::Offline, "Server not answering · 3 waiting",
         "The network is up but the server does not answer. It is tried again by itself.\nChanges waiting to be "
         "sent: 3. Tap to send them now."},
        {"the last push was refused", "en", {true, false, tenSecondsAgo, true, 0, QString("Server error (500)")},
         kConnectionRed, Icon::Failed, "Sync failed", "The last sync was refused: Server error (500)"},
        {"refused and still waiting", "en", {true, false, tenSecondsAgo, true, 1, QString("Bad request")},
         kConnectionRed, Icon::Failed, "1 waiting",
         "The last sync was refused: Bad request\nChanges waiting to be sent: 1. Tap to send them now."},
        {"in French", "fr", {true, false, tenSecondsAgo, true, 2, std::nullopt}, kConnectionAmber, Icon::Waiting,
         "2 en attente", "Modifications en attente d'envoi : 2. Touchez pour les envoyer maintenant."},
        {"the server silent in French", "fr", {true, false, tenSecondsAgo, false, 0, std::nullopt}, kConnectionAmber,
         Icon::Offline, "Le serveur ne répond pas",
         QString::fromUtf8(textTable("fr").value("sync_badge_tip_server_unreachable").toUtf8())},
        {"work of another business counts, and is told", "en", {true, false, tenSecondsAgo, true, 1, std::nullopt, 2},
         kConnectionAmber, Icon::Waiting, "3 waiting",
         "Changes waiting to be sent: 3. Tap to send them now.\nOf these, 2 belong to your other businesses."},
        {"changes the server refused come first, in red", "en",
         {true, false, tenSecondsAgo, true, 2, std::nullopt, 0, 1}, kConnectionRed, Icon::Failed,
         "1 refused · 2 waiting",
         "The server refused 1 change made on this device. Tap to see it.\nChanges waiting to be sent: 2. Tap to "
         "send them now."},
        {"refused changes with no network: the network's colour, both told", "en",
         {false, false, tenSecondsAgo, true, 0, std::nullopt, 0, 3}, kConnectionAmber, Icon::Offline,
         "No network · 3 refused",
         "No network: work is saved on this device.\nThe server refused 3 changes made on this device. Tap to see "
         "which."},
        {"only another business's work waits: never a sync time", "en",
         {true, false, tenSecondsAgo, true, 0, std::nullopt, 4}, kConnectionAmber, Icon::Waiting, "4 waiting",
         "Changes waiting to be sent: 4. Tap to send them now.\nOf these, 4 belong to your other businesses."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionStatusView v = syncBadgeFor(c.language, c.state, kNow);
        EXPECT_EQ(v.argb, c.argb);
        EXPECT_EQ(v.icon, c.icon);
        EXPECT_EQ(v.label, c.label);
        EXPECT_EQ(v.tooltip, c.tooltip);
    }
}

TEST(ConnectionStatusLight, FollowsSharedValuesAndMovesOnWithTheTick)
{
    // Declared before the light, so it is destroyed after the light that refers to its state.
    TestApp app;
    app.clock.setNow(kNow);
    app.state->lastSyncedAtProvider.set(kNow);
    ConnectionStatusLight light(*app.state);
    light.show();
    processEvents();
    EXPECT_EQ(light.labelText(), "Just now");

    // Left open with nothing else changing: the 30 s tick moves the text on.
    app.clock.advanceSeconds(30);
    // The age is now 30 s, still under a minute; the next tick brings it to 60 s.
    EXPECT_EQ(light.labelText(), "Just now");
    app.clock.advanceSeconds(30);
    EXPECT_EQ(light.labelText(), "1m ago");
    // Brings the age to 60 + 1740 = 1800 s, exactly the limit, so the light stays green. The next
    // 30 s make it 1830 s and amber, with the label's minutes unchanged.
    app.clock.advanceSeconds(29 * 60);
    EXPECT_EQ(light.labelText(), "30m ago");
    EXPECT_EQ(light.view().argb, kConnectionGreen);
    app.clock.advanceSeconds(30);
    EXPECT_EQ(light.view().argb, kConnectionAmber);
    EXPECT_EQ(light.toolTip(), "Synced 30 min ago • refresh recommended");

    // Each shared value rebuilds it at once.
    app.state->backgroundSyncInProgressProvider.set(true);
    // Neither the clock nor the event loop runs between the set and this check, so the light must
    // update during the set itself.
    EXPECT_EQ(light.labelText(), "Syncing");
    EXPECT_EQ(light.view().argb, kConnectionBlue);
    // Cleared first, because a running sync would hide the lost network.
    app.state->backgroundSyncInProgressProvider.set(false);
    app.state->connectivityOnlineProvider.set(false);
    // The wording is that of syncBadgeFor; connectionStatusFor would say "Offline".
    EXPECT_EQ(light.labelText(), "No network");
    EXPECT_EQ(light.toolTip(), "No network: work is saved on this device.");
    // The network back, the server silent: not "no network".
    app.state->connectivityOnlineProvider.set(true);
    app.state->serverReachableProvider.set(false);
    EXPECT_EQ(light.labelText(), "Server not answering");
    app.state->serverReachableProvider.set(true);
    app.state->connectivityOnlineProvider.set(true);
    // The old sync is 1830 s back by now, so only a new time can turn the light green again.
    app.state->lastSyncedAtProvider.set(app.clock.now());
    EXPECT_EQ(light.labelText(), "Just now");
    EXPECT_EQ(light.view().argb, kConnectionGreen);
}

// Showing the light again must bring the text up to date by itself, without waiting for another
// tick.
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
    // Two minutes have passed, but the text from before hiding must still stand.
    EXPECT_EQ(light.labelText(), "Just now");
    light.show();
    processEvents();
    EXPECT_EQ(light.labelText(), "2m ago");
}

// Here the unreachable state comes from a real request that gets no answer, not from setting the
// shared value by hand.
TEST(ConnectionStatusLight, ASilentServerReadsServerNotAnsweringAndNoNetworkStaysApart)
{
    TestApp app;
    app.clock.setNow(kNow);
    // Awaited so that the session is in place before the request starts.
    await(app.state->sessionProvider.set(Session{QStringLiteral("tok"), QStringLiteral("b1"), QStringLiteral("u1")}));
    ConnectionStatusLight light(*app.state);
    light.show();
    processEvents();

    // The network is up; the server takes the request and never answers.
    app.http->on("GET", "/api/v1/business/settings", FakeAnswer::fail(FakeFailure::noAnswer));
    // The lambda captures nothing and takes the state as a parameter. The lambda object is gone
    // after this statement while the coroutine may still be suspended, so a capture would dangle;
    // parameters and the local path live in the coroutine's own frame.
    runDetached([](AppState &state) -> QCoro::Task<void> {
        const QString path = QStringLiteral("/api/v1/business/settings");
        co_await loadOfflineJson(state, path);
    }(*app.state));
    // The app's clock is moved instead of really waiting; by this point the silent request must
    // have marked the server as not answering.
    app.clock.advance(5000);
    processEvents();
    EXPECT_EQ(light.labelText(), "Server not answering");

    // No network at all reads otherwise.
    app.state->connectivityOnlineProvider.set(false);
    // The server is still silent, so this also shows that a missing network wins over it.
    EXPECT_EQ(light.labelText(), "No network");
    // No check follows: this lets timed work and queued events run while the app and the light
    // still exist.
    app.clock.advance(30'000);
    processEvents();
}

} // namespace
