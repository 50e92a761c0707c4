/*
 * Holds the calculations and JSON shapes behind the transport pages, apart from any widget. Form
 * texts become request bodies and local rows, trips become titles and departure texts, and the
 * server's list becomes a report. For the report, transportReportRows() picks out the trips,
 * transportReportWindows() sets two adjoining runs of local days, and buildTransportReport() sorts
 * each departure into one of them or neither while adding up revenue and bookings. The functions
 * share no changing state; the two static tables are constant. Unreadable input mostly gives a
 * fallback value or an empty result instead of an error.
 */
#include "features/transport/TransportRules.h"

#include "core/DateText.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/Periods.h"
#include "net/ApiError.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace kivo {

namespace {

// Surrounding spaces are ignored, but the rest must be a whole number that fits an int: " 12 "
// gives 12, while an empty text, "2.5" and "3000000000" give nothing. The callers decide what
// nothing means.
std::optional<int> wholeNumberIn(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The local date of a departure text; invalid when it does not parse.
QDate departureDayOf(const QJsonValue &value)
{
    const QDateTime at = parseIsoDateTime(valueText(value));
    return at.isValid() ? at.toLocalTime().date() : QDate();
}

// Two digits of the text at a position, or -1.
int twoDigits(const QString &text, int at)
{
    // The caller must make sure that both positions lie inside the text; the length is not checked
    // here.
    const QChar a = text.at(at);
    const QChar b = text.at(at + 1);
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

// The instant of a departure text in milliseconds since the epoch; nothing
// when it is not a date-time. Texts the server writes ("2024-03-05T21:30:00Z",
// with milliseconds or a "+03:00" offset) are read directly, since a report
// reads thousands of them; any other form goes through parseIsoDateTime.
std::optional<qint64> departureInstant(const QJsonValue &value)
{
    // A number is not taken for a timestamp; a departure that is not a string counts as having
    // none.
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const qsizetype size = text.size();
    // The length is tested first in each form, so the fixed positions read after it exist. The
    // three forms are 20, 24 and 25 characters long and share the same first 19.
    const bool plain = size == 20 && text.at(19) == QLatin1Char('Z');
    const bool withMillis = size == 24 && text.at(19) == QLatin1Char('.') && text.at(23) == QLatin1Char('Z');
    const bool withOffset = size == 25 && (text.at(19) == QLatin1Char('+') || text.at(19) == QLatin1Char('-'))
                         && text.at(22) == QLatin1Char(':');
    if ((plain || withMillis || withOffset) && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')) {
        const int century = twoDigits(text, 0);
        const int years = twoDigits(text, 2);
        const int month = twoDigits(text, 5);
        const int day = twoDigits(text, 8);
        const int hour = twoDigits(text, 11);
        const int minute = twoDigits(text, 14);
        const int second = twoDigits(text, 17);
        int millis = 0;
        if (withMillis) {
            // The three digits are read as two overlapping pairs: for ".123" high is 12 and low is
            // 23, so 12 * 10 + 23 % 10 gives 123. A character that is not a digit spoils at least
            // one pair and gives -1.
            const int high = twoDigits(text, 20);
            const int low = twoDigits(text, 21);
            millis = high < 0 || low < 0 ? -1 : high * 10 + low % 10;
        }
        int offsetMinutes = 0;
        if (withOffset) {
            const int hours = twoDigits(text, 20);
            const int minutes = twoDigits(text, 23);
            offsetMinutes = hours < 0 || minutes < 0 ? -100000 : hours * 60 + minutes;
            if (text.at(19) == QLatin1Char('-'))
                offsetMinutes = -offsetMinutes;
        }
        const QDate date(century * 100 + years, month, day);
        // The century and the years need their own test because QDate accepts negative years: a
        // century of -1 with years 24 would make the year -76, a valid date. A month or day of -1
        // already makes the date invalid. A text that fails here is not dropped but goes on to
        // parseIsoDateTime below.
        if (century >= 0 && years >= 0 && date.isValid() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60
            && second >= 0 && second < 60 && millis >= 0 && offsetMinutes > -100000) {
            // The fields are added up as if they were UTC and the offset is then taken off.
            // "1970-01-02T01:00:00+03:00" gives 86400000 + 3600000 - 10800000 = 79200000, which is
            // 22:00 UTC on 1 January.
            const qint64 days = QDate(1970, 1, 1).daysTo(date);
            return days * 86400000 + hour * 3600000LL + minute * 60000LL + second * 1000LL + millis
                 - offsetMinutes * 60000LL;
        }
    }
    const QDateTime at = parseIsoDateTime(text);
    return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
}

// Local calendar days as a span of instants: from the first day's local
// midnight to the local midnight after the last day.
struct InstantSpan {
    qint64 from = 0;
    qint64 before = 0;
    // The end is exclusive, so a departure at exactly midnight belongs to the day that begins
    // then, and two adjoining spans never both hold the same instant.
    bool holds(qint64 at) const { return at >= from && at < before; }
};

InstantSpan instantsOf(const QDate &first, const QDate &last)
{
    // The day is added to the date before its start is taken, since adding 24 hours would miss
    // midnight when the clocks change. startOfDay() also copes with zones where a day begins later
    // than 00:00.
    return {first.startOfDay().toMSecsSinceEpoch(), last.addDays(1).startOfDay().toMSecsSinceEpoch()};
}

// A trip whose revenue is missing or not a number adds 0, so it still appears in the report
// without spoiling the sum.
double revenueOf(const QJsonObject &trip) { return valueNumberStrict(trip.value(QStringLiteral("revenue"))).value_or(0); }

// Seats booked on a trip; a figure no trip can hold (beyond a trillion, or
// not a number) counts as none rather than overflowing the sums.
qint64 bookedOf(const QJsonObject &trip)
{
    // A fraction is cut towards zero, so 3.9 counts as 3. With the limit of a trillion per trip, a
    // 64-bit sum has room for more than nine million trips at that limit.
    const double booked = valueNumberStrict(trip.value(QStringLiteral("booked"))).value_or(0);
    if (std::fabs(booked) > 1e12)
        return 0;
    return static_cast<qint64>(std::trunc(booked));
}

} // namespace

// A text that is not a whole number counts as 1, but a readable 0 or negative number is passed on
// as it is; transportCountBelowOne() is the test that tells those apart.
int transportWholeNumber(const QString &text) { return wholeNumberIn(text).value_or(1); }

double transportBookingFare(const QJsonObject &trip, const QString &seatsText)
{
    // The price is formatted and parsed back before it is multiplied, so the fare is a multiple of
    // the price as written by formatAmount(), not of the raw JSON value. A price written as 1500
    // with "3" seats gives 4500; an empty seats text gives the fare of one seat.
    return parseAmount(formatAmount(trip.value(QStringLiteral("price")))) * transportWholeNumber(seatsText);
}

bool transportCountBelowOne(const QString &text)
{
    const std::optional<int> value = wholeNumberIn(text);
    // "0" and "-2" are below one. An empty or unreadable text is not, in line with
    // transportWholeNumber(), which counts it as 1.
    return value && *value < 1;
}

QJsonObject transportVehicleBody(const QString &name, const QString &registration, const QString &vehicleType,
                                 const QString &capacityText)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name.trimmed());
    body.insert(QStringLiteral("registration_number"), registration.trimmed());
    body.insert(QStringLiteral("vehicle_type"), vehicleType.trimmed());
    // An empty or unreadable capacity is sent as 1.
    body.insert(QStringLiteral("capacity"), transportWholeNumber(capacityText));
    return body;
}

const QStringList &transportTripBodyKeys()
{
    // These keys decide which fields of a trip row are sent; a field added to transportTripRow()
    // stays on the device until it is listed here too.
    static const QStringList keys = {QStringLiteral("vehicle_id"),     QStringLiteral("origin"),
                                     QStringLiteral("destination"),    QStringLiteral("departure_at"),
                                     QStringLiteral("driver_or_crew"), QStringLiteral("price")};
    return keys;
}

// Makes the full row of a new trip, shaped for showing: the fields to send, the vehicle's details
// copied in, and the figures of a trip without bookings. With a capacity of 40 it has booked 0 and
// available 40. transportTripBody() later cuts it down to what is sent.
QJsonObject transportTripRow(const TransportTripInput &input)
{
    const QJsonValue capacity = input.vehicle.value(QStringLiteral("capacity"));
    QJsonObject row;
    // If the vehicle has no such key, value() gives an undefined value, and inserting that leaves
    // the key out of the row instead of storing null. The other fields copied from the vehicle
    // behave the same way.
    row.insert(QStringLiteral("vehicle_id"), input.vehicle.value(QStringLiteral("id")));
    row.insert(QStringLiteral("origin"), input.origin.trimmed());
    row.insert(QStringLiteral("destination"), input.destination.trimmed());
    row.insert(QStringLiteral("departure_at"), toIsoUtc(input.departure));
    row.insert(QStringLiteral("driver_or_crew"), input.driverOrCrew.trimmed());
    row.insert(QStringLiteral("price"), input.price);
    row.insert(QStringLiteral("vehicle_name"), input.vehicle.value(QStringLiteral("name")));
    row.insert(QStringLiteral("registration_number"), input.vehicle.value(QStringLiteral("registration_number")));
    row.insert(QStringLiteral("capacity"), capacity);
    row.insert(QStringLiteral("booked"), 0);
    row.insert(QStringLiteral("available"), capacity);
    row.insert(QStringLiteral("revenue"), 0);
    row.insert(QStringLiteral("status"), QStringLiteral("scheduled"));
    return row;
}

QJsonObject transportTripBody(const QJsonObject &row)
{
    QJsonObject body;
    // Copying by key keeps the request equal to the row that is shown, with no second conversion
    // of the departure or the price. A key absent from the row is absent from the body as well.
    for (const QString &key : transportTripBodyKeys())
        body.insert(key, row.value(key));
    return body;
}

// The amount is taken as given and is not compared with transportBookingFare(), and the seats are
// not compared with what the trip has available; such checks belong to the caller.
QJsonObject transportBookingBody(const QJsonObject &trip, const QString &customerName, const QString &customerPhone,
                                 const QString &seatsText, double amountPaid, const QString &reference)
{
    QJsonObject body;
    body.insert(QStringLiteral("trip_id"), trip.value(QStringLiteral("id")));
    body.insert(QStringLiteral("customer_name"), customerName.trimmed());
    body.insert(QStringLiteral("customer_phone"), customerPhone.trimmed());
    body.insert(QStringLiteral("seats_or_units"), transportWholeNumber(seatsText));
    body.insert(QStringLiteral("amount_paid"), amountPaid);
    body.insert(QStringLiteral("reference"), reference.trimmed());
    return body;
}

QJsonObject transportLocalRow(const QJsonObject &body, const QString &id)
{
    // The id goes into a copy, so the body meant for sending is left without it. An id already
    // present in the body is replaced in the row.
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    return row;
}

// Finds the server's own words for a refusal by rethrowing the stored exception and looking at its
// type. The result is empty for a null pointer, for another kind of failure, and for an answer
// whose "detail" is not a string, such as a list; the caller then needs a text of its own.
QString transportRefusalDetail(std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.hasResponse() && error.body.isObject()) {
            const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
            if (detail.isString())
                return detail.toString().trimmed();
        }
    } catch (...) {
        // Not an answer of the server: the page's own text is shown.
    }
    return {};
}

QString transportRouteTitle(const QJsonObject &trip)
{
    return valueText(trip.value(QStringLiteral("origin"))) + QStringLiteral(" → ")
         + valueText(trip.value(QStringLiteral("destination")));
}

QString transportDepartureText(const QJsonObject &trip, const QString &language)
{
    const QDateTime at = parseIsoDateTime(valueText(trip.value(QStringLiteral("departure_at"))));
    if (!at.isValid())
        return {};
    // The change to local time can move the day as well as the hour: 21:30 UTC on 5 March is shown
    // as 12:30 AM on 6 March in a zone three hours ahead.
    return dateText(language, at.toLocalTime(), QStringLiteral("d MMM, h:mm AP"));
}

QString transportDepartureFieldText(const QDateTime &departure, const QString &language)
{
    return dateText(language, departure.toLocalTime(), QStringLiteral("d MMM yyyy, h:mm AP"));
}

QDate transportDepartureDay(const QJsonObject &trip) { return departureDayOf(trip.value(QStringLiteral("departure_at"))); }

QString transportHeadingKey(const QString &businessType)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("bus_transport"), QStringLiteral("bus_coach_transport")},
        {QStringLiteral("taxi_car_hire"), QStringLiteral("taxi_car_hire")},
        {QStringLiteral("delivery_logistics"), QStringLiteral("delivery_logistics")},
        {QStringLiteral("trucking"), QStringLiteral("trucking_cargo")},
        {QStringLiteral("airline"), QStringLiteral("air_transport")},
        {QStringLiteral("ferry_boat"), QStringLiteral("ferry_boat_transport")},
    };
    // A type missing from the table, including an empty one, gets the general transport heading.
    return keys.value(businessType, QStringLiteral("transport_business"));
}

QString transportMetricText(const QJsonValue &value)
{
    return figureText(value);
}

TransportReportWindows transportReportWindows(const Clock &clock, const QString &periodKey, const QDateTime &customStart,
                                              const QDateTime &customEnd)
{
    const LocalDateRange range = periodLocalDateRange(clock, periodKey, customStart, customEnd);
    TransportReportWindows windows;
    windows.start = range.start;
    windows.end = range.end;
    // Both end days count, hence the added 1: 10 to 16 March is 7 days.
    windows.days = static_cast<int>(range.start.daysTo(range.end)) + 1;
    // Calendar days, not multiples of 24 hours: across a change of the clocks
    // a day is 23 or 25 hours long.
    windows.previousEnd = range.start.addDays(-1);
    // Going back by the full length from the first day gives a window just as long that ends the
    // day before it. For 10 to 16 March the previous window is 3 to 9 March.
    windows.previousStart = range.start.addDays(-windows.days);
    return windows;
}

bool transportTripInRange(const QJsonObject &trip, const QDate &first, const QDate &last)
{
    // A local date lies within the days exactly when its instant lies
    // between the first day's local midnight and the one after the last day.
    const std::optional<qint64> at = departureInstant(trip.value(QStringLiteral("departure_at")));
    // A trip without a readable departure lies in no range, and a range whose first day comes
    // after its last holds nothing.
    return at && first <= last && instantsOf(first, last).holds(*at);
}

double transportRevenueTotal(const QList<QJsonObject> &trips)
{
    double total = 0;
    for (const QJsonObject &trip : trips)
        total += revenueOf(trip);
    return total;
}

qint64 transportBookedTotal(const QList<QJsonObject> &trips)
{
    qint64 total = 0;
    for (const QJsonObject &trip : trips)
        total += bookedOf(trip);
    return total;
}

// The division uses the size of the previous figure without its sign, so a rise stays positive
// even from a negative start: from 100 to 150 is 50, and from -50 to 50 is 200. From zero there is
// no ratio, so any other current figure, even a negative one, gives 100. Two zeros give nothing.
std::optional<double> transportChangePercent(double current, double previous)
{
    if (previous != 0)
        return (current - previous) / std::abs(previous) * 100.0;
    if (current != 0)
        return 100.0;
    return std::nullopt;
}

// Anything but an array gives an empty list, and elements that are not objects are skipped; the
// rest keep the order in which they came.
QList<QJsonObject> transportReportRows(const QJsonValue &body)
{
    QList<QJsonObject> rows;
    if (!body.isArray())
        return rows;
    const QJsonArray list = body.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (element.isObject())
            rows.append(element.toObject());
    }
    return rows;
}

// Goes through the trips once. Those in the current window are kept for the list and summed, those
// in the previous one are only summed, and trips outside both or without a readable departure are
// left out altogether.
TransportReport buildTransportReport(const QList<QJsonObject> &trips, const TransportReportWindows &windows)
{
    TransportReport report;
    report.windows = windows;
    // The windows become spans of instants once, so that each departure is
    // read once and compared without a conversion to local time.
    const InstantSpan current = instantsOf(windows.start, windows.end);
    const InstantSpan previous = instantsOf(windows.previousStart, windows.previousEnd);
    for (const QJsonObject &trip : trips) {
        const std::optional<qint64> at = departureInstant(trip.value(QStringLiteral("departure_at")));
        if (!at)
            continue;
        if (current.holds(*at)) {
            report.currentTrips.append(trip);
            report.revenue += revenueOf(trip);
            report.booked += bookedOf(trip);
        } else if (previous.holds(*at)) {
            report.previousRevenue += revenueOf(trip);
            report.previousBooked += bookedOf(trip);
        }
    }
    // The changes are worked out after the loop because they need both complete sums. Revenue of
    // 300 after 200 gives 50, and 8 bookings after 10 give -20.
    report.revenueChange = transportChangePercent(report.revenue, report.previousRevenue);
    report.bookedChange =
        transportChangePercent(static_cast<double>(report.booked), static_cast<double>(report.previousBooked));
    return report;
}

} // namespace kivo
