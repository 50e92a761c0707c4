// The queue goes up by itself: the online flag follows the monitor, and while
// work waits and the network is up the server is tried on a back-off.

#include "SyncTestSupport.h"

#include "sync/OfflineKit.h"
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

TEST(OfflineSyncCoordinator, PushesWhileWorkWaitsWhateverThePlatformReports)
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
        // A shop whose server is on its local network and whose device has no
        // internet: the platform says none for good, the server answers.
        {"started with no network reported: the server is tried all the same", kOffline,
         {{4'999, std::nullopt, 0}, {1, std::nullopt, 1}, {600'000, std::nullopt, 1}}},
        {"no network reported within the first wait stops nothing", kOnline,
         {{1'000, kOffline, 0}, {3'999, std::nullopt, 0}, {1, std::nullopt, 1}}},
        {"a network reported starts the wait again", kOffline,
         {{3'000, kOnline, 0}, {4'999, std::nullopt, 0}, {1, std::nullopt, 1}}},
        {"an empty report stops nothing either", kOnline,
         {{1'000, ConnectivityState{}, 0}, {4'000, std::nullopt, 1}}},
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
        }
        EXPECT_EQ(queueRow(a.app.state->database(), a.op).status, "applied");
    }
}

TEST(OfflineSyncCoordinator, FirstAnswerAfterASilencePushesAtOnceWithoutATap)
{
    struct Case {
        const char *name;
        ConnectivityState platform;
        // How the server came back into sight: a page's read, or a write's answer.
        QString method;
    };
    const std::vector<Case> cases{
        {"platform reports no network, a page reads", kOffline, "GET"},
        {"platform reports no network, a write is answered", kOffline, "POST"},
        {"platform reports a network, a page reads", kOnline, "GET"},
    };
    const QString page = QStringLiteral("/api/v1/expenses");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorApp a(c.platform);
        a.app.http->on("GET", kHealthPath, FakeAnswer::fail(FakeFailure::refused));
        a.app.http->on(c.method, page, FakeAnswer::fail(FakeFailure::refused));
        a.coordinator->start();
        processEvents();
        // Some tries against the silent server.
        a.app.clock.advance(40'000);
        processEvents();
        ASSERT_GT(a.healthChecks(), 1u);
        EXPECT_FALSE(a.app.state->serverReachableProvider.get());
        EXPECT_EQ(a.pushes(), 0u);

        // The server answers again; the next try is seconds away, yet the
        // first answer sends the waiting work with no time passing.
        a.app.http->on("GET", kHealthPath, healthAccepting());
        a.app.http->on(c.method, page, FakeAnswer::json(200, QJsonObject{{"id", "e-9"}}));
        const QueryParams noQuery;
        if (c.method == "GET")
            await(a.app.state->api().get(page, noQuery));
        else
            await(a.app.state->api().post(page, ApiBody(QJsonObject{{"amount", 4}})));
        processEvents();
        EXPECT_EQ(a.pushes(), 1u);
        EXPECT_EQ(queueRow(a.app.state->database(), a.op).status, "applied");
        EXPECT_TRUE(a.app.state->serverReachableProvider.get());
        EXPECT_TRUE(a.app.state->connectivityOnlineProvider.get());
        EXPECT_EQ(a.app.state->pendingSyncCountProvider.get(), 0);
        EXPECT_FALSE(a.coordinator->isPushScheduled());
    }
}

TEST(OfflineSyncCoordinator, SilentServerIsAskedOftenAndOneThatTakesNothingLessOften)
{
    struct Case {
        const char *name;
        // The health check's answer while the server is "down".
        FakeAnswer down;
        std::vector<int> triesBefore600;
        qint64 longestWaitMs;
        // The longest time from the server's return at 600 s to the push.
        int pushedWithinS;
    };
    const std::vector<Case> cases{
        {"no answer at all: every 10 s after the first two", FakeAnswer::fail(FakeFailure::refused),
         {5, 15, 25, 35, 45, 55}, 10'000, 10},
        {"answers but takes no offline work: waits doubling up to 2 minutes",
         FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", false}}), {5, 15, 35, 75, 155, 275, 395, 515}, 120'000,
         120},
        // A hung server whose waiting connections are full takes no new one:
        // each try waits out the 12 s connect time-out, and the 10 s wait
        // counts from the try's start, so the next try begins as it ends.
        // The try on its way when the server returns ends within 12 s, and
        // the push follows at once.
        {"no connection opens: a try as soon as the one before gave up", FakeAnswer::fail(FakeFailure::connectTimeout),
         {5, 17, 29, 41, 53}, 10'000, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorApp a(kOffline);
        a.app.http->on("GET", kHealthPath, c.down);
        a.coordinator->start();
        processEvents();
        // The seconds at which a try began (a refused connection may be
        // replayed once at the same moment, so a try is a second with new
        // requests).
        std::vector<int> tries;
        size_t seen = 0;
        int pushedAt = -1;
        for (int second = 1; second <= 900; ++second) {
            if (second == 600)
                a.app.http->on("GET", kHealthPath, healthAccepting());
            a.app.clock.advance(1'000);
            processEvents();
            if (a.healthChecks() > seen) {
                if (second < 600)
                    tries.push_back(second);
                seen = a.healthChecks();
            }
            if (pushedAt < 0 && a.pushes() > 0)
                pushedAt = second;
            if (second == 590) {
                EXPECT_EQ(a.coordinator->currentDelayMs(), c.longestWaitMs);
            }
        }
        tries.resize(std::min(tries.size(), c.triesBefore600.size()));
        EXPECT_EQ(tries, c.triesBefore600);
        EXPECT_GE(pushedAt, 600);
        EXPECT_LE(pushedAt - 600, c.pushedWithinS);
        // Exactly once, and nothing more is asked once the queue is empty.
        EXPECT_EQ(pushedOperationIds(*a.app.http), (std::vector<QStringList>{{a.op}}));
        EXPECT_EQ(queueRow(a.app.state->database(), a.op).status, "applied");
        EXPECT_TRUE(a.app.state->serverReachableProvider.get());
        EXPECT_FALSE(a.coordinator->isPushScheduled());
    }
}

TEST(OfflineSyncCoordinator, NetworkChangeAndTheUsersOwnPushStartTheWaitsAgain)
{
    CoordinatorApp a(kOnline);
    a.app.http->on("GET", kHealthPath, FakeAnswer::fail(FakeFailure::refused));
    a.coordinator->start();
    processEvents();
    a.app.clock.advance(35'000);
    processEvents();
    EXPECT_EQ(a.coordinator->currentDelayMs(), 10'000);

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
    a.app.clock.advance(5'000);
    processEvents();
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

TEST(OfflineSyncCoordinator, WaitingWorkOfEveryBusinessGoesUpUnderItsOwnHeader)
{
    // The work waits in the open business, in another of the user's, or
    // only in the other one; a retry and a tap each send all of it.
    struct Case {
        const char *name;
        bool workHere;
        bool tap;
    };
    const std::vector<Case> cases{
        {"retry, work in both businesses", true, false},
        {"retry, work only in the business left", false, false},
        {"tap, work in both businesses", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.connectivity->state = kOffline;
        signInTo(app, "b2");
        AppDatabase &db = app.state->database();
        const QString there = db.enqueue("create", "b2", "exp-2", "expense", QJsonObject{{"amount", 20}}, 0);
        // Another user's work in the same business is not this user's to send.
        signIn(app, "tok-9", "b2", "u9");
        const QString someoneElses = db.enqueue("create", "b2", "exp-9", "expense", QJsonObject{{"amount", 90}}, 0);
        signInTo(app, "b1");
        const QString here = c.workHere ? db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 0) : QString();
        app.http->on("GET", kHealthPath, healthAccepting());
        // Each push is answered for what it carried: the open business's first.
        std::vector<FakeAnswer> answers;
        if (!here.isEmpty())
            answers.push_back(pushAnswer(QJsonArray{result(here, "applied")}));
        answers.push_back(pushAnswer(QJsonArray{result(there, "applied")}));
        app.http->onSequence("POST", kPushPath, answers);
        OfflineSyncCoordinator coordinator(*app.state);
        coordinator.start();
        processEvents();

        if (c.tap) {
            const BackgroundSync::PushOutcome outcome = await(app.state->sync().pushNow());
            EXPECT_EQ(outcome.kind, BackgroundSync::PushOutcome::Kind::sent);
            EXPECT_EQ(outcome.applied, 2);
            EXPECT_EQ(outcome.waiting, 0);
        } else {
            app.clock.advance(5'000);
            processEvents();
        }
        // The open business first, each push under its own business header.
        QStringList sent;
        for (const auto &request : app.http->requestsTo("POST", kPushPath)) {
            QStringList ids;
            for (const auto &op : bodyOf(request).value("operations").toArray())
                ids << op.toObject().value("operation_id").toString();
            sent << QString::fromUtf8(headerValue(request.headers, "X-Business-ID")) + ":" + ids.join(",");
        }
        QStringList expected;
        if (!here.isEmpty())
            expected << "b1:" + here;
        expected << "b2:" + there;
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(queueRow(db, there).status, "applied");
        EXPECT_EQ(queueRow(db, someoneElses).status, "pending");
        EXPECT_EQ(waitingOperationsOfUser(*app.state).total(), 0);
        // Nothing left to try for this user.
        app.clock.advance(600'000);
        processEvents();
        EXPECT_EQ(app.http->requestsTo("POST", kPushPath).size(), expected.size());
    }
}

TEST(OfflineSyncCoordinator, AnotherBusinessRefusedDoesNotHoldTheRestBack)
{
    TestApp app;
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    const QString refused = db.enqueue("create", "b2", "exp-2", "expense", QJsonObject{{"amount", 20}}, 0);
    const QString taken = db.enqueue("create", "b3", "exp-3", "expense", QJsonObject{{"amount", 30}}, 0);
    app.http->on("GET", kHealthPath, healthAccepting());
    // The server answers the push per business: b2's is refused.
    app.http->onSequence("POST", kPushPath,
                         {FakeAnswer::json(403, QJsonObject{{"detail", "Not a member of this business"}}),
                          pushAnswer(QJsonArray{result(taken, "applied")})});
    const BackgroundSync::PushRun run = await(app.state->sync().pushEveryBusiness());
    EXPECT_EQ(run.applied, 1);
    EXPECT_TRUE(run.failure);
    EXPECT_EQ(queueRow(db, refused).status, "pending");
    EXPECT_EQ(queueRow(db, taken).status, "applied");
    // The reason is kept for the sync badge.
    EXPECT_TRUE(app.state->lastPushFailureProvider.get().has_value());
}

TEST(OfflineSyncCoordinator, ASessionOpenedWithoutAServerTokenSendsNothing)
{
    // The server would refuse a push without a token and end the session;
    // the shell asks the user to sign in instead.
    TestApp app;
    signIn(app, "", "b1", "u1");
    const QString op = app.state->database().enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 0);
    app.http->on("GET", kHealthPath, healthAccepting());
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));
    OfflineSyncCoordinator coordinator(*app.state);
    coordinator.start();
    processEvents();
    app.state->serverReachableProvider.set(false);
    await(app.state->api().get(kHealthPath));
    app.clock.advance(600'000);
    processEvents();
    EXPECT_TRUE(app.http->requestsTo("POST", kPushPath).empty());
    EXPECT_FALSE(coordinator.isPushScheduled());
    EXPECT_EQ(queueRow(app.state->database(), op).status, "pending");
    EXPECT_EQ(await(app.state->sync().pushNow()).kind, BackgroundSync::PushOutcome::Kind::signInNeeded);
}
