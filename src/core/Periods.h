#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace kivo {

class Clock;

// Query parameters of a period in the order they are sent: "period",
// "utc_offset_minutes", then "start_date" and "end_date" for a range.
using PeriodQuery = std::vector<std::pair<QString, QString>>;

// A range of local calendar days, both ends included.
struct LocalDateRange {
    QDate start;
    QDate end;

    // The first instant of the range: the start day at 00:00:00.000 local time.
    QDateTime firstInstant() const;
    // The last instant of the range: the end day at 23:59:59.999 local time.
    QDateTime lastInstant() const;
    bool operator==(const LocalDateRange &) const = default;
};

// The date text "yyyy-MM-dd".
QString periodDateText(const QDate &date);

// The query of a period key ("day", "yesterday", "week", "month", "year",
// "custom", "all", ...). "yesterday" goes out as a "custom" period whose start
// and end are yesterday's date; "custom" carries its dates only when both
// start and end are valid (their local calendar dates); every other key goes
// out as it is. The offset is the clock's current offset from UTC in minutes.
PeriodQuery periodQuery(const Clock &clock, const QString &period, const QDateTime &start = QDateTime(),
                        const QDateTime &end = QDateTime());

// The local days a period covers, today being the clock's local date:
// "yesterday" the day before, "week" from this week's Monday, "month" from the
// 1st, "year" from 1 January (each up to today), "custom" the local dates of
// customStart and customEnd (an invalid one counts as today), anything else today.
LocalDateRange periodLocalDateRange(const Clock &clock, const QString &period, const QDateTime &customStart,
                                    const QDateTime &customEnd);

// A period's days as two instants, worked out once per list: the first
// instant of the first day and the last instant of the last day, local time,
// kept as milliseconds since the epoch (UTC). A value is then tested by
// comparing numbers: no local-time conversion per value.
struct PeriodBounds {
    qint64 firstMs = 0;
    qint64 lastMs = -1;

    bool contains(qint64 msSinceEpoch) const { return msSinceEpoch >= firstMs && msSinceEpoch <= lastMs; }
    // An invalid value is in no period.
    bool contains(const QDateTime &value) const { return value.isValid() && contains(value.toMSecsSinceEpoch()); }
};

// The bounds of the period's days (periodLocalDateRange).
PeriodBounds periodBounds(const Clock &clock, const QString &period, const QDateTime &customStart,
                          const QDateTime &customEnd);

// Whether the instant lies within the period's days in local time, both ends
// included. An invalid value is in no period. For many values, take the
// period's bounds once instead.
bool dateInSelectedPeriod(const Clock &clock, const QString &period, const QDateTime &customStart,
                          const QDateTime &customEnd, const QDateTime &value);

// "<start date> – <end date>" of the period's days.
QString periodRangeIsoLabel(const Clock &clock, const QString &period, const QDateTime &customStart,
                            const QDateTime &customEnd);

// The custom range a screen starts with: the last seven days, today included.
LocalDateRange defaultCustomRange(const Clock &clock);

} // namespace kivo
