/*
 * Turns the entries of the purchase forms into the JSON bodies sent to the server. New purchases
 * and corrections use the same helpers for the line and the invoice number, so both bodies have
 * the same shape.
 */
#include "features/purchases/PurchaseRules.h"

#include "core/Async.h"
#include "core/Json.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

QJsonValue invoiceValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The test is on the trimmed text, so an invoice number of spaces only is sent as null too.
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

} // namespace kivo
