#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

class DeviceKeep;

// The local kind and queued entity type of a purchase recorded on the device.
inline const QString kPurchaseLocalKind = QStringLiteral("purchase");
// The type of the stock movement an offline purchase adds.
inline const QString kPurchaseMovementType = QStringLiteral("purchase");

// The list row of a purchase recorded offline: "id", "invoice_number",
// "total" (quantity × unit cost of its lines), "items", "created_at" (UTC)
// and "pending_offline" true.
QJsonObject offlinePurchaseRecord(const QString &id, const QJsonObject &payload, const QDateTime &createdAt);

// The device copy of a new purchase on the write road, inside its
// transaction, under the write's business: the local record of kind
// "purchase" (offlinePurchaseRecord, made at the time of keeping), a stock
// movement of type "purchase" per line adding its quantity (referring to the
// purchase, so the push removes it once the server has the purchase) and a
// queued "create" of entity type "purchase" whose payload is the body
// exactly as it would have been posted, base version 2, under the write's
// operation id. Returns nothing worth reporting (an empty text).
QString keepOfflinePurchase(DeviceKeep &keep, const QString &purchaseId, const QJsonObject &payload);

} // namespace kivo
