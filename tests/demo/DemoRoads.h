#pragma once

// What the end-to-end tests of a device and the demo server share: a device
// that loses the server and finds it again, and what the server received
// through the sync push (to tell that each kept operation went up once).

#include "core/AppState.h"
#include "core/Async.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "sync/BackgroundSync.h"
#include "sync/SyncService.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

namespace kivo::test {

inline const QString kSyncPushPath = QStringLiteral("/api/v1/sync/push");

// Every request of the device (signed in with `switchable`) is refused from
// now on, as when the server is down; the loopback server never sees it.
inline void loseServer(DemoSignIn &device)
{
    device.switchable->down = true;
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        device.app.http->otherwise(QString::fromLatin1(method),
                                   [](const QString &) { return FakeAnswer::fail(FakeFailure::refused); });
}

inline void findServerAgain(DemoSignIn &device) { device.switchable->down = false; }

// The ids of the operations waiting in the device's queue (any status but applied).
inline QStringList waitingOperationIds(DemoSignIn &device)
{
    QStringList ids;
    for (const SyncQueueData &row : device.state().database().syncQueue.select()) {
        if (row.status != QLatin1String("applied"))
            ids << row.operationId;
    }
    return ids;
}

// The writes the device's outbox holds to send again after a restart.
inline size_t outboxWriteCount(DemoSignIn &device)
{
    const SessionScope scope = currentScope(device.state());
    return device.state().database().outboxWritesFor(scope.baseUrl, scope.business(), scope.userId.value_or(QString())).size();
}

// How many times each operation id came to the server in a sync push, over
// every push it recorded (setRecording(true) first).
inline QMap<QString, int> pushedOperationCounts(const DemoApiServer &server)
{
    QMap<QString, int> counts;
    for (const auto &request : server.receivedTo("POST", kSyncPushPath.toStdString())) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        for (const QJsonValue &operation : body.value(QStringLiteral("operations")).toArray())
            ++counts[operation.toObject().value(QStringLiteral("operation_id")).toString()];
    }
    return counts;
}

// The Idempotency-Key of each request the server recorded to that method and path.
inline QStringList idempotencyKeysOf(const DemoApiServer &server, const std::string &method, const QString &path)
{
    QStringList keys;
    for (const auto &request : server.receivedTo(method, path.toStdString()))
        keys << QString::fromStdString(request.header("idempotency-key"));
    return keys;
}

// Pushes what waits (twice: the second finds nothing) and checks that the
// server received each of these operations exactly once.
inline void pushEachOnce(DemoSignIn &device, const DemoApiServer &server, const QStringList &operations)
{
    EXPECT_EQ(await(device.state().sync().pushPending()), operations.size());
    EXPECT_EQ(await(device.state().sync().pushPending()), 0);
    EXPECT_TRUE(waitingOperationIds(device).isEmpty());
    const QMap<QString, int> pushed = pushedOperationCounts(server);
    for (const QString &id : operations)
        EXPECT_EQ(pushed.value(id), 1) << "operation " << id.toStdString();
    EXPECT_EQ(pushed.size(), operations.size());
}

// A write made by that device through its write road, told as its outcome.
inline WriteOutcome writeAs(DemoSignIn &who, const QString &method, const QString &path, const QJsonObject &body)
{
    ConfirmedWrite w;
    w.method = method;
    w.path = path;
    w.body = ApiBody(body);
    return await(who.state().writes().run(std::move(w), {}));
}

// What the server answers that device's read.
inline QJsonValue readAs(DemoSignIn &who, const QString &path, const QueryParams &query = {})
{
    return await(who.state().api().get(path, query)).data;
}

} // namespace kivo::test
