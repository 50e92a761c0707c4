/*
 * Holds the product decisions that need neither a widget nor a request: who may edit, what counts
 * as low stock, which prices deserve a question, and which text a refusal gets. The request body
 * made from the form's values is also the base of the rows kept for an offline save, one for the
 * device's record and one for the catalogue. Each function works from its arguments alone, so the
 * order of calls matters only where one result is passed to the next.
 */
#include "features/catalog/CatalogRules.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "sync/OfflineProducts.h"

#include <QJsonValue>

namespace kivo {

// "Café  au lait" becomes "CAF-AU-LAIT": the accented letter and the two spaces form one run and
// give one dash. A name without any A-Z or 0-9 gives an empty SKU.
QString automaticSku(const QString &name)
{
    const QString upper = name.trimmed().toUpper();
    QString sku;
    bool inRun = false;
    for (const QChar c : upper) {
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (plain) {
            sku.append(c);
            inRun = false;
        } else if (!inRun) {
            sku.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    while (sku.startsWith(QLatin1Char('-')))
        sku.remove(0, 1);
    while (sku.endsWith(QLatin1Char('-')))
        sku.chop(1);
    return sku;
}

// The comparison is exact, so an empty, unknown or differently capitalised role may not change
// products.
bool mayManageProducts(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("manager");
}

// Text is read with a point as the decimal sign: "12.50" gives 12.5, but "12,5" does not parse and
// gives 0, as do null and booleans.
double decimalOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double read = value.toString().trimmed().toDouble(&ok);
        return ok ? read : 0.0;
    }
    return 0.0;
}

// Reaching the alert quantity is enough: a stock of 5 with an alert at 5 is low.
bool productIsLow(const QJsonObject &product)
{
    return decimalOf(product.value(QStringLiteral("rezor"))) <= productLowRezorAlertQuantity(product);
}

QString productSubtitle(const QJsonObject &product, const QString &noBarcode)
{
    // Null and absent are the cases tested because productRequestBody writes an empty barcode as
    // null.
    const QJsonValue barcode = product.value(QStringLiteral("barcode"));
    const QString code = barcode.isNull() || barcode.isUndefined() ? noBarcode : valueText(barcode);
    return valueText(product.value(QStringLiteral("sku"))) + QStringLiteral(" \u2022 ") + code;
}

double totalStockUnits(const QList<QJsonObject> &products)
{
    double total = 0;
    for (const QJsonObject &p : products)
        total += decimalOf(p.value(QStringLiteral("rezor")));
    return total;
}

PriceQuestion priceQuestionFor(double cost, double selling)
{
    // A cost of 0 or less asks nothing, and the negated test also catches a value that is not a
    // number. Cost 8 at price 10 passes, 10 at 10 is NoProfit, and 10 at 8 is Loss.
    if (!(cost > 0) || cost < selling)
        return PriceQuestion::None;
    return cost == selling ? PriceQuestion::NoProfit : PriceQuestion::Loss;
}

QJsonObject productRequestBody(const ProductFormValues &v)
{
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    QJsonObject body;
    body.insert(QStringLiteral("name"), v.name.trimmed());
    body.insert(QStringLiteral("sku"), v.sku.trimmed().toUpper());
    body.insert(QStringLiteral("barcode"), textOrNull(v.barcode.trimmed()));
    body.insert(QStringLiteral("selling_price"), v.selling);
    body.insert(QStringLiteral("cost_price"), v.cost);
    body.insert(QStringLiteral("category_id"), textOrNull(v.categoryId));
    body.insert(QStringLiteral("unit_id"), textOrNull(v.unitId));
    // An empty type counts as "number". For "none" the typed threshold is ignored and null is
    // written, so text left in the field has no effect.
    const QString type = v.thresholdType.isEmpty() ? QStringLiteral("number") : v.thresholdType;
    body.insert(QStringLiteral("low_rezor_threshold"),
                type == QLatin1String("none") ? QJsonValue(QJsonValue::Null) : QJsonValue(parseAmount(v.thresholdText)));
    body.insert(QStringLiteral("low_rezor_threshold_type"), type);
    body.insert(QStringLiteral("low_rezor_reference_quantity"), v.referenceQuantity);
    return body;
}

QJsonObject offlineProductRow(const QJsonObject &body, const QString &id, bool editing)
{
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    // The mark goes on new products only. On an edited row it would make productOnlyOnDevice take
    // a product the server already knows for one that exists only here.
    if (!editing) {
        row.insert(QStringLiteral("rezor"), 0);
        row.insert(kCreatedOnDeviceKey, true);
    }
    row.insert(QStringLiteral("is_active"), true);
    return row;
}

QJsonObject catalogueRowAfterOfflineSave(const QJsonObject &body, const QString &id,
                                         const std::optional<QJsonObject> &catalogueRow, bool editing)
{
    QJsonObject row = catalogueRow.value_or(QJsonObject());
    // Body fields replace those of the catalogue row, and fields the body does not have stay as
    // they were.
    for (auto it = body.begin(); it != body.end(); ++it)
        row.insert(it.key(), it.value());
    row.insert(QStringLiteral("id"), id);
    // A new product, or an edited one without a catalogue row, gets 0. If the catalogue row has no
    // stock, the value inserted is undefined, which leaves the key out of the object.
    if (!editing || !catalogueRow || !catalogueRow->contains(QStringLiteral("rezor")))
        row.insert(QStringLiteral("rezor"), editing && catalogueRow ? catalogueRow->value(QStringLiteral("rezor")) : QJsonValue(0));
    row.insert(QStringLiteral("is_active"), true);
    // These marks belong to the device's own record; without them the row reads like one that came
    // from the server.
    row.remove(QStringLiteral("pending_offline"));
    row.remove(QStringLiteral("pending_delete"));
    row.remove(kCreatedOnDeviceKey);
    return row;
}

bool productOnlyOnDevice(const QJsonObject &product)
{
    // Either sign is enough: an id given on the device, or both marks together. "pending_offline"
    // alone also fits an edit of a product the server has.
    return valueText(product.value(QStringLiteral("id"))).startsWith(QLatin1String("offline_"))
        || (product.value(QStringLiteral("pending_offline")).toBool() && product.value(kCreatedOnDeviceKey).toBool());
}

namespace {
// An answer that is not an object, or whose detail is a list or an object, gives an empty text,
// and the callers then use their own wording.
QString detailOf(const QJsonValue &body)
{
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    return detail.isString() ? detail.toString() : QString();
}
} // namespace

QString productSaveFailureText(int status, const QJsonValue &body, const QString &duplicateText,
                               const QString &forbiddenText, const QString &otherText)
{
    // Tested before the detail, so a refusal for missing rights shows the app's own text even when
    // the server sent one. A 409 uses duplicateText only when the answer has no detail.
    if (status == 403)
        return forbiddenText;
    const QString detail = detailOf(body);
    if (!detail.isEmpty())
        return detail;
    return status == 409 ? duplicateText : otherText;
}

QString productDeleteFailureText(const QJsonValue &body, const QString &otherText)
{
    const QString detail = detailOf(body);
    return detail.isEmpty() ? otherText : detail;
}

bool scannedCodeUsedElsewhere(const QList<QJsonObject> &candidates, const QString &code, const QString &editedId)
{
    for (const QJsonObject &p : candidates) {
        // A match on the edited product itself is passed over, so scanning its own code again is
        // accepted. With an empty editedId any match counts.
        if (productMatchesScannedCode(p, code) && (editedId.isEmpty() || valueText(p.value(QStringLiteral("id"))) != editedId))
            return true;
    }
    return false;
}

} // namespace kivo
