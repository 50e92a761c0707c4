#include "features/purchases/PurchaseRules.h"

#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/purchases/PeriodRows.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

QJsonValue invoiceValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QJsonObject purchaseLine(const QString &productId, double quantity, double unitCost)
{
    QJsonObject line;
    line.insert(QStringLiteral("product_id"), productId);
    line.insert(QStringLiteral("quantity"), quantity);
    line.insert(QStringLiteral("unit_cost"), unitCost);
    return line;
}

} // namespace

double purchaseQuantityOf(const QString &text)
{
    bool ok = false;
    const double quantity = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(quantity) ? quantity : 0.0;
}

QJsonObject purchasePayload(const QString &invoiceText, const QString &productId, double quantity, double unitCost)
{
    QJsonObject body;
    body.insert(QStringLiteral("invoice_number"), invoiceValue(invoiceText));
    body.insert(QStringLiteral("items"), QJsonArray{purchaseLine(productId, quantity, unitCost)});
    return body;
}

QJsonObject correctedPurchasePayload(const QJsonObject &row, const QString &invoiceText, const QString &productId,
                                     double quantity, double unitCost)
{
    QJsonArray lines{purchaseLine(productId, quantity, unitCost)};
    const QJsonArray old = row.value(QStringLiteral("items")).toArray();
    for (qsizetype i = 1; i < old.size(); ++i) {
        if (old.at(i).isObject())
            lines.append(old.at(i));
    }
    QJsonObject body;
    body.insert(QStringLiteral("invoice_number"), invoiceValue(invoiceText));
    body.insert(QStringLiteral("items"), lines);
    return body;
}

QJsonObject offlinePurchaseRecord(const QString &id, const QJsonObject &payload, const QDateTime &createdAt)
{
    double total = 0;
    for (const QJsonValue &line : payload.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = line.toObject();
        total += decimalFigure(item.value(QStringLiteral("quantity"))) * decimalFigure(item.value(QStringLiteral("unit_cost")));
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

QJsonObject writeOfflinePurchase(AppDatabase &db, const QString &businessId, const QString &purchaseId,
                                 const QJsonObject &payload, const QString &operationId, const QDateTime &now)
{
    const QDateTime at = now.toUTC();
    const QJsonObject record = offlinePurchaseRecord(purchaseId, payload, at);
    db.transaction([&] {
        db.saveLocalRecord(businessId, purchaseId, kPurchaseLocalKind, record);
        for (const QJsonValue &line : payload.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = line.toObject();
            db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
                newUuidV4(), businessId, valueText(item.value(QStringLiteral("product_id"))), kPurchaseMovementType,
                decimalFigure(item.value(QStringLiteral("quantity"))), at, std::optional<QString>(purchaseId)));
        }
        db.enqueue(QStringLiteral("create"), businessId, purchaseId, kPurchaseLocalKind, payload, 2, operationId);
    });
    return record;
}

} // namespace kivo
