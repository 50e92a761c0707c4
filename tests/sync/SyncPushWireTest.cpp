// A push over libcurl whose answer is lost on the wire.

#include "SyncTestSupport.h"

#include "net/CurlTransport.h"
#include "net/RawHttpServer.h"

#include <atomic>

using namespace kivo;
using namespace kivo::test;

// The first push fails after the server has read it, so the device cannot tell whether it was
// applied and keeps both operations pending. The second push sends the same ids again, and its
// answer settles the queue.
TEST(SyncPushWire, LostAnswerFailsThePushAndTheNextPushResendsTheSameOperations)
{
    qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
    qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
    std::atomic<bool> answerPushes{false};
    std::atomic<int> applied{0};
    std::string results;
    std::mutex resultsMutex;
    // The server applies every push it reads; until told otherwise it then
    // drops the connection without an answer.
    RawHttpServer server("127.0.0.2", [&](const RawHttpServer::Request &r, RawHttpServer::Connection &c) {
        if (r.target == "/health")
            return c.reply(200, R"({"status":"ok","offline_mutation_sync":true})");
        // Counted before the connection is dropped, so a count of 1 after the failed push shows
        // that the request arrived and was not sent twice.
        ++applied;
        if (!answerPushes)
            return false;
        std::lock_guard lock(resultsMutex);
        return c.reply(200, results);
    });
    TestApp app(QString::fromStdString(server.url()));
    app.transport = makeCurlTransport();
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    // Only exp-1 gets a local record; exp-2 is just queued. The record list therefore holds exp-1
    // until the answer comes and is empty after it.
    db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
    const QString op1 = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
    const QString op2 = db.enqueue("create", "b1", "exp-2", "expense", QJsonObject{{"amount", 20}}, 2);

    EXPECT_THROW(await(app.state->sync().pushPending()), ApiError);
    EXPECT_EQ(applied.load(), 1);
    EXPECT_EQ(queueRow(db, op1).status, "pending");
    EXPECT_EQ(queueRow(db, op2).status, "pending");
    EXPECT_EQ(recordIds(db), QStringList{"exp-1"});

    {
        std::lock_guard lock(resultsMutex);
        results = QString(R"({"results":[{"operation_id":"%1","status":"applied"},{"operation_id":"%2","status":"applied"}]})")
                      .arg(op1, op2)
                      .toStdString();
    }
    // Set after the results are in place; the other way round, a push could be answered with an
    // empty body.
    answerPushes = true;
    EXPECT_EQ(await(app.state->sync().pushPending()), 2);
    EXPECT_EQ(applied.load(), 2);

    const auto pushes = server.receivedTo("POST", "/api/v1/sync/push");
    ASSERT_EQ(pushes.size(), 2u);
    for (const auto &push : pushes) {
        QStringList ids;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(push.body)).object();
        for (const auto &op : body.value("operations").toArray())
            ids << op.toObject().value("operation_id").toString();
        EXPECT_EQ(ids, (QStringList{op1, op2}));
    }
    EXPECT_EQ(queueRow(db, op1).status, "applied");
    EXPECT_TRUE(recordIds(db).isEmpty());
}
