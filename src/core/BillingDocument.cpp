/*
 * Turns JSON records into typed billing documents and offers two small text helpers for showing
 * them. Its two ways in differ in strictness. billingRows rejects a whole list answer on the first
 * value of the wrong shape, while BillingDocument::fromJson accepts whatever fields it finds and
 * passes each object among the items to DocumentLine::fromJson. Nothing here keeps state between
 * calls.
 */
#include "core/BillingDocument.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/JsonTypeError.h"

#include <QJsonArray>
#include <QUrl>

namespace kivo {

namespace {

// Money stays optional so that a missing amount is not mistaken for a real 0.
std::optional<double> moneyOf(const QJsonObject &record, const QString &key)
{
    return valueNumberStrict(record.value(key));
}

// The names are Dart's type names, matching the expected types billingRows puts in its errors. An
// undefined value leaves the switch and is reported as Null, like a JSON null.
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("Null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("num");
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return QStringLiteral("List");
    case QJsonValue::Object:
        return QStringLiteral("Map");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("Null");
}

} // namespace

DocumentLine DocumentLine::fromJson(const QJsonObject &line)
{
    DocumentLine out;
    out.description = jsonText(line, QStringLiteral("description"));
    // Quantity and unit price are plain doubles, so unlike the line total they cannot show that a
    // value was missing.
    out.quantity = jsonNumber(line, QStringLiteral("quantity"));
    out.unitPrice = jsonNumber(line, QStringLiteral("unit_price"));
    out.lineTotal = moneyOf(line, QStringLiteral("line_total"));
    out.productId = jsonText(line, QStringLiteral("product_id"));
    return out;
}

BillingDocument BillingDocument::fromJson(const QJsonObject &record)
{
    BillingDocument d;
    // The whole record is kept, so fields not read below can still be reached through raw.
    d.raw = record;
    d.id = jsonText(record, QStringLiteral("id"));
    d.documentNumber = jsonText(record, QStringLiteral("document_number"));
    d.documentType = jsonText(record, QStringLiteral("document_type"));
    d.status = jsonText(record, QStringLiteral("status"));
    d.customerName = jsonText(record, QStringLiteral("customer_name"));
    d.customerPhone = jsonText(record, QStringLiteral("customer_phone"));
    d.customerWhatsappPhone = jsonText(record, QStringLiteral("customer_whatsapp_phone"));
    d.customerAddress = jsonText(record, QStringLiteral("customer_address"));
    d.customerTaxNumber = jsonText(record, QStringLiteral("customer_tax_number"));
    d.issueDate = jsonText(record, QStringLiteral("issue_date"));
    d.dueDate = jsonText(record, QStringLiteral("due_date"));
    d.notes = jsonText(record, QStringLiteral("notes"));
    d.businessName = jsonText(record, QStringLiteral("business_name"));
    for (const QJsonValue &item : jsonList(record, QStringLiteral("items"))) {
        // Skipping shifts positions: an array of object, 5, object gives two lines, the second of
        // them from index 2.
        if (item.isObject())
            d.items.push_back(DocumentLine::fromJson(item.toObject()));
    }
    d.subtotal = moneyOf(record, QStringLiteral("subtotal"));
    d.discount = moneyOf(record, QStringLiteral("discount"));
    d.tax = moneyOf(record, QStringLiteral("tax"));
    d.total = moneyOf(record, QStringLiteral("total"));
    d.amountPaid = moneyOf(record, QStringLiteral("amount_paid"));
    d.balanceDue = moneyOf(record, QStringLiteral("balance_due"));
    d.pendingOffline = jsonBool(record, QStringLiteral("pending_offline"));
    return d;
}

QList<QJsonObject> billingRows(const QJsonValue &value)
{
    // A key looked up but absent gives an undefined value, which is no array and so throws too.
    if (!value.isArray())
        throw JsonTypeError(jsonTypeName(value), QStringLiteral("List<dynamic>"));
    const QJsonArray list = value.toArray();
    QList<QJsonObject> rows;
    rows.reserve(list.size());
    for (const QJsonValue &item : list) {
        // One bad row discards the rows already collected: [{}, 3] throws with "num" and returns
        // nothing.
        if (!item.isObject())
            throw JsonTypeError(jsonTypeName(item), QStringLiteral("Map<String, dynamic>"));
        rows.append(item.toObject());
    }
    return rows;
}

// The percent sign is encoded as well, so text must be passed in raw: "a%20b" would become
// "a%2520b".
QString encodeUriComponent(const QString &text)
{
    // toPercentEncoding keeps letters, digits and "-._~"; a URI component
    // also keeps "!*'()".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString documentIconName(const QString &documentType)
{
    return documentType == QLatin1String("receipt") ? QStringLiteral("receipt_long") : QStringLiteral("description");
}

} // namespace kivo
