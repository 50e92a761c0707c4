// Offline sale: a cash sale of three lines confirmed at the point of sale
// while the server cannot be reached, through the write road as the page
// hands it over, until the road ends it kept on the device: the sale, its
// three stock movements, its receipt and its queued operation in one
// transaction, then the queue's turn (the earlier kept sales wait, so the
// push asks the server, which refuses the connection at once; that refusal
// spares the sale its own request) and the note of why the sale waits
// (written with the copy when the last kept sale met the same refusal).
// Floor: the same rows written through the SQLite C API with the same
// settings (write-ahead log, full synchronisation), statements prepared once
// and the texts made beforehand: the six above and the queued operation's
// owner (the user who confirmed it; only they may send it).

#include "BenchApp.h"
#include "BenchPaths.h"
#include "BenchSupport.h"
#include "RawSqlite.h"

#include "core/Async.h"
#include "features/pos/PosRules.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/WriteRoad.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool offlineSaleRegistered =
    kivo::bench::addBenchPath({"offline_sale", "offline sale (write road, kept on the device)", 2.0, 0});

// Every connection is refused before anything is sent, as with the server unreachable.
class RefusingTransport final : public kivo::HttpTransport {
public:
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest request) override
    {
        return kivo::answerOrThrow(sendForOutcome(std::move(request)));
    }
    // As the application's own transport does, the refusal comes as a value.
    QCoro::Task<kivo::TransportOutcome> sendForOutcome(kivo::TransportRequest request) override
    {
        kivo::TransportError refused(kivo::ApiErrorKind::connectionError, false, kivo::ApiErrorCause::socket,
                                     QStringLiteral("Connection refused"));
        refused.transport = request.transport;
        co_return kivo::TransportOutcome{std::nullopt, std::move(refused)};
    }
};

const std::vector<kivo::SaleLine> &saleLines()
{
    static const std::vector<kivo::SaleLine> lines{{QStringLiteral("p_rice"), 2, 3000},
                                                   {QStringLiteral("p_soap"), 1, 1500},
                                                   {QStringLiteral("p_water"), 3, 600}};
    return lines;
}

// The write the point of sale confirms for a cash sale of saleLines().
kivo::ConfirmedWrite cashSale(kivo::AppState &state, const QHash<QString, QJsonObject> &products)
{
    const kivo::SaleFigures figures = kivo::saleFigures(9300, QString(), QStringLiteral("9300"), QStringLiteral("cash"));
    const QJsonObject payload = kivo::salePayload(saleLines(), figures, kivo::SaleInputs{}, kivo::offlineDeviceId(state));
    kivo::OfflineSaleInput offline;
    offline.saleId = kivo::newUuidV4();
    offline.payload = payload;
    offline.lines = saleLines();
    offline.due = figures.due;
    offline.productsById = products;
    kivo::ConfirmedWrite write;
    write.operationId = kivo::newOperationId();
    write.path = QStringLiteral("/api/v1/sales");
    write.body = kivo::ApiBody(payload);
    write.pushQueueFirstMs = 4000; // the point of sale's wait for the queue's turn
    write.keep = [offline](kivo::DeviceKeep &keep) { return kivo::keepOfflineSale(keep, offline); };
    return write;
}

void offlineSalePath(benchmark::State &state)
{
    kivo::bench::BenchApp app(std::make_shared<RefusingTransport>());
    QHash<QString, QJsonObject> products;
    for (const kivo::SaleLine &line : saleLines())
        products.insert(line.productId, QJsonObject{{"id", line.productId}, {"name", line.productId}, {"selling_price", line.unitPrice}});
    kivo::pendingOperationCount(app.state()); // the database is open before the user confirms
    for (auto _ : state) {
        const kivo::WriteOutcome outcome = QCoro::waitFor(app.state().writes().run(cashSale(app.state(), products)));
        if (!outcome.kept())
            state.SkipWithError("the sale was not kept");
    }
}

// One movement of the sale's stock for each of its lines.
void insertRawMovements(sqlite3_stmt *movement, const QByteArray &saleId, qint64 now)
{
    for (const kivo::SaleLine &line : saleLines()) {
        kivo::bench::bindRawText(movement, 1, saleId + '-' + line.productId.toUtf8());
        kivo::bench::bindRawText(movement, 2, "biz-1");
        kivo::bench::bindRawText(movement, 3, line.productId.toUtf8());
        kivo::bench::bindRawText(movement, 4, "sale");
        sqlite3_bind_double(movement, 5, -line.quantity);
        kivo::bench::bindRawText(movement, 6, saleId);
        sqlite3_bind_int64(movement, 7, now);
        kivo::bench::stepRaw(movement);
    }
}

void offlineSaleFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    sqlite3 *db = kivo::bench::openRawDatabase(dir->filePath(QStringLiteral("raw.sqlite")));
    if (!db) {
        state.SkipWithError("cannot open the file");
        return;
    }
    {
        using kivo::bench::bindRawText;
        const kivo::bench::RawStatement sale(
            db, "INSERT INTO local_sales (id, business_id, receipt_number, total, created_at) VALUES (?, ?, ?, ?, ?)");
        const kivo::bench::RawStatement movement(
            db, "INSERT INTO local_rezor_movements (id, business_id, product_id, type, quantity, reference_id, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)");
        const kivo::bench::RawStatement record(
            db, "INSERT INTO local_records (id, business_id, kind, payload_json, created_at) VALUES (?, ?, ?, ?, ?)");
        const kivo::bench::RawStatement queue(db, kivo::bench::kRawQueueInsert);
        const kivo::bench::RawStatement owner(db, "INSERT INTO sync_queue_owners (operation_id, user_id) VALUES (?, ?)");
        const QByteArray payload = QJsonDocument(kivo::bench::salePayload(1)).toJson(QJsonDocument::Compact);
        int n = 0;
        for (auto _ : state) {
            const QByteArray id = "sale-" + QByteArray::number(++n);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            bindRawText(sale.stmt, 1, id);
            bindRawText(sale.stmt, 2, "biz-1");
            bindRawText(sale.stmt, 3, "OFF-" + id);
            sqlite3_bind_double(sale.stmt, 4, 9300);
            sqlite3_bind_int64(sale.stmt, 5, now);
            kivo::bench::stepRaw(sale.stmt);
            insertRawMovements(movement.stmt, id, now);
            bindRawText(record.stmt, 1, "doc_" + id);
            bindRawText(record.stmt, 2, "biz-1");
            bindRawText(record.stmt, 3, "billing_document");
            bindRawText(record.stmt, 4, payload);
            sqlite3_bind_int64(record.stmt, 5, now);
            kivo::bench::stepRaw(record.stmt);
            kivo::bench::queueRaw(queue.stmt, "op-" + id, id, payload, now);
            bindRawText(owner.stmt, 1, "op-" + id);
            bindRawText(owner.stmt, 2, "user-1");
            kivo::bench::stepRaw(owner.stmt);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("commit failed");
        }
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(offlineSalePath)->Name("offline_sale/path")->Unit(benchmark::kMillisecond);
BENCHMARK(offlineSaleFloor)->Name("offline_sale/floor")->Unit(benchmark::kMillisecond);
