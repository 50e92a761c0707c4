// The writes on their way of the local database: operations held back from
// the push, and the capture that can take a write's device copy back.

#include "database/AppDatabase.h"

#include "core/Logging.h"
#include "database/Schema.h"

#include <QScopeGuard>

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
std::vector<const TableSpec *> capturedTables()
{
    std::vector<const TableSpec *> tables;
    for (const TableSpec *table : schema::allTables())
        if (table != &schema::writeOutbox())
            tables.push_back(table);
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

} // namespace

// A capture is kept by temporary triggers of this connection: while the
// one-row table write_capture names a key, every insert, update and delete
// of the captured tables appends to write_undo what takes it back (the key
// of an inserted row, the whole row before a change or a deletion). Both
// tables are temporary: they are part of the transaction but never reach
// the file.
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
    QStringList statements{
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS write_capture (capture_key TEXT NOT NULL)"),
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS write_undo (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "capture_key TEXT NOT NULL, table_name TEXT NOT NULL, row_key TEXT NOT NULL, image TEXT NULL)"),
    };
    for (const TableSpec *table : capturedTables()) {
        const QString name = table->name;
        const QString key = schema::quoted(table->primaryKey);
        const QString when = QStringLiteral("WHEN EXISTS (SELECT 1 FROM temp.write_capture)");
        const QString log = QStringLiteral("INSERT INTO write_undo (capture_key, table_name, row_key, image) "
                                           "SELECT capture_key, '%1', %2, %3 FROM temp.write_capture LIMIT 1;");
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_insert_%1 AFTER INSERT ON main.%2 %3 BEGIN %4 END")
                          .arg(name, schema::quoted(name), when, log.arg(name, QStringLiteral("NEW.") + key, QStringLiteral("NULL")));
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_update_%1 AFTER UPDATE ON main.%2 %3 BEGIN %4 END")
                          .arg(name, schema::quoted(name), when, log.arg(name, QStringLiteral("OLD.") + key, imageOf(*table, "OLD")));
        statements << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS undo_delete_%1 AFTER DELETE ON main.%2 %3 BEGIN %4 END")
                          .arg(name, schema::quoted(name), when, log.arg(name, QStringLiteral("OLD.") + key, imageOf(*table, "OLD")));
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

void AppDatabase::startCapture(const QString &key)
{
    if (!m_captureReady)
        throw DatabaseError(DatabaseErrorKind::InvalidData, QStringLiteral("the capture of a write was not prepared"));
    write(QStringLiteral("DELETE FROM temp.write_capture"), {});
    write(QStringLiteral("INSERT INTO temp.write_capture (capture_key) VALUES (?)"), {key});
}

void AppDatabase::stopCapture()
{
    write(QStringLiteral("DELETE FROM temp.write_capture"), {});
}

void AppDatabase::undoCaptured(const QString &key)
{
    ensureOpen();
    if (!m_captureReady)
        return;
    transaction([&] {
        const auto steps = query(QStringLiteral("SELECT table_name, row_key, image, seq FROM temp.write_undo "
                                                "WHERE capture_key = ? ORDER BY seq DESC"),
                                 {key});
        for (const QVariantList &step : steps) {
            const TableSpec *table = nullptr;
            for (const TableSpec *candidate : capturedTables())
                if (candidate->name == step.value(0).toString())
                    table = candidate;
            if (!table)
                continue;
            const QVariant image = step.value(2);
            if (image.isNull()) {
                write(QStringLiteral("DELETE FROM main.%1 WHERE %2 = ?").arg(schema::quoted(table->name), schema::quoted(table->primaryKey)),
                      {step.value(1)});
                continue;
            }
            QStringList columns{QStringLiteral("rowid")};
            QStringList values{QStringLiteral("json_extract(image, '$.rowid')")};
            for (const ColumnSpec &column : table->columns) {
                columns << schema::quoted(column.name);
                values << QStringLiteral("json_extract(image, '$.%1')").arg(column.name);
            }
            write(QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) SELECT %3 FROM temp.write_undo WHERE seq = ?")
                      .arg(schema::quoted(table->name), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                  {step.value(3)});
        }
        write(QStringLiteral("DELETE FROM temp.write_undo WHERE capture_key = ?"), {key});
    });
}

void AppDatabase::forgetCaptured(const QString &key)
{
    ensureOpen();
    if (!m_captureReady)
        return;
    write(QStringLiteral("DELETE FROM temp.write_undo WHERE capture_key = ?"), {key});
}

void AppDatabase::forgetCaptured(const QString &key, const QStringList &operationIds, const QString &note)
{
    ensureOpen();
    remark([&] {
        if (m_captureReady)
            write(QStringLiteral("DELETE FROM temp.write_undo WHERE capture_key = ?"), {key});
        markWaiting(operationIds, note);
    });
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
