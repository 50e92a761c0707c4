/*
 * Turns a period key into local calendar days, and those into query parameters, a label or
 * millisecond bounds. periodLocalDateRange resolves the key for the bounds, the membership test
 * and the label, while periodQuery works out its own dates, so a new key may need a change in
 * both. Today is read from the clock on each call and nothing is stored; bounds that a caller
 * keeps past midnight still describe the old day.
 */
#include "core/Periods.h"

#include "core/Clock.h"

namespace kivo {

namespace {

// Calendar arithmetic only: a day is not always 24 hours long.
QDate localToday(const Clock &clock) { return clock.now().toLocalTime().date(); }

// The date is taken after conversion to local time: 22:00 UTC on 13 March is already 14 March at
// an offset of +03:00.
QDate localDateOf(const QDateTime &value, const QDate &fallback)
{
    return value.isValid() ? value.toLocalTime().date() : fallback;
}

} // namespace

QDateTime LocalDateRange::firstInstant() const { return QDateTime(start, QTime(0, 0, 0, 0), Qt::LocalTime); }

// The end is inclusive to the millisecond, the resolution of the bounds, so the next millisecond
// belongs to the following day.
QDateTime LocalDateRange::lastInstant() const { return QDateTime(end, QTime(23, 59, 59, 999), Qt::LocalTime); }

QString periodDateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

PeriodQuery periodQuery(const Clock &clock, const QString &period, const QDateTime &start, const QDateTime &end)
{
    const bool yesterday = period == QLatin1String("yesterday");
    PeriodQuery query;
    query.emplace_back(QStringLiteral("period"), yesterday ? QStringLiteral("custom") : period);
    query.emplace_back(QStringLiteral("utc_offset_minutes"), QString::number(clock.utcOffsetMinutes()));
    if (yesterday) {
        const QString day = periodDateText(localToday(clock).addDays(-1));
        query.emplace_back(QStringLiteral("start_date"), day);
        query.emplace_back(QStringLiteral("end_date"), day);
    } else if (period == QLatin1String("custom") && start.isValid() && end.isValid()) {
        query.emplace_back(QStringLiteral("start_date"), periodDateText(start.toLocalTime().date()));
        query.emplace_back(QStringLiteral("end_date"), periodDateText(end.toLocalTime().date()));
    }
    return query;
}

LocalDateRange periodLocalDateRange(const Clock &clock, const QString &period, const QDateTime &customStart,
                                    const QDateTime &customEnd)
{
    const QDate today = localToday(clock);
    if (period == QLatin1String("yesterday")) {
        const QDate day = today.addDays(-1);
        return {day, day};
    }
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 3 - 1 = 2 days, and
    // a Monday gives a range of one day.
    if (period == QLatin1String("week"))
        return {today.addDays(-(today.dayOfWeek() - 1)), today};
    if (period == QLatin1String("month"))
        return {QDate(today.year(), today.month(), 1), today};
    if (period == QLatin1String("year"))
        return {QDate(today.year(), 1, 1), today};
    // The two dates are not put in order; a start after the end gives bounds that contain no
    // instant.
    if (period == QLatin1String("custom"))
        return {localDateOf(customStart, today), localDateOf(customEnd, today)};
    // "day" has no branch of its own and ends here along with unknown keys.
    return {today, today};
}

PeriodBounds periodBounds(const Clock &clock, const QString &period, const QDateTime &customStart,
                          const QDateTime &customEnd)
{
    const LocalDateRange range = periodLocalDateRange(clock, period, customStart, customEnd);
    // Each end is converted separately, so a day of 23 hours spans 82,800,000 ms, the last one
    // included, without any correction.
    return {range.firstInstant().toMSecsSinceEpoch(), range.lastInstant().toMSecsSinceEpoch()};
}

bool dateInSelectedPeriod(const Clock &clock, const QString &period, const QDateTime &customStart,
                          const QDateTime &customEnd, const QDateTime &value)
{
    if (!value.isValid())
        return false;
    return periodBounds(clock, period, customStart, customEnd).contains(value);
}

QString periodRangeIsoLabel(const Clock &clock, const QString &period, const QDateTime &customStart,
                            const QDateTime &customEnd)
{
    const LocalDateRange range = periodLocalDateRange(clock, period, customStart, customEnd);
    return periodDateText(range.start) + QStringLiteral(" \u2013 ") + periodDateText(range.end);
}

LocalDateRange defaultCustomRange(const Clock &clock)
{
    // Both ends count, so six days back makes seven: on 14 March the range is 8 to 14 March.
    const QDate today = localToday(clock);
    return {today.addDays(-6), today};
}

} // namespace kivo
