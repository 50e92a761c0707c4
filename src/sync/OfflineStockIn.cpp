#include "sync/OfflineStockIn.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"

namespace kivo {

QJsonObject rezorInPayload(const QJsonValue &productId, double quantity, const QJsonValue &unitCost,
                           const QString &note)
{
    QJsonObject body;
    body.insert(QStringLiteral("product_id"), productId);
    body.insert(QStringLiteral("quantity"), quantity);
    body.insert(QStringLiteral("unit_cost"), unitCost);
    body.insert(QStringLiteral("note"), note);
    return body;
}

OfflineRezorIn writeOfflineRezorIn(AppDatabase &db, const QString &businessId, const QString &recordId,
                                   const QJsonObject &body, const QString &deviceId, const QString &operationId,
                                   const QDateTime &now)
{
    OfflineRezorIn written;
    written.recordId = recordId;
    written.payload = body;
    written.payload.insert(QStringLiteral("device_id"), deviceId);
    const QString productId = valueText(body.value(QStringLiteral("product_id")));
    const double quantity = valueNumber(body.value(QStringLiteral("quantity")));
    written.operationId = db.transaction([&] {
        db.saveLocalRecord(businessId, recordId, kRezorLocalKind, written.payload);
        db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
            recordId, businessId, productId, kRezorInMovementType, quantity, now.toUTC(), std::optional<QString>(recordId)));
        return db.enqueue(QStringLiteral("create"), businessId, recordId, kRezorLocalKind, written.payload, 2,
                          operationId);
    });
    return written;
}

std::optional<OfflineRezorIn> saveOfflineRezorIn(AppState &state, const QJsonObject &body, const QString &operationId)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    if (!session)
        return std::nullopt;
    const QString businessId = session->businessId;
    return writeOfflineRezorIn(state.database(), businessId, newUuidV4(), body, offlineDeviceId(state), operationId,
                               state.clock().nowUtc());
}

QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body)
{
    // One id for the write: its Idempotency-Key online, its operation id when queued.
    const QString operationId = newOperationId();
    const RequestOptions once = withIdempotencyKey(RequestOptions(), operationId);
    std::exception_ptr failure;
    try {
        const QString path = kRezorInPath;
        const ApiBody sent(body);
        const ApiResponse response = co_await state.api().post(path, sent, once);
        RezorInSent taken;
        taken.answer = response;
        co_return taken;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isConnectionFailure(failure))
        std::rethrow_exception(failure);
    RezorInSent kept;
    kept.keptOffline = saveOfflineRezorIn(state, body, operationId).has_value();
    co_return kept;
}

} // namespace kivo
