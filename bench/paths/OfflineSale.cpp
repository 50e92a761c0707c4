// Offline sale: a cash sale of three lines confirmed at the point of sale
// while the server cannot be reached, through the write road as the page
// hands it over (the queue's turn first, then the sale's own attempt, both
// refused at once), until the road ends it kept on the device: the sale, its
// three stock movements, its receipt and its queued operation in one
// transaction.
// Floor: the same six rows written through the SQLite C API with the same
// settings (write-ahead log, full synchronisation), statements prepared once
// and the texts made beforehand.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "BenchSupport.h"

#include "core/Async.h"
#include "database/Schema.h"
#include "features/pos/PosRules.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/WriteRoad.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

[[maybe_unused]] const bool offlineSaleRegistered =
    kivo::bench::addBenchPath({"offline_sale", "offline sale (write road, kept on the device)", 2.0, 0});

// Every connection is refused before anything is sent, as with the server unreachable.
class RefusingTransport final : public kivo::HttpTransport {
public:
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest) override
    {
        throw kivo::TransportError(kivo::ApiErrorKind::connectionError, false, kivo::ApiErrorCause::socket,
                                   QStringLiteral("Connection refused"));
        co_return kivo::TransportResponse();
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

struct SaleStatement {
    sqlite3_stmt *stmt = nullptr;
    ~SaleStatement() { sqlite3_finalize(stmt); }
};

void bindSaleText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void stepSale(sqlite3_stmt *stmt)
{
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
}

void offlineSaleFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    sqlite3 *db = nullptr;
    if (sqlite3_open(dir->filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (const kivo::TableSpec *table : kivo::schema::allTables())
        sqlite3_exec(db, table->createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    {
        SaleStatement sale, movement, record, queue;
        sqlite3_prepare_v2(db, "INSERT INTO local_sales (id, business_id, receipt_number, total, created_at) VALUES (?, ?, ?, ?, ?)",
                           -1, &sale.stmt, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO local_rezor_movements (id, business_id, product_id, type, quantity, reference_id, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &movement.stmt, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO local_records (id, business_id, kind, payload_json, created_at) VALUES (?, ?, ?, ?, ?)",
                           -1, &record.stmt, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO sync_queue (operation_id, business_id, entity_type, entity_id, action, base_version, "
                           "payload_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &queue.stmt, nullptr);
        const QByteArray payload = QJsonDocument(kivo::bench::salePayload(1)).toJson(QJsonDocument::Compact);
        int n = 0;
        for (auto _ : state) {
            const QByteArray id = "sale-" + QByteArray::number(++n);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            bindSaleText(sale.stmt, 1, id);
            bindSaleText(sale.stmt, 2, "biz-1");
            bindSaleText(sale.stmt, 3, "OFF-" + id);
            sqlite3_bind_double(sale.stmt, 4, 9300);
            sqlite3_bind_int64(sale.stmt, 5, now);
            stepSale(sale.stmt);
            for (const kivo::SaleLine &line : saleLines()) {
                bindSaleText(movement.stmt, 1, id + '-' + line.productId.toUtf8());
                bindSaleText(movement.stmt, 2, "biz-1");
                bindSaleText(movement.stmt, 3, line.productId.toUtf8());
                bindSaleText(movement.stmt, 4, "sale");
                sqlite3_bind_double(movement.stmt, 5, -line.quantity);
                bindSaleText(movement.stmt, 6, id);
                sqlite3_bind_int64(movement.stmt, 7, now);
                stepSale(movement.stmt);
            }
            bindSaleText(record.stmt, 1, "doc_" + id);
            bindSaleText(record.stmt, 2, "biz-1");
            bindSaleText(record.stmt, 3, "billing_document");
            bindSaleText(record.stmt, 4, payload);
            sqlite3_bind_int64(record.stmt, 5, now);
            stepSale(record.stmt);
            bindSaleText(queue.stmt, 1, "op-" + id);
            bindSaleText(queue.stmt, 2, "biz-1");
            bindSaleText(queue.stmt, 3, "sale");
            bindSaleText(queue.stmt, 4, id);
            bindSaleText(queue.stmt, 5, "create");
            sqlite3_bind_int64(queue.stmt, 6, 0);
            bindSaleText(queue.stmt, 7, payload);
            sqlite3_bind_int64(queue.stmt, 8, now);
            stepSale(queue.stmt);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("commit failed");
        }
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(offlineSalePath)->Name("offline_sale/path")->Unit(benchmark::kMillisecond);
BENCHMARK(offlineSaleFloor)->Name("offline_sale/floor")->Unit(benchmark::kMillisecond);
