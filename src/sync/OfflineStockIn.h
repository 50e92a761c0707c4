#pragma once

#include "net/ApiTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace kivo {

class AppDatabase;
class AppState;

// Where a stock receipt is sent.
inline const QString kRezorInPath = QStringLiteral("/api/v1/inventory/rezor-in");

// The local kind and queued entity type of a stock receipt made on the device.
inline const QString kRezorLocalKind = QStringLiteral("rezor");
// The type of the stock movement a receipt adds.
inline const QString kRezorInMovementType = QStringLiteral("rezor_in");

// The body of POST "/api/v1/inventory/rezor-in": the product's id as it comes
// in the product record, the quantity received, the unit cost and a note.
QJsonObject rezorInPayload(const QJsonValue &productId, double quantity, const QJsonValue &unitCost,
                           const QString &note);

// What an offline stock receipt wrote.
struct OfflineRezorIn {
    // The id of the local record, of its stock movement (and the movement's
    // reference) and the queued operation's entity id.
    QString recordId;
    // The queued operation's id.
    QString operationId;
    // The queued payload: the body with "device_id".
    QJsonObject payload;
};

// Keeps a stock receipt for the sync push, in one database transaction:
// - the local record of kind "rezor" (id = recordId, payload = the body with
//   "device_id"),
// - a stock movement of type "rezor_in" for the body's "product_id" (as
//   text) adding its "quantity", with recordId as its id and reference, made
//   now (UTC),
// - a queued "create" of entity type "rezor" for recordId with that payload
//   and base version 2, under operationId (the Idempotency-Key of the online
//   attempt; a new id when empty).
// `now` is the time of the movement.
// The movement raises the product's listed stock at once; the push deletes
// the record and the movement once the server has applied the operation, so
// the receipt is never counted twice. Nothing is written when any step fails.
OfflineRezorIn writeOfflineRezorIn(AppDatabase &db, const QString &businessId, const QString &recordId,
                                   const QJsonObject &body, const QString &deviceId, const QString &operationId,
                                   const QDateTime &now);

// writeOfflineRezorIn for the business signed in now, under a new record id
// and this installation's device id. Signed out: nothing is written and
// nothing is returned. Does not bump the sync revision (the caller does).
std::optional<OfflineRezorIn> saveOfflineRezorIn(AppState &state, const QJsonObject &body,
                                                 const QString &operationId);

// What became of a stock receipt sent by sendRezorIn.
struct RezorInSent {
    // The server's answer when it took the receipt (it may hold it for approval).
    std::optional<ApiResponse> answer;
    // Kept on the device for the sync push, for want of a connection.
    bool keptOffline = false;
};

// Sends a stock receipt under a new Idempotency-Key. Without a connection it
// is kept on the device (saveOfflineRezorIn) under that same id, so a receipt
// whose answer was lost is applied once; signed out, nothing is kept. The
// server's refusal is thrown (ApiError) for the screen to tell. Does not bump
// the sync revision (the caller does).
QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body);

} // namespace kivo
