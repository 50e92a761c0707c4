/*
 * Holds the rules for rental and hotel contracts read from JSON rows: how dates and amounts are
 * read, how rent months are counted from a contract's start, which rate applies, and which
 * contracts belong to a house, a room or a search. The functions work from their arguments and
 * keep nothing between calls but constant patterns and key lists. Ids are compared as text, and
 * calendar days are taken in local time.
 */
#include "core/Accommodation.h"

#include "core/DateText.h"
#include "core/Json.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <functional>

namespace kivo {

namespace {

// Steps shared by both month rules: move by n months, keep the day unless the
// target month is shorter, and give that day's local midnight.
QDateTime shiftMonths(const QDateTime &date, int n, const std::function<int(int year, int month)> &monthLength)
{
    if (!date.isValid())
        return {};
    const QDate day = date.toLocalTime().date();
    // Months are counted from 0 so that division carries the year. From 31 January 2024, n = -1
    // gives t = -1, which becomes month0 11 and a year shift of -1: 31 December 2023. With n = 1
    // the result is 29 February 2024.
    const int t = (day.month() - 1) + n;
    // Floor division and a remainder in 0..11, also for negative t.
    int yearShift = t / 12;
    int month0 = t % 12;
    if (month0 < 0) {
        month0 += 12;
        yearShift -= 1;
    }
    const int year = day.year() + yearShift;
    const int month = month0 + 1;
    const int last = monthLength(year, month);
    // The day is cut to the month's length because QDate turns a day such as 30 February into an
    // invalid date.
    const QDate target(year, month, std::min(day.day(), last));
    // startOfDay: a zone whose clocks jump at midnight still gives a real time.
    return target.startOfDay();
}

bool anchoredLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int anchoredMonthLength(int year, int month)
{
    // February's 0 is a placeholder that is not read, since the leap-year branch below returns
    // first.
    static const int lengths[12] = {31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2)
        return anchoredLeapYear(year) ? 29 : 28;
    return lengths[month - 1];
}

QString trimmedText(const QJsonObject &row, const QString &key)
{
    return accommodationIdText(row.value(key)).trimmed();
}

// An empty id means no filter, just as "all" does.
bool isAll(const QString &id)
{
    return id.isEmpty() || id == QLatin1String("all");
}

} // namespace

bool accommodationHotelMode(const QString &businessType)
{
    return businessType == QLatin1String("hotel");
}

QString accommodationPropertyType(bool hotelMode)
{
    return hotelMode ? QStringLiteral("hotel") : QStringLiteral("rental_property");
}

QString accommodationContractMode(bool hotelMode)
{
    return hotelMode ? QStringLiteral("hotel") : QStringLiteral("rental");
}

QString accommodationRateField(bool hotelMode)
{
    return hotelMode ? QStringLiteral("nightly_rate") : QStringLiteral("monthly_rate");
}

QString accommodationIdText(const QJsonValue &value)
{
    return valueText(value);
}

std::optional<QDateTime> accommodationDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    // The basic form without dashes ("20240301") reads as the extended one.
    static const QRegularExpression basic(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?=$|[T ]))"));
    // The lookahead checks what follows the eight digits without consuming it, so the rest of the
    // text is kept: "20240301T10:00" becomes "2024-03-01T10:00". A ninth digit prevents the match
    // and leaves the text as it was.
    const QRegularExpressionMatch m = basic.match(text);
    if (m.hasMatch())
        text = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3)
             + text.mid(m.capturedLength(0));
    static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (dateOnly.match(text).hasMatch()) {
        // The pattern checks only the shape; this conversion is what rejects a day such as
        // "2024-02-30".
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        return day.startOfDay();
    }
    const QDateTime parsed = parseIsoDateTime(text);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<double> accommodationAmount(const QJsonValue &value)
{
    return valueNumberStrict(value);
}

// Surrounding blanks are accepted, so " 12 " gives 12; "12.5", an empty text or a number outside
// the range of int gives the fallback.
int accommodationWholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString accommodationDateText(const QDateTime &when)
{
    return when.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime addMonths(const QDateTime &date, int n)
{
    return shiftMonths(date, n, [](int year, int month) { return QDate(year, month, 1).daysInMonth(); });
}

// Count n from the original start date, not from an earlier result. From 31 January 2024, n = 2
// gives 31 March, but two steps of 1 would pass through 29 February and end on 29 March.
QDateTime anchoredRentDate(const QDateTime &date, int n)
{
    return shiftMonths(date, n, anchoredMonthLength);
}

QString rentCoveragePeriodLabel(const QJsonObject &monthRow, const QJsonValue &contractStart, const QString &language)
{
    const QJsonValue monthValue = monthRow.value(QStringLiteral("month"));
    const std::optional<QDateTime> month = accommodationDate(monthValue);
    // A month that cannot be read as a date is shown as it was written, or as a dash when empty.
    if (!month) {
        const QString written = valueText(monthValue);
        return written.isEmpty() ? QStringLiteral("-") : written;
    }
    std::optional<QDateTime> periodStart = accommodationDate(monthRow.value(QStringLiteral("period_start")));
    std::optional<QDateTime> periodEnd = accommodationDate(monthRow.value(QStringLiteral("period_end")));
    // The row's own period counts only when both ends are readable; a lone end is dropped so that
    // it is not paired with a computed one.
    if (!periodStart || !periodEnd) {
        periodStart.reset();
        periodEnd.reset();
        if (const std::optional<QDateTime> start = accommodationDate(contractStart)) {
            const QDate m = month->toLocalTime().date();
            const QDate s = start->toLocalTime().date();
            // k is the number of calendar months from the contract's start month to this row's
            // month; the days play no part. For a start on 31 January 2024 and a row for February
            // 2024, k is 1 and the period runs from 29/02/2024 to 31/03/2024. The end is also the
            // start of the next row's period.
            const int k = (m.year() - s.year()) * 12 + (m.month() - s.month());
            periodStart = anchoredRentDate(*start, k);
            periodEnd = anchoredRentDate(*start, k + 1);
        }
    }
    QString label = dateText(language, month->toLocalTime().date(), QStringLiteral("MMMM yyyy"));
    if (periodStart && periodEnd) {
        const QString pattern = QStringLiteral("dd/MM/yyyy");
        label += QStringLiteral(" (") + periodStart->toLocalTime().date().toString(pattern) + QStringLiteral(" – ")
               + periodEnd->toLocalTime().date().toString(pattern) + QLatin1Char(')');
    }
    return label;
}

double selectedRateForStart(const QJsonObject &unit, const QDateTime &start, bool hotelMode)
{
    const std::optional<double> base = accommodationAmount(unit.value(accommodationRateField(hotelMode)));
    const std::optional<QDateTime> nextDate = accommodationDate(unit.value(QStringLiteral("next_rate_date")));
    const std::optional<double> nextRate = accommodationAmount(unit.value(QStringLiteral("next_rate")));
    if (nextDate && nextRate && start.isValid()) {
        // The start is reduced to its midnight so that the time of day does not matter. A start at
        // 10:00 on 1 June with a next rate dated 1 June already takes the new rate.
        const QDateTime startDay = start.toLocalTime().date().startOfDay();
        if (!(startDay < *nextDate))
            return *nextRate;
    }
    return base.value_or(0.0);
}

int bookedNights(const QDateTime &checkIn, const QDateTime &checkOut)
{
    if (!checkIn.isValid() || !checkOut.isValid())
        return 1;
    constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
    const qint64 nights = checkIn.msecsTo(checkOut) / dayMs;
    // A check-out on the same day or before the check-in still counts as one night, as invalid
    // dates do above, so the result is at least 1.
    return nights < 1 ? 1 : static_cast<int>(nights);
}

// A unit whose type is anything other than "hotel", or missing, belongs to rental mode. Contracts
// are stricter: their mode must equal one of the two names, or they fit neither.
bool accommodationUnitInMode(const QJsonObject &unit, bool hotelMode)
{
    const bool hotel = valueText(unit.value(QStringLiteral("property_type"))) == QLatin1String("hotel");
    return hotel == hotelMode;
}

bool accommodationContractInMode(const QJsonObject &contract, bool hotelMode)
{
    return valueText(contract.value(QStringLiteral("mode"))) == accommodationContractMode(hotelMode);
}

bool accommodationContractClosed(const QJsonObject &contract)
{
    const QString status = valueText(contract.value(QStringLiteral("status")));
    return status == QLatin1String("ended") || status == QLatin1String("completed");
}

// Lists houses in the order their ids first appear. The first unit with an id also settles the
// name; later units of the same house are skipped, even if their name differs.
QList<AccommodationHouse> accommodationHousesFromUnits(const QList<QJsonObject> &units)
{
    QList<AccommodationHouse> houses;
    QStringList taken;
    for (const QJsonObject &unit : units) {
        const QString id = accommodationIdText(unit.value(QStringLiteral("property_id")));
        if (id.isEmpty() || id == QLatin1String("null") || taken.contains(id))
            continue;
        taken.append(id);
        QString name = trimmedText(unit, QStringLiteral("property_name"));
        if (name.isEmpty())
            name = QStringLiteral("House");
        houses.append({id, name});
    }
    return houses;
}

// Compares ids exactly: "all" has no special meaning here, unlike in the contract filters below.
QList<QJsonObject> accommodationRoomsForHouse(const QList<QJsonObject> &units, const QString &houseId)
{
    QList<QJsonObject> rooms;
    for (const QJsonObject &unit : units) {
        if (accommodationIdText(unit.value(QStringLiteral("property_id"))) == houseId)
            rooms.append(unit);
    }
    return rooms;
}

// Tries the strongest link first: the contract's own property id, then the house of its unit, then
// the house name. A property id settles the answer even when it does not match, so an equal name
// cannot bring the contract in.
bool accommodationContractInHouse(const QJsonObject &contract, const QString &houseId, const QString &houseName,
                                  const QList<QJsonObject> &units)
{
    if (isAll(houseId))
        return true;
    const QString propertyId = trimmedText(contract, QStringLiteral("property_id"));
    if (!propertyId.isEmpty() && propertyId != QLatin1String("null"))
        return propertyId == houseId;
    const QString unitId = trimmedText(contract, QStringLiteral("unit_id"));
    if (!unitId.isEmpty()) {
        for (const QJsonObject &unit : units) {
            // The first unit with this id decides. When none has it, control falls through to the
            // comparison by name.
            if (accommodationIdText(unit.value(QStringLiteral("id"))) == unitId)
                return accommodationIdText(unit.value(QStringLiteral("property_id"))) == houseId;
        }
    }
    const QString name = houseName.trimmed();
    // Without this check, an empty house name would match contracts that have no property name.
    if (name.isEmpty())
        return false;
    return trimmedText(contract, QStringLiteral("property_name")) == name;
}

bool accommodationContractInRoom(const QJsonObject &contract, const QString &roomId)
{
    if (isAll(roomId))
        return true;
    return accommodationIdText(contract.value(QStringLiteral("unit_id"))) == roomId;
}

// Both search text overloads read this list, so a key added here becomes searchable in both, and
// its place sets the order of the joined text.
QList<QLatin1StringView> accommodationContractSearchKeys()
{
    return {QLatin1StringView("occupant_name"), QLatin1StringView("property_name"), QLatin1StringView("unit_name"),
            QLatin1StringView("occupant_phone"), QLatin1StringView("occupant_whatsapp_phone"), QLatin1StringView("status"),
            QLatin1StringView("start_date"), QLatin1StringView("end_date")};
}

namespace {

// The search text of a contract whose fields `text` gives (as valueText writes them).
template <typename Text>
QString contractSearchTextOf(Text text)
{
    static const QList<QLatin1StringView> keys = accommodationContractSearchKeys();
    QStringList parts;
    for (const QLatin1StringView key : keys)
        parts << text(key);
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace

QString accommodationContractSearchText(const QJsonObject &contract)
{
    return contractSearchTextOf([&contract](QLatin1StringView key) { return valueText(contract.value(key)); });
}

QString accommodationContractSearchText(const JsonRows &contracts, qsizetype at)
{
    // Joined from the bytes where the fields lie (one text made per
    // contract, not one per field): a search over thousands of contracts
    // makes every one of them at its first keystroke.
    static const QList<QLatin1StringView> keys = accommodationContractSearchKeys();
    QByteArray joined;
    joined.reserve(192);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (k > 0)
            joined += ' ';
        // Where plainText gives nothing, the field goes through text and is encoded as UTF-8, so
        // that joined holds a single encoding for the one conversion at the end.
        if (const std::optional<QByteArrayView> plain = contracts.plainText(at, keys.at(k)))
            joined += *plain;
        else
            joined += contracts.text(at, keys.at(k)).toUtf8();
    }
    return QString::fromUtf8(joined).toLower();
}

bool accommodationContractMatchesQuery(const QJsonObject &contract, const QString &query)
{
    // The query is lower-cased like the search text and sought as one unbroken piece, so its words
    // must stand together in that order. It may span two neighbouring fields, since these are
    // joined by a single blank.
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    return accommodationContractSearchText(contract).contains(wanted);
}

} // namespace kivo
