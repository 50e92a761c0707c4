#pragma once

// The offline kit: how every screen reads server data and saves changes that
// must keep working without a connection.
//
// Reads decide per path whether the answer comes from the server now, from
// the finance list store (sync/OfflineStores.h) or from the offline API cache
// (net/OfflineApiCache.h); they keep those copies up to date, refresh them in
// the background and bump the sync revision when a background refresh finds
// that a list changed.
//
// Writes go to the server first. When the server cannot be reached
// (isConnectionFailure), the change is kept as a local record plus a queued
// sync operation, written together in one database transaction, and the
// screen goes on with the locally saved row. Any other failure is the
// server's refusal and reaches the caller untouched: nothing is stored.
//
// A write is never doubled: it carries one operation id, made once when the
// user confirms the action, from its first attempt to its last push. The
// online request sends it as the "Idempotency-Key" header, the queued
// operation of a fall-back keeps it as its operation id, and the sync push
// sends it unchanged however often the push is repeated. So a write whose
// answer was lost after the server applied it (the connection dropped, the
// answer timed out) is recognised by a server that de-duplicates, and is
// applied once. A retry of the same confirmed action passes the same id.
//
// Usage inside a coroutine (build brace-initialised arguments as named locals
// first, never inside the co_await expression):
//
//     const QueryParams noQuery;
//     QList<QJsonObject> loans = co_await loadOfflineList(state, "/api/v1/finance/loans", noQuery, true);
//
// Writes go on the write road (sync/WriteRoad.h); the plain write of one
// record is built by confirmedWriteOf (sync/RecordWrite.h).
//
// Terms used below:
// - Row: one JSON object of a list answer (a top-level JSON array of objects).
// - Id text: the "id" value as text (valueText: a number 5 gives "5"); an
//   absent or null id is the empty text.
// - Finance path: a path beginning "/api/v1/finance/". The finance list store
//   takes part in a read only for a finance path read with no query
//   parameters while signed in.
// - Session scope: the user id, business id and server address of the
//   session. A read or write captures them when it starts and files what it
//   keeps under them, even when the session changes while it waits.
//
// Overloads without a query (or a refresh flag) stand for none (false); they
// exist so that no brace-initialised default is built inside a co_await.
//
// All calls run on the UI thread's event loop.

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/JsonRows.h"
#include "net/ApiTypes.h"
#include "sync/RecordWrite.h"
#include "sync/WriteRoad.h"

namespace kivo {

class ApiError;
class AppState;

// A list answer holding something other than objects (or, for strictRows, an
// answer that is not a list). Not a connection failure: it reaches the caller.
class RowsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Rows of an answer

// A JSON array gives its elements, each of which must be an object
// (otherwise RowsTypeError); any other value (object, text, null) gives an
// empty list.
QList<QJsonObject> rowsFrom(const QJsonValue &value);
// The rows of a list, or of a map whose `items` is the list (rowsFrom);
// anything else gives none.
QList<QJsonObject> rowsOfListOrItems(const QJsonValue &value);

// Null or undefined give an empty list; a JSON array gives its elements, each
// of which must be an object; any other value throws RowsTypeError. (Unlike
// the lenient asRows of core/ListHelpers.h.)
QList<QJsonObject> strictRows(const QJsonValue &value);

// The id text of a row (see above).
QString rowIdText(const QJsonObject &row);

// The server's rows with the device's records of the same business laid
// over them: first the local records the server does not list (in the order
// given, leaving out those waiting to be deleted), then each server row,
// overlaid with the first local record of its id and marked
// "pending_offline", or left out when that record waits to be deleted. A
// local record without an id matches no server row.
QList<QJsonObject> mergeLocalRecords(const QList<QJsonObject> &serverRows, const QList<QJsonObject> &local);

// Whether the path is a finance list path ("/api/v1/finance/…").
bool isFinanceListPath(const QString &path);

// ---- Cached reads
//
// Failures: a connection failure gives the kept copy (or an empty list /
// nothing), never an error. Any other failure (an HTTP error answer such as
// 401, 403, 404, 422 or 500, a RowsTypeError, a DatabaseError) reaches the
// caller.
//
// Late answers: a read that waits for a silent server stops waiting after a
// second and a half when the device keeps a copy, else after two seconds,
// and goes on with what the device keeps; its request goes on. When its
// answer comes and changes what the device keeps, the answer is kept, the
// late-answer revision moves (AppState::lateAnswerRevisionProvider: the
// pages and cards that read on a silent server read again) and then the sync
// revision. For a moment (a second and a half) the next read of the same
// request that would wait takes that answer at once, as the server's, and
// asks nothing: a page reads it again once, without a new wait that gives
// up again on a server still slow.

// A list read by the path's cache rule (cacheModeForPath):
// - network-first path: the server's rows now (fetchOfflineList);
// - finance path, signed in, no query, store not empty: the stored rows;
// - otherwise a non-empty cached copy is returned at once;
// - finance path, signed in, no query, nothing kept, no background refresh
//   asked, and the connectivity monitor says the device is offline: an empty
//   list and no request at all;
// - anything else: the server's rows now (fetchOfflineList).
// A kept copy is refreshed in the background (refreshOfflineList, not
// awaited) when refreshInBackground is true, or when a cached copy is older
// than the path's freshness or of unknown age. An empty query counts as none.
QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path, QueryParams query, bool refreshInBackground);
QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path, QueryParams query);
QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path);

// One object: GET the path; an object answer is returned, any other answer
// gives nothing. On a connection failure the cached object of (path, query),
// when there is one. Writes no cache entry of its own (the HTTP client keeps
// every answer).
QCoro::Task<std::optional<QJsonObject>> loadOfflineJson(AppState &state, QString path, QueryParams query);
QCoro::Task<std::optional<QJsonObject>> loadOfflineJson(AppState &state, QString path);

// loadOfflineList with a background refresh, merged with the local records of
// one kind: server rows in the server's order (rows with an empty id text
// dropped, a later duplicate id replacing the earlier in its place), each
// overlaid with the fields of the local record of the same id; then the local
// records the server does not know, newest first. A pending_delete record
// does not hide its row here. Signed out: the rows alone.
QCoro::Task<QList<QJsonObject>> loadOfflineEntityList(AppState &state, QString path, QString localKind, QueryParams query);
QCoro::Task<QList<QJsonObject>> loadOfflineEntityList(AppState &state, QString path, QString localKind);

// What a page does with the first records of a long list before the whole
// list is read (it shows them).
using FirstRowsShown = std::function<void(const JsonRows &)>;

// loadOfflineEntityList for a long list that a page shows a few records of
// at a time: the same rows in the same order, read in place from the bytes
// of the answer or of the kept copy (the answer is kept as its bytes), each
// record decoded when it is first asked for. A finance list, a list read
// from the server first, and bytes that are not a list of records take
// loadOfflineEntityList's road. The background refresh of a kept copy
// decodes nothing when the server answers the same bytes. `keys` are the
// fields the caller reads of every row (their places are noted on the way;
// "id" always is).
//
// Of a long list (a megabyte and more) read in place, from the kept copy or
// from an answer kept as it came, the first records (a few screens of them)
// are handed to `firstRows` first, merged with the device's records as the
// whole list is; the event loop then has a turn (their paint) before the
// whole list is read. The rows given at the end replace them; a read that
// fails after them fails as it would have. None are handed for a list read
// another way (rows waiting in the queue laid over the answer, say).
QCoro::Task<JsonRows> loadOfflineEntityRows(AppState &state, QString path, QString localKind, QueryParams query,
                                            QList<QLatin1StringView> keys, FirstRowsShown firstRows = {});

// loadOfflineList(state, path, {}, true) of a finance list (its rows without
// those deleted on this device), read in place as loadOfflineEntityRows
// reads a list: from the kept answer's bytes while the finance store follows
// the kept answer, the server's answer kept as its bytes. A store that keeps
// a list of its own, and bytes that are not a list of records, take
// loadOfflineList's road.
QCoro::Task<JsonRows> loadOfflineFinanceRows(AppState &state, QString path, QList<QLatin1StringView> keys);

// A list read from the server (client default time-outs; the answer must be a
// list, else RowsTypeError), merged with the local records of one kind:
// first the local records the server does not list and that are not pending
// deletion (newest first); then the server rows in order, where a row with a
// pending_delete local record is dropped and a row with any other local
// record becomes the row overlaid with the record's fields and
// pending_offline true. A connection failure gives the local records alone.
// Signed out: the rows alone. (Note the order: kind first, then path.)
QCoro::Task<QList<QJsonObject>> loadCachedList(AppState &state, QString localKind, QString path, QueryParams query);
QCoro::Task<QList<QJsonObject>> loadCachedList(AppState &state, QString localKind, QString path);

// The server's current list of the path (no query), or the kept copy when the
// server cannot be reached. For lists that must be current when possible
// (branches, team members) and for a page's Refresh, which always asks the
// server.
QCoro::Task<QList<QJsonObject>> loadOfflineListBlocking(AppState &state, QString path);

// The kept finance list of the session's business: the store's rows, else
// the rows of the path's cache entry (no query), else empty. Signed out: empty.
QList<QJsonObject> loadLocalFinanceList(AppState &state, const QString &path);

// ---- Building blocks of the reads

// GET the path (12 s send and receive) and keep what came back: the rows of
// the kept copy (the stored finance list, else the cache entry) that are
// marked pending_offline and whose id a pending queued operation of the
// business still waits to send are laid over the answer (listed first when
// the answer lacks them, else overlaid on the server's row), so that an
// answer that left before a write made on this device does not take that
// write away; for a finance path read with no query while a business id is
// given, the rows deleted offline are dropped and the rest become the stored
// list; the rows are written to the offline API cache as a fresh copy. An answer the HTTP
// client made up from the offline cache is not written back as fresh.
// On a connection failure: the cached rows of (path, query); without a cache
// entry, for a finance path with a business id, the stored list (also when a
// query was given); else an empty list. Other failures are thrown.
QCoro::Task<QList<QJsonObject>> fetchOfflineList(AppState &state, QString path, QString businessId, QueryParams query);

// Fetches the path again and bumps the sync revision (forced) when the list
// differs from the kept one. Rows are compared as a set keyed by id: the same
// rows in another order are no change. Never fails; safe to run detached.
QCoro::Task<void> refreshOfflineList(AppState &state, QString path, QueryParams query, QString businessId);

// ---- What the device keeps, for pages (pages never open the database)

// The local records of one kind of the session's business, newest first.
// Signed out: none.
QList<QJsonObject> sessionLocalRecords(AppState &state, const QString &kind);

// Whether the queue holds a not yet applied "create" of that entity for the
// session's business: the record exists only on this device, so it must not
// be sent to a server path by this id. Signed out or an empty id: false.
bool createWaitsInQueue(AppState &state, const QString &entityType, const QString &entityId);
// Whether that waiting create's request may have left (sent, its answer
// lost): the server may hold the entity already.
bool createMayHaveLeft(AppState &state, const QString &entityType, const QString &entityId);

// Operations of the session's business still waiting for the push ("pending").
int pendingOperationCount(AppState &state);

// What waits for the push that the signed-in user may send: in the
// session's business, and in the user's other businesses on this device.
struct WaitingOperations {
    int here = 0;
    int elsewhere = 0;
    int total() const { return here + elsewhere; }
};
WaitingOperations waitingOperationsOfUser(AppState &state);

// ---- Offline-capable writes

// A new operation id (a version 4 UUID): made once when the user confirms
// an action, and passed again on every retry of that same action.
QString newOperationId();

// Signed out there is nowhere to keep an offline change.
class OfflineSessionError : public std::runtime_error {
public:
    OfflineSessionError() : std::runtime_error("Sign in once while online first.") {}
};

// The queue row of an offline change beyond its content.
struct OfflineOperation {
    // The operation id: the Idempotency-Key that the online attempt of the
    // same action sent. Empty: a new UUID v4.
    QString id;
    // Why the change was kept for the push (offlineFallbackNote), stored as
    // the queue row's error text for diagnosis. Empty: none.
    QString note;
};

// Keeps one change for the sync push: in one database transaction, the local
// record (when both localKind and localRow are given: localRow with "id" =
// entityId and pending_offline true, replacing any record with that id) and
// a queued operation with base version 2 and operation.id as its operation
// id, for the session's business (an id already queued rewrites that row:
// AppDatabase::enqueue). Then bumps the sync revision (forced). Returns
// entityId. Signed out: throws OfflineSessionError before touching the
// database; a database failure rolls both writes back and is thrown.
QString enqueueOfflineMutation(AppState &state, const QString &action, const QString &entityId, const QString &entityType,
                               const QJsonObject &payload, const std::optional<QString> &localKind = std::nullopt,
                               const std::optional<QJsonObject> &localRow = std::nullopt,
                               const OfflineOperation &operation = OfflineOperation());

// The diagnosis kept with a write that fell back to the queue: whether its
// failure may have reached the server (mayHaveReachedServer), then what
// failed, for example
//     "may have reached the server: receiveTimeout to shop.example via ipv4"
//     "did not reach the server: connectionError to shop.example via ipv4 failedHostLookup"
//     "may have reached the server: HTTP 504 from shop.example"
// Empty for a failure that is not an ApiError.
QString offlineFallbackNote(std::exception_ptr failure);
QString offlineFallbackNote(const ApiError &failure);

// Puts one row into the cached copy of a list (path without query), replacing
// the row with the same id text, at the end. A row without id is ignored;
// signed out nothing happens. Does not bump the revision.
void upsertOfflineCachedRow(AppState &state, const QString &path, const QJsonObject &row);
// The same under a captured session scope.
void upsertOfflineCachedRow(AppState &state, const SessionScope &scope, const QString &path, const QJsonObject &row);
// The same for a list asked with a query; with replacedId the row also takes
// the place of the row with that id (the device's row of a record the server
// has named since).
void upsertOfflineCachedRow(AppState &state, const SessionScope &scope, const KeptList &list, const QJsonObject &row,
                            const QString &replacedId = QString());

// Keeps a finance list in step with a change made on this device: puts the
// item (with an "id") into the list of the path, or takes it out when remove
// is true. Removing also marks the id deleted for the finance entries list,
// so that later reads hide it even when the server still lists it; putting
// it back restores it. The list is sorted by lower-cased "name" (else
// "borrower_name"), keeping the order of rows with equal keys, and written
// to both the finance list store and the path's cache entry. Nothing happens
// signed out or for a path that is not a finance path.
void upsertOfflineFinanceListItem(AppState &state, const QString &path, const QJsonObject &item, bool remove = false);
// The same under a captured session scope (a write that ends after the
// session changed keeps its item under the business it was confirmed in).
void upsertOfflineFinanceListItem(AppState &state, const SessionScope &scope, const QString &path, const QJsonObject &item,
                                  bool remove = false);

} // namespace kivo
