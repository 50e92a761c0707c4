/*
 * Turns dialog entries and records into the request bodies, kept rows and card texts of services
 * and appointments. A service passes through checkServiceEntries and serviceRequestBody, then
 * serviceLocalRow; an appointment through bookingRequestBody, then bookingLocalRow, and later
 * bookingWithStatus. Start times are sent in UTC and shown in local time. The functions keep no
 * state beyond a constant status table and take the present moment as an argument; only
 * serviceRecordOnlyOnDevice looks into the app state.
 */
#include "features/services/ServiceRules.h"

#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "sync/OfflineKit.h"
#include "core/Money.h"

#include <QLocale>

namespace kivo {

// ---- Service menu

bool mayEditServices(const QString &role)
{
    // The match is exact: an empty role or one in other letter case may not edit.
    return role == QLatin1String("owner") || role == QLatin1String("manager");
}

int serviceDurationMinutes(const QString &text)
{
    bool ok = false;
    // " 45 " gives 45, while "1.5", "0" and a number too large for an int all give 30.
    const int minutes = text.trimmed().toInt(&ok);
    // A duration of no time (or less) is no duration: the default stands.
    return ok && minutes > 0 ? minutes : 30;
}

// The name is tested first, so a blank name with a bad price still comes out as Nothing and brings
// no message. The body is filled only for Save.
ServiceEntryCheck checkServiceEntries(const ServiceEntries &entries)
{
    ServiceEntryCheck check;
    const QString name = entries.name.trimmed();
    if (name.isEmpty())
        return check;
    const double price = parseAmount(entries.priceText);
    // Written as a negation so that a NaN, for which every comparison is false, would be refused
    // too.
    if (!(price > 0)) {
        check.outcome = ServiceEntryCheck::Outcome::PriceTooLow;
        return check;
    }
    check.outcome = ServiceEntryCheck::Outcome::Save;
    check.body = serviceRequestBody(name, entries.category.trimmed(), price, serviceDurationMinutes(entries.durationText));
    return check;
}

QJsonObject serviceRequestBody(const QString &name, const QString &category, double price, int durationMinutes)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("duration_minutes"), durationMinutes}};
}

QJsonObject serviceLocalRow(const std::optional<QJsonObject> &existing, const QJsonObject &body, const QString &id)
{
    QJsonObject row = existing.value_or(QJsonObject());
    for (auto it = body.begin(); it != body.end(); ++it)
        row.insert(it.key(), it.value());
    // The id goes in after the body's keys, so it wins over any id already in the row. Keys of the
    // edited row that the body does not name stay as they were.
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("is_active"), true);
    return row;
}

QString serviceCardLine(const QJsonObject &row, const QString &language,
                        const std::function<QString(const QString &)> &durationPhrase)
{
    return shownDefaultCategory(language, jsonText(row, QStringLiteral("category"))) + QStringLiteral(" \u2022 ")
        + durationPhrase(valueText(row.value(QStringLiteral("duration_minutes"))));
}

// ---- Appointments

const std::vector<BookingStatus> &bookingStatuses()
{
    // Built once on first use, so the returned reference stays good for the rest of the run. Only
    // no_show has a text key that differs from its value.
    static const std::vector<BookingStatus> statuses{
        {QStringLiteral("booked"), QStringLiteral("booked")},
        {QStringLiteral("in_progress"), QStringLiteral("in_progress")},
        {QStringLiteral("completed"), QStringLiteral("completed")},
        {QStringLiteral("cancelled"), QStringLiteral("cancelled")},
        {QStringLiteral("no_show"), QStringLiteral("did_not_come")},
    };
    return statuses;
}

QString bookingStatusTextKey(const QString &value)
{
    for (const BookingStatus &status : bookingStatuses()) {
        if (status.value == value)
            return status.textKey;
    }
    return value;
}

QDateTime defaultBookingStart(const QDateTime &now)
{
    // 1800 seconds are 30 minutes: opened at 16:10, the dialog offers 16:40.
    return now.toLocalTime().addSecs(1800);
}

QDateTime bookingStartFromPick(QDate date, QTime time)
{
    const QTime minute(time.hour(), time.minute(), 0);
    const QDateTime start(date, minute, Qt::LocalTime);
    // Only a valid day and time that together do not exist go on; a bad date or time is returned
    // as the invalid start it is.
    if (start.isValid() || !date.isValid() || !minute.isValid())
        return start;
    // A time the clocks skip (spring forward) does not exist: read it with the
    // offset in force the day before, which moves it on by the time skipped
    // (02:30 becomes 03:30 when 02:00 jumps to 03:00).
    const QDateTime dayBefore(date.addDays(-1), minute, Qt::LocalTime);
    // Traced for a zone at UTC+1 the day before: 02:30 less 3600 seconds is 01:30 UTC, which at
    // the new UTC+2 reads 03:30.
    const int offset = dayBefore.isValid() ? dayBefore.offsetFromUtc() : 0;
    return QDateTime(date, minute, Qt::UTC).addSecs(-offset).toLocalTime();
}

QDate bookingFirstDate(const QDateTime &now)
{
    // Counts calendar days on the date, so a day of 23 or 25 hours does not shift the limit.
    return now.toLocalTime().date().addDays(-1);
}

QDate bookingLastDate(const QDateTime &now)
{
    return now.toLocalTime().date().addDays(730);
}

QString bookingStartsAt(const QDateTime &start)
{
    return toIsoUtc(start);
}

QString bookingStartRowText(const QDateTime &start, const QString &language)
{
    return dateText(language, start.toLocalTime(), QStringLiteral("d MMM yyyy, h:mm AP"));
}

QString bookingCardTime(const QJsonObject &booking, const QString &language)
{
    const QDateTime start = parseIsoDateTime(jsonText(booking, QStringLiteral("starts_at")));
    if (!start.isValid())
        return QStringLiteral("\u2014");
    return dateText(language, start.toLocalTime(), QStringLiteral("d MMM, h:mm AP"));
}

std::optional<QString> bookingStaffName(const QJsonObject &booking)
{
    const QJsonValue name = booking.value(QStringLiteral("staff_name"));
    if (name.isNull() || name.isUndefined())
        return std::nullopt;
    return valueText(name);
}

QJsonObject bookingRequestBody(const QString &serviceId, const QString &customerName, const QString &customerPhone,
                               const QString &staffName, const QDateTime &start)
{
    return QJsonObject{{QStringLiteral("service_id"), serviceId},
                       {QStringLiteral("customer_name"), customerName.trimmed()},
                       {QStringLiteral("customer_phone"), customerPhone.trimmed()},
                       {QStringLiteral("staff_name"), staffName.trimmed()},
                       {QStringLiteral("starts_at"), bookingStartsAt(start)}};
}

// Name and price are copied from the service as it is now, so the kept row can be shown without
// looking the service up. If the service lacks one of them, the row gets no such key, as Qt drops
// undefined values on insert.
QJsonObject bookingLocalRow(const QJsonObject &body, const QString &id, const QJsonObject &service)
{
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("service_name"), service.value(QStringLiteral("name")));
    row.insert(QStringLiteral("price"), service.value(QStringLiteral("price")));
    row.insert(QStringLiteral("status"), QStringLiteral("booked"));
    return row;
}

// Works on a copy; the caller's appointment keeps its old status.
QJsonObject bookingWithStatus(const QJsonObject &booking, const QString &status)
{
    QJsonObject row = booking;
    row.insert(QStringLiteral("status"), status);
    return row;
}

// ---- Records made on this device

bool serviceRecordOnlyOnDevice(AppState &state, const QString &entityType, const QJsonObject &row)
{
    // The prefix settles the matter without the queue. Ids such as the UUIDs made for new services
    // do not show by their look whether the server has them, so the queue is asked for those.
    const QString id = valueText(row.value(QStringLiteral("id"))).trimmed();
    if (id.startsWith(QLatin1String("offline_")))
        return true;
    return createWaitsInQueue(state, entityType, id);
}

} // namespace kivo
