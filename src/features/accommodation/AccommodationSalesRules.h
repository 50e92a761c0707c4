#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kivo {

// The rules of the accommodation sell page, one unit card at a time.

// The units of the mode, in the order given: hotel mode keeps the units whose
// property_type is "hotel", rental mode every other unit (also those without
// a property_type).
QList<QJsonObject> salesHubUnits(const QList<QJsonObject> &units, bool hotelMode);

// A unit is occupied when its status is "occupied".
bool salesHubUnitOccupied(const QJsonObject &unit);

// Whether the unit's button starts a booking or tenancy: every hotel room
// (a room can be booked ahead while occupied), and a rental unit only while
// it is not occupied.
bool salesHubButtonEnabled(const QJsonObject &unit, bool hotelMode);

// The price line of a vacant unit: the currency code, a blank and the mode's
// rate (nightly in hotel mode, monthly in rental mode); a missing rate or one
// that is not a number reads 0.
QString salesHubRateText(const QJsonObject &unit, bool hotelMode, const QString &currencyCode);

// The card title: the property's name and the unit's, joined by " • "; a
// missing part is left out with its separator.
QString salesHubUnitTitle(const QJsonObject &unit);

} // namespace kivo
