// The offline kit's writes (sync/OfflineKit.h): what the device keeps
// waiting in its queue, and the changes written to the queue and to the
// kept copies of lists. The reads are in OfflineKit.cpp.

#include "sync/OfflineKit.h"
#include "sync/OfflineKitCache.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "database/Table.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineStores.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <vector>

namespace kivo {

namespace {

// enqueueFor stamps this on each operation it queues, whatever version the entity itself carries;
// callers have no parameter to change it.
constexpr qint64 kQueuedBaseVersion = 2;

// Rewrites the whole kept list rather than one entry: read, filter, append, write back. The caller
// must pass a trimmed, non-empty id. The row always ends up last, so kept ids 1, 2, 3 and a new
// row 2 give 1, 3, 2.
void upsertCachedRowIn(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query,
                       const QString &id, const QJsonObject &row, const QString &replacedId = QString())
{
    QList<QJsonObject> rows;
    if (const auto entry = kit::readCache(state, scope, path, query)) {
        try {
            // If rowsFrom throws, the assignment never happens and rows stays empty, so the copy
            // is rebuilt holding just the new row. A kept value that is not an array gives the
            // same result without throwing.
            rows = rowsFrom(*entry);
        } catch (const RowsTypeError &) {
            // An unreadable copy is replaced.
        }
    }
    QList<QJsonObject> next;
    next.reserve(rows.size() + 1);
    for (const QJsonObject &r : rows) {
        const QString rowId = rowIdText(r);
        // With id "57" and replacedId "tmp-1", both old rows go and the new one stands for them.
        // The isEmpty test matters: without it an empty replacedId would equal the id text of rows
        // that have no id, and those rows would be dropped.
        if (rowId != id && (replacedId.isEmpty() || rowId != replacedId))
            next.append(r);
    }
    next.append(row);
    kit::writeCache(state, scope, path, query, next);
}

void upsertCachedRow(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query,
                     const QJsonObject &row, const QString &replacedId = QString())
{
    if (!scope.signedIn())
        return;
    const QString id = rowIdText(row).trimmed();
    if (id.isEmpty())
        return;
    upsertCachedRowIn(state, scope, path, query, id, row, replacedId);
}

// Works on the scope it is handed and never reads the session again, so the record, the operation
// and the user id all belong to the same sign-in. Throws before the database is touched when that
// scope is signed out.
QString enqueueFor(AppState &state, const SessionScope &scope, const QString &action, const QString &entityId,
                   const QString &entityType, const QJsonObject &payload, const std::optional<QString> &localKind,
                   const std::optional<QJsonObject> &localRow, const OfflineOperation &operation)
{
    if (!scope.signedIn())
        throw OfflineSessionError();
    const QString businessId = scope.business();
    AppDatabase &db = state.database();
    db.transaction([&] {
        // A kind without a row, or a row without a kind, stores no local record, yet the operation
        // below is still queued.
        if (localKind && localRow) {
            QJsonObject record = *localRow;
            // Set on a copy after the caller's fields, so an "id" or "pending_offline" already in
            // the row is overwritten and the record always agrees with the operation's entity id.
            record.insert(kit::kId, entityId);
            record.insert(kit::kPendingOffline, true);
            db.upsertLocalRecord(businessId, entityId, *localKind, record);
        }
        // An empty note is passed as no value, which keeps "no diagnosis" distinct from an empty
        // text.
        const std::optional<QString> note = operation.note.isEmpty() ? std::nullopt : std::optional<QString>(operation.note);
        db.enqueue(action, businessId, entityId, entityType, payload, kQueuedBaseVersion, operation.id, note,
                   scope.userId.value_or(QString()));
    });
    // Runs after the transaction has ended: screens that read again find both writes, and a
    // transaction that throws leaves the revision alone.
    state.notifyLocalDataChanged(true);
    return entityId;
}

} // namespace

// ---- What the device keeps

QList<QJsonObject> sessionLocalRecords(AppState &state, const QString &kind)
{
    const SessionScope scope = currentScope(state);
    if (!scope.signedIn())
        return {};
    return state.database().localRecordsFor(scope.business(), kind);
}

namespace {
// The queue's not yet applied "create" of that entity for the session's
// business; nothing signed out or for an empty id.
std::optional<SyncQueueData> waitingCreate(AppState &state, const QString &entityType, const QString &entityId)
{
    const SessionScope scope = currentScope(state);
    if (!scope.signedIn() || entityId.isEmpty())
        return std::nullopt;
    // Matches every status except "applied", not just "pending", so a create that has left the
    // pending state without being applied still counts as waiting. pendingOperationCount is
    // narrower.
    const Condition created = Condition::equals(QStringLiteral("business_id"), scope.business())
        && Condition::equals(QStringLiteral("entity_type"), entityType)
        && Condition::equals(QStringLiteral("entity_id"), entityId)
        && Condition::equals(QStringLiteral("action"), QStringLiteral("create"))
        && Condition::notEquals(QStringLiteral("status"), QStringLiteral("applied"));
    return state.database().syncQueue.selectFirst(created);
}
} // namespace

bool createWaitsInQueue(AppState &state, const QString &entityType, const QString &entityId)
{
    return waitingCreate(state, entityType, entityId).has_value();
}

// Finds the waiting create first, then asks the database about its operation id. With no waiting
// create the answer is false, which therefore does not by itself mean that the server lacks the
// entity.
bool createMayHaveLeft(AppState &state, const QString &entityType, const QString &entityId)
{
    const auto create = waitingCreate(state, entityType, entityId);
    return create && state.database().mayHaveLeft(create->operationId);
}

// Counts by business alone, including operations queued by other users of the device;
// waitingOperationsOfUser counts those of one user.
int pendingOperationCount(AppState &state)
{
    const SessionScope scope = currentScope(state);
    if (!scope.signedIn())
        return 0;
    const Condition pending = Condition::equals(QStringLiteral("business_id"), scope.business())
        && Condition::equals(QStringLiteral("status"), QStringLiteral("pending"));
    return static_cast<int>(state.database().syncQueue.select(pending).size());
}

WaitingOperations waitingOperationsOfUser(AppState &state)
{
    WaitingOperations waiting;
    const SessionScope scope = currentScope(state);
    if (!scope.signedIn())
        return waiting;
    const QString userId = scope.userId.value_or(QString());
    // Operations another user of this device queued are not this user's to send.
    for (const QString &businessId : state.database().businessesWithPendingFor(userId)) {
        // With 2 operations in the session's business and 1 and 3 in two others, the result is
        // here 2, elsewhere 4, total 6.
        const int count = state.database().pendingCountFor(businessId, userId);
        if (businessId == scope.business())
            waiting.here += count;
        else
            waiting.elsewhere += count;
    }
    return waiting;
}

// ---- Offline-capable writes

QString newOperationId() { return newUuidV4(); }

// An exception_ptr can be inspected only by rethrowing it. A null pointer skips the rethrow, as
// rethrowing null is undefined, and gives an empty note.
QString offlineFallbackNote(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return offlineFallbackNote(error);
    } catch (...) {
        // Not a request failure: there is nothing to tell about the server.
    }
    return {};
}

QString offlineFallbackNote(const ApiError &error)
{
    const QString reach = mayHaveReachedServer(error) ? QStringLiteral("may have reached the server: ")
                                                      : QStringLiteral("did not reach the server: ");
    // Failures without an answer leave here, so the status is dereferenced below only when there
    // was a response.
    if (!error.hasResponse())
        return reach + requestFailureSnippet(error);
    // A URL without a host, such as a bare path, gives an empty text; "api" then keeps the note
    // readable.
    QString host = QUrl(error.request.url).host();
    if (host.isEmpty())
        host = QStringLiteral("api");
    return reach + QStringLiteral("HTTP %1 from %2").arg(*error.status).arg(host);
}

QString enqueueOfflineMutation(AppState &state, const QString &action, const QString &entityId, const QString &entityType,
                               const QJsonObject &payload, const std::optional<QString> &localKind,
                               const std::optional<QJsonObject> &localRow, const OfflineOperation &operation)
{
    return enqueueFor(state, currentScope(state), action, entityId, entityType, payload, localKind, localRow, operation);
}

void upsertOfflineCachedRow(AppState &state, const QString &path, const QJsonObject &row)
{
    upsertCachedRow(state, currentScope(state), path, QueryParams(), row);
}

void upsertOfflineCachedRow(AppState &state, const SessionScope &scope, const QString &path, const QJsonObject &row)
{
    upsertCachedRow(state, scope, path, QueryParams(), row);
}

void upsertOfflineCachedRow(AppState &state, const SessionScope &scope, const KeptList &list, const QJsonObject &row,
                            const QString &replacedId)
{
    upsertCachedRow(state, scope, list.path, list.query, row, replacedId);
}

void upsertOfflineFinanceListItem(AppState &state, const QString &path, const QJsonObject &item, bool remove)
{
    upsertOfflineFinanceListItem(state, currentScope(state), path, item, remove);
}

void upsertOfflineFinanceListItem(AppState &state, const SessionScope &scope, const QString &path, const QJsonObject &item,
                                  bool remove)
{
    const QString businessId = scope.business();
    if (businessId.isEmpty() || !isFinanceListPath(path))
        return;

    // The store is the first source and the cache entry only seeds an empty one. Without that
    // fallback, saving below would shrink a list known only to the cache to this single item.
    QList<QJsonObject> rows = OfflineFinanceStore::loadList(state, businessId, path);
    if (rows.isEmpty()) {
        if (const auto entry = kit::readCache(state, scope, path, QueryParams())) {
            try {
                rows = rowsFrom(*entry);
            } catch (const RowsTypeError &) {
                // An unreadable copy is replaced.
            }
        }
    }

    // An item without an id adds and removes nothing, but the list is still sorted, filtered and
    // written back.
    const QString id = rowIdText(item).trimmed();
    if (!id.isEmpty()) {
        // The deletion mark must be settled before withoutDeleted runs below; an item put back
        // while still marked would be filtered out again.
        if (remove)
            OfflineFinanceStore::markDeleted(state, businessId, id);
        else
            OfflineFinanceStore::restoreId(state, businessId, path, id);
        // Taking the old row out first serves both cases: a removal ends here, a change appends
        // the new version, and neither leaves a duplicate id.
        rows.removeIf([&](const QJsonObject &row) { return rowIdText(row).trimmed() == id; });
        if (!remove)
            rows.append(item);
    }

    // Stable: rows whose sort key is equal (or missing) keep their order.
    auto sortKey = [](const QJsonObject &row) {
        // Only a missing or null name falls through to "borrower_name". A name of "" is kept as
        // the key and sorts first.
        QJsonValue key = row.value(QStringLiteral("name"));
        if (key.isUndefined() || key.isNull())
            key = row.value(QStringLiteral("borrower_name"));
        return valueText(key).toLower();
    };
    // Each key is worked out once per row here instead of twice in every comparison of the sort.
    std::vector<std::pair<QString, QJsonObject>> keyed;
    keyed.reserve(rows.size());
    for (const QJsonObject &row : rows)
        keyed.emplace_back(sortKey(row), row);
    // Compares character codes, not the user's language rules: "bob" and "Bob" are equal after
    // lower-casing, while "é" comes after "z".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    rows.clear();
    for (const auto &entry : keyed)
        rows.append(entry.second);

    rows = OfflineFinanceStore::withoutDeleted(state, businessId, path, rows);
    // Both copies get the same rows, even when none are left. An emptied store makes the next call
    // read the cache entry, which would otherwise still offer the old rows.
    OfflineFinanceStore::saveList(state, businessId, path, rows);
    kit::writeCache(state, scope, path, QueryParams(), rows);
}

} // namespace kivo
