#pragma once

// The floors of the offline writes: rows written through the SQLite C API
// into the application's tables, with the application's settings.

#include "database/Schema.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace kivo::bench {

// A prepared statement, finalised when it goes.
struct RawStatement {
    sqlite3_stmt *stmt = nullptr;
    RawStatement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;
    ~RawStatement() { sqlite3_finalize(stmt); }
};

inline void bindRawText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Runs the statement once and makes it ready for the next.
inline void stepRaw(sqlite3_stmt *stmt)
{
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
}

// The file opened with the application's pragmas (write-ahead log, full
// synchronisation) and tables; nullptr when it cannot be opened.
inline sqlite3 *openRawDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (const TableSpec *table : schema::allTables())
        sqlite3_exec(db, table->createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    return db;
}

// The statement that queues an operation; queueRaw fills it for a "create"
// of a sale of business "biz-1" and runs it.
inline constexpr const char kRawQueueInsert[] =
    "INSERT INTO sync_queue (operation_id, business_id, entity_type, entity_id, action, base_version, "
    "payload_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

inline void queueRaw(sqlite3_stmt *queue, const QByteArray &operation, const QByteArray &entityId, const QByteArray &payload,
                     qint64 now)
{
    bindRawText(queue, 1, operation);
    bindRawText(queue, 2, "biz-1");
    bindRawText(queue, 3, "sale");
    bindRawText(queue, 4, entityId);
    bindRawText(queue, 5, "create");
    sqlite3_bind_int64(queue, 6, 0);
    bindRawText(queue, 7, payload);
    sqlite3_bind_int64(queue, 8, now);
    stepRaw(queue);
}

} // namespace kivo::bench
