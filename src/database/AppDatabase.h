#pragma once

#include "core/QueuedSale.h"
#include "database/DatabaseError.h"
#include "database/LocalRows.h"
#include "database/Schema.h"
#include "database/Table.h"

#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QThread;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

class Clock;

namespace dbdetail {
// Anything with a promise type is a coroutine's result: it would suspend.
template<typename T>
concept CoroutineResult = requires { typename std::remove_cvref_t<T>::promise_type; };
} // namespace dbdetail

// The local SQLite database of the installation: offline sales and their
// stock movements, local copies of records made offline, and the queue of
// operations waiting for the server.
//
// Constructing it costs nothing: the file is opened (created when missing,
// with its folder) and brought to the current schema on the first call that
// needs it, and stays open until the object is destroyed. When opening or
// upgrading fails, that call and every later call throw the same error.
//
// Every call is synchronous and must come from the thread that created the
// object. Every failure is thrown as DatabaseError. Times written as "now"
// come from the injected clock and are stored as whole seconds.
class AppDatabase {
public:
    // The file name inside the application's data folder.
    static QString fileName() { return QStringLiteral("tallymora.sqlite"); }
    // The schema version kept in the file's user version.
    static constexpr int kSchemaVersion = schema::kVersion;

    AppDatabase(Clock &clock, QString filePath);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    QString filePath() const { return m_filePath; }
    // Whether the file has been opened (and upgraded) yet.
    bool isOpen() const { return m_opened; }
    int schemaVersion() const { return kSchemaVersion; }
    // The file's user version (opens the file when needed). It reads 5 after
    // the upgrade; a file made by a newer build keeps its higher version.
    int userVersion();

    // ---- Tables, for the generic statements (insert, select, update,
    // delete, sum with group-by).
    LocalProducts localProducts{*this};
    LocalRezorMovements localRezorMovements{*this};
    LocalSales localSales{*this};
    LocalRecords localRecords{*this};
    SyncQueue syncQueue{*this};

    // ---- Transactions.
    //
    // Runs body inside one transaction and returns its result: everything it
    // wrote is committed together, or nothing is.
    // - body is synchronous: it cannot await (a coroutine body does not
    //   compile), so no network wait ever happens while the transaction is open.
    // - A call made while a transaction is open joins it; only the outermost
    //   call commits.
    // - When body throws, everything is rolled back and the exception passes on.
    // - When any step inside fails (a nested transaction, an insert, an
    //   operation below) the whole transaction is rolled back even if body
    //   catches that failure; the outermost call then throws RolledBack.
    // - body must not run a nested event loop: a statement issued from one
    //   while the transaction is open is refused with WrongContext instead of
    //   silently joining the transaction.
    template<typename Body>
    auto transaction(Body &&body) -> std::invoke_result_t<Body &>
    {
        using Result = std::invoke_result_t<Body &>;
        static_assert(!dbdetail::CoroutineResult<Result>,
                      "a transaction body must be synchronous: never await inside a transaction");
        TransactionScope scope(*this);
        try {
            if constexpr (std::is_void_v<Result>) {
                std::invoke(body);
                scope.commit();
            } else {
                Result result = std::invoke(body);
                scope.commit();
                return result;
            }
        } catch (...) {
            scope.abandon(std::current_exception());
            throw;
        }
    }
    bool inTransaction() const { return m_depth > 0; }

    // ---- Operations of the offline kit, the shell and the screens.
    //
    // Each runs as one transaction (joining the caller's when one is open).
    // Payloads are stored as compact JSON text; a payload holding a number
    // with no JSON form (NaN, infinity) is refused with Encoding before
    // anything is written.

    // Queues one operation for the server: a new sync_queue row with status
    // "pending", the given error text (none by default) and created now.
    // Returns the operation id.
    //
    // The operation id is the given one (the Idempotency-Key its online
    // attempt carried), or a new UUID v4 when none is given. One id is one
    // operation: queuing an id that is already in the queue rewrites that
    // row (business, entity, action, base version, payload, error) and makes
    // it pending again, keeping its place in the queue, instead of adding a
    // second row that a server would see as the same operation.
    //
    // A new operation belongs to ownerId, or when that is empty to the queue
    // user (setQueueUser); with neither it belongs to nobody. A rewritten
    // operation keeps its first owner.
    QString enqueue(const QString &action, const QString &businessId, const QString &entityId,
                    const QString &entityType, const QJsonObject &payload, qint64 baseVersion = 0,
                    const QString &operationId = QString(), const std::optional<QString> &error = std::nullopt,
                    const QString &ownerId = QString());

    // A payload with its compact JSON text already made (the body of a
    // request as it was sent): enqueue stores that text as it is instead of
    // encoding the payload again, after the same check of its numbers
    // (enqueueEncoded, otherwise as enqueue). An empty text: the payload is
    // encoded.
    struct EncodedPayload {
        QJsonObject object;
        QByteArray json;
    };
    QString enqueueEncoded(const QString &action, const QString &businessId, const QString &entityId,
                           const QString &entityType, const EncodedPayload &payload, qint64 baseVersion = 0,
                           const QString &operationId = QString(), const std::optional<QString> &error = std::nullopt,
                           const QString &ownerId = QString());

    // The user signed in now: operations queued from here on are theirs, so
    // that another user signing in on this device never sends them.
    void setQueueUser(const QString &userId) { m_queueUser = userId; }
    QString queueUser() const { return m_queueUser; }
    // Called after every enqueue (on the calling thread, possibly inside the
    // caller's still open transaction).
    void setQueueObserver(std::function<void()> observer) { m_queueChanged = std::move(observer); }

    // The pending operations of the business that the user may send (their
    // own and those nobody owns), in the order they were queued, but those
    // waiting behind another (holdBehind); and the number of all of them.
    std::vector<SyncQueueData> pendingOperationsFor(const QString &businessId, const QString &userId);
    int pendingCountFor(const QString &businessId, const QString &userId);
    // Whether any such operation waits (reads one row at most).
    bool hasPendingFor(const QString &businessId, const QString &userId);
    // The businesses in which such operations of the user wait, in the order
    // their first waiting operation was queued.
    QStringList businessesWithPendingFor(const QString &userId);

    // Operations of the business that the server answered with a status other
    // than "applied" or "pending_approval" (refused: never sent again, their
    // local copies stay),
    // newest first; another user's left out.
    std::vector<SyncQueueData> refusedOperationsFor(const QString &businessId, const QString &userId);

    // ---- Writes on their way (the write road).
    //
    // Operations held back from the push: their write is being sent by the
    // road itself right now. pendingOperationsFor and pendingCountFor leave
    // them out until they are released. Kept in memory only: after a restart
    // nothing is held back and the push sends whatever a crash left queued.
    void holdBack(const QStringList &operationIds);
    void release(const QStringList &operationIds);

    // Whether the operation is held back now.
    bool isHeldBack(const QString &operationId) const { return m_heldBack.contains(operationId); }
    // Operations whose write's request is out now (sent by the write road,
    // no answer yet). In memory only; what outlives the run is
    // markMayHaveLeft.
    void markOnItsWay(const QStringList &operationIds);
    void markArrived(const QStringList &operationIds);
    bool isOnItsWay(const QString &operationId) const { return m_onItsWay.contains(operationId); }

    // ---- What the device knows about overlap, kept with the queue
    // (schema::syncQueueMarks). Each joins the caller's open transaction, so
    // that the mark is written with the keep or the send it belongs to.
    //
    // The request carrying these operations may leave (or has left) and its
    // answer is not read: the server may hold their bodies, so they are never
    // rewritten, in this run or after a restart.
    void markMayHaveLeft(const QStringList &operationIds);
    // The same for every operation the push reads now (pendingOperationsFor):
    // it is about to carry them.
    void markCarried(const QString &businessId, const QString &userId);
    // The request certainly did not leave (refused before anything was
    // sent); with a note, why the operations wait (as noteWhyWaiting), in
    // the same commit. A remark, as that note is.
    void markNotLeft(const QStringList &operationIds, const std::optional<QString> &note = std::nullopt);
    // Whether the operation's request may have left: marked so, out now, or
    // kept with a note that it may have reached the server (a queue from
    // before the marks were kept).
    bool mayHaveLeft(const QString &operationId);
    // Holds operations behind another: they depend on it (a payment on the
    // debt of a sale on its way, the next step of one confirmation) and are
    // not pushed until it is settled and what they name of it is known.
    void holdBehind(const QString &leader, const QStringList &followers);
    // The pending operations waiting behind these.
    QStringList followersOf(const QStringList &leaders);
    // They wait no more (their leader was settled and they were renamed, or
    // they were settled themselves).
    void releaseFollowers(const QStringList &leaders);
    void releaseWaiting(const QStringList &followers);
    // The pending operations of the business that wait behind another, with
    // the operation each waits behind, in queue order.
    struct WaitingBehind {
        SyncQueueData follower;
        QString leader;
    };
    std::vector<WaitingBehind> waitingBehindFor(const QString &businessId);

    // Deletes these operations from the queue, with their owners and marks:
    // the write road settled them itself.
    void removeOperations(const QStringList &operationIds);
    // Marks those of these operations that still wait as refused with the
    // server's words: never sent again, listed among the refused changes,
    // their local copies keeping the refused mark (as a push's refusal).
    void markRefused(const QStringList &operationIds, const QString &reason);
    // Gives the local record with that id (of the business) another id, in
    // its row and in its payload's "id": a record made under a device id
    // that the server has named.
    void renameLocalRecord(const QString &businessId, const QString &from, const QString &to);

    // Notes why the pending operations with these ids wait (their error
    // text; an empty note takes an earlier one off). The note is a remark,
    // not a write: its commit does not wait for the disk, so a power cut
    // before the next commit may lose it, never the operations, which were
    // committed before.
    void noteWhyWaiting(const QStringList &operationIds, const QString &note);

    // One online-only write stored before its first attempt (see
    // schema::writeOutbox); saving an id again replaces its row.
    struct OutboxWrite {
        QString operationId;
        QString businessId;
        QString userId;
        QString baseUrl;
        QString method;
        QString path;
        std::optional<QString> bodyJson;
        std::optional<QString> queryJson;
        QDateTime createdAt;
    };
    void saveOutboxWrite(const OutboxWrite &write);
    void removeOutboxWrite(const QString &operationId);
    // The stored writes of one user in one business on one server, oldest first.
    std::vector<OutboxWrite> outboxWritesFor(const QString &baseUrl, const QString &businessId, const QString &userId);

    // Inserts a local record created now. An id already used by any row (in
    // any business) fails with Constraint and changes nothing.
    void saveLocalRecord(const QString &businessId, const QString &id, const QString &kind,
                         const QJsonObject &payload);
    // The same with the payload's compact JSON text made by the caller, who
    // checked its numbers (every one has a JSON form): stored as it is.
    void saveLocalRecordJson(const QString &businessId, const QString &id, const QString &kind,
                             const QByteArray &payloadJson);

    // Updates the record with that id (whatever its business and kind) to the
    // given business, kind and payload, keeping its creation time; inserts it
    // as saveLocalRecord does when no row has that id.
    void upsertLocalRecord(const QString &businessId, const QString &id, const QString &kind,
                           const QJsonObject &payload);

    // The payloads of one business and kind (exact, case-sensitive match),
    // newest first; records created in the same second come in the order they
    // were inserted. A stored payload that is not a JSON object fails the call
    // with Decoding. A record whose last change the server refused carries
    // the refused mark (core/SyncRefusal.h), which is never stored.
    QList<QJsonObject> localRecordsFor(const QString &businessId, const QString &kind);

    // A sale made on this device as its pages read it (created_at in UTC).
    // refusal holds the server's words when the server refused the sale's
    // queued operation (the refused mark, core/SyncRefusal.h): read from the
    // queue each time, never stored.
    struct LocalSaleRead {
        QString id;
        QString receiptNumber;
        double total = 0;
        QDateTime createdAt;
        QString refusal;
    };
    // The local sales of one business, newest first; sales made in the same
    // second come in the order they were made.
    std::vector<LocalSaleRead> localSalesFor(const QString &businessId);
    // The local sales of one business that have queued operations, in the
    // order of localSalesFor; one read of the sales joined with the queue.
    std::vector<QueuedLocalSale> queuedSalesFor(const QString &businessId);

    // Net offline stock change per product of one business: the sum of its
    // movement quantities (sales negative, receipts and purchases positive).
    // Products without movements have no entry.
    QMap<QString, double> rezorDeltasByProductId(const QString &businessId);

private:
    friend class TableBase;

    // The records of the business whose last queued change the server
    // refused, with the server's words; read again only after the database
    // changed.
    const QHash<QString, QString> &refusedRecords(const QString &businessId);

    // Keeps one level of transaction() open; see transaction().
    class TransactionScope {
    public:
        explicit TransactionScope(AppDatabase &db);
        ~TransactionScope();
        TransactionScope(const TransactionScope &) = delete;
        TransactionScope &operator=(const TransactionScope &) = delete;
        void commit();
        void abandon(std::exception_ptr reason) noexcept;

    private:
        AppDatabase &m_db;
        bool m_done = false;
    };

    // The WHERE condition of the operations pendingOperationsFor reads, the
    // held-back ones left out; args receives its values.
    QString sendableCondition(const QString &businessId, const QString &userId, QVariantList &args) const;
    // The same for every business: args gets the user's values appended.
    QString sendableCondition(const QString &userId, QVariantList &args) const;
    // The sendable operations that wait behind no other: what a push carries.
    QString pushableCondition(const QString &businessId, const QString &userId, QVariantList &args) const;

    // Rows of a read statement, each in select-list order.
    std::vector<QVariantList> query(const QString &sql, const QVariantList &args);
    // Runs a write statement; returns the number of rows it changed.
    int write(const QString &sql, const QVariantList &args);
    // Whether a read statement gives any row (stepped once on the driver's
    // connection, as write() steps).
    bool anyRow(const QString &sql, const QVariantList &args);
    // The prepared statement for the text, prepared on its first use and kept
    // while the file is open (the same inserts and reads come again and again).
    QSqlQuery &statement(const QString &sql, const char *what);
    // The same for write() and anyRow(): prepared on the driver's own connection.
    sqlite3_stmt *writeStatement(const QString &sql);
    void dropWriteStatements();
    void dropStatements();

    // Runs body as one transaction whose commit does not wait for the disk
    // (a remark, see noteWhyWaiting); joins an open transaction as it is.
    void remark(const std::function<void()> &body);
    void markWaiting(const QStringList &operationIds, const QString &note);

    sqlite3 *handle();

    void checkContext() const;
    void ensureOpen();
    void openAndMigrate();
    void beginTransaction();
    void endTransaction(bool bodySucceeded, const QString &failure);
    QDateTime now() const;

    Clock &m_clock;
    QString m_filePath;
    QString m_connectionName;
    QThread *m_thread = nullptr;
    bool m_opened = false;
    bool m_connectionAdded = false;
    std::optional<DatabaseError> m_failure;
    std::unique_ptr<QHash<QString, QSqlQuery>> m_statements;
    QHash<QString, sqlite3_stmt *> m_writeStatements;
    sqlite3 *m_handle = nullptr;
    QString m_queueUser;
    std::function<void()> m_queueChanged;
    QSet<QString> m_heldBack;
    QSet<QString> m_onItsWay;
    struct RefusedCache {
        QString businessId;
        qint64 changes = -1; // total_changes() when read
        QHash<QString, QString> reasons;
    };
    RefusedCache m_refused;
    // Transaction state.
    int m_depth = 0;
    int m_loopLevel = 0;
    bool m_rollbackOnly = false;
    QString m_rollbackReason;
};

} // namespace kivo
