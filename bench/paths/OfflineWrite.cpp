// Offline write: what a screen does when it saves work without the server, in
// one transaction: keep the local copy of the record and queue the operation.
// Floor: the same two rows written through the SQLite C API with the same
// settings (write-ahead log, full synchronisation), statements prepared once.

#include "BenchPaths.h"
#include "BenchSupport.h"
#include "RawSqlite.h"

#include "core/Clock.h"
#include "database/AppDatabase.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool offlineWriteRegistered = kivo::bench::addBenchPath({"offline_write", "offline write (local copy + queued op)", 2.0, 0});

// Opening the database lies outside the timed loop; building each sale's payload lies inside it,
// unlike in the floor, which encodes one payload beforehand.
void offlineWritePath(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    // The folder and the clock are declared before the database, so they are destroyed after it.
    kivo::SystemClock clock;
    kivo::AppDatabase db(clock, dir->filePath(QStringLiteral("local.sqlite")));
    const QString business = QStringLiteral("biz-1");
    int n = 0;
    for (auto _ : state) {
        // Counting up gives each run a new id (sale-1, sale-2), so the upsert doesn't meet a row
        // written earlier in this loop.
        const QString id = QStringLiteral("sale-%1").arg(++n);
        const QJsonObject payload = kivo::bench::salePayload(n);
        db.transaction([&] {
            db.upsertLocalRecord(business, id, QStringLiteral("sale"), payload);
            db.enqueue(QStringLiteral("create"), business, id, QStringLiteral("sale"), payload);
        });
    }
}

void offlineWriteFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    sqlite3 *db = kivo::bench::openRawDatabase(dir->filePath(QStringLiteral("raw.sqlite")));
    // Returns before any statement is prepared, as there is no connection to prepare it on.
    if (!db) {
        state.SkipWithError("cannot open the file");
        return;
    }
    {
        // The inner block ends the statements' lifetime before sqlite3_close, which answers
        // SQLITE_BUSY while prepared statements remain. On a repeated id the update leaves
        // created_at out, so the row keeps its first time.
        const kivo::bench::RawStatement record(
            db, "INSERT INTO local_records (id, business_id, kind, payload_json, created_at) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET business_id = excluded.business_id, kind = excluded.kind, "
                "payload_json = excluded.payload_json");
        const kivo::bench::RawStatement queue(db, kivo::bench::kRawQueueInsert);
        const QByteArray payload = QJsonDocument(kivo::bench::salePayload(1)).toJson(QJsonDocument::Compact);
        int n = 0;
        for (auto _ : state) {
            // The counter goes up here only; the operation's key reads the same value afterwards,
            // pairing sale-7 with op-7.
            const QByteArray id = "sale-" + QByteArray::number(++n);
            const QByteArray operation = "op-" + QByteArray::number(n);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // Without an explicit BEGIN, SQLite would commit each insert by itself: two commits
            // per run instead of one.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            // Parameters are numbered from 1, in the order of the column list.
            kivo::bench::bindRawText(record.stmt, 1, id);
            kivo::bench::bindRawText(record.stmt, 2, "biz-1");
            kivo::bench::bindRawText(record.stmt, 3, "sale");
            kivo::bench::bindRawText(record.stmt, 4, payload);
            sqlite3_bind_int64(record.stmt, 5, now);
            kivo::bench::stepRaw(record.stmt);
            kivo::bench::queueRaw(queue.stmt, operation, id, payload, now);
            // The commit ends the transaction for both rows, so its cost is part of each timed
            // run.
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("commit failed");
        }
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(offlineWritePath)->Name("offline_write/path")->Unit(benchmark::kMillisecond);
BENCHMARK(offlineWriteFloor)->Name("offline_write/floor")->Unit(benchmark::kMillisecond);
