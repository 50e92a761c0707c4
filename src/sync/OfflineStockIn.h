#pragma once

#include "net/ApiPaths.h"
#include "net/ApiTypes.h"
#include "sync/WriteRoad.h"

#include <QDateTime>
#include <QJsonObject>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace kivo {

class AppState;
class DeviceKeep;

// Where a stock receipt is sent.

// The local kind and queued entity type of a stock receipt made on the device.
inline const QString kRezorLocalKind = QStringLiteral("rezor");
// The type of the stock movement a receipt adds.
inline const QString kRezorInMovementType = QStringLiteral("rezor_in");

// The body of POST "/api/v1/inventory/rezor-in": the product's id as it comes
// in the product record, the quantity received, the unit cost and a note.
QJsonObject rezorInPayload(const QJsonValue &productId, double quantity, const QJsonValue &unitCost,
                           const QString &note);

// The device copy of a stock receipt on the write road, inside its
// transaction, under the write's business:
// - the local record of kind "rezor" with the given record id (its payload
//   is the body with "device_id", this installation's device id),
// - a stock movement of type "rezor_in" for the body's "product_id" (as
//   text) adding its "quantity", with the record id as its id and reference,
//   made at the time of keeping (UTC),
// - a queued "create" of entity type "rezor" for the record id with that
//   payload and base version 2, under the write's operation id.
// The movement raises the product's listed stock at once; the push deletes
// the record and the movement once the server has applied the operation, so
// the receipt is never counted twice. Returns the record id. A failing step
// (a movement of that id already there) throws, and the road's transaction
// leaves none of the three.
QString keepOfflineRezorIn(DeviceKeep &keep, const QString &recordId, const QJsonObject &body);

// The confirmed write of a stock receipt: POST kRezorInPath with the body,
// kept on the device by keepOfflineRezorIn (under a record id made now) when
// the server cannot be reached.
ConfirmedWrite rezorInWrite(const QJsonObject &body);

// What became of a stock receipt sent by sendRezorIn.
struct RezorInSent {
    // The server's answer when it took the receipt (it may hold it for approval).
    std::optional<ApiResponse> answer;
    // Kept on the device for the sync push, for want of a connection.
    bool keptOffline = false;
};

// Runs rezorInWrite on the write road (see WriteRoad::run for watched). The
// refusal (the server's, or no session to keep the receipt under) is thrown
// for the caller to tell.
QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body, WriteWatcher watched);
QCoro::Task<RezorInSent> sendRezorIn(AppState &state, QJsonObject body);

} // namespace kivo
