// The queue goes up by itself: the online flag follows the monitor, and while
// work waits and the network is up the server is tried on a back-off.

#include "SyncTestSupport.h"

#include "sync/OfflineSyncCoordinator.h"

using namespace kivo;
using namespace kivo::test;

namespace {

const ConnectivityState kOnline{ConnectionKind::wifi};
const ConnectivityState kOffline{ConnectionKind::none};

// A signed-in business with one queued row and a server that takes it.
struct CoordinatorApp {
    explicit CoordinatorApp(const ConnectivityState &initial)
    {
        app.connectivity->state = initial;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));
        coordinator = std::make_unique<OfflineSyncCoordinator>(*app.state);
    }
    size_t healthChecks() const { return app.http->requestsTo("GET", kHealthPath).size(); }
    size_t pushes() const { return app.http->requestsTo("POST", kPushPath).size(); }

    TestApp app;
    QString op;
    std::unique_ptr<OfflineSyncCoordinator> coordinator;
};

} // namespace

TEST(OfflineSyncCoordinator, PushesWhileWorkWaitsAndTheNetworkIsUp)
{
    // Each step: time passes, then the monitor may report a state; then the
    // number of pushes so far.
    struct Step {
        qint64 afterMs;
        std::optional<ConnectivityState> report;
        size_t pushes;
    };
    struct Case {
        const char *name;
        ConnectivityState initial;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"started online: the first try after 5 s", kOnline,
         {{4'999, std::nullopt, 0}, {1, std::nullopt, 1}, {600'000, std::nullopt, 1}}},
        {"started offline: nothing until the network returns, then within 5 s", kOffline,
         {{600'000, std::nullopt, 0}, {0, kOnline, 0}, {4'999, std::nullopt, 0}, {1, std::nullopt, 1}}},
        {"offline within the first wait cancels it", kOnline,
         {{1'000, kOffline, 0}, {600'000, std::nullopt, 0}}},
        {"a report of mobile and none counts as online", kOffline,
         {{1'000, ConnectivityState{ConnectionKind::none, ConnectionKind::mobile}, 0}, {5'000, std::nullopt, 1}}},
        {"an empty report counts as offline", kOnline,
         {{1'000, ConnectivityState{}, 0}, {600'000, std::nullopt, 0}, {0, kOnline, 0}, {5'000, std::nullopt, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorApp a(c.initial);
        a.coordinator->start();
        processEvents();
        int index = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(index++);
            a.app.clock.advance(step.afterMs);
            if (step.report)
                a.app.connectivity->report(*step.report);
            processEvents();
            EXPECT_EQ(a.pushes(), step.pushes);
            // Without a network nothing at all is asked of the server.
            if (!isOnlineState(a.app.connectivity->state) && step.pushes == 0) {
                EXPECT_EQ(a.healthChecks(), 0u);
            }
        }
    }
}

TEST(OfflineSyncCoordinator, UnreachableServerIsTriedOnABackOffAndTheQueueGoesUpOnceItAnswers)
{
    CoordinatorApp a(kOnline);
    // The server is down for ten minutes while the network stays up.
    a.app.http->on("GET", kHealthPath, FakeAnswer::fail(FakeFailure::refused));
    a.coordinator->start();
    processEvents();

    // The seconds at which a try began (a refused connection may be replayed
    // once at the same moment, so a try is a second with new requests).
    std::vector<int> tries;
    size_t seen = 0;
    int pushedAt = -1;
    for (int second = 1; second <= 900; ++second) {
        if (second == 600)
            a.app.http->on("GET", kHealthPath, healthAccepting());
        a.app.clock.advance(1'000);
        processEvents();
        if (a.healthChecks() > seen) {
            tries.push_back(second);
            seen = a.healthChecks();
        }
        if (pushedAt < 0 && a.pushes() > 0)
            pushedAt = second;
        if (second == 590) {
            EXPECT_FALSE(a.app.state->serverReachableProvider.get());
            EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
            EXPECT_EQ(a.coordinator->currentDelayMs(), 120'000);
        }
    }
    // 5 s, then doubling waits up to 2 minutes.
    EXPECT_EQ(tries, (std::vector<int>{5, 15, 35, 75, 155, 275, 395, 515, 635}));
    EXPECT_EQ(pushedAt, 635);
    EXPECT_LE(pushedAt - 600, 120);
    // Exactly once, and nothing more is asked once the queue is empty.
    EXPECT_EQ(pushedOperationIds(*a.app.http), (std::vector<QStringList>{{a.op}}));
    EXPECT_EQ(queueRow(a.app.state->database(), a.op).status, "applied");
    EXPECT_EQ(a.app.state->pendingSyncCountProvider.get(), 0);
    EXPECT_TRUE(a.app.state->serverReachableProvider.get());
    EXPECT_FALSE(a.coordinator->isPushScheduled());
}

TEST(OfflineSyncCoordinator, NetworkChangeAndTheUsersOwnPushStartTheWaitsAgain)
{
    CoordinatorApp a(kOnline);
    a.app.http->on("GET", kHealthPath, FakeAnswer::fail(FakeFailure::refused));
    a.coordinator->start();
    processEvents();
    a.app.clock.advance(155'000);
    processEvents();
    EXPECT_EQ(a.coordinator->currentDelayMs(), 120'000);

    // Another network: the next try within 5 s.
    a.app.connectivity->report(ConnectivityState{ConnectionKind::ethernet});
    EXPECT_EQ(a.coordinator->currentDelayMs(), 5'000);
    const size_t before = a.healthChecks();
    a.app.clock.advance(5'000);
    processEvents();
    EXPECT_GT(a.healthChecks(), before);
    EXPECT_EQ(a.coordinator->currentDelayMs(), 10'000);

    // The user's own push: the server answers now, the queue goes up.
    a.app.http->on("GET", kHealthPath, healthAccepting());
    const BackgroundSync::PushOutcome outcome = await(a.app.state->sync().pushNow());
    EXPECT_EQ(outcome.kind, BackgroundSync::PushOutcome::Kind::sent);
    EXPECT_EQ(outcome.applied, 1);
    EXPECT_EQ(outcome.waiting, 0);
    EXPECT_EQ(a.coordinator->currentDelayMs(), 5'000);
    EXPECT_FALSE(a.coordinator->isPushScheduled());
}

TEST(OfflineSyncCoordinator, PublishesEveryReportedStateIntoTheOnlineFlag)
{
    CoordinatorApp a(kOffline);
    auto &online = a.app.state->connectivityOnlineProvider;
    a.coordinator->start();
    processEvents();
    EXPECT_FALSE(online.get());

    a.app.connectivity->report(ConnectivityState{ConnectionKind::ethernet});
    EXPECT_TRUE(online.get());
    // Another writer says offline; the next report, though unchanged, wins again.
    online.set(false);
    a.app.connectivity->report(ConnectivityState{ConnectionKind::ethernet});
    EXPECT_TRUE(online.get());
    a.app.connectivity->report(kOffline);
    EXPECT_FALSE(online.get());
}

TEST(OfflineSyncCoordinator, DisposeCancelsTheScheduledPushAndStopsListening)
{
    CoordinatorApp a(kOffline);
    a.coordinator->start();
    processEvents();
    a.app.connectivity->report(kOnline);
    EXPECT_TRUE(a.coordinator->isPushScheduled());
    a.app.clock.advance(1'000);
    a.coordinator->dispose();
    EXPECT_FALSE(a.coordinator->isPushScheduled());

    a.app.connectivity->report(kOffline);
    EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
    a.app.connectivity->report(kOnline);
    a.app.clock.advance(600'000);
    EXPECT_EQ(a.healthChecks(), 0u);
}

TEST(OfflineSyncCoordinator, FailedStateQueryKeepsTheAssumedState)
{
    CoordinatorApp a(kOffline);
    a.app.connectivity->failQueries = true;
    a.coordinator->start();
    processEvents();
    EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
    a.app.connectivity->report(kOffline);
    a.app.clock.advance(600'000);
    EXPECT_EQ(a.healthChecks(), 0u);
    a.app.connectivity->report(kOnline);
    a.app.clock.advance(5'000);
    EXPECT_EQ(a.pushes(), 1u);
}

TEST(OfflineSyncCoordinator, StateAnswerArrivingAfterDisposeIsDropped)
{
    // A monitor whose answer comes only after the coordinator was disposed.
    class SlowMonitor final : public ConnectivityMonitor {
    public:
        explicit SlowMonitor(Clock &clock) : m_clock(clock) {}
        QCoro::Task<ConnectivityState> currentState() override
        {
            co_await m_clock.sleep(1000);
            co_return ConnectivityState{ConnectionKind::none};
        }

    private:
        Clock &m_clock;
    };
    TestApp app;
    SlowMonitor monitor(app.clock);
    OfflineSyncCoordinator coordinator(*app.state, monitor);
    coordinator.start();
    coordinator.dispose();
    app.clock.advance(1000);
    EXPECT_TRUE(app.state->connectivityOnlineProvider.get());
}

TEST(SyncQueueOwners, AnotherUserOnTheDeviceNeverSendsTheFirstUsersQueue)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // The background sync counts the signed-in user's waiting work as it is queued.
    app.state->sync();
    app.http->on("GET", kHealthPath, healthAccepting());
    // Queued before owners were kept: goes up with whoever signs in.
    const QString unowned = db.enqueue("create", "b1", "exp-0", "expense", QJsonObject{{"amount", 1}});
    signIn(app, "tok-1", "b1", "u1");
    const QString first = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    signIn(app, "tok-2", "b1", "u2");
    const QString second = db.enqueue("create", "b1", "sale-2", "sale", QJsonObject{{"total", 7}});
    processEvents();
    EXPECT_EQ(app.state->pendingSyncCountProvider.get(), 2);

    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(unowned, "applied"), result(second, "applied")}));
    EXPECT_EQ(await(app.state->sync().pushPending()), 2);
    EXPECT_EQ(pushedOperationIds(*app.http), (std::vector<QStringList>{{unowned, second}}));
    EXPECT_EQ(queueRow(db, first).status, "pending");
    EXPECT_EQ(app.state->pendingSyncCountProvider.get(), 0);

    // The first user's next sign-in sends theirs.
    signIn(app, "tok-3", "b1", "u1");
    processEvents();
    EXPECT_EQ(app.state->pendingSyncCountProvider.get(), 1);
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(first, "applied")}));
    EXPECT_EQ(await(app.state->sync().pushPending()), 1);
    EXPECT_EQ(pushedOperationIds(*app.http).back(), QStringList{first});
    EXPECT_EQ(headerValue(app.http->requestsTo("POST", kPushPath).back().headers, "Authorization"), QByteArray("Bearer tok-3"));
}
