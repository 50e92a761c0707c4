// Offline write: what a screen does when it saves work without the server, in
// one transaction: keep the local copy of the record and queue the operation.
// Floor: the same two rows written through the SQLite C API with the same
// settings (write-ahead log, full synchronisation), statements prepared once.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include "core/Clock.h"
#include "database/AppDatabase.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

[[maybe_unused]] const bool offlineWriteRegistered = kivo::bench::addBenchPath({"offline_write", "offline write (local copy + queued op)", 2.0, 0});

void offlineWritePath(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    kivo::SystemClock clock;
    kivo::AppDatabase db(clock, dir->filePath(QStringLiteral("local.sqlite")));
    const QString business = QStringLiteral("biz-1");
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("sale-%1").arg(++n);
        const QJsonObject payload = kivo::bench::salePayload(n);
        db.transaction([&] {
            db.upsertLocalRecord(business, id, QStringLiteral("sale"), payload);
            db.enqueue(QStringLiteral("create"), business, id, QStringLiteral("sale"), payload);
        });
    }
}

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void offlineWriteFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    sqlite3 *db = nullptr;
    if (sqlite3_open(dir->filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const auto exec = [db](const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); };
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    for (const kivo::TableSpec *table : kivo::schema::allTables())
        exec(table->createSql());
    {
        Statement record, queue;
        sqlite3_prepare_v2(db,
                           "INSERT INTO local_records (id, business_id, kind, payload_json, created_at) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT(id) DO UPDATE SET business_id = excluded.business_id, kind = excluded.kind, "
                           "payload_json = excluded.payload_json",
                           -1, &record.stmt, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO sync_queue (operation_id, business_id, entity_type, entity_id, action, base_version, "
                           "payload_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &queue.stmt, nullptr);
        const QByteArray payload = QJsonDocument(kivo::bench::salePayload(1)).toJson(QJsonDocument::Compact);
        int n = 0;
        for (auto _ : state) {
            const QByteArray id = "sale-" + QByteArray::number(++n);
            const QByteArray operation = "op-" + QByteArray::number(n);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            bindText(record.stmt, 1, id);
            bindText(record.stmt, 2, "biz-1");
            bindText(record.stmt, 3, "sale");
            bindText(record.stmt, 4, payload);
            sqlite3_bind_int64(record.stmt, 5, now);
            sqlite3_step(record.stmt);
            sqlite3_reset(record.stmt);
            bindText(queue.stmt, 1, operation);
            bindText(queue.stmt, 2, "biz-1");
            bindText(queue.stmt, 3, "sale");
            bindText(queue.stmt, 4, id);
            bindText(queue.stmt, 5, "create");
            sqlite3_bind_int64(queue.stmt, 6, 0);
            bindText(queue.stmt, 7, payload);
            sqlite3_bind_int64(queue.stmt, 8, now);
            sqlite3_step(queue.stmt);
            sqlite3_reset(queue.stmt);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("commit failed");
        }
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(offlineWritePath)->Name("offline_write/path")->Unit(benchmark::kMillisecond);
BENCHMARK(offlineWriteFloor)->Name("offline_write/floor")->Unit(benchmark::kMillisecond);
