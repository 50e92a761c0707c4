/*
 * Pins how a period key such as "day" or "week" becomes concrete dates, seen in four forms: the
 * query for the server, a local date range, a text label, and a membership test for instants. A
 * table of cases drives most tests, with a ManualClock supplying "now", so results depend on that
 * clock and the process time zone alone. The zone has to be in place before a local QDateTime or a
 * clock is built, because Qt reads local times through it. The last test repeats the checks around
 * a day of 23 hours.
 */
#include "OfflineFixtures.h"

#include "core/Periods.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The figures below are those of a zone three hours east of UTC, whatever
// zone the runner gives.
class Periods : public ::testing::Test {
    // Built afresh for each test before its body runs, so the helpers below already see this zone.
    // Tanzania keeps no summer time, which is why the offset sent is 180 in March and in February
    // alike.
    ScopedTimeZone m_zone{"Africa/Dar_es_Salaam"};
};

// Wednesday 2024-03-06 10:00 in the tests' zone (three hours east of UTC).
QDateTime wednesdayMorning() { return QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime); }

QDateTime utc(int y, int m, int d, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::UTC);
}

// Noon by default: range ends built this way show that only the calendar day of an end counts,
// since the tests still expect the range to begin at 00:00 and run to 23:59:59.999.
QDateTime local(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace

TEST_F(Periods, QueryOfEachKey)
{
    ManualClock clock(wednesdayMorning());
    // 00:30 here is 21:30 UTC on 31 January, so a start date taken from the UTC day would come out
    // as 2024-01-31 instead of the expected 2024-02-01.
    const QDateTime start = local(2024, 2, 1, 0, 30);
    const QDateTime end = local(2024, 2, 10, 23, 0);
    struct Case {
        QString key;
        QDateTime start, end;
        PeriodQuery expected;
    };
    // An empty pair of braces is an invalid QDateTime. "yesterday" goes out as a custom range of
    // one day, and a custom range with one end missing goes out without dates. "week" is given
    // both ends and must ignore them. In the UTC case 22:30 on 29 February is 01:30 on 1 March,
    // and 20:00 on 1 March is 23:00 the same day, so both ends name 1 March.
    const std::vector<Case> cases = {
        {"day", {}, {}, {{"period", "day"}, {"utc_offset_minutes", "180"}}},
        {"yesterday",
         {},
         {},
         {{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-03-05"}, {"end_date", "2024-03-05"}}},
        {"custom",
         start,
         end,
         {{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-10"}}},
        // A range given in UTC is sent as its local calendar dates.
        {"custom",
         utc(2024, 2, 29, 22, 30),
         utc(2024, 3, 1, 20, 0),
         {{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-03-01"}, {"end_date", "2024-03-01"}}},
        // A reversed range still goes out as given.
        {"custom",
         end,
         start,
         {{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-02-10"}, {"end_date", "2024-02-01"}}},
        {"custom", start, {}, {{"period", "custom"}, {"utc_offset_minutes", "180"}}},
        {"week", start, end, {{"period", "week"}, {"utc_offset_minutes", "180"}}},
        {"all", {}, {}, {{"period", "all"}, {"utc_offset_minutes", "180"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(periodQuery(clock, c.key, c.start, c.end), c.expected) << c.key.toStdString();
}

TEST_F(Periods, LocalDateRangeOfEachKey)
{
    struct Case {
        QDate today;
        QString key;
        QDate start, end;
    };
    // Passed with every key, so the rows other than "custom" also prove that these dates are
    // ignored. The current periods end today rather than at the end of the week, month or year,
    // and weeks begin on Monday: Sunday 10 March still belongs to the week of the 4th. "all" gives
    // just today here, although its query stays "all".
    const QDateTime customStart = local(2024, 1, 15);
    const QDateTime customEnd = local(2024, 1, 20);
    const std::vector<Case> cases = {
        {QDate(2024, 3, 6), "day", QDate(2024, 3, 6), QDate(2024, 3, 6)},
        {QDate(2024, 3, 6), "all", QDate(2024, 3, 6), QDate(2024, 3, 6)},
        {QDate(2024, 3, 6), "yesterday", QDate(2024, 3, 5), QDate(2024, 3, 5)},
        {QDate(2024, 3, 1), "yesterday", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {QDate(2024, 3, 6), "week", QDate(2024, 3, 4), QDate(2024, 3, 6)},
        {QDate(2024, 3, 4), "week", QDate(2024, 3, 4), QDate(2024, 3, 4)},
        {QDate(2024, 3, 10), "week", QDate(2024, 3, 4), QDate(2024, 3, 10)},
        {QDate(2024, 3, 6), "month", QDate(2024, 3, 1), QDate(2024, 3, 6)},
        {QDate(2024, 1, 1), "year", QDate(2024, 1, 1), QDate(2024, 1, 1)},
        {QDate(2024, 3, 6), "year", QDate(2024, 1, 1), QDate(2024, 3, 6)},
        {QDate(2024, 3, 6), "custom", QDate(2024, 1, 15), QDate(2024, 1, 20)},
    };
    for (const Case &c : cases) {
        // The clock is rebuilt for each row because today is part of the case; 1 March, for one,
        // must step back to the leap day.
        ManualClock clock(QDateTime(c.today, QTime(10, 0), Qt::LocalTime));
        const LocalDateRange range = periodLocalDateRange(clock, c.key, customStart, customEnd);
        EXPECT_EQ(range.start, c.start) << c.key.toStdString() << " on " << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(range.end, c.end) << c.key.toStdString() << " on " << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(Periods, DefaultCustomRangeAndLabel)
{
    ManualClock clock(wednesdayMorning());
    // Seven days with today counted: 29 February plus the first six days of March.
    EXPECT_EQ(defaultCustomRange(clock), (LocalDateRange{QDate(2024, 2, 29), QDate(2024, 3, 6)}));
    EXPECT_EQ(periodRangeIsoLabel(clock, "week", {}, {}), QStringLiteral("2024-03-04 \u2013 2024-03-06"));
    EXPECT_EQ(periodRangeIsoLabel(clock, "custom", local(2023, 12, 31), local(2024, 1, 2)),
              QStringLiteral("2023-12-31 \u2013 2024-01-02"));
}

TEST_F(Periods, InstantsAreComparedInLocalTime)
{
    ManualClock clock(wednesdayMorning());
    // Both ends are at noon, yet midnight on the 10th and the last millisecond of the 12th must be
    // inside, so the range has to be widened to whole days.
    const QDateTime janStart = local(2024, 1, 10);
    const QDateTime janEnd = local(2024, 1, 12);
    struct Case {
        QString key;
        QDateTime start, end;
        QDateTime value;
        bool expected;
    };
    const std::vector<Case> cases = {
        // 21:30 UTC on the 5th is 00:30 on the 6th three hours east of UTC.
        {"day", {}, {}, utc(2024, 3, 5, 21, 30), true},
        {"day", {}, {}, utc(2024, 3, 5, 20, 59, 59, 999), false},
        {"yesterday", {}, {}, utc(2024, 3, 5, 20, 59, 59, 999), true},
        {"day", {}, {}, utc(2024, 3, 6, 20, 59, 59, 999), true},
        {"day", {}, {}, utc(2024, 3, 6, 21, 0), false},
        {"custom", janStart, janEnd, QDateTime(QDate(2024, 1, 12), QTime(23, 59, 59, 999), Qt::LocalTime), true},
        {"custom", janStart, janEnd, QDateTime(QDate(2024, 1, 13), QTime(0, 0), Qt::LocalTime), false},
        {"custom", janStart, janEnd, QDateTime(QDate(2024, 1, 10), QTime(0, 0), Qt::LocalTime), true},
        {"custom", janStart, janEnd, QDateTime(QDate(2024, 1, 9), QTime(23, 59, 59, 999), Qt::LocalTime), false},
        // A reversed range selects nothing, not even its own ends.
        {"custom", janEnd, janStart, local(2024, 1, 11), false},
        {"custom", janEnd, janStart, local(2024, 1, 12), false},
        {"week", {}, {}, local(2024, 3, 4, 0, 0), true},
        {"week", {}, {}, local(2024, 3, 3, 23, 59), false},
        {"day", {}, {}, QDateTime(), false},
    };
    for (const Case &c : cases) {
        // Milliseconds are part of the name because neighbouring cases differ by a single one.
        const std::string name = c.key.toStdString() + " " + c.value.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(dateInSelectedPeriod(clock, c.key, c.start, c.end, c.value), c.expected) << name;
        // The bounds taken once for a list say the same, for the time and for its instant.
        const PeriodBounds bounds = periodBounds(clock, c.key, c.start, c.end);
        EXPECT_EQ(bounds.contains(c.value), c.expected) << name;
        // An invalid time has no instant to hand to the millisecond overload, so only the
        // QDateTime forms are checked for it.
        if (c.value.isValid()) {
            EXPECT_EQ(bounds.contains(c.value.toMSecsSinceEpoch()), c.expected) << name;
        }
    }
}

TEST_F(Periods, CalendarDaysAcrossSummerTime)
{
    // Clocks in Paris went forward on 2024-03-31, a day of 23 hours.
    ScopedTimeZone paris("Europe/Paris");
    // Half past midnight is chosen to catch day arithmetic done in hours: 24 hours before this is
    // 23:30 on 30 March, while yesterday is the 31st.
    ManualClock clock(QDateTime(QDate(2024, 4, 1), QTime(0, 30), Qt::LocalTime));
    EXPECT_EQ(clock.utcOffsetMinutes(), 120);

    const PeriodQuery expected = {
        {"period", "custom"}, {"utc_offset_minutes", "120"}, {"start_date", "2024-03-31"}, {"end_date", "2024-03-31"}};
    EXPECT_EQ(periodQuery(clock, "yesterday"), expected);
    EXPECT_EQ(periodLocalDateRange(clock, "yesterday", {}, {}), (LocalDateRange{QDate(2024, 3, 31), QDate(2024, 3, 31)}));

    // Six calendar days back is 27 March; six times 24 hours would land at 23:30 on the 26th, as
    // the lost hour lies in between.
    clock.setNow(QDateTime(QDate(2024, 4, 2), QTime(0, 30), Qt::LocalTime));
    EXPECT_EQ(defaultCustomRange(clock), (LocalDateRange{QDate(2024, 3, 27), QDate(2024, 4, 2)}));
    clock.setNow(QDateTime(QDate(2024, 4, 7), QTime(0, 30), Qt::LocalTime));
    EXPECT_EQ(periodLocalDateRange(clock, "week", {}, {}).start, QDate(2024, 4, 1));
    // 23:30 UTC on the 31st is already 1 April in Paris.
    EXPECT_FALSE(dateInSelectedPeriod(clock, "custom", QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
                                      QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
                                      utc(2024, 3, 31, 22, 30)));
    // This is 23:59:59.999 in Paris, the last millisecond that still belongs to the 31st.
    EXPECT_TRUE(dateInSelectedPeriod(clock, "custom", QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
                                     QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
                                     utc(2024, 3, 31, 21, 59, 59, 999)));
    // The day's bounds span its 23 hours: 23:00 UTC on the 30th to 21:59:59.999 UTC on the 31st.
    const PeriodBounds shortDay = periodBounds(clock, "custom", QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime),
                                               QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime));
    // The two ends use different offsets: midnight is still at UTC+1, the end of the day at UTC+2.
    // The last millisecond is inclusive, so the bounds lie 82,799,999 ms apart.
    EXPECT_EQ(shortDay.firstMs, utc(2024, 3, 30, 23, 0).toMSecsSinceEpoch());
    EXPECT_EQ(shortDay.lastMs, utc(2024, 3, 31, 21, 59, 59, 999).toMSecsSinceEpoch());
}
