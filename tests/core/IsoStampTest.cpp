/*
 * Checks that ISO date texts are read with the zone they were written in, and that the loan code
 * takes the right calendar day from them. Tables of texts go through parseIsoStamp and are
 * compared part by part with literal values, while parseIsoDateTime must refuse the same bad texts
 * and keep the zone. loanDay is held both to a literal day and to the longer route through
 * loanDate and loanCalendarDate. The tests share no state, so their order does not matter.
 */
#include "core/IsoStamp.h"
#include "core/Json.h"
#include "core/LoanArithmetic.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

struct ReadCase {
    const char *text;
    QDate date;
    QTime time;
    IsoStamp::Zone zone;
    // Seconds east of UTC, negative to the west; 0 for Local and Utc. The sign covers the minutes
    // too: -0530 is -(18000 + 1800) = -19800.
    int offsetSeconds;
};

} // namespace

TEST(IsoStamp, ReadsEveryAcceptedForm)
{
    using Zone = IsoStamp::Zone;
    const QDate day(2026, 3, 5);
    const ReadCase cases[] = {
        {"2026-03-05", day, QTime(0, 0), Zone::Local, 0},
        {"  2026-03-05\n", day, QTime(0, 0), Zone::Local, 0},
        {"2026-03-05T10:15", day, QTime(10, 15), Zone::Local, 0},
        {"2026-03-05 10:15:30", day, QTime(10, 15, 30), Zone::Local, 0},
        {"2026-03-05T10:15:30.5", day, QTime(10, 15, 30, 500), Zone::Local, 0},
        {"2026-03-05T10:15:30,25Z", day, QTime(10, 15, 30, 250), Zone::Utc, 0},
        {"2026-03-05T10:15:30.123456789z", day, QTime(10, 15, 30, 123), Zone::Utc, 0},
        {"2026-03-05T10:15:30 +03:00", day, QTime(10, 15, 30), Zone::Offset, 3 * 3600},
        {"2026-03-05T10:15-0530", day, QTime(10, 15), Zone::Offset, -(5 * 3600 + 30 * 60)},
        {"2026-03-05T10:15:30+03", day, QTime(10, 15, 30), Zone::Offset, 3 * 3600},
        {"2026-03-05Z", day, QTime(0, 0), Zone::Utc, 0},
    };
    for (const ReadCase &c : cases) {
        const std::optional<IsoStamp> stamp = parseIsoStamp(QString::fromUtf8(c.text));
        // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(stamp.has_value()) << c.text;
        EXPECT_EQ(stamp->date, c.date) << c.text;
        EXPECT_EQ(stamp->time, c.time) << c.text;
        EXPECT_EQ(stamp->zone, c.zone) << c.text;
        EXPECT_EQ(stamp->offsetSeconds, c.offsetSeconds) << c.text;
    }
}

TEST(IsoStamp, RefusesWhatIsNotAnIsoTime)
{
    // Some of these have the right shape but name no real day or time, such as 2026-02-30. Ten
    // fraction digits are refused although nine are accepted, and so are digits outside ASCII.
    for (const char *text : {"", "yesterday", "2026-3-05", "2026-03-05T10", "2026-03-05T10:15:3", "2026-03-05T10:15:30.",
                             "2026-03-05T10:15:30.1234567890", "2026-03-05T10:15+031", "2026-03-05T10:15+03:",
                             "2026-03-05x", "2026-02-30", "2026-13-01", "0000-01-01", "2026-03-05T24:00",
                             "2026-03-05T10:60", "2026-03-05T10:15Z junk", "\u0662\u0660\u0662\u0666-03-05"}) {
        EXPECT_FALSE(parseIsoStamp(QString::fromUtf8(text)).has_value()) << text;
        EXPECT_FALSE(parseIsoDateTime(QString::fromUtf8(text)).isValid()) << text;
    }
}

TEST(IsoStamp, CalendarDayIsTheUtcDayOfAZonedTimeAndTheWrittenDayOfALocalOne)
{
    // Each text's day as the loans read it: loanDay must agree with building
    // the QDateTime and taking its calendar date.
    const struct {
        // 01:00 at +03:00 is 22:00 UTC the day before, and 22:00 at -05:00 is 03:00 UTC the day
        // after.
        const char *text;
        QDate day;
    } cases[] = {
        {"2026-03-05", QDate(2026, 3, 5)},
        {"2026-03-05T23:30:00", QDate(2026, 3, 5)},
        {"2026-03-06T01:00:00+03:00", QDate(2026, 3, 5)},
        {"2026-03-05T22:00:00-05:00", QDate(2026, 3, 6)},
        {"2026-12-31T23:59:59.999Z", QDate(2026, 12, 31)},
        {"2027-01-01T00:30:00+01:00", QDate(2026, 12, 31)},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QDate> day = loanDay(QJsonValue(text));
        ASSERT_TRUE(day.has_value()) << c.text;
        EXPECT_EQ(*day, c.day) << c.text;
        EXPECT_EQ(*day, loanCalendarDate(*loanDate(QJsonValue(text)))) << c.text;
    }
    EXPECT_FALSE(loanDay(QJsonValue(QStringLiteral("soon"))).has_value());
    EXPECT_FALSE(loanDay(QJsonValue()).has_value());
}

TEST(IsoStamp, DateTimeKeepsTheWrittenZone)
{
    const QDateTime local = parseIsoDateTime(QStringLiteral("2026-03-05T10:15:00"));
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.time(), QTime(10, 15));
    EXPECT_EQ(parseIsoDateTime(QStringLiteral("2026-03-05T10:15:00Z")).timeSpec(), Qt::UTC);
    const QDateTime offset = parseIsoDateTime(QStringLiteral("2026-03-05T10:15:00-02:30"));
    EXPECT_EQ(offset.offsetFromUtc(), -(2 * 3600 + 30 * 60));
    // 10:15 plus 2:30 is 12:45 UTC. QDateTime equality compares instants, not zones, so the offset
    // needs its own check above.
    EXPECT_EQ(offset.toUTC(), QDateTime(QDate(2026, 3, 5), QTime(12, 45), Qt::UTC));
}
