#include "sync/OfflineValues.h"

#include "core/Json.h"

#include <QJsonArray>

namespace kivo {

QList<QJsonObject> recordRows(const QJsonValue &value, const QString &what)
{
    QList<QJsonObject> rows;
    if (value.isUndefined() || value.isNull())
        return rows;
    if (!value.isArray())
        throw RecordTypeError(QStringLiteral("%1 is not a list").arg(what));
    const QJsonArray items = value.toArray();
    rows.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            throw RecordTypeError(QStringLiteral("%1 holds an element that is not a record").arg(what));
        rows.append(item.toObject());
    }
    return rows;
}

double moneyValue(const QJsonValue &value) { return valueNumber(value); }

QString recordId(const QJsonObject &record) { return valueText(record.value(QStringLiteral("id"))); }

QJsonObject overlaidRecord(QJsonObject base, const QJsonObject &overlay)
{
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace kivo
