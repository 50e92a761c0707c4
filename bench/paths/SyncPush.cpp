// Sync push: 1,000 operations queued offline go to the server in one push and
// the server's answer ("applied" for each) is written back. The transport
// answers at once, so the time is the client's own work. Floor: building and
// serialising the push body once.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include "core/Clock.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "sync/SyncService.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

// Measures what the client spends on pushing a full queue: reading it, sending it through an
// in-memory transport and settling each operation by the answer. queueOperations both fills the
// queue and builds the matching answer, because the answer has to name the operation ids that the
// queue gave out. The path therefore queues a batch and hands its answer to the transport with the
// clock stopped, then times one push. The floor fills a queue the same way once and times only the
// making of the request body from its rows.
[[maybe_unused]] const bool syncPushRegistered =
    kivo::bench::addBenchPath({"sync_push", "sync push of 1,000 queued operations", 0, 200});

constexpr int kOperations = 1000;
// The records and the client's business header use this same id.
const QString kBusiness = QStringLiteral("biz-1");

// Answers every request at once with the answer set for its method.
class InstantTransport final : public kivo::HttpTransport {
public:
    // The reply to GET requests; it reports that the server takes offline changes.
    QByteArray healthBody = R"({"offline_mutation_sync": true})";
    QByteArray pushAnswer;

    // Looks only at the method, not at the address: GET gets the health body and any other method
    // the push answer. It finishes without waiting on anything.
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest request) override
    {
        kivo::TransportResponse response;
        response.status = 200;
        kivo::setHeader(response.headers, "Content-Type", "application/json");
        response.body = request.method == "GET" ? healthBody : pushAnswer;
        co_return response;
    }
};

// Queues the operations as the offline writes do (a local copy and a queued
// operation each) and returns the server's answer applying all of them.
QByteArray queueOperations(kivo::AppDatabase &db, int &counter)
{
    QJsonArray results;
    // One transaction around all 2,000 writes, instead of a commit for each of them.
    db.transaction([&] {
        for (int i = 0; i < kOperations; ++i) {
            // The caller's counter runs on from batch to batch: the first makes sale-1 to
            // sale-1000, the second starts at sale-1001. Ids thus stay unique in a database that
            // lives through all passes.
            const QString id = QStringLiteral("sale-%1").arg(++counter);
            const QJsonObject payload = kivo::bench::salePayload(counter);
            db.upsertLocalRecord(kBusiness, id, QStringLiteral("sale"), payload);
            // The id is known only once the operation is queued, so its result is built right
            // after.
            const QString operationId = db.enqueue(QStringLiteral("create"), kBusiness, id, QStringLiteral("sale"), payload);
            QJsonObject result;
            result.insert(QStringLiteral("operation_id"), operationId);
            result.insert(QStringLiteral("status"), QStringLiteral("applied"));
            results.append(result);
        }
    });
    QJsonObject answer;
    answer.insert(QStringLiteral("results"), results);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void syncPushPath(benchmark::State &state)
{
    // Declared before the database, so it is destroyed after it.
    const auto dir = kivo::bench::benchDataDir();
    kivo::SystemClock clock;
    kivo::AppDatabase db(clock, dir->filePath(QStringLiteral("local.sqlite")));
    auto transport = std::make_shared<InstantTransport>();
    kivo::HttpClientConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.2:8765");
    kivo::setHeader(config.headers, "X-Business-ID", kBusiness.toUtf8());
    config.transport = transport;
    const auto client = kivo::HttpClient::create(config);
    int counter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Has to be set before the push, as the answer must carry this batch's ids.
        transport->pushAnswer = queueOperations(db, counter);
        state.ResumeTiming();
        kivo::SyncService service(db, client, QStringLiteral("device-1"));
        const int applied = QCoro::waitFor(service.pushPending());
        // A push that settles fewer operations did less work, so its time must not count as a
        // result.
        if (applied != kOperations)
            state.SkipWithError("not every operation was applied");
    }
}

void syncPushFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    kivo::SystemClock clock;
    kivo::AppDatabase db(clock, dir->filePath(QStringLiteral("local.sqlite")));
    int counter = 0;
    queueOperations(db, counter);
    // Read once before the loop; the floor leaves the database out of its time.
    const std::vector<kivo::SyncQueueData> rows = db.syncQueue.select(kivo::Condition());
    for (auto _ : state) {
        QJsonArray operations;
        for (const kivo::SyncQueueData &row : rows) {
            QJsonObject operation;
            operation.insert(QStringLiteral("operation_id"), row.operationId);
            operation.insert(QStringLiteral("entity_type"), row.entityType);
            operation.insert(QStringLiteral("entity_id"), row.entityId);
            operation.insert(QStringLiteral("action"), row.action);
            operation.insert(QStringLiteral("base_version"), row.baseVersion);
            // The queue keeps the payload as text; parsing it puts an object into the body instead
            // of a quoted string.
            operation.insert(QStringLiteral("payload"), QJsonDocument::fromJson(row.payloadJson.toUtf8()).object());
            operations.append(operation);
        }
        QJsonObject body;
        body.insert(QStringLiteral("device_id"), QStringLiteral("device-1"));
        body.insert(QStringLiteral("operations"), operations);
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

// A fixed count of five passes limits the untimed queueing to 5,000 operations, where the library
// would otherwise pick the number of passes from the timed part.
BENCHMARK(syncPushPath)->Name("sync_push/path")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(1);
BENCHMARK(syncPushFloor)->Name("sync_push/floor")->Unit(benchmark::kMillisecond);
