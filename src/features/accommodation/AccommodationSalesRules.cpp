/*
 * Decides, from a unit's record and the mode, what the sell page lists and what each card says and
 * permits. The functions keep no state and read missing fields as plain values, not as failures.
 */
#include "features/accommodation/AccommodationSalesRules.h"

#include "core/Accommodation.h"
#include "core/Json.h"
#include "core/Money.h"

#include <QStringList>

namespace kivo {

QList<QJsonObject> salesHubUnits(const QList<QJsonObject> &units, bool hotelMode)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &unit : units) {
        if (accommodationUnitInMode(unit, hotelMode))
            kept.append(unit);
    }
    return kept;
}

bool salesHubUnitOccupied(const QJsonObject &unit)
{
    return jsonText(unit, QStringLiteral("status")) == QLatin1String("occupied");
}

bool salesHubButtonEnabled(const QJsonObject &unit, bool hotelMode)
{
    // A vacant rental unit gives true, an occupied one false; in hotel mode the status is not
    // looked at.
    return hotelMode || !salesHubUnitOccupied(unit);
}

QString salesHubRateText(const QJsonObject &unit, bool hotelMode, const QString &currencyCode)
{
    const QJsonValue rate = unit.value(hotelMode ? QStringLiteral("nightly_rate") : QStringLiteral("monthly_rate"));
    return formatMoney(currencyCode, rate);
}

QString salesHubUnitTitle(const QJsonObject &unit)
{
    // "Palm House" and "A1" give "Palm House • A1"; a property name made of blanks gives just
    // "A1".
    QStringList parts;
    for (const QString &field : {QStringLiteral("property_name"), QStringLiteral("name")}) {
        const QString text = jsonText(unit, field).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(" • "));
}

} // namespace kivo
