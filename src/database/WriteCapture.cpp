// The writes on their way of the local database: operations held back from
// the push, and the capture that can take a write's device copy back.

#include "database/AppDatabase.h"

#include "core/Logging.h"
#include "database/Schema.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace kivo {

// ---- Writes on their way

void AppDatabase::holdBack(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_heldBack.insert(id);
}

void AppDatabase::release(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_heldBack.remove(id);
    if (!operationIds.isEmpty() && m_queueChanged)
        m_queueChanged();
}

namespace {

// The tables a write's device copy can touch: every table but the outbox.
const std::vector<const TableSpec *> &capturedTables()
{
    static const std::vector<const TableSpec *> tables = [] {
        std::vector<const TableSpec *> out;
        for (const TableSpec *table : schema::allTables())
            if (table != &schema::writeOutbox())
                out.push_back(table);
        return out;
    }();
    return tables;
}

QString imageOf(const TableSpec &table, const char *row)
{
    // The row id too: a row put back keeps its place in the insertion order.
    QStringList pairs{QStringLiteral("'rowid', %1.rowid").arg(QString::fromLatin1(row))};
    for (const ColumnSpec &column : table.columns)
        pairs << QStringLiteral("'%1', %2.%3").arg(column.name, QString::fromLatin1(row), schema::quoted(column.name));
    return QStringLiteral("json_object(%1)").arg(pairs.join(QStringLiteral(", ")));
}

QVariant captureValueOf(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                          sqlite3_value_bytes(value)));
    }
}

} // namespace

// A capture is kept by temporary triggers of this connection: while a
// capture runs (captured()), every insert, update and delete of the captured
// tables notes, through a function of this connection, what takes it back
// (the key of an inserted row, the whole row before a change or a deletion).
// The notes live in memory beside the transaction: a rolled back transaction
// or statement drops those it made.
void AppDatabase::capturingFunction(sqlite3_context *context, int, sqlite3_value **)
{
    const auto *db = static_cast<const AppDatabase *>(sqlite3_user_data(context));
    sqlite3_result_int(context, db->m_captureKey.isEmpty() ? 0 : 1);
}

void AppDatabase::undoNoteFunction(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *db = static_cast<AppDatabase *>(sqlite3_user_data(context));
    if (count != 3 || db->m_captureKey.isEmpty())
        return sqlite3_result_null(context);
    UndoStep step;
    step.key = db->m_captureKey;
    step.table = sqlite3_value_int(values[0]);
    step.rowKey = captureValueOf(values[1]);
    if (sqlite3_value_type(values[2]) != SQLITE_NULL)
        step.image = captureValueOf(values[2]).toString();
    db->m_undo.push_back(std::move(step));
    sqlite3_result_null(context);
}

void AppDatabase::prepareCapture()
{
    ensureOpen();
    if (m_captureReady)
        return;
    // Made outside any transaction, so that a rolled back body never takes
    // the triggers with it.
    if (m_depth > 0)
        throw DatabaseError(DatabaseErrorKind::InvalidData,
                            QStringLiteral("a captured write cannot start inside another transaction"));
    sqlite3 *connection = handle();
    if (sqlite3_create_function_v2(connection, "kivo_capturing", 0, SQLITE_UTF8, this, &AppDatabase::capturingFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(connection, "kivo_undo_note", 3, SQLITE_UTF8, this, &AppDatabase::undoNoteFunction,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(DatabaseErrorKind::Statement, QStringLiteral("cannot prepare the capture of a write: ")
                                                              + QString::fromUtf8(sqlite3_errmsg(connection)));
    QStringList statements;
    const std::vector<const TableSpec *> &tables = capturedTables();
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const TableSpec &table = *tables[index];
        const QString name = table.name;
        const QString key = schema::quoted(table.primaryKey);
        const QString note = QStringLiteral("WHEN kivo_capturing() BEGIN SELECT kivo_undo_note(%1, %2, %3); END")
                                 .arg(QString::number(index));
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_insert_%1 AFTER INSERT ON main.%2 %3")
                          .arg(name, schema::quoted(name), note.arg(QStringLiteral("NEW.") + key, QStringLiteral("NULL")));
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_update_%1 AFTER UPDATE ON main.%2 %3")
                          .arg(name, schema::quoted(name), note.arg(QStringLiteral("OLD.") + key, imageOf(table, "OLD")));
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_delete_%1 AFTER DELETE ON main.%2 %3")
                          .arg(name, schema::quoted(name), note.arg(QStringLiteral("OLD.") + key, imageOf(table, "OLD")));
    }
    try {
        for (const QString &sql : statements)
            write(sql, {});
    } catch (const DatabaseError &e) {
        dropStatements();
        throw DatabaseError(e.kind(), QStringLiteral("cannot prepare the capture of a write: ") + e.message());
    }
    // The statements prepared before name a schema that changed.
    dropStatements();
    m_captureReady = true;
}

AppDatabase::CaptureScope::CaptureScope(AppDatabase &db, const QString &key) : m_db(db)
{
    if (!db.m_captureReady)
        throw DatabaseError(DatabaseErrorKind::InvalidData, QStringLiteral("the capture of a write was not prepared"));
    db.m_captureKey = key;
}

AppDatabase::CaptureScope::~CaptureScope() { m_db.m_captureKey.clear(); }

void AppDatabase::undoCaptured(const QString &key)
{
    ensureOpen();
    if (!m_captureReady)
        return;
    std::vector<UndoStep> steps;
    for (auto it = m_undo.crbegin(); it != m_undo.crend(); ++it)
        if (it->key == key)
            steps.push_back(*it);
    transaction([&] {
        for (const UndoStep &step : steps) {
            const TableSpec &table = *capturedTables().at(std::size_t(step.table));
            if (step.image.isNull()) {
                write(QStringLiteral("DELETE FROM main.%1 WHERE %2 = ?").arg(schema::quoted(table.name), schema::quoted(table.primaryKey)),
                      {step.rowKey});
                continue;
            }
            QStringList columns{QStringLiteral("rowid")};
            QStringList values{QStringLiteral("json_extract(?1, '$.rowid')")};
            for (const ColumnSpec &column : table.columns) {
                columns << schema::quoted(column.name);
                values << QStringLiteral("json_extract(?1, '$.%1')").arg(column.name);
            }
            write(QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) VALUES (%3)")
                      .arg(schema::quoted(table.name), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                  {step.image});
        }
    });
    forgetCaptured(key);
}

void AppDatabase::forgetCaptured(const QString &key)
{
    // Steps noted before the open transaction began stay before its mark.
    std::size_t kept = 0;
    std::size_t keptBeforeMark = 0;
    for (std::size_t i = 0; i < m_undo.size(); ++i) {
        if (m_undo[i].key == key)
            continue;
        if (i < m_undoAtBegin)
            ++keptBeforeMark;
        if (kept != i)
            m_undo[kept] = std::move(m_undo[i]);
        ++kept;
    }
    m_undo.resize(kept);
    m_undoAtBegin = keptBeforeMark;
}

void AppDatabase::forgetCaptured(const QString &key, const QStringList &operationIds, const QString &note)
{
    ensureOpen();
    if (!operationIds.isEmpty())
        remark([&] { markWaiting(operationIds, note); });
    forgetCaptured(key);
}

void AppDatabase::noteWhyWaiting(const QStringList &operationIds, const QString &note)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    remark([&] { markWaiting(operationIds, note); });
}

void AppDatabase::markWaiting(const QStringList &operationIds, const QString &note)
{
    for (const QString &id : operationIds)
        write(QStringLiteral("UPDATE sync_queue SET error = ? WHERE operation_id = ? AND status = 'pending'"), {note, id});
}

void AppDatabase::remark(const std::function<void()> &body)
{
    if (m_depth > 0)
        return body(); // part of the open transaction, which waits as it always does
    // Only this commit skips the wait for the disk; the next one that waits
    // (every other) takes the remark's pages to the disk with its own.
    write(QStringLiteral("PRAGMA synchronous=NORMAL"), {});
    const auto restore = qScopeGuard([&] {
        try {
            write(QStringLiteral("PRAGMA synchronous=FULL"), {});
            return;
        } catch (const DatabaseError &e) {
            // Later commits would not wait for the disk either: the file is not used so.
            qCCritical(lcDb).noquote() << "restoring full synchronisation failed:" << e.message();
        }
        m_failure = DatabaseError(DatabaseErrorKind::Open, QStringLiteral("full synchronisation could not be restored"));
    });
    transaction(body);
}

} // namespace kivo
