/*
 * Builds the list row of a purchase made on the device and stores it with its stock movements and
 * queued operation. The lines in the payload drive everything: they give the row's total and one
 * movement each, while the payload itself is queued as it came. No transaction is opened here, so
 * the caller's must surround the writes.
 */
#include "sync/OfflinePurchase.h"

#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

// A line's figure: a number, or a text holding one; 0 otherwise.
double figure(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    // Text such as " 12.5 " gives 12.5. Qt also parses "inf" and "nan", hence the finite check.
    bool ok = false;
    const double number = valueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

} // namespace

QJsonObject offlinePurchaseRecord(const QString &id, const QJsonObject &payload, const QDateTime &createdAt)
{
    // The total comes from the lines alone: 3 at 2.5 and 2 at 4 give 15.5.
    double total = 0;
    for (const QJsonValue &line : payload.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = line.toObject();
        total += figure(item.value(QStringLiteral("quantity"))) * figure(item.value(QStringLiteral("unit_cost")));
    }
    QJsonObject record;
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("invoice_number"), payload.value(QStringLiteral("invoice_number")));
    record.insert(QStringLiteral("total"), total);
    record.insert(QStringLiteral("items"), payload.value(QStringLiteral("items")));
    record.insert(QStringLiteral("created_at"), toIsoUtc(createdAt));
    record.insert(QStringLiteral("pending_offline"), true);
    return record;
}

QString keepOfflinePurchase(DeviceKeep &keep, const QString &purchaseId, const QJsonObject &payload)
{
    // Read once, so the record and its movements carry the same time.
    const QDateTime at = keep.nowUtc();
    const QString &businessId = keep.businessId();
    AppDatabase &db = keep.database();
    // A new record: a purchase id already kept is a fault, not a replacement.
    db.saveLocalRecord(businessId, purchaseId, kPurchaseLocalKind, offlinePurchaseRecord(purchaseId, payload, at));
    for (const QJsonValue &line : payload.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = line.toObject();
        // A fresh id per line lets two lines for one product both count.
        db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
            newUuidV4(), businessId, valueText(item.value(QStringLiteral("product_id"))), kPurchaseMovementType,
            figure(item.value(QStringLiteral("quantity"))), at, std::optional<QString>(purchaseId)));
    }
    keep.queue(QStringLiteral("create"), kPurchaseLocalKind, purchaseId, payload);
    return QString();
}

} // namespace kivo
