/*
 * Works out the figures, checks and request bodies behind the stock page and the stock count, from
 * JSON records and typed text. Nothing here keeps state or sends anything, so the functions can be
 * called in any order. Product ids are compared in their valueText form but go into a request as
 * the JSON value that came.
 */
#include "features/stock/StockRules.h"

#include "core/DateText.h"
#include "core/Json.h"
#include "features/catalog/CatalogRules.h"

#include <QLocale>
#include <cmath>

namespace kivo {

RezorTotals rezorTotals(const QList<QJsonObject> &products)
{
    RezorTotals totals;
    totals.products = int(products.size());
    for (const QJsonObject &p : products) {
        const double stock = decimalOf(p.value(QStringLiteral("rezor")));
        totals.units += stock;
        if (productIsLow(p))
            ++totals.low;
        // Stock 4 with cost 2.5 and selling price 3 adds 10 and 12, so the potential profit grows
        // by 2. A negative stock is not clamped and lowers the sums.
        totals.costValue += stock * decimalOf(p.value(QStringLiteral("cost_price")));
        totals.sellingValue += stock * decimalOf(p.value(QStringLiteral("selling_price")));
    }
    return totals;
}

bool rezorSearchMatches(const QJsonObject &product, const QString &search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return true;
    for (const char *key : {"name", "sku", "barcode"}) {
        const QJsonValue v = product.value(QLatin1String(key));
        if (!v.isNull() && !v.isUndefined() && valueText(v).toLower().contains(query))
            return true;
    }
    return false;
}

QString rezorDecimalText(const QJsonValue &value)
{
    return numberText(decimalOf(value));
}

bool correctedQuantityValid(const QString &text)
{
    bool ok = false;
    const double wanted = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(wanted) && wanted >= 0;
}

bool correctionReasonValid(const QString &text)
{
    return text.trimmed().size() >= 2;
}

RezorCorrection rezorCorrection(const QJsonObject &product, const QString &quantityText, const QString &reason)
{
    RezorCorrection result;
    // An early return leaves the outcome Invalid and the payload empty. Past this point the text
    // is known to parse, so the conversion below needs no check.
    if (!correctedQuantityValid(quantityText) || !correctionReasonValid(reason))
        return result;
    const double wanted = quantityText.trimmed().toDouble();
    const QString note = reason.trimmed();
    const double current = decimalOf(product.value(QStringLiteral("rezor")));
    // The change is sent, not the new quantity: with 12 in stock, typing 9.5 gives -2.5 and typing
    // 15 gives 3.
    const double delta = wanted - current;
    if (delta == 0) {
        result.outcome = RezorCorrection::Outcome::Unchanged;
        return result;
    }
    result.outcome = RezorCorrection::Outcome::Send;
    result.payload.insert(QStringLiteral("product_id"), product.value(QStringLiteral("id")));
    result.payload.insert(QStringLiteral("quantity_delta"), delta);
    result.payload.insert(QStringLiteral("note"), note);
    return result;
}

bool rezorCountCompleted(const QJsonObject &count)
{
    return valueText(count.value(QStringLiteral("status"))) == QLatin1String("completed");
}

QJsonArray rezorCountEnteredLines(const QJsonArray &items, const QHash<QString, QString> &typed)
{
    QJsonArray lines;
    for (const QJsonValue &item : items) {
        const QJsonObject line = item.toObject();
        const QJsonValue productId = line.value(QStringLiteral("product_id"));
        // A product id without an entry yields an empty text, so an uncounted line is left out,
        // while a typed "0" is kept as a count of zero.
        const QString text = typed.value(valueText(productId)).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        double counted = text.toDouble(&ok);
        if (!ok || !std::isfinite(counted))
            counted = 0;
        lines.append(QJsonObject{{QStringLiteral("product_id"), productId}, {QStringLiteral("counted_quantity"), counted}});
    }
    return lines;
}

QString rezorCountInitialText(const QJsonObject &line)
{
    const QJsonValue counted = line.value(QStringLiteral("counted_quantity"));
    return counted.isNull() || counted.isUndefined() ? QString() : valueText(counted);
}

QString rezorCountStartText(const QJsonValue &periodStart, const QString &language)
{
    const QString text = valueText(periodStart);
    const QDateTime at = parseIsoDateTime(text);
    if (!at.isValid())
        return text;
    // Converting to local time first can move the day: 23:30 UTC reads 01:30 on the next day at
    // UTC+2.
    return dateText(language, at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace kivo
