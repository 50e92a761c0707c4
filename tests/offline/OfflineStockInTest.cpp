/*
 * Follows a stock receipt that cannot reach the server. Sending it fails over to the device, which
 * writes a local record, a stock movement and a queue row in one go; a later push of that row
 * clears the first two. The tests check that the three belong together, that a failure part-way
 * leaves none of them, and that nothing is kept without a session. Signing in therefore has to
 * come before sending.
 */
#include "OfflineFixtures.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStockIn.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject receipt(double quantity = 5)
{
    return rezorInPayload(QStringLiteral("p_soap"), quantity, 900, QStringLiteral("Added from low-stock dashboard alert"));
}

} // namespace

// A receipt whose request finds no server is kept by the write road.
TEST(OfflineStockIn, WritesTheRecordTheMovementAndTheQueueRowTogether)
{
    TestApp app;
    signIn(app);
    app.http->on("POST", kRezorInPath, FakeAnswer::fail(FakeFailure::refused));
    const RezorInSent sent = await(sendRezorIn(*app.state, receipt()));
    EXPECT_TRUE(sent.keptOffline);
    EXPECT_FALSE(sent.answer);
    AppDatabase &db = app.state->database();
    const QString deviceId = offlineDeviceId(*app.state);

    // What is kept is the receipt as it was sent plus the device's id; the same object is expected
    // in the queue row further down.
    QJsonObject payload = receipt();
    payload.insert("device_id", deviceId);
    EXPECT_EQ(db.localRecordsFor(kBusiness, "rezor"), QList<QJsonObject>{payload});

    const auto movements = db.localRezorMovements.select();
    // Stops the test before movements[0] is read from an empty result.
    ASSERT_EQ(movements.size(), 1u);
    const QString recordId = movements[0].id;
    EXPECT_EQ(movements[0].businessId, kBusiness);
    EXPECT_EQ(movements[0].productId, "p_soap");
    EXPECT_EQ(movements[0].type, "rezor_in");
    EXPECT_EQ(movements[0].quantity, 5.0);
    // One id ties the three rows together: it is the movement's own id, its reference and the
    // queue row's entity id.
    EXPECT_EQ(movements[0].referenceId, recordId);

    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    // The online attempt (and the client's retry of a refused connection) and
    // the queued operation are one write.
    const auto posts = app.http->requestsTo("POST", kRezorInPath);
    // Without this the loop would pass having checked nothing.
    ASSERT_FALSE(posts.empty());
    for (const TransportRequest &post : posts)
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);
    EXPECT_EQ(queued[0].entityType, "rezor");
    EXPECT_EQ(queued[0].entityId, recordId);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].baseVersion, 2);
    EXPECT_EQ(queued[0].status, "pending");
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), payload);

    // The product's listed stock counts the receipt at once.
    const QList<QJsonObject> listed =
        applyLocalProductChanges(*app.state, QList<QJsonObject>{QJsonObject{{"id", "p_soap"}, {"name", "Bar soap"}, {"rezor", 3}}}, QString());
    ASSERT_EQ(listed.size(), 1);
    // The 3 listed by the server plus the 5 just received.
    EXPECT_EQ(valueNumber(listed[0].value("rezor")), 8.0);
}

TEST(OfflineStockIn, SignedOutWritesNothingAndSaysSo)
{
    TestApp app;
    app.http->on("POST", kRezorInPath, FakeAnswer::fail(FakeFailure::refused));
    // The caller gets an exception, not a result that looks like a kept receipt, because there is
    // no business to file the receipt under.
    EXPECT_THROW(await(sendRezorIn(*app.state, receipt())), OfflineSessionError);
    AppDatabase &db = app.state->database();
    EXPECT_TRUE(db.syncQueue.select().empty());
    EXPECT_TRUE(db.localRezorMovements.select().empty());
}

TEST(OfflineStockIn, AFailingStepLeavesNoneOfTheThree)
{
    TestApp app;
    signIn(app);
    AppDatabase &db = app.state->database();
    // A movement under the same id already exists: the record written before
    // it is rolled back and nothing is queued.
    db.localRezorMovements.insert(
        LocalRezorMovementsCompanion::insert("r1", kBusiness, "p_other", "sale", -1, app.clock.nowUtc()));
    // The keeping step is called directly so that the test can choose the record id, r1, and make
    // it clash with the movement above.
    DeviceKeep keep(*app.state, currentScope(*app.state), QStringLiteral("op-1"), QString());
    EXPECT_ANY_THROW(db.transaction([&] { return keepOfflineRezorIn(keep, QStringLiteral("r1"), receipt()); }));
    EXPECT_TRUE(db.syncQueue.select().empty());
    // This one is the p_other movement inserted beforehand, which the rollback must not touch.
    EXPECT_EQ(db.localRezorMovements.select().size(), 1u);
    EXPECT_EQ(db.localRecordsFor(kBusiness, "rezor").size(), 0);
}

TEST(OfflineStockIn, AnAppliedPushRemovesTheRecordAndTheMovement)
{
    TestApp app;
    signIn(app);
    app.http->on("POST", kRezorInPath, FakeAnswer::fail(FakeFailure::refused));
    ASSERT_TRUE(await(sendRezorIn(*app.state, receipt())).keptOffline);
    AppDatabase &db = app.state->database();
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    // The operation id is made up while the receipt is kept, so it has to be read back before an
    // answer naming it can be prepared.
    const QString operationId = db.syncQueue.select()[0].operationId;
    app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    const QJsonArray results{QJsonObject{{"operation_id", operationId}, {"status", "applied"}}};
    app.http->on("POST", "/api/v1/sync/push", FakeAnswer::json(200, QJsonObject{{"results", results}}));
    // One operation went through, the single queued receipt.
    EXPECT_EQ(await(app.state->sync().pushPending()), 1);

    EXPECT_TRUE(db.localRezorMovements.select().empty());
    EXPECT_EQ(db.localRecordsFor(kBusiness, "rezor").size(), 0);
    // With the movement gone the device no longer adds 5 to the product; the server's own stock
    // figure is left to count the receipt.
    EXPECT_TRUE(db.rezorDeltasByProductId(kBusiness).isEmpty());
    // The queue row itself is not deleted, just marked as applied.
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    EXPECT_EQ(db.syncQueue.select()[0].status, "applied");
}
