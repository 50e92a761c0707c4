/*
 * Keeps the queue of operations to send, the outbox of writes and the local records in one SQLite
 * file. The file is opened and upgraded at first use: queries and writes pass through ensureOpen,
 * which also checks the calling thread and event loop. Reads with query() use cached Qt
 * statements, while write() and anyRow() step raw SQLite statements on the same connection, so
 * both see the same transaction. Transactions nest by a depth counter, and only the outermost one
 * commits or rolls back. Lists of records and sales are joined with the refusals found in the
 * queue.
 */
#include "database/AppDatabase.h"
#include "database/BoundStatement.h"

#include "core/SyncRefusal.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QThread>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace kivo {

namespace {

constexpr int kSqliteConstraint = 19;

DatabaseError errorOf(const QSqlError &error, const QString &what)
{
    const QString text = error.text();
    // The low byte of an extended result code is its primary code.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    // An extended code such as 2067 is 8 * 256 + 19, so its low byte marks it as a constraint
    // failure. The wording is the second way to tell, for a driver code that is not a number.
    const bool constraint = (numeric && (code & 0xff) == kSqliteConstraint)
        || text.contains(QLatin1String("constraint failed"), Qt::CaseInsensitive);
    return DatabaseError(constraint ? DatabaseErrorKind::Constraint : DatabaseErrorKind::Statement,
                         what + QStringLiteral(": ") + text);
}

// Declared ahead because the two overloads call each other to reach numbers nested in objects and
// arrays.
bool allFinite(const QJsonValue &value);

bool allFinite(const QJsonObject &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allFinite(it.value()))
            return false;
    }
    return true;
}

bool allFinite(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isObject())
        return allFinite(value.toObject());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const auto &item : array) {
            if (!allFinite(item))
                return false;
        }
    }
    return true;
}

// The payload's compact JSON text: the one given (made from it before), or
// made now.
QString encodePayload(const QJsonObject &payload, const QByteArray &made = QByteArray())
{
    // JSON has no form for NaN or infinity; Qt would silently write null.
    if (!allFinite(payload))
        throw DatabaseError(DatabaseErrorKind::Encoding,
                            QStringLiteral("the payload holds a number that has no JSON form"));
    // Bytes made before are taken as they are. Only the object was checked above, so the two must
    // describe the same payload.
    return QString::fromUtf8(made.isEmpty() ? QJsonDocument(payload).toJson(QJsonDocument::Compact) : made);
}

// A local record as stored: without the refused mark, which is read from
// the queue each time.
QJsonObject storedRecord(QJsonObject payload)
{
    payload.remove(kSyncRefusedField);
    return payload;
}

// Throws instead of giving an empty object, so that a damaged record is not mistaken for an empty
// one. The id in the message tells which row it is.
QJsonObject decodePayload(const QString &text, const QString &id)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw DatabaseError(DatabaseErrorKind::Decoding,
                            QStringLiteral("the stored payload of record %1 is not a JSON object").arg(id));
    return doc.object();
}

} // namespace

// Touches no file yet. The constructing thread becomes the only one that may use the database, and
// the random part of the connection name keeps two instances apart in Qt's process-wide list of
// connections.
AppDatabase::AppDatabase(Clock &clock, QString filePath)
    : m_clock(clock),
      m_filePath(std::move(filePath)),
      m_connectionName(QStringLiteral("kivo_db_") + newUuidV4()),
      m_thread(QThread::currentThread())
{
}

AppDatabase::~AppDatabase()
{
    // Nothing was registered with Qt if the database was not used or failed before the connection
    // was added.
    if (!m_connectionAdded)
        return;
    dropStatements();
    {
        // The inner block destroys this handle before removeDatabase, which needs the connection
        // to be no longer in use.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            // A transaction still open here was never committed, so its writes are dropped.
            if (m_depth > 0)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QDateTime AppDatabase::now() const
{
    return m_clock.nowUtc();
}

// Guards the one connection against two kinds of misuse. Example for the second: a transaction
// begun at loop level 1 runs a dialog, whose own loop is level 2. A timer firing there would put
// its writes into the unfinished transaction, so it is refused. With no transaction open, the
// level does not matter.
void AppDatabase::checkContext() const
{
    QThread *current = QThread::currentThread();
    if (current != m_thread)
        throw DatabaseError(DatabaseErrorKind::WrongContext,
                            QStringLiteral("the local database was used from another thread"));
    if (m_depth > 0 && current->loopLevel() != m_loopLevel)
        throw DatabaseError(DatabaseErrorKind::WrongContext,
                            QStringLiteral("a statement from a nested event loop met an open transaction"));
}

void AppDatabase::ensureOpen()
{
    checkContext();
    // A failed opening is remembered and thrown again at each later use, so this object does not
    // try a second time.
    if (m_failure)
        throw *m_failure;
    if (!m_opened)
        openAndMigrate();
}

// Prepares folder and file, opens the connection, sets the journal and brings the tables up to
// date. m_opened is set only at the very end, so a failure on the way cannot leave a half-prepared
// database in use.
void AppDatabase::openAndMigrate()
{
    // Stores the error before throwing it, which is what ensureOpen repeats afterwards.
    const auto fail = [this](DatabaseErrorKind kind, const QString &message) {
        m_failure = DatabaseError(kind, message);
        throw *m_failure;
    };

    if (m_filePath.isEmpty())
        fail(DatabaseErrorKind::Open, QStringLiteral("no location for the local database"));
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!makeFolderForPrivateFiles(folder))
        fail(DatabaseErrorKind::Open, QStringLiteral("cannot create the folder %1").arg(folder));
    // Readable by the user only, with its log (a file that cannot be narrowed is still used).
    if (!preparePrivateDatabaseFile(m_filePath))
        qCWarning(lcDb).noquote() << "the local database could not be made private:" << m_filePath;

    sqlite::setUpSqlite();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Set before open(), so that the destructor removes the connection even if opening fails.
    m_connectionAdded = true;
    db.setDatabaseName(m_filePath);
    if (!db.open())
        fail(DatabaseErrorKind::Open, QStringLiteral("cannot open %1: %2").arg(m_filePath, db.lastError().text()));

    try {
        QSqlQuery q(db);
        // A write-ahead log with full synchronisation: a committed transaction
        // (a confirmed sale) is on the disk before the call returns, and
        // survives a crash of the program or a power cut.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            throw errorOf(q.lastError(), QStringLiteral("cannot choose the journal"));
        q.finish();
        if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            throw errorOf(q.lastError(), QStringLiteral("cannot choose the synchronisation"));
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            throw errorOf(q.lastError(), QStringLiteral("cannot read the schema version"));
        // SQLite gives 0 for a file whose version was never set, such as one just created.
        const int version = q.value(0).toInt();
        q.finish();
        // A file at the current version, or made by a newer build, is used as
        // it is: lowering its version would make that build upgrade it again.
        if (version < kSchemaVersion) {
            if (!db.transaction())
                throw errorOf(db.lastError(), QStringLiteral("cannot start the upgrade"));
            try {
                std::vector<const TableSpec *> create;
                if (version == 0) {
                    // A new file gets the full set of tables at once; the steps below are for
                    // older files only.
                    create = schema::allTables();
                } else {
                    // Each step adds the tables a version lacks. A file at version 2 skips the
                    // local records and gets the queue owners, the write outbox and the queue
                    // marks.
                    if (version < 2)
                        create.push_back(&schema::localRecords());
                    if (version < 3)
                        create.push_back(&schema::syncQueueOwners());
                    if (version < 4)
                        create.push_back(&schema::writeOutbox());
                    // Has no condition of its own, because being below the current version is
                    // enough. That holds only while this is the newest step.
                    create.push_back(&schema::syncQueueMarks());
                }
                for (const TableSpec *table : create) {
                    if (!q.exec(table->createSql()))
                        throw errorOf(q.lastError(), QStringLiteral("cannot create %1").arg(table->name));
                }
                if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
                    throw errorOf(q.lastError(), QStringLiteral("cannot store the schema version"));
                if (!db.commit())
                    throw errorOf(db.lastError(), QStringLiteral("cannot finish the upgrade"));
            } catch (...) {
                // Undoes the tables created so far, so the next start finds the old version and
                // can run the upgrade again.
                db.rollback();
                throw;
            }
        }
    } catch (const DatabaseError &e) {
        // The query object went out of scope with the try block, so no statement is left on the
        // connection as it closes. The failure is passed on as Migration, whatever its first kind.
        db.close();
        fail(DatabaseErrorKind::Migration, e.message());
    }
    m_opened = true;
}

int AppDatabase::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version"), {});
    return rows.empty() || rows.front().isEmpty() ? 0 : rows.front().front().toInt();
}

// Gives the prepared statement for this exact text, preparing it at first use. The reference
// points into the cache, so use it up before asking for another statement: an insertion or a
// clearing may invalidate it.
QSqlQuery &AppDatabase::statement(const QString &sql, const char *what)
{
    // Statement texts come from a small fixed set; a runaway set (lists of
    // ever new lengths in IN conditions) is simply started again.
    constexpr qsizetype kMaxStatements = 128;
    if (!m_statements)
        m_statements = std::make_unique<QHash<QString, QSqlQuery>>();
    auto it = m_statements->find(sql);
    if (it != m_statements->end())
        return *it;
    if (m_statements->size() >= kMaxStatements)
        m_statements->clear();
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    // Rows are read once from first to last, so Qt need not keep those already passed.
    q.setForwardOnly(true);
    // A statement that cannot be prepared is thrown before it reaches the cache.
    if (!q.prepare(sql))
        throw errorOf(q.lastError(), QStringLiteral("cannot prepare %1").arg(QLatin1String(what)));
    return *m_statements->insert(sql, q);
}

void AppDatabase::dropStatements()
{
    // Statements must go before their connection closes.
    m_statements.reset();
    dropWriteStatements();
}

// Copies the whole result before returning, so callers may run other statements, even the same
// one, while they loop over the rows. Values are bound by position and must follow the order of
// the "?" marks.
std::vector<QVariantList> AppDatabase::query(const QString &sql, const QVariantList &args)
{
    ensureOpen();
    QSqlQuery &q = statement(sql, "a read");
    for (qsizetype i = 0; i < args.size(); ++i)
        q.bindValue(int(i), args.at(i));
    if (!q.exec()) {
        // The error is read before finish(), which may reset it.
        const DatabaseError error = errorOf(q.lastError(), QStringLiteral("cannot read"));
        q.finish();
        throw error;
    }
    std::vector<QVariantList> rows;
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        rows.push_back(std::move(row));
    }
    // Resets the statement so it holds no read position in the file.
    q.finish();
    return rows;
}

namespace dbdetail {

// Reads the connection's latest error, so it must be called before anything else is done on that
// connection.
DatabaseError sqliteError(sqlite3 *db, const QString &what)
{
    const int code = sqlite3_extended_errcode(db);
    return DatabaseError((code & 0xff) == kSqliteConstraint ? DatabaseErrorKind::Constraint : DatabaseErrorKind::Statement,
                         what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace dbdetail

using dbdetail::BoundStatement;
using dbdetail::sqliteError;

// Raw counterpart of statement(): the cache owns the returned pointer, and callers must not
// finalize it. It stays valid until dropWriteStatements runs.
sqlite3_stmt *AppDatabase::writeStatement(const QString &sql)
{
    constexpr qsizetype kMaxStatements = 128;
    const auto it = m_writeStatements.constFind(sql);
    if (it != m_writeStatements.cend())
        return *it;
    if (m_writeStatements.size() >= kMaxStatements)
        dropWriteStatements();
    // Must come after the possible drop above, which also clears m_handle; the lines below use
    // that member directly.
    handle();
    sqlite3_stmt *stmt = nullptr;
    // The length is in bytes, not characters: "COMMIT" has 6 characters and gives 12.
    if (sqlite3_prepare16_v2(m_handle, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw sqliteError(m_handle, QStringLiteral("cannot prepare a write"));
    }
    m_writeStatements.insert(sql, stmt);
    return stmt;
}

// Takes SQLite's own connection out of the Qt driver and keeps it. The type name is checked first
// because the cast would be meaningless for any other driver.
sqlite3 *AppDatabase::handle()
{
    if (!m_handle) {
        const QVariant driver = QSqlDatabase::database(m_connectionName, false).driver()->handle();
        if (!driver.isValid() || qstrcmp(driver.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3 *const *>(driver.constData()))
            throw DatabaseError(DatabaseErrorKind::Statement, QStringLiteral("the database connection is not SQLite"));
        m_handle = *static_cast<sqlite3 *const *>(driver.constData());
    }
    return m_handle;
}

// The hash holds plain pointers, so each statement has to be finalized by hand before the entries
// are cleared.
void AppDatabase::dropWriteStatements()
{
    for (sqlite3_stmt *stmt : std::as_const(m_writeStatements))
        sqlite3_finalize(stmt);
    m_writeStatements.clear();
    // The connection may close next: its handle is taken again at the next write.
    m_handle = nullptr;
}

// Gives the number of rows changed by the latest INSERT, UPDATE or DELETE. For BEGIN, COMMIT or
// ROLLBACK the number still belongs to an earlier statement and means nothing.
int AppDatabase::write(const QString &sql, const QVariantList &args)
{
    ensureOpen();
    // Stepped on the driver's connection itself: the same transaction, no
    // copies of the values on the way.
    const BoundStatement bound(writeStatement(sql), args);
    if (!bound.ok)
        throw sqliteError(m_handle, QStringLiteral("cannot write"));
    sqlite3_stmt *stmt = bound.stmt;
    int rc = sqlite3_step(stmt);
    // Rows that a statement gives back are passed over, since it has finished its work only at
    // SQLITE_DONE.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        throw sqliteError(m_handle, QStringLiteral("cannot write"));
    return sqlite3_changes(m_handle);
}

bool AppDatabase::anyRow(const QString &sql, const QVariantList &args)
{
    // The statement comes from the same cache as those of write(), so the check sees the
    // uncommitted rows of an open transaction.
    ensureOpen();
    // Reset at once: the statement holds no read position in the file.
    const BoundStatement bound(writeStatement(sql), args);
    return bound.nextRow();
}

// ---- Transactions

AppDatabase::TransactionScope::TransactionScope(AppDatabase &db) : m_db(db)
{
    m_db.beginTransaction();
}

AppDatabase::TransactionScope::~TransactionScope()
{
    // A scope left without commit(), for example by an exception, counts as failed.
    if (!m_done)
        abandon(nullptr);
}

void AppDatabase::TransactionScope::commit()
{
    // Set before the end is tried: if the commit throws, the destructor must not end the
    // transaction a second time and lower the depth twice.
    m_done = true;
    m_db.endTransaction(true, QString());
}

// Ends the transaction as failed, with the text of the given exception as the reason. It does
// nothing after a commit or an earlier abandon, and it lets no exception out because the
// destructor calls it too.
void AppDatabase::TransactionScope::abandon(std::exception_ptr reason) noexcept
{
    if (m_done)
        return;
    m_done = true;
    QString text = QStringLiteral("a step failed");
    if (reason) {
        try {
            std::rethrow_exception(reason);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            // Not a standard exception: the generic text above names the failure.
        }
    }
    try {
        m_db.endTransaction(false, text);
    } catch (...) {
        // Ending a failed transaction only rolls back; the step's own failure
        // reaches the caller.
        qCWarning(lcDb, "rolling back a failed transaction failed: %s", qPrintable(failureText(std::current_exception())));
    }
}

// Only the outermost call sends BEGIN; inner ones just raise the depth. The depth goes up last, so
// a BEGIN that throws leaves it at 0 and no transaction is counted as open.
void AppDatabase::beginTransaction()
{
    ensureOpen();
    if (m_depth == 0) {
        // Prepared once like every other statement (a transaction per write).
        write(QStringLiteral("BEGIN"), {});
        m_rollbackOnly = false;
        m_rollbackReason.clear();
        // checkContext compares later statements with this level for as long as the transaction is
        // open.
        m_loopLevel = QThread::currentThread()->loopLevel();
    }
    ++m_depth;
}

// Ends one level. Suppose an inner step fails inside an outer transaction: the depth goes from 2
// to 1 and the transaction is only marked. When the outer one then tries to commit, the depth
// reaches 0, everything is rolled back and RolledBack is thrown, so its caller does not believe
// the data was stored.
void AppDatabase::endTransaction(bool bodySucceeded, const QString &failure)
{
    // Lowered first, so that the closing COMMIT or ROLLBACK runs at depth 0, where checkContext no
    // longer compares loop levels.
    --m_depth;
    // The first failure gives the reason; later ones do not replace it.
    if (!bodySucceeded && !m_rollbackOnly) {
        m_rollbackOnly = true;
        m_rollbackReason = failure;
    }
    if (m_depth > 0)
        return;

    const auto rollback = [this] {
        try {
            write(QStringLiteral("ROLLBACK"), {});
        } catch (const DatabaseError &e) {
            // Nothing was committed; SQLite has already ended the transaction.
            qCWarning(lcDb).noquote() << "rolling back failed:" << e.message();
        }
    };
    if (m_rollbackOnly) {
        rollback();
        m_rollbackOnly = false;
        // A body that failed already has its own error on the way to the caller, so only one that
        // believed it had succeeded is told here.
        if (bodySucceeded)
            throw DatabaseError(DatabaseErrorKind::RolledBack,
                                QStringLiteral("nothing was written because a step failed: %1").arg(m_rollbackReason));
        return;
    }
    try {
        write(QStringLiteral("COMMIT"), {});
    } catch (const DatabaseError &e) {
        // A refused COMMIT can leave the transaction open, and the next BEGIN would then fail.
        rollback();
        throw DatabaseError(e.kind(), QStringLiteral("cannot commit: ") + e.message());
    }
}

// ---- Operations

QString AppDatabase::enqueue(const QString &action, const QString &businessId, const QString &entityId,
                             const QString &entityType, const QJsonObject &payload, qint64 baseVersion,
                             const QString &givenOperationId, const std::optional<QString> &error,
                             const QString &ownerId)
{
    // The empty bytes tell enqueueEncoded to encode the object itself.
    return enqueueEncoded(action, businessId, entityId, entityType, EncodedPayload{payload, QByteArray()}, baseVersion,
                          givenOperationId, error, ownerId);
}

// Puts an operation and its owner into the queue in one transaction and gives back the operation
// id. Passing the id of a queued operation replaces its contents, which is how it can be tried
// again with a changed payload.
QString AppDatabase::enqueueEncoded(const QString &action, const QString &businessId, const QString &entityId,
                                    const QString &entityType, const EncodedPayload &payload, qint64 baseVersion,
                                    const QString &givenOperationId, const std::optional<QString> &error,
                                    const QString &ownerId)
{
    const QString id = transaction([&] {
        const QString operationId = givenOperationId.isEmpty() ? newUuidV4() : givenOperationId;
        const QString payloadJson = encodePayload(payload.object, payload.json);
        // Stores a null text as an empty one. Only the error keeps the difference, since there
        // NULL means that none was given.
        const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
        // One statement: a new id is inserted; a queued one is rewritten in
        // place (its rowid, so its place in the queue, and its creation time
        // kept) and made pending again.
        write(QStringLiteral("INSERT INTO sync_queue (operation_id, business_id, entity_type, entity_id, action, "
                             "base_version, payload_json, error, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(operation_id) DO UPDATE SET business_id = excluded.business_id, "
                             "entity_type = excluded.entity_type, entity_id = excluded.entity_id, "
                             "action = excluded.action, base_version = excluded.base_version, "
                             "payload_json = excluded.payload_json, status = 'pending', error = excluded.error"),
              {text(operationId), text(businessId), text(entityType), text(entityId), text(action), baseVersion,
               payloadJson, error ? QVariant(text(*error)) : QVariant(QMetaType(QMetaType::QString)),
               now().toSecsSinceEpoch()});
        // Without a given owner the current queue user is taken. If that is empty too, no owner
        // row is written and the operation can be sent by any user. An owner already stored is
        // kept when the operation is queued again.
        const QString owner = ownerId.isEmpty() ? m_queueUser : ownerId;
        if (!owner.isEmpty())
            write(QStringLiteral("INSERT OR IGNORE INTO sync_queue_owners (operation_id, user_id) VALUES (?, ?)"),
                  {operationId, owner});
        return operationId;
    });
    // Runs after this method's own transaction has ended. Inside an outer transaction the new row
    // is not committed yet at this point.
    if (m_queueChanged)
        m_queueChanged();
    return id;
}

namespace {

// Pending operations that the user may send: their own and those nobody
// owns. The owner is looked up by each row's key, so that a read that stops
// at its first row never reads every owner.
const QString kSendableCondition = QStringLiteral(
    "status = 'pending' AND NOT EXISTS (SELECT 1 FROM sync_queue_owners AS owner "
    "WHERE owner.operation_id = sync_queue.operation_id AND owner.user_id <> ?)");

} // namespace

// Builds the condition and appends its values to args in the order of the "?" marks, so whatever
// is already in args must belong to marks that stand earlier in the statement. With two writes
// held back the text ends in "NOT IN (?, ?)" and args gains the user and both ids.
QString AppDatabase::sendableCondition(const QString &userId, QVariantList &args) const
{
    args << userId;
    if (m_heldBack.isEmpty())
        return kSendableCondition;
    // The few writes on their way now are left out by the statement itself.
    QStringList marks;
    for (const QString &id : m_heldBack) {
        marks << QStringLiteral("?");
        args << id;
    }
    return kSendableCondition + QStringLiteral(" AND operation_id NOT IN (%1)").arg(marks.join(QStringLiteral(", ")));
}

QString AppDatabase::sendableCondition(const QString &businessId, const QString &userId, QVariantList &args) const
{
    // Starts args afresh, unlike the overload above. The business comes first because its mark
    // does.
    args = {businessId};
    return QStringLiteral("business_id = ? AND ") + sendableCondition(userId, args);
}

// Narrower than sendableCondition: it picks what may go out now, while the counts also include
// operations that still wait behind another.
QString AppDatabase::pushableCondition(const QString &businessId, const QString &userId, QVariantList &args) const
{
    // An operation waiting behind another goes once that one is settled.
    return sendableCondition(businessId, userId, args)
        + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sync_queue_marks AS mark WHERE mark.operation_id = "
                         "sync_queue.operation_id AND mark.waits_behind IS NOT NULL)");
}

std::vector<SyncQueueData> AppDatabase::pendingOperationsFor(const QString &businessId, const QString &userId)
{
    QStringList columns;
    // The columns are named in schema order, the order in which the values reach fromColumns.
    for (const ColumnSpec &column : schema::syncQueue().columns)
        columns << schema::quoted(column.name);
    QVariantList args;
    const QString where = pushableCondition(businessId, userId, args);
    // Row ids give the order of queueing, and an operation that was rewritten keeps its place.
    const QString sql = QStringLiteral("SELECT %1 FROM sync_queue WHERE %2 ORDER BY rowid").arg(columns.join(", "), where);
    std::vector<SyncQueueData> rows;
    for (const QVariantList &values : query(sql, args))
        rows.push_back(SyncQueueData::fromColumns(values));
    return rows;
}

// Counts with sendableCondition, so the number can be higher than the list from
// pendingOperationsFor: operations waiting behind another are counted but not listed.
int AppDatabase::pendingCountFor(const QString &businessId, const QString &userId)
{
    QVariantList args;
    const QString where = sendableCondition(businessId, userId, args);
    const auto rows = query(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE ") + where, args);
    return rows.empty() || rows.front().isEmpty() ? 0 : rows.front().front().toInt();
}

bool AppDatabase::hasPendingFor(const QString &businessId, const QString &userId)
{
    QVariantList args;
    const QString where = sendableCondition(businessId, userId, args);
    // Stops at the first match, which is cheaper than counting when only yes or no is needed.
    return anyRow(QStringLiteral("SELECT 1 FROM sync_queue WHERE ") + where + QStringLiteral(" LIMIT 1"), args);
}

// Lists each business once, the one with the oldest waiting operation first. If rows 3 and 7
// belong to A and row 5 to B, the result is A, B. An empty business id is left out.
QStringList AppDatabase::businessesWithPendingFor(const QString &userId)
{
    QVariantList args;
    const QString where = sendableCondition(userId, args);
    QStringList businesses;
    for (const QVariantList &values :
         query(QStringLiteral("SELECT business_id FROM sync_queue WHERE ") + where
                   + QStringLiteral(" GROUP BY business_id ORDER BY MIN(rowid)"),
               args)) {
        const QString id = values.value(0).toString();
        if (!id.isEmpty())
            businesses << id;
    }
    return businesses;
}

// Names the statuses that are not refusals, so an unfamiliar status counts as refused. Operations
// of other users are left out, those without an owner are included, and the newest come first.
std::vector<SyncQueueData> AppDatabase::refusedOperationsFor(const QString &businessId, const QString &userId)
{
    QStringList columns;
    for (const ColumnSpec &column : schema::syncQueue().columns)
        columns << schema::quoted(column.name);
    const QString sql =
        QStringLiteral("SELECT %1 FROM sync_queue WHERE business_id = ? AND status NOT IN "
                       "('pending', 'applied', 'pending_approval') AND operation_id NOT IN (SELECT operation_id FROM "
                       "sync_queue_owners WHERE user_id <> ?) ORDER BY created_at DESC, rowid DESC")
            .arg(columns.join(QStringLiteral(", ")));
    std::vector<SyncQueueData> rows;
    for (const QVariantList &values : query(sql, {businessId, userId}))
        rows.push_back(SyncQueueData::fromColumns(values));
    return rows;
}

// Maps record ids to the reason their change was refused, keeping the result for one business at a
// time. The returned reference is good only until the next call, which may refill the map.
const QHash<QString, QString> &AppDatabase::refusedRecords(const QString &businessId)
{
    const auto changed = query(QStringLiteral("SELECT total_changes()"), {});
    // total_changes() counts the rows changed through this connection since it was opened, so an
    // equal number means that nothing was written here since the last look. A missing answer gives
    // -1, which is not accepted as a match.
    const qint64 changes = changed.empty() || changed.front().isEmpty() ? -1 : changed.front().front().toLongLong();
    if (changes >= 0 && changes == m_refused.changes && businessId == m_refused.businessId)
        return m_refused.reasons;
    // Filled with an empty map first, so the early return below leaves a valid cached answer.
    m_refused = RefusedCache{businessId, changes, {}};
    // Mostly nothing was refused: one look for a refused operation spares
    // reading every waiting operation of a long queue in order.
    if (query(QStringLiteral("SELECT 1 FROM sync_queue WHERE business_id = ? AND status NOT IN ('applied', 'pending', "
                             "'pending_approval') LIMIT 1"),
              {businessId})
            .empty())
        return m_refused.reasons;
    // In the order queued: a later change still waiting for the push takes
    // the mark off again (the user changed the record after the refusal).
    for (const QVariantList &values :
         query(QStringLiteral("SELECT entity_id, status, error FROM sync_queue WHERE business_id = ? AND status NOT IN "
                              "('applied', 'pending_approval') ORDER BY created_at, rowid"),
               {businessId})) {
        const QString entity = values.value(0).toString();
        const QString status = values.value(1).toString();
        if (status == QLatin1String("pending")) {
            // A record refused, then changed and waiting, ends without a mark; if that change is
            // refused as well, the later row puts the mark back with the new reason.
            m_refused.reasons.remove(entity);
            continue;
        }
        const QVariant error = values.value(2);
        m_refused.reasons.insert(entity, refusalReason(status, error.isNull() ? std::nullopt
                                                                              : std::optional<QString>(error.toString())));
    }
    return m_refused.reasons;
}

// A stored row that clashes with the new one on a unique key is removed and written anew, not
// updated in place as in the sync queue. A write without a valid creation time gets the present
// one.
void AppDatabase::saveOutboxWrite(const OutboxWrite &w)
{
    transaction([&] {
        write(QStringLiteral("INSERT OR REPLACE INTO write_outbox (operation_id, business_id, user_id, base_url, method, "
                             "path, body_json, query_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {w.operationId, w.businessId, w.userId, w.baseUrl, w.method, w.path,
               w.bodyJson ? QVariant(*w.bodyJson) : QVariant(QMetaType(QMetaType::QString)),
               w.queryJson ? QVariant(*w.queryJson) : QVariant(QMetaType(QMetaType::QString)),
               (w.createdAt.isValid() ? w.createdAt : now()).toSecsSinceEpoch()});
    });
}

void AppDatabase::removeOutboxWrite(const QString &operationId)
{
    transaction([&] { write(QStringLiteral("DELETE FROM write_outbox WHERE operation_id = ?"), {operationId}); });
}

// Address, business and user must all match, so a write is not handed out for another server or
// another user.
std::vector<AppDatabase::OutboxWrite> AppDatabase::outboxWritesFor(const QString &baseUrl, const QString &businessId,
                                                                   const QString &userId)
{
    std::vector<OutboxWrite> writes;
    const auto rows = query(QStringLiteral("SELECT operation_id, business_id, user_id, base_url, method, path, body_json, "
                                           "query_json, created_at FROM write_outbox WHERE base_url = ? AND business_id = ? "
                                           "AND user_id = ? ORDER BY rowid"),
                            {baseUrl, businessId, userId});
    for (const QVariantList &row : rows) {
        OutboxWrite w;
        w.operationId = row.value(0).toString();
        w.businessId = row.value(1).toString();
        w.userId = row.value(2).toString();
        w.baseUrl = row.value(3).toString();
        w.method = row.value(4).toString();
        w.path = row.value(5).toString();
        // NULL leaves the optional unset, so a write without a body stays distinct from one whose
        // body is empty.
        if (!row.value(6).isNull())
            w.bodyJson = row.value(6).toString();
        if (!row.value(7).isNull())
            w.queryJson = row.value(7).toString();
        w.createdAt = QDateTime::fromSecsSinceEpoch(row.value(8).toLongLong(), Qt::UTC);
        writes.push_back(std::move(w));
    }
    return writes;
}

void AppDatabase::saveLocalRecord(const QString &businessId, const QString &id, const QString &kind,
                                  const QJsonObject &payload)
{
    transaction([&] {
        const QString payloadJson = encodePayload(storedRecord(payload));
        localRecords.insert(LocalRecordsCompanion::insert(id, businessId, kind, payloadJson, now()));
    });
}

// Stores the bytes as given: the checks of encodePayload and the removal of the refused mark do
// not take place here. The caller must pass a JSON object, or localRecordsFor will throw when it
// reads the row.
void AppDatabase::saveLocalRecordJson(const QString &businessId, const QString &id, const QString &kind,
                                      const QByteArray &payloadJson)
{
    transaction([&] {
        localRecords.insert(LocalRecordsCompanion::insert(id, businessId, kind, QString::fromUtf8(payloadJson), now()));
    });
}

// Safe to repeat with the same id: the later payload, kind and business win, and the record keeps
// its place in lists sorted by creation time.
void AppDatabase::upsertLocalRecord(const QString &businessId, const QString &id, const QString &kind,
                                    const QJsonObject &payload)
{
    transaction([&] {
        const QString payloadJson = encodePayload(storedRecord(payload));
        // One statement: a new id is inserted, a known one updated in place
        // (its creation time kept).
        const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
        write(QStringLiteral("INSERT INTO local_records (id, business_id, kind, payload_json, created_at) "
                             "VALUES (?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET business_id = excluded.business_id, "
                             "kind = excluded.kind, payload_json = excluded.payload_json"),
              {text(id), text(businessId), text(kind), payloadJson, now().toSecsSinceEpoch()});
    });
}

// Gives the payloads newest first and adds the refusal reason to those whose id is a refused
// entity in the queue. One payload that cannot be decoded makes the whole call throw.
QList<QJsonObject> AppDatabase::localRecordsFor(const QString &businessId, const QString &kind)
{
    const auto rows = localRecords.select(Condition::equals(QStringLiteral("business_id"), businessId)
                                              && Condition::equals(QStringLiteral("kind"), kind),
                                          {OrderTerm::desc(QStringLiteral("created_at"))});
    const QHash<QString, QString> &refused = refusedRecords(businessId);
    QList<QJsonObject> payloads;
    payloads.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto &row : rows) {
        QJsonObject payload = decodePayload(row.payloadJson, row.id);
        const auto reason = refused.constFind(row.id);
        if (reason != refused.cend())
            payload.insert(kSyncRefusedField, *reason);
        payloads << std::move(payload);
    }
    return payloads;
}

std::vector<AppDatabase::LocalSaleRead> AppDatabase::localSalesFor(const QString &businessId)
{
    // Only the columns a page reads, the instant as stored (whole seconds, UTC).
    const std::vector<QVariantList> rows = localSales.selectColumns(
        {QStringLiteral("id"), QStringLiteral("receipt_number"), QStringLiteral("total"), QStringLiteral("created_at")},
        Condition::equals(QStringLiteral("business_id"), businessId), {OrderTerm::desc(QStringLiteral("created_at"))});
    const QHash<QString, QString> &refused = refusedRecords(businessId);
    std::vector<LocalSaleRead> sales;
    sales.reserve(rows.size());
    for (const QVariantList &row : rows) {
        const QString id = row.value(0).toString();
        // value() gives an empty reason for a sale that was not refused.
        sales.push_back(LocalSaleRead{id, row.value(1).toString(), row.value(2).toDouble(),
                                      QDateTime::fromSecsSinceEpoch(row.value(3).toLongLong(), Qt::UTC), refused.value(id)});
    }
    return sales;
}

// Adds up the quantities of the local movements per product. A group whose sum is NULL counts as
// 0, and a product without movements is absent from the map.
QMap<QString, double> AppDatabase::rezorDeltasByProductId(const QString &businessId)
{
    QMap<QString, double> deltas;
    const auto groups = localRezorMovements.sumGroupBy(QStringLiteral("quantity"), QStringLiteral("product_id"),
                                                       Condition::equals(QStringLiteral("business_id"), businessId));
    for (const auto &group : groups)
        deltas.insert(group.group.toString(), group.sum.value_or(0.0));
    return deltas;
}

} // namespace kivo
