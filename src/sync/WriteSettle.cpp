#include "sync/WriteSettle.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "database/AppDatabase.h"
#include "sync/BackgroundSync.h"
#include "core/Json.h"
#include "core/SyncRefusal.h"
#include "core/Preferences.h"
#include "net/ApiTypes.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/OfflineStores.h"
#include "sync/SyncService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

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

QCoro::Task<void> pushFollowers(QPointer<AppState> state)
{
    try {
        if (state && state->sessionProvider.state())
            co_await state->sync().pushPendingRun();
    } catch (...) {
        qCInfo(lcSync).noquote() << "push after a write was taken:" << failureText(std::current_exception());
    }
}

// Removes the write's waiting operations and the copies only they stand on;
// first runs `before` (what waits behind them is settled) and at the end
// `after`, inside the same transaction.
// With renames (device id → server id, taken by the records in `before`),
// the copies the write's operations stand on are looked for under both ids.
bool removeWaitingIn(AppDatabase &db, const QueuedWrite &write, const std::function<void()> &before = {},
                     const std::function<void()> &after = {}, const QHash<QString, QString> &renames = {})
{
    bool waited = false;
    db.transaction([&] {
        if (before)
            before();
        const std::vector<SyncQueueData> rows = stillWaiting(db, write);
        waited = !rows.empty();
        removeLocalCopiesOf(db, write.businessId, rows);
        std::vector<SyncQueueData> renamed;
        for (SyncQueueData row : rows) {
            const auto server = renames.constFind(row.entityId);
            if (server == renames.cend())
                continue;
            row.entityId = *server;
            renamed.push_back(row);
        }
        if (!renamed.empty())
            removeLocalCopiesOf(db, write.businessId, renamed);
        db.removeOperations(operationIdsOf(rows));
        if (after)
            after();
    });
    return waited;
}

} // namespace

bool removeWaiting(AppState &state, const QueuedWrite &write) { return removeWaitingIn(state.database(), write); }

bool paysDebtOfSale(const SyncQueueData &sale, const SyncQueueData &payment)
{
    return sale.entityType == QLatin1String("sale") && payment.entityType == QLatin1String("debt_payment")
        && !sale.entityId.isEmpty()
        && jsonText(jsonObjectFromText(payment.payloadJson), QStringLiteral("debt_id")) == sale.entityId;
}

namespace {

// The write is held for the owner's approval with operations waiting behind
// it, inside the caller's transaction. A payment on the debt of a sale of the
// write waits with that sale: the sale stays in the queue as held (never sent
// again), and the payment goes once the server has the sale's debt (see the
// push's settling of what waits). Whatever else waits behind the write names
// a record that does not exist yet: it cannot be recorded. The write's other
// operations go, and the local copies only they stood on. Returns whether
// any operation of the write still waited.
bool holdWithTheWrite(AppDatabase &db, const QueuedWrite &write, const QStringList &followers)
{
    const std::vector<SyncQueueData> rows = stillWaiting(db, write);
    QStringList notRecorded;
    QSet<QString> heldSales;
    for (const SyncQueueData &follower : db.syncQueue.select(waitingOf(write, followers))) {
        bool waits = false;
        for (const SyncQueueData &row : rows) {
            if (paysDebtOfSale(row, follower)) {
                heldSales.insert(row.operationId);
                waits = true;
            }
        }
        if (!waits)
            notRecorded << follower.operationId;
    }
    settleNotRecorded(db, write.businessId, notRecorded, kNotRecordedHeldKey);
    QStringList gone;
    for (const SyncQueueData &row : rows) {
        if (!heldSales.contains(row.operationId))
            gone << row.operationId;
    }
    if (!heldSales.isEmpty()) {
        QVariantList ids;
        for (const QString &id : heldSales)
            ids << id;
        SyncQueueCompanion values;
        values.status = QString(kHeldStatus);
        values.error = std::optional<QString>();
        db.syncQueue.update(values, Condition::isIn(QStringLiteral("operation_id"), ids));
    }
    // The payments still stand on the debt copy: it stays.
    removeLocalCopiesOf(db, write.businessId, rows);
    db.removeOperations(gone);
    return !rows.empty();
}

} // namespace

bool settleTaken(AppState &state, const QueuedWrite &write, const QHash<QString, QString> &serverIds, bool releaseFollowers,
                 bool held)
{
    AppDatabase &db = state.database();
    QStringList followers;
    QHash<QString, QString> renames;
    for (auto it = serverIds.cbegin(); it != serverIds.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty() && it.key() != it.value())
            renames.insert(it.key(), it.value());
    bool waited = false;
    try {
        followers = db.followersOf(write.operationIds);
        if (held && releaseFollowers && !followers.isEmpty()) {
            db.transaction([&] { waited = holdWithTheWrite(db, write, followers); });
        } else {
            waited = removeWaitingIn(db, write, [&] {
                // Held for the owner's approval, the record they name does
                // not exist yet: nothing is renamed.
                if (held || renames.isEmpty())
                    return;
                // Those behind it when they go; and every other change that
                // names the record by its device id (a sale to a customer
                // added while the customer's answer was late), unless its
                // request may have left.
                QStringList renaming = releaseFollowers ? followers : QStringList();
                QStringList skipped = write.operationIds;
                skipped << followers;
                renaming << operationsNaming(db, write.businessId, renames, skipped);
                if (renaming.isEmpty())
                    return;
                renameInWaiting(db, write.businessId, renaming, renames);
            }, [&] {
                if (releaseFollowers)
                    db.releaseWaiting(followers);
            }, renames);
        }
    } catch (...) {
        // The operations stay queued under the write's id: the push sends
        // them, and a server that has the write takes it only once; what
        // waits behind them waits for that push.
        qCWarning(lcSync).noquote() << "settling a taken write failed:" << failureText(std::current_exception());
    }
    db.release(write.operationIds);
    if (!held)
        renameInKeptLists(state, write.businessId, renames);
    if (releaseFollowers && !followers.isEmpty() && !held)
        runDetached(pushFollowers(QPointer<AppState>(&state)));
    return waited;
}

void settleRefusedAtOnce(AppState &state, const QueuedWrite &write, bool releaseFollowers)
{
    AppDatabase &db = state.database();
    try {
        const QStringList followers = releaseFollowers ? db.followersOf(write.operationIds) : QStringList();
        removeWaitingIn(db, write, [&] {
            if (!followers.isEmpty())
                settleNotRecorded(db, write.businessId, followers, kNotRecordedRefusedKey);
        });
    } catch (...) {
        qCWarning(lcSync).noquote() << "settling a refused write failed:" << failureText(std::current_exception());
    }
    db.release(write.operationIds);
}

void settleRefusedLate(AppState &state, const QueuedWrite &write, const QString &reason)
{
    AppDatabase &db = state.database();
    try {
        db.transaction([&] {
            db.markRefused(write.operationIds, reason);
            settleNotRecorded(db, write.businessId, db.followersOf(write.operationIds), kNotRecordedRefusedKey);
        });
    } catch (...) {
        qCWarning(lcSync).noquote() << "marking a refused write failed:" << failureText(std::current_exception());
    }
}

namespace {

// A text under such a key is the device's own name of a record as the
// server keeps it ("offline_sale_id") or an operation's id: a rename leaves
// it, or the server's record could no longer be told as the device's.
bool keepsDeviceName(const QString &key)
{
    return key.startsWith(QLatin1String("offline_")) || key == QLatin1String("operation_id");
}

// Every text of the value that names a device id, renamed; whether any was.
// With onceById (a kept list), a row of a list whose own id was renamed to
// the id of another row there gives way to that row: the server's row of
// the record is already listed.
bool renameIn(QJsonValue &value, const QHash<QString, QString> &serverIds, bool onceById = false)
{
    if (value.isString()) {
        const auto server = serverIds.constFind(value.toString());
        if (server == serverIds.cend())
            return false;
        value = *server;
        return true;
    }
    bool renamed = false;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (keepsDeviceName(it.key()))
                continue;
            QJsonValue inner = it.value();
            if (renameIn(inner, serverIds, onceById)) {
                it.value() = inner;
                renamed = true;
            }
        }
        if (renamed)
            value = object;
    } else if (value.isArray()) {
        QJsonArray array = value.toArray();
        QList<qsizetype> renamedRows;
        for (qsizetype i = 0; i < array.size(); ++i) {
            QJsonValue inner = array.at(i);
            const bool deviceRow = onceById && inner.isObject() && serverIds.contains(rowIdText(inner.toObject()));
            if (renameIn(inner, serverIds, onceById)) {
                array.replace(i, inner);
                renamed = true;
                if (deviceRow)
                    renamedRows << i;
            }
        }
        if (!renamedRows.isEmpty()) {
            QSet<QString> listed;
            for (qsizetype i = 0; i < array.size(); ++i)
                if (!renamedRows.contains(i) && array.at(i).isObject())
                    listed.insert(rowIdText(array.at(i).toObject()));
            for (auto at = renamedRows.crbegin(); at != renamedRows.crend(); ++at) {
                const QString id = rowIdText(array.at(*at).toObject());
                if (listed.contains(id))
                    array.removeAt(*at);
                else
                    listed.insert(id);
            }
        }
        if (renamed)
            value = array;
    }
    return renamed;
}

} // namespace

QStringList operationsNaming(AppDatabase &db, const QString &businessId, const QHash<QString, QString> &serverIds,
                             const QStringList &except)
{
    QStringList naming;
    if (serverIds.isEmpty())
        return naming;
    const QSet<QString> skipped(except.cbegin(), except.cend());
    const Condition pending = Condition::equals(QStringLiteral("business_id"), businessId)
        && Condition::equals(QStringLiteral("status"), QStringLiteral("pending"));
    for (const SyncQueueData &row : db.syncQueue.select(pending)) {
        if (skipped.contains(row.operationId))
            continue;
        bool names = false;
        for (auto it = serverIds.cbegin(); it != serverIds.cend() && !names; ++it)
            names = row.entityId == it.key() || row.payloadJson.contains(it.key());
        // A request that may be on the server already is never rewritten.
        if (names && !db.isHeldBack(row.operationId) && !db.mayHaveLeft(row.operationId))
            naming << row.operationId;
    }
    return naming;
}

void renameInKeptLists(AppState &state, const QString &businessId, const QHash<QString, QString> &serverIds)
{
    Preferences &prefs = state.prefs();
    if (businessId.isEmpty())
        return;
    try {
        // The kept answers, and the business's finance lists kept beside them.
        QSet<QString> keys;
        QSet<QString> financeKeys;
        const QString financePrefix = OfflineFinanceStore::key(businessId, QString());
        for (auto it = serverIds.cbegin(); it != serverIds.cend(); ++it) {
            for (const QString &key : offlineApiCacheKeysHolding(prefs, businessId, it.key().toUtf8()))
                keys.insert(key);
            for (const QString &key : prefs.keysWithTextContaining(financePrefix, it.key().toUtf8()))
                financeKeys.insert(key);
        }
        const auto renamed = [&](const QString &key) -> std::optional<QByteArray> {
            const std::optional<QByteArray> kept = prefs.getUtf8(key);
            bool ok = false;
            QJsonValue value = kept ? jsonValueFromText(QString::fromUtf8(*kept), &ok) : QJsonValue();
            if (!ok || !renameIn(value, serverIds, true))
                return std::nullopt;
            return jsonValueToText(value).toUtf8();
        };
        for (const QString &key : std::as_const(keys))
            if (const std::optional<QByteArray> bytes = renamed(key))
                storeOfflineApiCacheBytes(prefs, key, *bytes);
        for (const QString &key : std::as_const(financeKeys))
            if (const std::optional<QByteArray> bytes = renamed(key))
                prefs.setString(key, QString::fromUtf8(*bytes));
    } catch (...) {
        // The kept lists show the device's id until the next read replaces them.
        qCWarning(lcSync).noquote() << "renaming in the kept lists failed:" << failureText(std::current_exception());
    }
}

void renameInWaiting(AppDatabase &db, const QString &businessId, const QStringList &operationIds,
                     const QHash<QString, QString> &serverIds)
{
    if (serverIds.isEmpty())
        return;
    db.transaction([&] {
        for (const SyncQueueData &row : db.syncQueue.select(waitingOf(QueuedWrite{businessId, {}}, operationIds))) {
            QJsonValue payload = jsonObjectFromText(row.payloadJson);
            const bool renamedBody = renameIn(payload, serverIds);
            const auto entity = serverIds.constFind(row.entityId);
            if (!renamedBody && entity == serverIds.cend())
                continue;
            SyncQueueCompanion values;
            if (renamedBody)
                values.payloadJson = jsonValueToText(payload);
            if (entity != serverIds.cend())
                values.entityId = *entity;
            db.syncQueue.update(values, Condition::equals(QStringLiteral("operation_id"), row.operationId));
        }
        for (auto it = serverIds.cbegin(); it != serverIds.cend(); ++it) {
            db.renameLocalRecord(businessId, it.key(), it.value());
            // The sale's document, kept as "doc_" and the sale's id.
            db.renameLocalRecord(businessId, kOfflineSaleDocumentPrefix + it.key(), kOfflineSaleDocumentPrefix + it.value());
        }
    });
}

void settleNotRecorded(AppDatabase &db, const QString &businessId, const QStringList &operationIds, const QString &reasonKey)
{
    if (operationIds.isEmpty())
        return;
    db.transaction([&] {
        const std::vector<SyncQueueData> rows = db.syncQueue.select(waitingOf(QueuedWrite{businessId, {}}, operationIds));
        if (rows.empty())
            return;
        QStringList ids = operationIdsOf(rows);
        SyncQueueCompanion values;
        values.status = QString(kNotRecordedStatus);
        values.error = reasonKey;
        db.syncQueue.update(values, Condition::isIn(QStringLiteral("operation_id"), [&] {
            QVariantList list;
            for (const QString &id : ids)
                list << id;
            return list;
        }()));
        // What only they stood on (the debt a payment changed) goes with them.
        removeLocalCopiesOf(db, businessId, rows);
        db.releaseWaiting(ids);
    });
}

} // namespace kivo
