#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kivo {

class AppDatabase;

inline const QString kPurchasesPath = QStringLiteral("/api/v1/purchases");
// The local kind and queued entity type of a purchase recorded on the device.
inline const QString kPurchaseLocalKind = QStringLiteral("purchase");
// The type of the stock movement an offline purchase adds.
inline const QString kPurchaseMovementType = QStringLiteral("purchase");

// The quantity field's text read as a decimal: trimmed, 0 when it is not a number.
double purchaseQuantityOf(const QString &text);

// The body of a new purchase of one product, with exactly the keys
// "invoice_number" (trimmed text, null when empty) and "items" (one line:
// "product_id" as text, "quantity", "unit_cost").
QJsonObject purchasePayload(const QString &invoiceText, const QString &productId, double quantity, double unitCost);

// The body of a correction of a purchase: its first line replaced by the
// edited one, every other line sent as it is, so a purchase of several lines
// keeps them all on the server.
QJsonObject correctedPurchasePayload(const QJsonObject &row, const QString &invoiceText, const QString &productId,
                                     double quantity, double unitCost);

// The list row of a purchase recorded offline: "id", "invoice_number",
// "total" (quantity × unit cost of its lines), "items", "created_at" (UTC)
// and "pending_offline" true.
QJsonObject offlinePurchaseRecord(const QString &id, const QJsonObject &payload, const QDateTime &createdAt);

// Keeps a purchase for the sync push, in one database transaction: the local
// record of kind "purchase" (offlinePurchaseRecord), a stock movement of type
// "purchase" per line adding its quantity (referring to the purchase, so the
// push removes it once the server has the purchase) and a queued "create"
// of entity type "purchase" whose payload is the body exactly as it would
// have been posted, base version 2, under operationId (the Idempotency-Key
// of the online attempt). Nothing is written when a step fails. Returns the
// local record.
QJsonObject writeOfflinePurchase(AppDatabase &db, const QString &businessId, const QString &purchaseId,
                                 const QJsonObject &payload, const QString &operationId, const QDateTime &now);

} // namespace kivo
