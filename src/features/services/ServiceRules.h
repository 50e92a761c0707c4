#pragma once

// The rules of the service menu and of appointments, as plain functions: what
// the dialogs send, what the device keeps, how a card reads.

#include "net/ApiPaths.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

namespace kivo {

class AppState;

// The local record kind and the queued entity type of each.
inline const QString kServiceOfferingKind = QStringLiteral("service_offering");
inline const QString kServiceBookingKind = QStringLiteral("service_booking");

// ---- Service menu

// Owners and managers change the menu; every other role only reads it.
bool mayEditServices(const QString &role);

// The duration typed into the dialog: a whole number of minutes above zero,
// else 30 (a decimal, letters, nothing, zero or less).
int serviceDurationMinutes(const QString &text);

// What the service dialog gives when it is saved.
struct ServiceEntries {
    QString name;
    QString category;
    QString priceText;
    QString durationText;
};

// What a saved service dialog comes to.
struct ServiceEntryCheck {
    enum class Outcome {
        Nothing,       // blank name: nothing is saved and nothing is said
        PriceTooLow,   // "Enter a service price greater than zero."
        Save,          // body holds what to send
    };
    Outcome outcome = Outcome::Nothing;
    QJsonObject body;
};
ServiceEntryCheck checkServiceEntries(const ServiceEntries &entries);

// The request body (create and edit alike): exactly name, category, price
// and duration_minutes.
QJsonObject serviceRequestBody(const QString &name, const QString &category, double price, int durationMinutes);

// The row the device keeps: the edited row's keys (none for a new service)
// overwritten by the body, then its id and is_active true.
QJsonObject serviceLocalRow(const std::optional<QJsonObject> &existing, const QJsonObject &body, const QString &id);

// The card's line under the name: the category, " • " and the duration
// phrase of the minutes (durationPhrase("45") gives "45 minutes").
QString serviceCardLine(const QJsonObject &row, const QString &language,
                        const std::function<QString(const QString &)> &durationPhrase);

// ---- Appointments

// One entry of the status menu: the value sent and the key of its text.
struct BookingStatus {
    QString value;
    QString textKey;
};
// booked, in_progress, completed, cancelled, no_show ("did_not_come"), in menu order.
const std::vector<BookingStatus> &bookingStatuses();
// The text key of a status value; an unknown value gives the value itself.
QString bookingStatusTextKey(const QString &value);

// The first start offered: now plus 30 minutes.
QDateTime defaultBookingStart(const QDateTime &now);
// The start a person picked: that day at that hour and minute, local time,
// seconds 0. A time that the clocks skip (spring forward) moves on to the
// first valid time after it, as the system's time zone does.
QDateTime bookingStartFromPick(QDate date, QTime time);
// The picker's first and last days: the day before and 730 days after today.
QDate bookingFirstDate(const QDateTime &now);
QDate bookingLastDate(const QDateTime &now);

// "starts_at" as it is sent: the start in UTC, ISO-8601.
QString bookingStartsAt(const QDateTime &start);
// The start as the dialog's row shows it: "2 Apr 2026, 4:40 PM" (local time).
QString bookingStartRowText(const QDateTime &start, const QString &language = QStringLiteral("en"));
// The start as a card shows it: "2 Apr, 4:40 PM" in local time, or "—" when
// "starts_at" is missing or does not parse.
QString bookingCardTime(const QJsonObject &booking, const QString &language = QStringLiteral("en"));
// The card's staff line: "staff_name" as it is (an empty name stays empty),
// or nothing when the record has no name (missing or null).
std::optional<QString> bookingStaffName(const QJsonObject &booking);

// The body of a new appointment: exactly service_id, customer_name,
// customer_phone, staff_name and starts_at (the texts trimmed).
QJsonObject bookingRequestBody(const QString &serviceId, const QString &customerName, const QString &customerPhone,
                               const QString &staffName, const QDateTime &start);
// The row kept for a new appointment: the body plus id, service_name, price
// and status "booked".
QJsonObject bookingLocalRow(const QJsonObject &body, const QString &id, const QJsonObject &service);
// The row kept for a status change: the appointment with the new status.
QJsonObject bookingWithStatus(const QJsonObject &booking, const QString &status);

// ---- Records made on this device

// Whether a record exists only on this device: its id begins "offline_", or
// the sync queue of the signed-in business holds a create of that entity type
// and id that the server has not applied. Such a record is never sent to a
// server path by its id.
bool serviceRecordOnlyOnDevice(AppState &state, const QString &entityType, const QJsonObject &row);

} // namespace kivo
