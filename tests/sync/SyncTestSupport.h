/*
 * Gives the sync tests canned answers for the health and push endpoints, and reads back what a
 * push sent and what it left in the device's database. A test signs in, hands the answers to a
 * fake transport, lets the sync run, then compares operation ids, request paths and stored rows.
 * The helpers keep no state of their own. Lists come back in the transport's request order or
 * sorted by id, so a test can compare them whole.
 */
#pragma once

#include "net/NetTestSupport.h"
#include "support/TestApp.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "sync/BackgroundSync.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace kivo::test {

inline const QString kPushPath = QStringLiteral("/api/v1/sync/push");
inline const QString kHealthPath = QStringLiteral("/health");

inline void signInTo(TestApp &app, const QString &businessId) { signIn(app, "tok-1", businessId, "u1"); }

inline FakeAnswer healthAccepting()
{
    return FakeAnswer::json(200, QJsonObject{{"status", "ok"}, {"offline_mutation_sync", true}});
}

// An Undefined status or conflict leaves its key out, while a JSON null is written as null, so a
// test can send a result with a missing field as well as one with an empty field.
inline QJsonObject result(const QString &operationId, const QJsonValue &status, const QJsonValue &conflict = QJsonValue::Undefined)
{
    QJsonObject r{{"operation_id", operationId}};
    if (!status.isUndefined())
        r.insert("status", status);
    if (!conflict.isUndefined())
        r.insert("conflict", conflict);
    return r;
}

inline FakeAnswer pushAnswer(const QJsonArray &results) { return FakeAnswer::json(200, QJsonObject{{"results", results}}); }

// A body that is not a JSON object reads as an empty object, so the id list taken from it is
// empty.
inline QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// The operation ids of every push request, one list per request.
inline std::vector<QStringList> pushedOperationIds(const FakeTransport &http)
{
    std::vector<QStringList> out;
    for (const auto &request : http.requestsTo("POST", kPushPath)) {
        QStringList ids;
        for (const auto &op : bodyOf(request).value("operations").toArray())
            ids << op.toObject().value("operation_id").toString();
        out.push_back(ids);
    }
    return out;
}

inline QStringList requestPaths(const FakeTransport &http)
{
    QStringList out;
    for (const auto &request : http.requests())
        out << requestPath(request);
    return out;
}

inline void addMovement(AppDatabase &db, const QString &id, const QString &businessId, const QString &productId,
                        const QString &type, double quantity, const QString &referenceId, const QDateTime &at)
{
    db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(id, businessId, productId, type, quantity, at,
                                                                       std::optional<QString>(referenceId)));
}

// A missing row is recorded as a failure but does not end the test: the caller gets a default row,
// and its own checks still run.
inline SyncQueueData queueRow(AppDatabase &db, const QString &operationId)
{
    const auto row = db.syncQueue.selectFirst(Condition::equals("operation_id", operationId));
    EXPECT_TRUE(row.has_value()) << operationId.toStdString();
    return row.value_or(SyncQueueData{});
}

inline QStringList recordIds(AppDatabase &db)
{
    QStringList ids;
    for (const auto &r : db.localRecords.select({}, {OrderTerm::asc("id")}))
        ids << r.id;
    return ids;
}

inline QStringList movementIds(AppDatabase &db)
{
    QStringList ids;
    for (const auto &m : db.localRezorMovements.select({}, {OrderTerm::asc("id")}))
        ids << m.id;
    return ids;
}

} // namespace kivo::test
