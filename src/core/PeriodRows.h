#pragma once

#include "core/Periods.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

class Clock;

// The period a page shows (a money list, a dashboard, a report): a preset key
// ("day", "yesterday", "week", "month", "year") or "custom" with its two dates.
struct ListPeriod {
    QString key = QStringLiteral("day");
    QDate customStart;
    QDate customEnd;

    // The custom dates as the local start of each day (invalid when unset),
    // for the period queries and builders that take date-times.
    QDateTime customStartTime() const;
    QDateTime customEndTime() const;
    // The first and last instants of the period's local days.
    PeriodBounds bounds(const Clock &clock) const;
    // The period's local calendar days.
    LocalDateRange days(const Clock &clock) const;
    bool operator==(const ListPeriod &) const = default;
};

// A row's figure: the value's text form read as a decimal; 0 when it is
// missing, not a number or not finite.
double decimalFigure(const QJsonValue &value);

// The rows whose "created_at" parses as a date-time and whose local date lies
// within the period (both ends included), in their order. The period's days
// are worked out once, so a list of thousands of rows is filtered quickly.
QList<QJsonObject> rowsOfPeriod(const Clock &clock, const QList<QJsonObject> &rows, const ListPeriod &period);
// The same test for one row, the period's bounds worked out by the caller once.
bool rowInPeriod(const QJsonObject &row, const PeriodBounds &bounds);
// The instant a value names (a row's "created_at"), in milliseconds since
// the epoch; nothing when it names none (such a row is in no period).
std::optional<qint64> instantMsOf(const QJsonValue &value);
// The same test for the text of a row's "created_at" read by the caller.
bool instantTextInPeriod(const QString &text, const PeriodBounds &bounds);

// The calendar day a value names: text "yyyy-MM-dd", alone or before a time
// (after a 'T' or a space); invalid for anything else. Read by hand: a list
// filters thousands of rows per choice.
QDate calendarDateOf(const QJsonValue &value);
// The calendar day as one number, yyyymmdd (days compare as numbers); -1 for
// a value that names no day (calendarDateOf).
int calendarDayKey(const QJsonValue &value);
int calendarDayKey(const QDate &day);
// The same for a text already read out of a row (a string value's text).
int calendarDayKeyOfText(const QString &text);
// Whether the calendar day of a row's field lies within the days (both ends
// included); a row without a valid day is in no period.
bool rowOnDays(const QJsonObject &row, const QString &field, const LocalDateRange &days);

// The sum of one figure over the rows (decimalFigure of each).
double sumOfFigure(const QList<QJsonObject> &rows, const QString &field);

// A row that exists only on this device: recorded offline and not yet
// applied by the server ("pending_offline" true, or a local "offline_" id).
// Such a row is never sent to a server path by its id.
bool waitsToSync(const QJsonObject &row);

} // namespace kivo
