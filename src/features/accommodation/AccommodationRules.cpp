/*
 * Turns typed text and stored records into the JSON that property and unit writes send, into the
 * local rows that stand for them on the device, and into the grouped list of units. The functions
 * share no changing state. A write runs from text to a body, and the local row then starts as a
 * copy of that body or is overlaid with it, so both carry the same values. For a unit's change,
 * unitEditEntry turns the record back into typed text, so a body built from it can be compared
 * with the body of what the user typed. The list's header rows are ordinary objects marked by a
 * private key.
 */
#include "features/accommodation/AccommodationRules.h"

#include "core/Json.h"
#include "core/Money.h"
#include "net/ApiError.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace kivo {

namespace {

// Both property writes go through here, so they carry the same four keys; the caller decides
// whether the texts are trimmed first.
QJsonObject propertyBody(const QString &name, const QString &address, const QString &countText, bool hotelMode)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("address"), address},
                       {QStringLiteral("property_type"), accommodationPropertyType(hotelMode)},
                       {QStringLiteral("room_count"), accommodationWholeNumber(countText, 0)}};
}

// A calendar day without time or zone, so the day picked is the day sent wherever the device is;
// an invalid date gives an empty string.
QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QJsonObject propertyAddBody(const QString &name, const QString &address, const QString &countText, bool hotelMode)
{
    return propertyBody(name, address, countText, hotelMode);
}

QJsonObject propertyEditBody(const QString &name, const QString &address, const QString &countText, bool hotelMode)
{
    return propertyBody(name.trimmed(), address.trimmed(), countText, hotelMode);
}

QJsonObject propertyLocalRow(const QJsonObject &body, const QString &id)
{
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    // With 0 entered units propertyEnteredFraction gives 0 for the new property, whatever count
    // was planned.
    row.insert(QStringLiteral("entered_units"), 0);
    return row;
}

bool propertyNameValid(const QString &name)
{
    // Counted after trimming: " A " has size 1 and is refused, " A1 " has size 2 and passes.
    return name.trimmed().size() >= 2;
}

double propertyEnteredFraction(const QJsonObject &property)
{
    // A planned count of zero or less leaves early, which keeps the division below from dividing
    // by zero.
    const double planned = accommodationAmount(property.value(QStringLiteral("room_count"))).value_or(0);
    if (planned <= 0)
        return 0;
    const double entered = accommodationAmount(property.value(QStringLiteral("entered_units"))).value_or(0);
    // 3 entered of 12 planned gives 0.25; 14 of 12 would give about 1.17 and is held at 1.
    return std::clamp(entered / planned, 0.0, 1.0);
}

QString accommodationCountText(const QJsonValue &value)
{
    const QString text = valueText(value);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QJsonObject unitAddBody(const QJsonObject &property, const UnitEntry &entry, bool hotelMode)
{
    // The one typed price lands in the field of the mode: 850 in rental mode becomes monthly_rate
    // 850 and nightly_rate 0, in hotel mode the reverse.
    const double price = parseAmount(entry.priceText);
    return QJsonObject{{QStringLiteral("property_id"), property.value(QStringLiteral("id"))},
                       {QStringLiteral("name"), entry.name},
                       {QStringLiteral("bedrooms"), accommodationWholeNumber(entry.bedroomsText, 1)},
                       {QStringLiteral("monthly_rate"), hotelMode ? 0.0 : price},
                       {QStringLiteral("nightly_rate"), hotelMode ? price : 0.0},
                       {QStringLiteral("notes"), entry.notes},
                       {QStringLiteral("is_charity"), hotelMode ? false : entry.charity}};
}

QJsonObject unitAddLocalRow(const QJsonObject &body, const QString &id, const QJsonObject &property)
{
    // The body names its property only by id. The name and type are copied in because unitListRows
    // groups by property_name, and a list sorted by mode needs the type.
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("property_name"), valueText(property.value(QStringLiteral("name"))));
    row.insert(QStringLiteral("property_type"), valueText(property.value(QStringLiteral("property_type"))));
    row.insert(QStringLiteral("status"), QStringLiteral("available"));
    return row;
}

std::optional<QDate> unitOwnStartDate(const QJsonObject &unit)
{
    // The field is chosen by presence, not by whether it parses: a next_rate_date that is there
    // but unreadable gives no day, and current_rate_date is not tried.
    const QString field = unit.contains(QStringLiteral("next_rate_date")) && !unit.value(QStringLiteral("next_rate_date")).isNull()
                              ? QStringLiteral("next_rate_date")
                              : QStringLiteral("current_rate_date");
    const std::optional<QDateTime> when = accommodationDate(unit.value(field));
    if (!when)
        return std::nullopt;
    // Converted to local time before the day is taken: 31 March 22:00 UTC is 1 April on a device
    // three hours ahead.
    return when->toLocalTime().date();
}

std::optional<double> unitEditStartPrice(const QJsonObject &unit, bool hotelMode)
{
    const std::optional<QDateTime> scheduledOn = accommodationDate(unit.value(QStringLiteral("next_rate_date")));
    const std::optional<double> scheduled = accommodationAmount(unit.value(QStringLiteral("next_rate")));
    // Both halves must be readable; a scheduled price without a readable date falls through to the
    // present price.
    if (scheduledOn && scheduled)
        return scheduled;
    return accommodationAmount(unit.value(accommodationRateField(hotelMode)));
}

UnitEntry unitEditEntry(const QJsonObject &unit, bool hotelMode)
{
    UnitEntry entry;
    entry.name = valueText(unit.value(QStringLiteral("name")));
    entry.bedroomsText = valueText(unit.value(QStringLiteral("bedrooms")));
    const std::optional<double> price = unitEditStartPrice(unit, hotelMode);
    // Fixed notation with two decimals, so 1250.5 becomes "1250.50" and large prices get no
    // exponent. Without a price the text stays empty rather than "0.00".
    entry.priceText = price ? QString::number(*price, 'f', 2) : QString();
    entry.notes = valueText(unit.value(QStringLiteral("notes")));
    entry.charity = !hotelMode && jsonBool(unit, QStringLiteral("is_charity"));
    return entry;
}

QJsonObject unitChangeBody(const UnitEntry &entry, const QDate &effective, const std::optional<QDate> &previous,
                           bool hotelMode)
{
    // The price travels as "rate" in both modes; unitChangedRow puts it under the mode's own field
    // in the local copy.
    QJsonObject body{{QStringLiteral("name"), entry.name.trimmed()},
                     {QStringLiteral("bedrooms"), accommodationWholeNumber(entry.bedroomsText, 1)},
                     {QStringLiteral("rate"), parseAmount(entry.priceText)},
                     {QStringLiteral("effective_date"), dayText(effective)},
                     {QStringLiteral("notes"), entry.notes.trimmed()},
                     {QStringLiteral("is_charity"), hotelMode ? false : entry.charity}};
    if (previous)
        body.insert(QStringLiteral("previous_effective_date"), dayText(*previous));
    return body;
}

QJsonObject unitChangedRow(const QJsonObject &shown, const QJsonObject &body, const QDate &effective,
                           const QDateTime &savedAt, bool hotelMode)
{
    // Starting from the shown row keeps what the body does not name, such as property_name and
    // status, which the list still needs.
    QJsonObject row = shown;
    for (auto it = body.begin(); it != body.end(); ++it)
        row.insert(it.key(), it.value());
    const QJsonValue price = body.value(QStringLiteral("rate"));
    // A picked day counts from its local midnight: today is current, tomorrow scheduled.
    if (effective.startOfDay() > savedAt) {
        // Saved on 5 May at 10:00, a start on 6 May lies ahead and comes here; a start on 5 May
        // began at midnight, ten hours earlier, and goes to the other branch.
        row.insert(QStringLiteral("next_rate"), price);
        row.insert(QStringLiteral("next_rate_date"), dayText(effective));
    } else {
        row.insert(accommodationRateField(hotelMode), price);
        row.insert(QStringLiteral("current_rate_date"), dayText(effective));
    }
    return row;
}

namespace {

// The presence of this key alone marks a header row, so a unit record must not carry it.
const QString kUnitGroupKey = QStringLiteral("_group");
const QString kUnitGroupCountKey = QStringLiteral("_count");

} // namespace

// A hash has no order of its own, so the names list remembers which group appeared first. Units of
// the properties A, B, A give a header A with count 2, both A units, a header B with count 1 and
// the B unit.
QList<QJsonObject> unitListRows(const QList<QJsonObject> &units, bool withHeaders)
{
    QStringList names;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject &unit : units) {
        const QString name = valueText(unit.value(QStringLiteral("property_name")));
        if (!groups.contains(name))
            names.append(name);
        groups[name].append(unit);
    }
    QList<QJsonObject> rows;
    rows.reserve(units.size() + (withHeaders ? names.size() : 0));
    for (const QString &name : names) {
        const QList<QJsonObject> &group = groups[name];
        if (withHeaders)
            rows.append(QJsonObject{{kUnitGroupKey, name}, {kUnitGroupCountKey, static_cast<int>(group.size())}});
        rows.append(group);
    }
    return rows;
}

bool unitRowIsHeader(const QJsonObject &row)
{
    return row.contains(kUnitGroupKey);
}

QString unitGroupName(const QJsonObject &header)
{
    return header.value(kUnitGroupKey).toString();
}

int unitGroupCount(const QJsonObject &header)
{
    return header.value(kUnitGroupCountKey).toInt();
}

bool unitRowShownForHouse(const QJsonObject &row, const QString &houseId)
{
    if (houseId.isEmpty() || houseId == QLatin1String("all"))
        return true;
    // The header test comes first, so a header row is dropped without its missing property_id
    // being compared.
    return !unitRowIsHeader(row) && accommodationIdText(row.value(QStringLiteral("property_id"))) == houseId;
}

bool editBodyUnchanged(const QJsonObject &loaded, const QJsonObject &typed)
{
    // Compares keys and typed values, not their order; a number and the same digits as text
    // differ, so both bodies should come from the same builder.
    return loaded == typed;
}

QString accommodationRefusalDetail(std::exception_ptr failure)
{
    if (!failure)
        return {};
    // Rethrowing is how the type held by an exception_ptr is found again. A failure without a
    // usable answer leaves the block and ends at the empty text below.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.hasResponse() && error.body.isObject())
            return detailOrFallback(error.body, QString()).trimmed();
    } catch (const std::exception &) {
        // Not an answer of the server: the page shows its own text.
    }
    return {};
}

bool accommodationIdIsLocal(const QString &id)
{
    // The match is case-sensitive and at the start only; an empty id is not local.
    return id.startsWith(QLatin1String("offline_"));
}

} // namespace kivo
