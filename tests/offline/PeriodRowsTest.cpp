// Which rows a period list shows: by the local date of each row, across
// daylight-saving changes, with both ends of a custom range; their totals and
// which rows exist only on this device.

#include "OfflineFixtures.h"

#include "core/PeriodRows.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject createdAt(const char *text)
{
    return QJsonObject{{"id", QString::fromLatin1(text)}, {"created_at", QString::fromLatin1(text)}};
}

bool listed(const ManualClock &clock, const char *createdText, const ListPeriod &period)
{
    return !rowsOfPeriod(clock, {createdAt(createdText)}, period).isEmpty();
}

ListPeriod preset(const char *key)
{
    ListPeriod period;
    period.key = QString::fromLatin1(key);
    return period;
}

} // namespace

TEST(PeriodRows, FiltersByTheLocalDateOfTheDevice)
{
    // The tests run three hours east of UTC; today is 6 March 2024 there.
    ManualClock clock(QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime));
    const struct {
        const char *created;
        const char *period;
        bool shown;
    } cases[] = {
        {"2024-03-05T22:10:00Z", "day", true},        // 01:10 today
        {"2024-03-05T22:10:00Z", "yesterday", false},
        {"2024-03-05T20:45:00Z", "day", false},       // 23:45 yesterday
        {"2024-03-05T20:45:00Z", "yesterday", true},
        {"2024-03-06T20:59:59Z", "day", true},        // 23:59:59 today
        {"2024-03-06T21:00:00Z", "day", false},       // tomorrow
        {"2024-03-04T00:00:00+03:00", "week", true},  // this Monday
        {"2024-03-03T23:59:00+03:00", "week", false}, // last Sunday
        {"2024-03-01T00:00:00+03:00", "month", true},
        {"2024-02-29T20:59:00Z", "month", false},
        {"2024-01-01T00:00:00+03:00", "year", true},
        {"2023-12-31T20:59:00Z", "year", false},
        {"2024-03-05T21:00:00.000Z", "day", true},    // midnight, with milliseconds
        {"2024-03-05T20:59:59.999Z", "day", false},
        {"2024-03-06T00:00:00", "day", true},         // no zone: local time
        {"2024-03-06 09:30:00+03:00", "day", true},
        {"2024-02-30T10:00:00Z", "year", false},      // no such day
        {"2024-03-06T25:00:00Z", "year", false},
        {"not a date", "day", false},
        {"", "year", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(clock, c.created, preset(c.period)), c.shown) << c.created << " " << c.period;
}

TEST(PeriodRows, CalendarDaysHoldAcrossDaylightSavingChanges)
{
    ScopedTimeZone zone("Europe/Berlin");
    const struct {
        QDateTime now;
        const char *created;
        const char *period;
        bool shown;
    } cases[] = {
        // Spring: 31 March 2024 has 23 hours (clocks go from 02:00 to 03:00).
        {QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-30T23:00:00Z", "day", true},        // 00:00 today
        {QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-30T22:59:59Z", "day", false},
        {QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-30T22:59:59Z", "yesterday", true},  // 23:59:59 on the 30th
        {QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-29T23:00:00Z", "yesterday", true},  // 00:00 on the 30th
        {QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-29T22:59:59Z", "yesterday", false},
        {QDateTime(QDate(2024, 4, 1), QTime(0, 30)), "2024-03-30T23:30:00Z", "yesterday", true},   // 00:30 on the 31st
        {QDateTime(QDate(2024, 4, 1), QTime(0, 30)), "2024-03-31T22:00:00Z", "day", true},         // 00:00 on 1 April (summer time)
        {QDateTime(QDate(2024, 4, 1), QTime(0, 30)), "2024-03-31T21:59:59Z", "day", false},
        // Autumn: 27 October 2024 has 25 hours.
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-26T22:00:00Z", "yesterday", true},  // 00:00 on the 27th
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-26T21:59:59Z", "yesterday", false},
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-27T22:59:59Z", "yesterday", true},  // 23:59:59 on the 27th
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-27T23:00:00Z", "day", true},
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-27T23:00:00Z", "week", true},       // Monday 00:00
        {QDateTime(QDate(2024, 10, 28), QTime(9, 0)), "2024-10-27T22:59:00Z", "week", false},
    };
    for (const auto &c : cases) {
        ManualClock clock(c.now);
        EXPECT_EQ(listed(clock, c.created, preset(c.period)), c.shown)
            << c.now.toString(Qt::ISODate).toStdString() << " " << c.created << " " << c.period;
    }
}

TEST(PeriodRows, CustomRangeIncludesBothEndDays)
{
    ManualClock clock(QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime));
    ListPeriod period;
    period.key = QStringLiteral("custom");
    period.customStart = QDate(2024, 2, 10);
    period.customEnd = QDate(2024, 2, 12);
    const QList<QJsonObject> rows{createdAt("2024-02-09T20:59:59Z"), createdAt("2024-02-09T21:00:00Z"),
                                  createdAt("2024-02-12T20:59:59Z"), createdAt("2024-02-12T21:00:00Z")};
    const QList<QJsonObject> kept = rowsOfPeriod(clock, rows, period);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0], rows[1]);
    EXPECT_EQ(kept[1], rows[2]);
}

TEST(PeriodRows, FiguresThatAreNotNumbersCountZero)
{
    const QList<QJsonObject> rows{QJsonObject{{"total", 1500}},     QJsonObject{{"total", "250.5"}},
                                  QJsonObject{{"total", "abc"}},    QJsonObject{{"total", QJsonValue::Null}},
                                  QJsonObject{},                    QJsonObject{{"total", "nan"}},
                                  QJsonObject{{"total", " 49.5 "}}, QJsonObject{{"total", true}}};
    EXPECT_DOUBLE_EQ(sumOfFigure(rows, "total"), 1800);
}

TEST(PeriodRows, RowsOnlyOnThisDeviceWaitToSync)
{
    EXPECT_TRUE(waitsToSync(QJsonObject{{"id", "0b8f2c5e-local"}, {"pending_offline", true}}));
    EXPECT_TRUE(waitsToSync(QJsonObject{{"id", "offline_12"}}));
    EXPECT_FALSE(waitsToSync(QJsonObject{{"id", "pu_1"}, {"pending_offline", false}}));
    EXPECT_FALSE(waitsToSync(QJsonObject{{"id", 12}}));
}

// Rows that carry a calendar day ("entry_date") rather than an instant: the
// day written counts whatever the time after it, and anything that is not a
// "yyyy-MM-dd" day lies in no period.
TEST(PeriodRows, ACalendarDayFieldPlacesARowByTheDayWritten)
{
    const LocalDateRange march{QDate(2024, 3, 4), QDate(2024, 3, 6)};
    const struct {
        QJsonValue day;
        bool shown;
    } cases[] = {
        {"2024-03-04", true},                 // first day
        {"2024-03-06", true},                 // last day
        {"2024-03-03", false},
        {"2024-03-07", false},
        {"2024-03-06T23:30:00Z", true},       // the day written, not its local date
        {"2024-03-07 00:10:00", false},
        {" 2024-03-05 ", true},               // surrounding spaces
        {"2024-3-5", false},
        {"05/03/2024", false},
        {"2024-03-05X", false},
        {"2024-02-30", false},                // no such day
        {20240305, false},
        {QJsonValue(), false},
    };
    for (const auto &c : cases) {
        const QJsonObject row{{"id", "e1"}, {"entry_date", c.day}};
        EXPECT_EQ(rowOnDays(row, "entry_date", march), c.shown) << c.day.toVariant().toString().toStdString();
    }
    EXPECT_FALSE(rowOnDays(QJsonObject{{"id", "e1"}}, "entry_date", march));
}
