// The writes on their way of the local database: operations held back from
// the push, and the capture that can take a write's device copy back.

#include "database/AppDatabase.h"

#include "core/Logging.h"
#include "database/Schema.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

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

QVariant captureValueOf(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        // An empty blob stays a value, not NULL.
        return QVariant(size > 0 ? QByteArray(bytes, size) : QByteArray("", 0));
    }
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                          sqlite3_value_bytes(value)));
    }
}

} // namespace

// A capture is kept by SQLite's pre-update hook on this connection, set
// while a capture runs (CaptureScope): before every insert, update and
// delete of a captured table it notes what takes the change back (the key of
// an inserted row, the whole row before a change or a deletion). The notes
// live in memory beside the transaction: a rolled back transaction or
// statement drops those it made.
void AppDatabase::noteChange(void *self, sqlite3 *connection, int op, const char *schemaName, const char *tableName,
                             long long oldRowid, long long)
{
    auto *db = static_cast<AppDatabase *>(self);
    if (db->m_captureKey.isEmpty() || std::strcmp(schemaName, "main") != 0)
        return;
    const std::vector<CapturedColumns> &tables = db->m_capturedColumns;
    const auto found = std::find_if(tables.cbegin(), tables.cend(),
                                    [tableName](const CapturedColumns &t) { return t.table == tableName; });
    if (found == tables.cend())
        return;
    UndoStep step;
    step.key = db->m_captureKey;
    step.table = int(found - tables.cbegin());
    sqlite3_value *value = nullptr;
    if (op == SQLITE_INSERT) {
        if (sqlite3_preupdate_new(connection, found->primaryKey, &value) == SQLITE_OK)
            step.rowKey = captureValueOf(value);
        db->m_undo.push_back(std::move(step));
        return;
    }
    const int count = std::min(int(found->columns.size()), sqlite3_preupdate_count(connection));
    // The row id too: a row put back keeps its place in the insertion order.
    step.image.reserve(count + 1);
    step.image << QVariant(qint64(oldRowid));
    for (int column = 0; column < count; ++column) {
        value = nullptr;
        step.image << (sqlite3_preupdate_old(connection, column, &value) == SQLITE_OK ? captureValueOf(value) : QVariant());
    }
    step.rowKey = step.image.at(found->primaryKey + 1);
    db->m_undo.push_back(std::move(step));
}

void AppDatabase::prepareCapture()
{
    ensureOpen();
    if (m_captureReady)
        return;
    if (m_depth > 0)
        throw DatabaseError(DatabaseErrorKind::InvalidData,
                            QStringLiteral("a captured write cannot start inside another transaction"));
    // The columns as the file has them, in its order: the hook reads a row by
    // column position.
    std::vector<CapturedColumns> tables;
    for (const TableSpec *table : capturedTables()) {
        CapturedColumns captured;
        captured.table = table->name.toUtf8();
        for (const QVariantList &row : query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?, 'main') ORDER BY cid"), {table->name})) {
            if (row.at(0).toString() == table->primaryKey)
                captured.primaryKey = int(captured.columns.size());
            captured.columns << row.at(0).toString();
        }
        if (captured.primaryKey < 0)
            throw DatabaseError(DatabaseErrorKind::Statement,
                                QStringLiteral("cannot prepare the capture of a write: no key in ") + table->name);
        tables.push_back(std::move(captured));
    }
    m_capturedColumns = std::move(tables);
    m_captureReady = true;
}

AppDatabase::CaptureScope::CaptureScope(AppDatabase &db, const QString &key) : m_db(db)
{
    if (!db.m_captureReady)
        throw DatabaseError(DatabaseErrorKind::InvalidData, QStringLiteral("the capture of a write was not prepared"));
    db.m_captureKey = key;
    m_connection = db.handle();
    sqlite3_preupdate_hook(m_connection, &AppDatabase::noteChange, &db);
}

AppDatabase::CaptureScope::~CaptureScope()
{
    sqlite3_preupdate_hook(m_connection, nullptr, nullptr);
    m_db.m_captureKey.clear();
}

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
            const CapturedColumns &captured = m_capturedColumns.at(std::size_t(step.table));
            if (step.image.isEmpty()) {
                write(QStringLiteral("DELETE FROM main.%1 WHERE %2 = ?").arg(schema::quoted(table.name), schema::quoted(table.primaryKey)),
                      {step.rowKey});
                continue;
            }
            QStringList columns{QStringLiteral("rowid")};
            QStringList values{QStringLiteral("?")};
            for (const QString &column : captured.columns) {
                columns << schema::quoted(column);
                values << QStringLiteral("?");
            }
            write(QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) VALUES (%3)")
                      .arg(schema::quoted(table.name), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                  step.image);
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
    // An empty note takes an earlier one off.
    const QVariant text = note.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(note);
    for (const QString &id : operationIds)
        write(QStringLiteral("UPDATE sync_queue SET error = ? WHERE operation_id = ? AND status = 'pending'"), {text, id});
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
