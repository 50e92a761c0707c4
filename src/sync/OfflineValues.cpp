/*
 * Reads money values from JSON and lays one record over another, replacing whole top-level fields
 * without merging nested objects.
 */
#include "sync/OfflineValues.h"

#include "core/Json.h"

namespace kivo {

double moneyValue(const QJsonValue &value) { return valueNumber(value); }

QJsonObject overlaidRecord(QJsonObject base, const QJsonObject &overlay)
{
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace kivo
