#include "sync/WriteSettle.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "database/AppDatabase.h"
#include "sync/BackgroundSync.h"
#include "core/Json.h"
#include "net/ApiTypes.h"
#include "sync/SyncService.h"

#include <QJsonObject>
#include <QPointer>

namespace kivo {

namespace {

Condition waitingOf(const QueuedWrite &write, const QStringList &ids)
{
    QVariantList values;
    for (const QString &id : ids)
        values << id;
    return Condition::equals(QStringLiteral("business_id"), write.businessId)
        && Condition::equals(QStringLiteral("status"), QStringLiteral("pending"))
        && Condition::isIn(QStringLiteral("operation_id"), values);
}

// The operations of the write that still wait (a push may have settled them).
std::vector<SyncQueueData> stillWaiting(AppDatabase &db, const QueuedWrite &write)
{
    if (write.operationIds.isEmpty())
        return {};
    return db.syncQueue.select(waitingOf(write, write.operationIds));
}

QStringList operationIdsOf(const std::vector<SyncQueueData> &rows)
{
    QStringList ids;
    for (const SyncQueueData &row : rows)
        ids << row.operationId;
    return ids;
}

// Followers name the write's records by their device ids: once the server
// has them, they name the server's.
void renameInFollowers(AppDatabase &db, const QueuedWrite &write, const QStringList &followers,
                       const QHash<QString, QString> &serverIds)
{
    for (const SyncQueueData &row : db.syncQueue.select(waitingOf(write, followers))) {
        QJsonObject payload = jsonObjectFromText(row.payloadJson);
        bool renamed = false;
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            const auto server = serverIds.constFind(it.value().toString());
            if (it.value().isString() && server != serverIds.cend()) {
                it.value() = *server;
                renamed = true;
            }
        }
        if (!renamed)
            continue;
        SyncQueueCompanion values;
        values.payloadJson = jsonValueToText(payload);
        db.syncQueue.update(values, Condition::equals(QStringLiteral("operation_id"), row.operationId));
    }
    for (auto it = serverIds.cbegin(); it != serverIds.cend(); ++it)
        db.renameLocalRecord(write.businessId, it.key(), it.value());
}

QCoro::Task<void> pushFollowers(QPointer<AppState> state)
{
    try {
        if (state && state->sessionProvider.state())
            co_await state->sync().pushPendingRun();
    } catch (...) {
        qCInfo(lcSync).noquote() << "push after a write was taken:" << failureText(std::current_exception());
    }
}

// Removes the write's waiting operations and the copies only they stand on.
bool removeWaitingIn(AppDatabase &db, const QueuedWrite &write, const std::function<void()> &alsoInside = {})
{
    bool waited = false;
    db.transaction([&] {
        const std::vector<SyncQueueData> rows = stillWaiting(db, write);
        waited = !rows.empty();
        removeLocalCopiesOf(db, write.businessId, rows);
        db.removeOperations(operationIdsOf(rows));
        if (alsoInside)
            alsoInside();
    });
    return waited;
}

} // namespace

bool removeWaiting(AppState &state, const QueuedWrite &write) { return removeWaitingIn(state.database(), write); }

bool settleTaken(AppState &state, const QueuedWrite &write, const QHash<QString, QString> &serverIds, bool releaseFollowers)
{
    AppDatabase &db = state.database();
    const QStringList followers = db.followersOf(write.operationIds);
    QHash<QString, QString> renames;
    for (auto it = serverIds.cbegin(); it != serverIds.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty() && it.key() != it.value())
            renames.insert(it.key(), it.value());
    bool waited = false;
    try {
        waited = removeWaitingIn(db, write, [&] {
            if (!followers.isEmpty() && !renames.isEmpty())
                renameInFollowers(db, write, followers, renames);
        });
    } catch (...) {
        // The operations stay queued under the write's id: the push sends
        // them, and a server that has the write takes it only once.
        qCWarning(lcSync).noquote() << "settling a taken write failed:" << failureText(std::current_exception());
    }
    db.release(write.operationIds);
    if (!releaseFollowers)
        return waited;
    db.releaseFollowers(write.operationIds);
    if (!followers.isEmpty())
        runDetached(pushFollowers(QPointer<AppState>(&state)));
    return waited;
}

void settleRefusedAtOnce(AppState &state, const QueuedWrite &write, bool releaseFollowers)
{
    AppDatabase &db = state.database();
    try {
        removeWaitingIn(db, write);
    } catch (...) {
        qCWarning(lcSync).noquote() << "settling a refused write failed:" << failureText(std::current_exception());
    }
    db.release(write.operationIds);
    if (releaseFollowers)
        db.releaseFollowers(write.operationIds);
}

void settleRefusedLate(AppState &state, const QueuedWrite &write, const QString &reason)
{
    try {
        state.database().markRefused(write.operationIds, reason);
    } catch (...) {
        qCWarning(lcSync).noquote() << "marking a refused write failed:" << failureText(std::current_exception());
    }
    state.database().releaseFollowers(write.operationIds);
}

void settleUnansweredLate(AppState &state, const QueuedWrite &write) { state.database().releaseFollowers(write.operationIds); }

} // namespace kivo
