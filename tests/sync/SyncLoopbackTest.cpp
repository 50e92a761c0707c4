// A push over the real HTTP path, against the loopback API server.

#include "SyncTestSupport.h"

#include "core/Preferences.h"
#include "net/CurlTransport.h"
#include "server/TestApiServer.h"
#include "support/Loopback.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSyncCoordinator.h"

#include <QJsonDocument>

using namespace kivo;
using namespace kivo::test;

// Queues a sale and an expense, pushes once, and has the server settle them differently: the sale
// as applied, the expense as a duplicate. The request is then checked as the server recorded it,
// and the database for what each result did to its row.
TEST(SyncLoopback, PushReachesTheServerAndClearsTheAppliedSale)
{
    // The HTTP library takes proxy settings from the environment. Without these exceptions, a
    // proxy configured on the machine would be asked for the loopback address and the server would
    // see nothing. Both spellings are set so that neither keeps an older value.
    qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
    qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
    TestApiServer server;
    TestApp app(server.url());
    app.transport = makeCurlTransport();
    signIn(app, "tok-9", "b1", "u1");
    AppDatabase &db = app.state->database();
    const QDateTime at = app.clock.now();
    const QJsonObject sale{{"id", "sale-1"}, {"total", 2500}};
    // The stock movement and the local sale row both carry the id sale-1, the entity id of the
    // queued sale. That link lets its applied result clear them.
    addMovement(db, "mv-1", "b1", "p1", "sale", -1, "sale-1", at);
    db.localSales.insert(LocalSalesCompanion::insert("sale-1", "b1", "R-0001", 2500, at));
    const QString op1 = db.enqueue("create", "b1", "sale-1", "sale", sale);
    const QString op2 = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 300}}, 2);

    server.on("GET", "/health", TestApiServer::Reply::json(200, R"({"status":"ok","offline_mutation_sync":true})"));
    // Operation ids are made by enqueue, so the answer can only be built after both rows are
    // queued. Each result is matched to its row by that id.
    const std::string results = QString(R"({"results":[{"operation_id":"%1","status":"applied"},{"operation_id":"%2","status":"duplicate","conflict":"Already recorded"}]})")
                                    .arg(op1, op2)
                                    .toStdString();
    server.on("POST", "/api/v1/sync/push", TestApiServer::Reply::json(200, results));

    // Only applied results count: two operations go up, one comes back as a duplicate, so the push
    // returns 1.
    EXPECT_EQ(await(app.state->sync().pushPending()), 1);

    const auto pushes = server.receivedTo("POST", "/api/v1/sync/push");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes.front().header("x-business-id"), "b1");
    EXPECT_EQ(pushes.front().header("authorization"), "Bearer tok-9");
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(pushes.front().body)).object();
    EXPECT_EQ(body.value("device_id").toString(), app.prefs->getString("kivo_device_id").value_or(""));
    const QJsonArray operations = body.value("operations").toArray();
    ASSERT_EQ(operations.size(), 2);
    // Operations travel in the order they were queued, the sale first.
    EXPECT_EQ(operations[0].toObject().value("operation_id").toString(), op1);
    EXPECT_EQ(operations[0].toObject().value("payload").toObject(), sale);
    EXPECT_EQ(operations[1].toObject().value("operation_id").toString(), op2);

    EXPECT_EQ(queueRow(db, op1).status, "applied");
    EXPECT_EQ(queueRow(db, op2).status, "duplicate");
    // The conflict text of the server's result ends up in the row's error column.
    EXPECT_EQ(queueRow(db, op2).error, std::optional<QString>("Already recorded"));
    EXPECT_EQ(movementIds(db), QStringList());
    EXPECT_TRUE(db.localSales.select().empty());
}

// A write cut off after the server handled it has to stay repeatable without being booked twice.
// The test follows one key through the request header, the outcome and the queue row, then uses it
// again by hand.
TEST(SyncLoopback, WriteWhoseAnswerIsCutFallsBackUnderTheKeyItSent)
{
    qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
    qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
    TestApiServer server;
    TestApp app(server.url());
    app.transport = makeCurlTransport();
    signIn(app, "tok-9", "b1", "u1");
    // The server handles the booking, then the connection drops before its
    // answer; a later request under the same key gets that first answer.
    server.onSequence("POST", "/api/v1/service-bookings",
                      {TestApiServer::Reply::json(201, R"({"id":"srv-1"})").cutOff(), TestApiServer::Reply::json(201, R"({"id":"srv-2"})")});

    OfflineMutation m;
    m.action = "create";
    m.entityId = "bk-1";
    m.entityType = "service_booking";
    m.cachedListPath = "/api/v1/service-bookings";
    m.localKind = "service_booking";
    m.localRow = QJsonObject{{"customer", "Asha"}};
    m.method = "POST";
    m.path = "/api/v1/service-bookings";
    m.payload = QJsonObject{{"customer", "Asha"}};
    const WriteOutcome saved = await(app.state->writes().run(confirmedWriteOf(m)));
    EXPECT_TRUE(saved.kept());
    // A dropped connection does not tell whether the server acted, so the write is kept for later
    // and also marked as possibly delivered.
    EXPECT_TRUE(saved.mayHaveReachedServer);

    const auto sent = server.receivedTo("POST", "/api/v1/service-bookings");
    ASSERT_EQ(sent.size(), 1u); // a write that may have arrived is not replayed
    const QString key = QString::fromStdString(sent[0].header("Idempotency-Key"));
    EXPECT_EQ(key, saved.operationId);
    const auto queued = app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    // If the queue row had a fresh id, the server could not recognise the later push as the same
    // booking.
    EXPECT_EQ(queued[0].operationId, key);

    const RequestOptions again = withIdempotencyKey(RequestOptions(), key);
    const ApiResponse answer = await(app.state->api().post("/api/v1/service-bookings", ApiBody(m.payload), again));
    EXPECT_EQ(answer.data.toObject().value("id").toString(), "srv-1");
    // A new key counts as a new request and takes the second reply in the sequence, which shows
    // that the repeat before it did not use that reply up.
    const RequestOptions other = withIdempotencyKey(RequestOptions(), newOperationId());
    const ApiResponse next = await(app.state->api().post("/api/v1/service-bookings", ApiBody(m.payload), other));
    EXPECT_EQ(next.data.toObject().value("id").toString(), "srv-2");
}

TEST(SyncLoopback, QueuedSaleGoesUpByItselfWhenTheServerComesBack)
{
    qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
    qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
    // The server's address, with nothing listening there yet.
    const int port = unusedLoopbackPort();
    ASSERT_GT(port, 0);
    const QString url = QStringLiteral("http://127.0.0.2:%1").arg(port);
    TestApp app(url);
    app.transport = makeCurlTransport();
    signIn(app, "tok-9", "b1", "u1");
    const QString op = app.state->database().enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 2500}});
    OfflineSyncCoordinator coordinator(*app.state, *app.connectivity);
    coordinator.start();
    processEvents();

    // Down for ten minutes, the network up all along: tries on the back-off,
    // every 10 s once the first waits have passed.
    int tries = 0;
    for (int second = 1; second <= 600; ++second) {
        // One try can raise the count more than once, so a second with any increase counts as a
        // single try.
        const quint64 before = app.state->serverUnreachableCount();
        app.clock.advance(1'000);
        // The clock is simulated but the connection is real. Each push must end before time moves
        // on, or simulated seconds would pass while it is still running.
        ASSERT_TRUE(waitUntil([&] { return !app.state->sync().isPushRunning(); }));
        processEvents();
        if (app.state->serverUnreachableCount() > before)
            ++tries;
    }
    // With a first try at 5 s and one every 10 s after it, the last falls at 595 s, which makes
    // 60. The bounds leave a little room around that.
    EXPECT_GE(tries, 55);
    EXPECT_LE(tries, 61);
    EXPECT_FALSE(app.state->serverReachableProvider.get());
    // Failed tries leave the row waiting, however many there are.
    EXPECT_EQ(app.state->pendingSyncCountProvider.get(), 1);

    // Up again on the same address.
    TestApiServer server("127.0.0.2", port);
    // The app's address was fixed before the server existed, so a server on another port would
    // never be found.
    ASSERT_EQ(server.port(), port);
    server.on("GET", "/health", TestApiServer::Reply::json(200, R"({"status":"ok","offline_mutation_sync":true})"));
    server.on("POST", "/api/v1/sync/push",
              TestApiServer::Reply::json(200, QString(R"({"results":[{"operation_id":"%1","status":"applied"}]})").arg(op).toStdString()));
    int pushedAfter = -1;
    for (int second = 1; second <= 180 && pushedAfter < 0; ++second) {
        app.clock.advance(1'000);
        ASSERT_TRUE(waitUntil([&] { return !app.state->sync().isPushRunning(); }));
        processEvents();
        if (!server.receivedTo("POST", "/api/v1/sync/push").empty())
            pushedAfter = second;
    }
    ASSERT_GT(pushedAfter, 0) << "nothing was pushed within three minutes";
    // No wait is longer than 10 s by now. After a try at 595 s the next is due at 605 s, about 5 s
    // into this loop.
    EXPECT_LE(pushedAfter, 10);
    ASSERT_TRUE(waitUntil([&] { return app.state->pendingSyncCountProvider.get() == 0; }));
    EXPECT_EQ(queueRow(app.state->database(), op).status, "applied");
    // Exactly once, and no more tries once nothing waits.
    app.clock.advance(600'000);
    processEvents();
    // The server's record covers its whole life, so a repeat during the recovery would show here
    // as well as a later one.
    EXPECT_EQ(server.receivedTo("POST", "/api/v1/sync/push").size(), 1u);
}
