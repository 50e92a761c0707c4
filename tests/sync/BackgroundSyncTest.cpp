// The shared push, the account sync and their debounce.

#include "SyncTestSupport.h"

#include "core/Clock.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// A business with one queued expense, and a server that takes it.
struct QueuedApp {
    // Signing in comes first, since the queue belongs to the state's database for business b1. The
    // operation must be queued before the push answer is built, because that answer names its id.
    QueuedApp()
    {
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        // A test can register another answer for the same path afterwards, as those with delayed
        // or failing health checks do.
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));
    }
    BackgroundSync &sync() { return app.state->sync(); }
    size_t pushes() const { return app.http->requestsTo("POST", kPushPath).size(); }
    size_t healthChecks() const { return app.http->requestsTo("GET", kHealthPath).size(); }

    TestApp app;
    QString op;
};

// Turns a task with a result into one without, so that it can be started now and awaited later.
// The result is written when the task ends; if it throws, *out stays empty. The optional must
// outlive the task.
template<typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

} // namespace

TEST(BackgroundSync, ConcurrentPushesShareOneRequest)
{
    // Every way of starting a push while one is on its way joins it.
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(BackgroundSync &)> second;
    };
    const std::vector<Case> cases{
        {"a second direct push", [](BackgroundSync &s) -> QCoro::Task<void> { co_await s.pushPending(); }},
        {"the silent background push", [](BackgroundSync &s) { return s.syncOfflineRecords(); }},
        {"an account sync", [](BackgroundSync &s) { return s.syncAccountOnline(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QueuedApp q;
        // The delayed health check holds the first push open until the manual clock moves, which
        // leaves time for the second caller to arrive.
        q.app.http->on("GET", kHealthPath, healthAccepting().after(1000));

        std::optional<int> first;
        // QCoro tasks start running when they are called, so the push is already waiting for its
        // health check before the second one begins. The awaits below merely collect the endings.
        auto firstTask = keepResult(q.sync().pushPending(), &first);
        auto secondTask = c.second(q.sync());
        EXPECT_TRUE(q.sync().isPushRunning());
        q.app.clock.advance(1000);
        await(std::move(firstTask));
        await(std::move(secondTask));

        EXPECT_EQ(first, std::optional<int>(1));
        // One health check and one push for two callers prove that the second joined the first; a
        // separate run would have sent its own health check.
        EXPECT_EQ(q.healthChecks(), 1u);
        EXPECT_EQ(q.pushes(), 1u);
        EXPECT_FALSE(q.sync().isPushRunning());
    }
}

TEST(BackgroundSync, JoinedCallersReceiveTheSameResult)
{
    QueuedApp q;
    q.app.http->on("GET", kHealthPath, healthAccepting().after(500));
    std::optional<int> a;
    std::optional<int> b;
    auto ta = keepResult(q.sync().pushPending(), &a);
    auto tb = keepResult(q.sync().pushPending(), &b);
    q.app.clock.advance(500);
    await(std::move(ta));
    await(std::move(tb));
    EXPECT_EQ(a, std::optional<int>(1));
    EXPECT_EQ(b, std::optional<int>(1));

    // Once it has ended, the next caller starts a new push (nothing left to send).
    q.app.http->clearRequests();
    EXPECT_EQ(await(q.sync().pushPending()), 0);
    // With an empty queue the push returns 0 without even a health check.
    EXPECT_EQ(q.app.http->requests().size(), 0u);
}

TEST(BackgroundSync, PushBumpsTheSyncRevisionWhenSomethingWasAppliedOrRefused)
{
    // A refusal changes no record, yet the pages read again to mark it.
    struct Case {
        const char *name;
        QString status;
        int bumps;
    };
    // An empty status is neither applied nor refused, so the revision stays put and the pages have
    // no reason to read again.
    const std::vector<Case> cases{{"applied", "applied", 1}, {"rejected", "rejected", 1}, {"no answer yet", "", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QueuedApp q;
        q.app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(q.op, c.status)}));
        // The bump is measured as a difference, so the revision's starting value does not matter.
        const int before = q.app.state->syncRevisionProvider.get();
        await(syncOfflineRecords(*q.app.state));
        EXPECT_EQ(q.app.state->syncRevisionProvider.get() - before, c.bumps);
    }
}

TEST(BackgroundSync, SilentPushSwallowsFailures)
{
    QueuedApp q;
    q.app.http->on("GET", kHealthPath, FakeAnswer::fail(FakeFailure::refused));
    EXPECT_NO_THROW(await(syncOfflineRecords(*q.app.state)));
    // The same failure reaches a direct caller as an ApiError. After both failed attempts the
    // operation is still pending, so a later push can send it.
    EXPECT_THROW(await(q.sync().pushPending()), ApiError);
    EXPECT_EQ(queueRow(q.app.state->database(), q.op).status, "pending");
}

TEST(BackgroundSync, ScheduledFullSyncRunsOnce2sAfterTheLastCall)
{
    QueuedApp q;
    scheduleBackgroundSync(*q.app.state, true);
    q.app.clock.advance(900);
    scheduleBackgroundSync(*q.app.state, true);
    q.app.clock.advance(900);
    scheduleBackgroundSync(*q.app.state, true);
    // The last call came at 1800 ms, so the sync is due at 3800 ms. Nothing has run at 3799 ms,
    // although the first call alone would have been due at 2000 ms: each call restarts the wait.
    q.app.clock.advance(1999);
    EXPECT_EQ(q.healthChecks(), 0u);
    q.app.clock.advance(1);
    EXPECT_EQ(q.healthChecks(), 1u);
    EXPECT_EQ(q.pushes(), 1u);
    // A full sync: the pull follows the push.
    EXPECT_EQ(q.app.http->requestsTo("GET", "/api/v1/business/settings").size(), 1u);
    // A further minute shows that the schedule fires once and does not repeat.
    q.app.clock.advance(60'000);
    EXPECT_EQ(q.healthChecks(), 1u);
    EXPECT_EQ(q.app.http->requestsTo("GET", "/api/v1/business/settings").size(), 1u);
}

TEST(BackgroundSync, ScheduledPushWaits30sAndABusinessSwitchCancelsIt)
{
    struct Case {
        const char *name;
        bool switchBusiness;
        size_t pushesAt30s;
    };
    const std::vector<Case> cases{{"left alone", false, 1}, {"business switched", true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QueuedApp q;
        scheduleBackgroundSync(*q.app.state, false);
        q.app.clock.advance(10'000);
        if (c.switchBusiness)
            resetBackgroundSyncForBusinessSwitch(*q.app.state);
        // 10000 + 19999 = 29999 ms since scheduling, one millisecond short of the wait.
        q.app.clock.advance(19'999);
        EXPECT_EQ(q.pushes(), 0u);
        q.app.clock.advance(1);
        EXPECT_EQ(q.pushes(), c.pushesAt30s);
        // Nothing stays scheduled either way: the wait has run out in one case and was cancelled
        // in the other.
        EXPECT_EQ(q.app.state->sync().isScheduled(), false);
    }
}

TEST(BackgroundSync, BusinessSwitchThenScheduleGivesOnePush30sLater)
{
    QueuedApp q;
    scheduleBackgroundSync(*q.app.state, true);
    q.app.clock.advance(1000);
    resetBackgroundSyncForBusinessSwitch(*q.app.state);
    scheduleBackgroundSync(*q.app.state, false);
    // The new wait starts at 1000 ms and ends at 31000 ms, so this stops at 30999 ms. The full
    // sync scheduled first would have run at 2000 ms; no health check by now shows that the switch
    // dropped it.
    q.app.clock.advance(29'999);
    EXPECT_EQ(q.healthChecks(), 0u);
    q.app.clock.advance(1);
    EXPECT_EQ(q.pushes(), 1u);
    // A push, not an account sync: nothing is pulled.
    EXPECT_EQ(requestPaths(*q.app.http), (QStringList{kHealthPath, kPushPath}));
}

TEST(BackgroundSync, InProgressFlagIsRaisedOnlyWhileTheSyncRuns)
{
    struct Case {
        const char *name;
        FakeAnswer health;
    };
    // The delay keeps the sync running long enough for the raised flag to be observed.
    const std::vector<Case> cases{
        {"push succeeds", healthAccepting().after(1000)},
        {"push fails", FakeAnswer::json(500, QJsonObject{{"detail", "down"}}).after(1000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QueuedApp q;
        q.app.http->on("GET", kHealthPath, c.health);
        QList<bool> seen;
        QObject::connect(&q.app.state->backgroundSyncInProgressProvider, &ProviderBase::changed, [&] {
            seen << q.app.state->backgroundSyncInProgressProvider.get();
        });
        auto task = runBackgroundSyncWhenOnline(*q.app.state);
        // The flag is already up when the call returns, before the health check has been answered.
        EXPECT_TRUE(q.app.state->backgroundSyncInProgressProvider.get());
        q.app.clock.advance(1000);
        EXPECT_NO_THROW(await(std::move(task)));
        // One rise and one fall: a failed push lowers the flag just as a successful one does.
        EXPECT_EQ(seen, (QList<bool>{true, false}));
    }
}

TEST(BackgroundSync, NothingRunsWithoutASession)
{
    // The expense is still queued after the session is cleared, so the silence below comes from
    // the absent session and not from an empty queue.
    QueuedApp q;
    await(q.app.state->sessionProvider.clear());
    // Requests made up to this point are dropped, so that those of the four calls alone are
    // counted.
    q.app.http->clearRequests();
    await(syncAccountOnline(*q.app.state));
    await(runBackgroundSyncWhenOnline(*q.app.state));
    await(syncOfflineRecords(*q.app.state));
    EXPECT_FALSE(await(pullAccountDataForOffline(*q.app.state)));
    EXPECT_EQ(requestPaths(*q.app.http), QStringList());
    EXPECT_FALSE(q.app.state->backgroundSyncInProgressProvider.get());
}
