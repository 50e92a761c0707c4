/*
 * Sends a stock receipt over the write road and reports whether the server answered or the receipt
 * was kept on the device. sendRezorIn turns the body into a ConfirmedWrite and runs it; the
 * write's keep step calls keepOfflineRezorIn, which stores a record, a stock movement and a queued
 * create under one record id. The outcome then becomes either the server's answer or the
 * keptOffline flag.
 */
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
#include "sync/WriteRoad.h"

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

QString keepOfflineRezorIn(DeviceKeep &keep, const QString &recordId, const QJsonObject &body)
{
    const QString &businessId = keep.businessId();
    QJsonObject payload = body;
    payload.insert(QStringLiteral("device_id"), offlineDeviceId(keep.state()));
    const QString productId = valueText(body.value(QStringLiteral("product_id")));
    const double quantity = valueNumber(body.value(QStringLiteral("quantity")));
    AppDatabase &db = keep.database();
    // The record holds the queued payload as it is (no marks of its own).
    db.saveLocalRecord(businessId, recordId, kRezorLocalKind, payload);
    db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
        recordId, businessId, productId, kRezorInMovementType, quantity, keep.nowUtc(), std::optional<QString>(recordId)));
    keep.queue(QStringLiteral("create"), kRezorLocalKind, recordId, payload);
    return recordId;
}

ConfirmedWrite rezorInWrite(const QJsonObject &body)
{
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kRezorInPath;
    write.body = ApiBody(body);
    // The record id is made once, when the write is built, and captured with the body, so the keep
    // step uses the same id each time it is called.
    write.keep = [recordId = newUuidV4(), body](DeviceKeep &keep) { return keepOfflineRezorIn(keep, recordId, body); };
    return write;
}

QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body, WriteWatcher watched)
{
    QCoro::Task<WriteOutcome> writing = state.writes().run(rezorInWrite(body), std::move(watched));
    const WriteOutcome outcome = co_await std::move(writing);
    // A refusal must leave as an exception here; past this point an outcome that was not kept is
    // read as an answer.
    outcome.rethrowRefusal();
    RezorInSent sent;
    if (outcome.kept())
        sent.keptOffline = true;
    else
        sent.answer = outcome.response;
    co_return sent;
}

QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body)
{
    return sendRezorIn(state, std::move(body), WriteWatcher());
}

} // namespace kivo
