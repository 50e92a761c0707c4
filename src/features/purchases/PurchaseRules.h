#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The device copy of a purchase made offline (its record, movements and
// queued create) is written by the offline kit.
#include "net/ApiPaths.h"
#include "sync/OfflinePurchase.h"

namespace kivo {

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

} // namespace kivo
