/*
 * Turns decoded JSON answers into lists of records and works out small values for lists and forms:
 * a product's low level, a typed quantity, a joined text and the grouped business types. Reading
 * and counting records follow the same shape rule, so a change to one of asRows and rowCountOf has
 * to be made in the other. No function keeps state between calls.
 */
#include "core/ListHelpers.h"

#include "core/BusinessTypes.h"
#include "core/TextLookup.h"

#include "core/Json.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

constexpr double kDefaultLowRezorThreshold = 5;


} // namespace

QList<QJsonObject> asRows(const QJsonValue &value) { return asRows(value, -1); }

QList<QJsonObject> asRows(const QJsonValue &value, qsizetype most)
{
    if (value.isObject()) {
        const QJsonValue businesses = value.toObject().value(QStringLiteral("businesses"));
        // The member is known to be a list here, so the nested call takes the list path and
        // unwraps just one level.
        return businesses.isArray() ? asRows(businesses, most) : QList<QJsonObject>{};
    }
    QList<QJsonObject> rows;
    if (!value.isArray())
        return rows;
    const QJsonArray items = value.toArray();
    // A negative limit means no limit: of 5 items, -1 gives 5, 3 gives 3 and 9 gives 5.
    const qsizetype count = most < 0 ? items.size() : std::min(most, items.size());
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue item = items.at(i);
        if (item.isObject())
            rows.append(item.toObject());
        else
            rows.append(QJsonObject{{QStringLiteral("value"), item}});
    }
    return rows;
}

qsizetype rowCountOf(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonValue businesses = value.toObject().value(QStringLiteral("businesses"));
        return businesses.isArray() ? businesses.toArray().size() : 0;
    }
    return value.isArray() ? value.toArray().size() : 0;
}

QList<QJsonObject> businessRowsFromApi(const QJsonValue &body) { return asRows(body); }

double productLowRezorAlertQuantity(const QJsonObject &product)
{
    const QString type = jsonText(product, QStringLiteral("low_rezor_threshold_type"));
    if (type == QLatin1String("none"))
        return -1;
    const double threshold = valueNumberStrict(product.value(QStringLiteral("low_rezor_threshold")))
                                 .value_or(kDefaultLowRezorThreshold);
    if (type != QLatin1String("percent"))
        return threshold;
    QJsonValue reference = product.value(QStringLiteral("low_rezor_reference_quantity"));
    if (isMissing(reference))
        reference = product.value(QStringLiteral("rezor"));
    // A threshold of 20 percent on a reference of 50 gives 50 * 20 / 100 = 10. Without a readable
    // threshold the default 5 counts as 5 percent, here 2.5.
    return valueNumberStrict(reference).value_or(0.0) * threshold / 100.0;
}

QList<BusinessTypeDropdownItem> businessTypeDropdownItems(const QString &language)
{
    QList<BusinessTypeDropdownItem> items;
    for (const BusinessGroup &group : businessGroups()) {
        items.append({QStringLiteral("__") + group.name, trBusinessGroup(language, group.slug), true});
        for (const QString &type : group.members)
            items.append({type, trBusinessType(language, type), false});
    }
    return items;
}

std::optional<double> addStockQuantity(const QString &text)
{
    bool ok = false;
    const double quantity = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(quantity) || quantity <= 0)
        return std::nullopt;
    return quantity;
}

QString joinedParts(const QStringList &parts, const QString &separator)
{
    QStringList shown;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            shown << part.trimmed();
    }
    return shown.join(separator);
}

} // namespace kivo
