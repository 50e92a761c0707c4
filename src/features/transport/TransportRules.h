#pragma once

// The rules of the transport pages, as plain functions: the records the
// operations page writes (vehicles, trips, bookings), how a trip is shown,
// the heading of the overview, and the period figures of the reports page.
//
// Records are JSON objects with the wire names. A record made on this device
// gets a version 4 UUID as its id in the local row and as the entity id of
// its queued operation; the request bodies carry no id.

#include "net/ApiPaths.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace kivo {

class Clock;

// ---- Kinds (the paths are in net/ApiPaths.h)

// Entity types of the sync queue, which are also the local record kinds.
inline const QString kTransportVehicleKind = QStringLiteral("transport_vehicle");
inline const QString kTransportTripKind = QStringLiteral("transport_trip");
inline const QString kTransportBookingKind = QStringLiteral("transport_booking");

// ---- Entry rules

// A count typed into a capacity or seats field: the whole number the text
// holds (blanks around it allowed), else 1 ("abc", "2.5" and "" give 1).
int transportWholeNumber(const QString &text);

// Whether a capacity or seats text holds a whole number below 1 ("0", "-2"):
// such a count is refused. Text that is no whole number is not refused (it
// counts as 1).
bool transportCountBelowOne(const QString &text);

// ---- Records written by the operations page

// The body of a new vehicle: name, registration number and type trimmed, the
// capacity text read by transportWholeNumber.
QJsonObject transportVehicleBody(const QString &name, const QString &registration, const QString &vehicleType,
                                 const QString &capacityText);

// What the schedule-trip form gives.
struct TransportTripInput {
    QJsonObject vehicle;   // the chosen vehicle row
    QString origin;        // as typed; trimmed when written
    QString destination;
    QString driverOrCrew;
    double price = 0;      // per passenger or unit
    QDateTime departure;   // local date and time
};

// The six fields a new trip sends, in the order the server documents them.
const QStringList &transportTripBodyKeys();

// The row of a new trip as the lists show it, without its id: the six sent
// fields (departure in UTC ISO-8601 ending "Z"), then the vehicle's name,
// registration number and capacity, 0 booked, the capacity available, 0
// revenue and status "scheduled".
QJsonObject transportTripRow(const TransportTripInput &input);

// The request body of a trip row: exactly the fields of transportTripBodyKeys.
QJsonObject transportTripBody(const QJsonObject &row);

// The body of a new booking on a trip: the trip's id, the customer's name,
// phone and reference trimmed, the seats text read by transportWholeNumber
// and the amount paid.
QJsonObject transportBookingBody(const QJsonObject &trip, const QString &customerName, const QString &customerPhone,
                                 const QString &seatsText, double amountPaid, const QString &reference);

// What a booking of some seats or units costs at the trip's price: the price
// times the seats text read by transportWholeNumber.
double transportBookingFare(const QJsonObject &trip, const QString &seatsText);

// The local row of a new record: the body with the device-made id.
QJsonObject transportLocalRow(const QJsonObject &body, const QString &id);

// The text shown when the server refuses a transport write: the answer's
// "detail" when the answer is a JSON object that carries one as text, else
// empty (the page then shows its own text).
QString transportRefusalDetail(std::exception_ptr failure);

// ---- How a trip is shown

// "Origin → Destination".
QString transportRouteTitle(const QJsonObject &trip);

// The departure in local time, "d MMM, h:mm AM"; empty when departure_at is
// missing or not a date-time.
QString transportDepartureText(const QJsonObject &trip, const QString &language = QStringLiteral("en"));

// The departure as the schedule-trip form shows it: "d MMM yyyy, h:mm AM".
QString transportDepartureFieldText(const QDateTime &departure, const QString &language = QStringLiteral("en"));

// The local date a trip departs on; invalid when departure_at is missing or
// not a date-time.
QDate transportDepartureDay(const QJsonObject &trip);

// ---- Overview

// The text key of the overview's heading for a business type; a type that is
// not one of the six transport types gets "transport_business".
QString transportHeadingKey(const QString &businessType);

// The text of one figure of the overview (figureText): a number or numeric
// text in its shortest form ("5", "2.5"); anything that is not a finite
// number (missing, null, a word, "NaN", "Infinity") shows "0".
QString transportMetricText(const QJsonValue &value);

// ---- Reports

// The two windows a report compares: the period's local days, and as many
// days just before them.
struct TransportReportWindows {
    QDate start;
    QDate end;
    QDate previousStart;
    QDate previousEnd;
    int days = 1;
    bool operator==(const TransportReportWindows &) const = default;
};

// The windows of a period key ("day", "yesterday", "week", "month", "year",
// "custom") on the clock's local calendar. The previous window ends the day
// before the start and starts `days` calendar days before it.
TransportReportWindows transportReportWindows(const Clock &clock, const QString &periodKey, const QDateTime &customStart,
                                              const QDateTime &customEnd);

// Whether a trip departs (in local time) on a day from first to last, both
// included. A trip whose departure_at does not parse is in no window.
bool transportTripInRange(const QJsonObject &trip, const QDate &first, const QDate &last);

// The sum of the trips' revenue (numbers or numeric texts; anything else 0).
double transportRevenueTotal(const QList<QJsonObject> &trips);
// The sum of the trips' booked counts, each cut to a whole number (2.7 adds 2).
qint64 transportBookedTotal(const QList<QJsonObject> &trips);

// The change from previous to current in percent: (current − previous) ÷
// |previous| × 100; 100 when only the previous is 0; none when both are 0.
std::optional<double> transportChangePercent(double current, double previous);

// The rows of a trip list answer: each object of a JSON array; anything else
// (an object, a text, null) gives none, and elements that are not objects
// are left out.
QList<QJsonObject> transportReportRows(const QJsonValue &body);

// Everything the reports page shows for one period.
struct TransportReport {
    TransportReportWindows windows;
    QList<QJsonObject> currentTrips; // in list order
    double revenue = 0;
    double previousRevenue = 0;
    qint64 booked = 0;
    qint64 previousBooked = 0;
    std::optional<double> revenueChange;
    std::optional<double> bookedChange;
};

TransportReport buildTransportReport(const QList<QJsonObject> &trips, const TransportReportWindows &windows);

} // namespace kivo
