// Connectivity changes: the shared online flag and the push 45 s after the
// network comes back.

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

    TestApp app;
    QString op;
    std::unique_ptr<OfflineSyncCoordinator> coordinator;
};

} // namespace

TEST(OfflineSyncCoordinator, PushesOnly45sAfterTheNetworkCameBack)
{
    // Each step: time passes, then the monitor may report a state; then the
    // number of health checks (each push starts with one) so far.
    struct Step {
        qint64 afterMs;
        std::optional<ConnectivityState> report;
        size_t checks;
    };
    struct Case {
        const char *name;
        ConnectivityState initial;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"started online", kOnline, {{0, std::nullopt, 0}, {120'000, std::nullopt, 0}}},
        {"started online, a second online report", kOnline, {{1000, kOnline, 0}, {60'000, std::nullopt, 0}}},
        {"offline then online",
         kOnline,
         {{1000, kOffline, 0}, {5000, kOnline, 0}, {44'999, std::nullopt, 0}, {1, std::nullopt, 1}, {120'000, std::nullopt, 1}}},
        {"started offline, then online", kOffline, {{3000, kOnline, 0}, {44'999, std::nullopt, 0}, {1, std::nullopt, 1}}},
        {"offline again within the 45 s",
         kOnline,
         {{0, kOffline, 0}, {1000, kOnline, 0}, {30'000, kOffline, 0}, {120'000, std::nullopt, 0}}},
        {"back online after the cancelled wait restarts the full 45 s",
         kOnline,
         {{0, kOffline, 0}, {1000, kOnline, 0}, {30'000, kOffline, 0}, {5000, kOnline, 0}, {44'999, std::nullopt, 0}, {1, std::nullopt, 1}}},
        {"two online reports after an offline one: the first starts the wait",
         kOffline,
         {{1000, kOnline, 0}, {20'000, kOnline, 0}, {24'999, std::nullopt, 0}, {1, std::nullopt, 1}, {60'000, std::nullopt, 1}}},
        {"a report of mobile and none counts as online",
         kOffline,
         {{1000, ConnectivityState{ConnectionKind::none, ConnectionKind::mobile}, 0}, {45'000, std::nullopt, 1}}},
        {"an empty report counts as offline",
         kOnline,
         {{1000, ConnectivityState{}, 0}, {1000, kOnline, 0}, {45'000, std::nullopt, 1}}},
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
            EXPECT_EQ(a.healthChecks(), step.checks);
        }
    }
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
    a.app.clock.advance(10'000);
    a.coordinator->dispose();
    EXPECT_FALSE(a.coordinator->isPushScheduled());

    a.app.connectivity->report(kOffline);
    EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
    a.app.connectivity->report(kOnline);
    a.app.clock.advance(120'000);
    EXPECT_EQ(a.healthChecks(), 0u);
}

TEST(OfflineSyncCoordinator, StartingAgainKeepsTheSeenOfflineState)
{
    CoordinatorApp a(kOffline);
    a.coordinator->start();
    processEvents();
    a.app.connectivity->state = kOnline;
    // The offline state seen by the first start is kept: the second start's
    // current-state answer (online) schedules the push.
    a.coordinator->start();
    processEvents();
    EXPECT_TRUE(a.coordinator->isPushScheduled());
    a.app.clock.advance(45'000);
    EXPECT_EQ(a.healthChecks(), 1u);
    EXPECT_EQ(a.app.connectivity->queries, 2);
}

TEST(OfflineSyncCoordinator, FailedStateQueryWaitsForTheFirstChange)
{
    CoordinatorApp a(kOffline);
    a.app.connectivity->failQueries = true;
    a.app.state->connectivityOnlineProvider.set(true);
    a.coordinator->start();
    processEvents();
    EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
    EXPECT_FALSE(a.coordinator->isPushScheduled());

    a.app.connectivity->report(kOffline);
    a.app.connectivity->report(kOnline);
    a.app.clock.advance(45'000);
    EXPECT_EQ(a.healthChecks(), 1u);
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
