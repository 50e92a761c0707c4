/*
 * Feeds tables of inputs to the accommodation rules and compares each answer with one worked out
 * by hand: month arithmetic, date reading, rent labels, rates, nights, modes and the house, room
 * and search filters. No server or page is involved; JSON rows are built in place and passed
 * straight to the functions. The process time zone is the one thing the date tests share, since
 * local times are built in it and results are read in it. Two blocks switch that zone through a
 * scoped object that lives only as long as its braces.
 */
#include "core/Accommodation.h"

#include "transport/TransportTestSupport.h" // localTime, ScopedTimeZone

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::localTime;
using kivo::test::ScopedTimeZone;

namespace {

// Values may be numbers or text, so a case can give an amount or an id in either form. A field
// left out is absent from the row, which the rules may treat differently from an empty text. If a
// key is repeated, the later value replaces the earlier one.
QJsonObject obj(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &[key, value] : fields)
        o.insert(QLatin1String(key), value);
    return o;
}

} // namespace

TEST(AccommodationDates, MonthRulesKeepTheDayOrTheMonthsLastDayAtLocalMidnight)
{
    struct Case {
        QDateTime input;
        int months;
        QDate expected;
    };
    // The day is cut to the target month's last day only when that month is too short: 29 February
    // 2024 plus 12 months gives 28 February 2025, but plus 48 gives 29 February 2028. Negative
    // counts cross years too: 31 January 2024 minus 13 months is 31 December 2022. Zero months
    // still drops the time, so 14:35 becomes midnight.
    const Case cases[] = {
        {localTime(2024, 1, 31, 10), 1, QDate(2024, 2, 29)},
        {localTime(2023, 1, 31, 10), 1, QDate(2023, 2, 28)},
        {localTime(2024, 6, 30, 10), 12, QDate(2025, 6, 30)},
        {localTime(2024, 3, 31, 10), -1, QDate(2024, 2, 29)},
        {localTime(2024, 1, 15, 10), -1, QDate(2023, 12, 15)},
        {localTime(2024, 11, 15, 10), 3, QDate(2025, 2, 15)},
        {localTime(2024, 2, 29, 10), 12, QDate(2025, 2, 28)},
        {localTime(2024, 2, 29, 10), 48, QDate(2028, 2, 29)},
        {localTime(2024, 1, 10, 14, 35), 0, QDate(2024, 1, 10)},
        {localTime(2024, 1, 31, 10), -13, QDate(2022, 12, 31)},
    };
    for (const Case &c : cases) {
        // Both functions must give the same answer for a single step from the same date, so each
        // case runs through the two of them.
        for (const QDateTime &result : {addMonths(c.input, c.months), anchoredRentDate(c.input, c.months)}) {
            EXPECT_EQ(result.date(), c.expected) << qPrintable(c.input.toString(Qt::ISODate)) << " + " << c.months;
            EXPECT_EQ(result.time(), QTime(0, 0)) << qPrintable(c.input.toString(Qt::ISODate));
        }
    }
}

TEST(AccommodationDates, AnchoredRentDateUsesTheCenturyLeapRule)
{
    // 1900 divides by 100 but not by 400, so its February has 28 days; 2000 divides by 400 and has
    // 29.
    EXPECT_EQ(anchoredRentDate(localTime(1900, 1, 31), 1).date(), QDate(1900, 2, 28));
    EXPECT_EQ(anchoredRentDate(localTime(2000, 1, 31), 1).date(), QDate(2000, 2, 29));
}

TEST(AccommodationDates, MonthRulesGiveARealLocalMidnightInZonesWithDaylightSaving)
{
    // New York moves its clocks at 2 a.m.; São Paulo in 2018 moved them at
    // midnight, so 4 November 2018 began at 01:00.
    {
        const ScopedTimeZone zone("America/New_York");
        const QDateTime result = addMonths(localTime(2024, 2, 10, 14, 35), 1);
        EXPECT_EQ(result.date(), QDate(2024, 3, 10));
        EXPECT_EQ(result.time(), QTime(0, 0));
        // The clocks move two hours after this midnight, so the day still begins at UTC-5, which
        // is 05:00 UTC.
        EXPECT_EQ(result.toUTC(), QDateTime(QDate(2024, 3, 10), QTime(5, 0), Qt::UTC));
    }
    {
        const ScopedTimeZone zone("America/Sao_Paulo");
        const QDateTime result = anchoredRentDate(localTime(2018, 10, 4, 9), 1);
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.date(), QDate(2018, 11, 4));
        // Midnight does not exist on this day, so the time of day is not compared with 00:00 as
        // above. The first real moment is 01:00 at UTC-2, which is 03:00 UTC.
        EXPECT_EQ(result.toUTC(), QDateTime(QDate(2018, 11, 4), QTime(3, 0), Qt::UTC));
    }
}

TEST(AccommodationDates, DateReaderTakesIsoDatesWithOrWithoutDashesAndTimes)
{
    struct Case {
        QJsonValue value;
        std::optional<QDateTime> expected;
    };
    // A time with an offset is turned into local time: 11:35Z and 14:35+03:00 are one moment, and
    // both expect 14:35 local, so this test needs a process zone of UTC+3. A day that does not
    // exist, such as 30 February, is refused and not rolled into March. The digits 20240301 are
    // read as text but refused as a number.
    const Case cases[] = {
        {"2024-03-01", localTime(2024, 3, 1, 0)},
        {"20240301", localTime(2024, 3, 1, 0)},
        {"2024-03-01T14:35:00", localTime(2024, 3, 1, 14, 35)},
        {"2024-03-01 14:35", localTime(2024, 3, 1, 14, 35)},
        {"2024-03-01T11:35:00Z", localTime(2024, 3, 1, 14, 35)},
        {"2024-03-01T14:35:00+03:00", localTime(2024, 3, 1, 14, 35)},
        {"2024-03", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"soon", std::nullopt},
        {QJsonValue(), std::nullopt},
        {QJsonValue(20240301), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> read = accommodationDate(c.value);
        // Must stop the test on a mismatch, because the expected value is dereferenced below once
        // a date was read.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << qPrintable(c.value.toVariant().toString());
        if (read) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << qPrintable(c.value.toString());
        }
    }
}

TEST(AccommodationLabels, RentCoveragePeriodLabel)
{
    struct Case {
        QJsonObject row;
        QJsonValue start;
        QString expected;
    };
    // The period runs from the contract's start day in the row's month to the same day a month
    // later. Both ends count from the original day: a start on 31 January gives 29 February to 31
    // March, not 29 March. An unreadable start leaves the month name alone, an unreadable month is
    // shown as it came, and a missing one becomes a dash.
    const Case cases[] = {
        {obj({{"month", "2024-05-01"}}), "2024-02-10", "May 2024 (10/05/2024 – 10/06/2024)"},
        {obj({{"month", "2024-03-01"}}), "2024-01-15", "March 2024 (15/03/2024 – 15/04/2024)"},
        {obj({{"month", "2024-02-01"}}), "2024-01-31", "February 2024 (29/02/2024 – 31/03/2024)"},
        {obj({{"month", "2024-05-01"}, {"period_start", "2024-05-03"}, {"period_end", "2024-06-02"}}), "2024-02-10",
         "May 2024 (03/05/2024 – 02/06/2024)"},
        // One end alone: both come from the contract start.
        {obj({{"month", "2024-05-01"}, {"period_start", "2024-05-03"}}), "2024-02-10",
         "May 2024 (10/05/2024 – 10/06/2024)"},
        {obj({{"month", "2024-05-01"}}), "not a date", "May 2024"},
        {obj({{"month", "2024-05"}}), "2024-02-10", "2024-05"},
        {obj({}), "2024-02-10", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rentCoveragePeriodLabel(c.row, c.start), c.expected) << qPrintable(c.expected);
}

TEST(AccommodationRates, RateAtStart)
{
    const QJsonObject scheduled = obj({{"monthly_rate", 300000}, {"nightly_rate", "45000"},
                                       {"next_rate", "350000"}, {"next_rate_date", "2024-05-10"}});
    struct Case {
        QJsonObject unit;
        QDateTime start;
        bool hotel;
        double expected;
    };
    // The next rate applies from the start of its date: 10 May at 15:00 pays 350,000, while 9 May
    // at 23:59 still pays 300,000. It replaces the nightly rate as well as the monthly one. If it
    // is not a number, the current rate stays even after the date. A hotel stay never falls back
    // to the monthly rate, so a unit without a nightly rate gives 0.
    const Case cases[] = {
        {scheduled, localTime(2024, 5, 10, 15), false, 350000},
        {scheduled, localTime(2024, 5, 9, 23, 59), false, 300000},
        {scheduled, localTime(2024, 5, 11), true, 350000},
        {obj({{"monthly_rate", 300000}, {"next_rate", "soon"}, {"next_rate_date", "2024-05-10"}}),
         localTime(2024, 6, 1), false, 300000},
        {obj({{"nightly_rate", "45000"}}), localTime(2024, 6, 1), true, 45000},
        {obj({{"monthly_rate", 300000}}), localTime(2024, 6, 1), true, 0},
        {obj({}), localTime(2024, 6, 1), false, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(selectedRateForStart(c.unit, c.start, c.hotel), c.expected)
            << qPrintable(c.start.toString(Qt::ISODate));
}

TEST(AccommodationRates, BookedNightsCountElapsedWholeDays)
{
    // Part days are dropped, with one night as the least: 47 hours is one night, 48 is two, and an
    // end before the start still counts as one.
    const QDateTime in = localTime(2024, 5, 10, 14);
    EXPECT_EQ(bookedNights(in, in.addSecs(23 * 3600)), 1);
    EXPECT_EQ(bookedNights(in, in.addSecs(47 * 3600)), 1);
    EXPECT_EQ(bookedNights(in, in.addSecs(48 * 3600)), 2);
    EXPECT_EQ(bookedNights(in, in.addSecs(-5 * 3600)), 1);
}

TEST(AccommodationModes, UnitsAndContractsBelongToTheirMode)
{
    EXPECT_TRUE(accommodationUnitInMode(obj({{"property_type", "hotel"}}), true));
    EXPECT_FALSE(accommodationUnitInMode(obj({{"property_type", "hotel"}}), false));
    // A unit with no type, or any type other than hotel, counts as rental. Contracts are stricter:
    // one without a mode belongs to neither side.
    EXPECT_TRUE(accommodationUnitInMode(obj({}), false));
    EXPECT_TRUE(accommodationUnitInMode(obj({{"property_type", "villa"}}), false));
    EXPECT_TRUE(accommodationContractInMode(obj({{"mode", "rental"}}), false));
    EXPECT_FALSE(accommodationContractInMode(obj({{"mode", "rental"}}), true));
    EXPECT_FALSE(accommodationContractInMode(obj({}), true));
    EXPECT_FALSE(accommodationContractInMode(obj({}), false));
}

TEST(AccommodationMatchers, HousesFromUnits)
{
    // Units u1 and u2 share p1 and give one house, its name trimmed. The text "null" counts as no
    // id, so u3 gives no house, just like u4. The number 7 becomes the id "7", and its empty name
    // falls back to "House".
    const QList<QJsonObject> units = {
        obj({{"id", "u1"}, {"property_id", "p1"}, {"property_name", " Block A "}}),
        obj({{"id", "u2"}, {"property_id", "p1"}, {"property_name", "Block A"}}),
        obj({{"id", "u3"}, {"property_id", "null"}, {"property_name", "Lost"}}),
        obj({{"id", "u4"}}),
        obj({{"id", "u5"}, {"property_id", 7}, {"property_name", ""}}),
    };
    const QList<AccommodationHouse> expected = {{"p1", "Block A"}, {"7", "House"}};
    EXPECT_EQ(accommodationHousesFromUnits(units), expected);
    EXPECT_EQ(accommodationRoomsForHouse(units, "p1").size(), 2);
    EXPECT_EQ(accommodationRoomsForHouse(units, "7").first().value("id").toString(), "u5");
}

TEST(AccommodationMatchers, ContractInHouseRoomAndQuery)
{
    const QList<QJsonObject> units = {obj({{"id", "u1"}, {"property_id", "p1"}}),
                                      obj({{"id", "u2"}, {"property_id", "p2"}})};
    struct HouseCase {
        QJsonObject contract;
        QString houseId;
        QString houseName;
        bool expected;
    };
    // The contract's own house id decides first, even when its unit lies in another house; without
    // one, the unit's house is used. The name is compared, trimmed, only when neither gives an id.
    // Blank names never match each other, so contracts without a house do not gather under a
    // nameless one.
    const HouseCase houses[] = {
        {obj({{"property_id", "p2"}}), "all", "", true},
        {obj({{"property_id", "p2"}}), "", "", true},
        {obj({{"property_id", "p1"}, {"unit_id", "u2"}}), "p1", "A", true},
        {obj({{"property_id", "null"}, {"unit_id", "u2"}}), "p2", "B", true},
        {obj({{"unit_id", "u2"}}), "p1", "B", false},
        {obj({{"unit_id", "gone"}, {"property_name", "Block B"}}), "p9", "Block B", true},
        {obj({{"property_name", " Block B "}}), "p9", "Block B", true},
        {obj({{"property_name", "Block B"}}), "p9", "Block C", false},
        {obj({{"property_name", ""}}), "p9", "  ", false},
    };
    for (const HouseCase &c : houses)
        EXPECT_EQ(accommodationContractInHouse(c.contract, c.houseId, c.houseName, units), c.expected)
            << qPrintable(c.houseId + " " + c.houseName);

    EXPECT_TRUE(accommodationContractInRoom(obj({{"unit_id", "u1"}}), "all"));
    EXPECT_TRUE(accommodationContractInRoom(obj({{"unit_id", 12}}), "12"));
    EXPECT_FALSE(accommodationContractInRoom(obj({{"unit_id", "u1"}}), "u2"));

    const QJsonObject contract = obj({{"occupant_name", "Ali"}, {"property_name", "Block B"}, {"unit_name", "B3"},
                                      {"occupant_phone", "0712"}, {"status", "active"}});
    struct QueryCase {
        QString query;
        bool expected;
    };
    // One query may span several fields, as "ali block b" covers the occupant and the house. Case
    // is ignored, the status is searched too, and a blank query keeps the contract.
    const QueryCase queries[] = {{"ali block b", true}, {"  ", true}, {"B3 0712", true},
                                 {"ACTIVE", true},      {"mary", false}};
    for (const QueryCase &c : queries)
        EXPECT_EQ(accommodationContractMatchesQuery(contract, c.query), c.expected) << qPrintable(c.query);
}
