// The rules of the transport pages: what is written for a vehicle, a trip
// and a booking, how a trip is shown, and the period figures of the reports.

#include "core/TextLookup.h"
#include "features/transport/TransportRules.h"
#include "net/ApiError.h"
#include "support/ManualClock.h"
#include "transport/TransportTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivo;
using namespace kivo::test;

namespace {

// The trip row test expects this capacity of 60 back twice, as the trip's capacity and as its
// available places.
const QJsonObject kRuleCoach{{"id", "v1"}, {"name", "Coach 1"}, {"registration_number", "KBZ 123A"}, {"capacity", 60}};

// Revenue and booked are JSON values, not numbers, so a case can send a figure as text, as "50" is
// below. An undefined departure leaves the key out of the row altogether, while a null one stays
// in it as null; the rules must cope with both.
QJsonObject trip(const QJsonValue &departure, const QJsonValue &revenue = 0, const QJsonValue &booked = 0)
{
    QJsonObject row{{"origin", "Nairobi"}, {"destination", "Mombasa"}, {"revenue", revenue}, {"booked", booked}};
    if (!departure.isUndefined())
        row.insert("departure_at", departure);
    return row;
}

// The kind is the same for every refusal made here, so the cases that use it differ only in status
// and body.
ApiError refusal(int status, const QJsonValue &body)
{
    ApiError error(ApiErrorKind::badResponse, ApiRequest());
    error.status = status;
    error.body = body;
    return error;
}

} // namespace

TEST(TransportRules, CountsAreWholeNumbersAndBelowOneIsRefused)
{
    // The two functions answer different questions about the same text: what it counts as, and
    // whether the page must refuse it. Text that is no whole number counts as 1 and is not refused
    // ("2.5" gives 1, not 2), while "0" and "-2" keep their value and are refused.
    struct Case {
        QString text;
        int counted;
        bool refused;
    };
    const Case cases[] = {
        {"7", 7, false},   {" 12 ", 12, false}, {"abc", 1, false}, {"", 1, false},
        {"2.5", 1, false}, {"0", 0, true},      {"-2", -2, true},  {"1", 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transportWholeNumber(c.text), c.counted) << c.text.toStdString();
        EXPECT_EQ(transportCountBelowOne(c.text), c.refused) << c.text.toStdString();
    }
}

TEST(TransportRules, VehicleAndBookingBodiesAreTrimmedAndCarryNoId)
{
    // A vehicle type of blanks is sent as an empty text, not left out, and the capacity "abc"
    // falls back to 1 like any unreadable count.
    const QJsonObject vehicle = transportVehicleBody("  Coach 3 ", " KDA 1 ", " ", "abc");
    EXPECT_EQ(vehicle, (QJsonObject{{"name", "Coach 3"}, {"registration_number", "KDA 1"}, {"vehicle_type", ""}, {"capacity", 1}}));

    // The trip's id becomes trip_id, and its price of 1500 is ignored in favour of the amount
    // given, 1500.5. Seats of "-2" pass through as -2: building the body does not refuse a count,
    // so transportCountBelowOne has to be asked separately.
    const QJsonObject booking =
        transportBookingBody(QJsonObject{{"id", 42}, {"price", 1500}}, " Amina ", "", "-2", 1500.5, " T-9 ");
    EXPECT_EQ(booking, (QJsonObject{{"trip_id", 42},
                                    {"customer_name", "Amina"},
                                    {"customer_phone", ""},
                                    {"seats_or_units", -2},
                                    {"amount_paid", 1500.5},
                                    {"reference", "T-9"}}));
    // The id of a booking kept locally is added by this step; the comparison above shows that the
    // body itself has none.
    EXPECT_EQ(transportLocalRow(booking, "u-1").value("id").toString(), "u-1");
}

TEST(TransportRules, TripRowShowsTheVehicleAndTheBodySendsSixFields)
{
    TransportTripInput input;
    input.vehicle = kRuleCoach;
    input.origin = " Nairobi ";
    input.destination = "Mombasa ";
    input.driverOrCrew = " Juma";
    input.price = 1500;
    input.departure = localTime(2024, 3, 6, 23, 30); // Dar es Salaam, three hours east of UTC
    const QJsonObject row = transportTripRow(input);
    // 23:30 local less three hours is 20:30 UTC on the same day. The row holds the departure in
    // UTC with milliseconds, whatever zone it was entered in.
    EXPECT_EQ(row.value("departure_at").toString(), "2024-03-06T20:30:00.000Z");
    EXPECT_EQ(row.value("origin").toString(), "Nairobi");
    EXPECT_EQ(row.value("vehicle_name").toString(), "Coach 1");
    EXPECT_EQ(row.value("registration_number").toString(), "KBZ 123A");
    EXPECT_EQ(row.value("capacity"), QJsonValue(60));
    // Nothing is booked on a new trip, so all 60 places are available.
    EXPECT_EQ(row.value("available"), QJsonValue(60));
    EXPECT_EQ(row.value("booked"), QJsonValue(0));
    EXPECT_EQ(row.value("revenue"), QJsonValue(0));
    EXPECT_EQ(row.value("status").toString(), "scheduled");
    EXPECT_FALSE(row.contains("id"));

    // The size check catches a display field such as vehicle_name or available slipping into the
    // body, and the loop shows that the six values are the row's own. The last check fixes the key
    // names and their order.
    const QJsonObject body = transportTripBody(row);
    EXPECT_EQ(body.keys().size(), 6);
    for (const QString &key : transportTripBodyKeys())
        EXPECT_EQ(body.value(key), row.value(key)) << key.toStdString();
    EXPECT_EQ(transportTripBodyKeys(),
              (QStringList{"vehicle_id", "origin", "destination", "departure_at", "driver_or_crew", "price"}));
}

TEST(TransportRules, DepartureLineIsLocalAndEmptyWhenUnreadable)
{
    struct Case {
        QJsonValue departure;
        QString shown;
    };
    // 20:30 UTC is shown as 11:30 PM, three hours later, and 05:05+03:00 is already local and
    // stays 5:05 AM. Unreadable text, null, a missing key and a number all give an empty line, not
    // an error.
    const Case cases[] = {
        {"2024-03-06T20:30:00.000Z", "6 Mar, 11:30 PM"},
        {"2024-03-06T05:05:00+03:00", "6 Mar, 5:05 AM"},
        {"tomorrow", ""},
        {QJsonValue(), ""},
        {QJsonValue(QJsonValue::Undefined), ""},
        {17, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transportDepartureText(trip(c.departure)), c.shown) << c.departure.toVariant().toString().toStdString();
    // The title needs no readable departure, only the two places.
    EXPECT_EQ(transportRouteTitle(trip("x")), "Nairobi → Mombasa");
    // Unlike the line shown for a trip, the text of the form field carries the year.
    EXPECT_EQ(transportDepartureFieldText(localTime(2024, 3, 6, 11, 0)), "6 Mar 2024, 11:00 AM");
}

TEST(TransportRules, WindowTestAgreesWithTheLocalDepartureDay)
{
    // The server's usual forms are read directly, others through the general
    // reader: both must put a trip on the same local day.
    ScopedTimeZone newYork("America/New_York");
    // New York is five hours behind UTC until 07:00 UTC on 10 March and four hours behind from
    // then on. The first four texts therefore all fall at 23:30 on the 13th, while 04:00 UTC on
    // the 14th is local midnight and belongs to the 14th. The last entries before "not a time" try
    // an impossible date, hour 24 and a broken offset.
    const char *texts[] = {
        "2024-03-14T03:30:00Z",      "2024-03-14T03:30:00.250Z", "2024-03-13T23:30:00-04:00", "2024-03-14T09:30:00+06:00",
        "2024-03-14T03:59:59.999Z",  "2024-03-14T04:00:00Z",     "2024-03-14t03:30:00z",      "2024-03-13 23:30",
        "2024-03-13",                "2024-03-10T06:59:00Z",     "2024-03-10T07:00:00Z",      "2024-02-30T10:00:00Z",
        "2024-03-14T24:00:00Z",      "2024-03-14T03:30:00+0a:00", "not a time",
    };
    for (const char *text : texts) {
        const QJsonObject t = trip(text);
        const QDate day = transportDepartureDay(t);
        // A window from a day to itself holds a trip exactly when that is the trip's day. A
        // departure without a valid day must be outside every window probed.
        for (const QDate &probe : {QDate(2024, 3, 9), QDate(2024, 3, 10), QDate(2024, 3, 13), QDate(2024, 3, 14)})
            EXPECT_EQ(transportTripInRange(t, probe, probe), day.isValid() && day == probe) << text << " on " << probe.day();
    }
    // The loop only proves that the two functions agree; these two lines pin the answer itself, on
    // both sides of local midnight.
    EXPECT_TRUE(transportTripInRange(trip("2024-03-14T03:30:00Z"), QDate(2024, 3, 13), QDate(2024, 3, 13)));
    EXPECT_FALSE(transportTripInRange(trip("2024-03-14T04:00:00Z"), QDate(2024, 3, 13), QDate(2024, 3, 13)));
}

TEST(TransportRules, HeadingNamesTheKindOfTransport)
{
    // The type must match exactly: an empty one, an unknown one and "Ferry_boat" with a capital
    // all get the general heading. Looking the key up in English also shows that each key has a
    // text.
    const std::pair<const char *, const char *> cases[] = {
        {"bus_transport", "Bus & coach transport"}, {"taxi_car_hire", "Taxi & car hire"},
        {"delivery_logistics", "Delivery & logistics"}, {"trucking", "Trucking & cargo"},
        {"airline", "Air transport"}, {"ferry_boat", "Ferry & boat transport"},
        {"retail_shop", "Transport business"}, {"", "Transport business"}, {"Ferry_boat", "Transport business"},
    };
    for (const auto &[type, heading] : cases)
        EXPECT_EQ(kivo::tr(QStringLiteral("en"), transportHeadingKey(type)), heading) << type;
}

// Nothing sent reads 0; a figure no business has reads as missing.
TEST(TransportRules, MetricTextShowsZeroForMissingFigures)
{
    EXPECT_EQ(transportMetricText(5), "5");
    EXPECT_EQ(transportMetricText(2.5), "2.5");
    EXPECT_EQ(transportMetricText("12"), "12");
    EXPECT_EQ(transportMetricText(QJsonValue()), "0");
    EXPECT_EQ(transportMetricText(QJsonValue(QJsonValue::Undefined)), "0");
    // Whatever the server sends, a figure is finite and has no exponent.
    const QString missing(QChar(0x2014));
    // Text that reads as a number without being finite gives the dash, while text that is no
    // number at all, such as "many", counts as nothing sent and gives 0.
    EXPECT_EQ(transportMetricText("NaN"), missing);
    EXPECT_EQ(transportMetricText("Infinity"), missing);
    EXPECT_EQ(transportMetricText("many"), "0");
    // This value is finite but too large to be written plainly, so it reads as missing; the
    // fifteen digits below are still written in full.
    EXPECT_EQ(transportMetricText(9e21), missing);
    EXPECT_EQ(transportMetricText(999999999999999.0), "999999999999999");
}

TEST(TransportRules, RefusalShowsTheServersDetailOnly)
{
    struct Case {
        std::exception_ptr failure;
        QString shown;
    };
    // A detail is shown only when the failure is an ApiError whose body is an object with a text
    // under "detail". Another key, a list, a plain text body, another exception type and a null
    // pointer each give an empty text, so a caller can pass on whatever it caught.
    const Case cases[] = {
        {std::make_exception_ptr(refusal(422, QJsonObject{{"detail", "Trip is full"}})), "Trip is full"},
        {std::make_exception_ptr(refusal(409, QJsonObject{{"message", "Conflict"}})), ""},
        {std::make_exception_ptr(refusal(422, QJsonObject{{"detail", QJsonArray{"x"}}})), ""},
        {std::make_exception_ptr(refusal(500, QJsonValue("Internal Server Error"))), ""},
        {std::make_exception_ptr(std::runtime_error("disk full")), ""},
        {nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transportRefusalDetail(c.failure), c.shown);
}

TEST(TransportRules, ChangePercent)
{
    struct Case {
        double current;
        double previous;
        std::optional<double> change;
    };
    // With nothing before, any figure other than zero counts as 100 and zero against zero has no
    // change. The divisor is the size of the earlier figure without its sign: from -100 to 50 is
    // 150 / 100, so +150 and not -150.
    const Case cases[] = {
        {150, 0, 100}, {0, 0, std::nullopt}, {150, 200, -25}, {0, 200, -100}, {50, -100, 150}, {-50, 0, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transportChangePercent(c.current, c.previous), c.change) << c.current << " vs " << c.previous;
}

TEST(TransportRules, ReportRowsAreTheObjectsOfAList)
{
    const QJsonObject one{{"id", "t1"}};
    // Order and repeats are kept: the same object given twice comes back twice, and only the
    // number and the text are dropped. A single object outside a list gives no rows.
    EXPECT_EQ(transportReportRows(QJsonArray{one, 7, "x", one}), (QList<QJsonObject>{one, one}));
    EXPECT_TRUE(transportReportRows(one).isEmpty());
    EXPECT_TRUE(transportReportRows(QJsonValue()).isEmpty());
    EXPECT_TRUE(transportReportRows("[]").isEmpty());
}

// Today is Wednesday 13 March 2024 in New York, three days after the clocks
// went forward: calendar days are 23 hours long there, so windows counted in
// multiples of 24 hours would start and end on the wrong days. The trip at
// 23:30 on the 13th is 03:30 UTC on the 14th.
TEST(TransportRules, ReportComparesCalendarWindowsInLocalTime)
{
    // The zone must be set before the clock and the custom days are made, because localTime builds
    // its moments in the zone then in force.
    ScopedTimeZone newYork("America/New_York");
    ManualClock clock(localTime(2024, 3, 13, 10, 0));
    // A booked figure counts by its whole part, 2.7 as 2, and figures sent as text count too. That
    // gives 2 + 3 + 4 + 1 + 9 = 19 for the month.
    const QJsonObject late = trip("2024-03-14T03:30:00Z", 100, 2.7);      // Wed 13, 23:30
    const QJsonObject monday = trip("2024-03-11T12:00:00Z", "50", 3);     // Mon 11, 08:00
    const QJsonObject sunday = trip("2024-03-10T16:00:00Z", 200, 4);      // Sun 10, 12:00 (after the change)
    const QJsonObject friday = trip("2024-03-08T06:00:00Z", 20, "1");     // Fri 8, 01:00
    const QJsonObject thursday = trip("2024-03-08T04:00:00Z", 1000, 9);   // Thu 7, 23:00
    // The figures of the two undated trips are large enough to show in any total they wrongly
    // entered.
    const QJsonObject unreadable = trip("soon", 999, 9);
    const QJsonObject missing = trip(QJsonValue(QJsonValue::Undefined), 999, 9);
    const QList<QJsonObject> trips{late, monday, sunday, friday, thursday, unreadable, missing};

    struct Case {
        const char *period;
        QDateTime customStart;
        QDateTime customEnd;
        // In order: start, end, previous start, previous end, number of days. Both ends belong to
        // their window, and the previous window has as many days and ends the day before the
        // start.
        TransportReportWindows windows;
        QList<QJsonObject> current;
        double revenue;
        double previousRevenue;
        qint64 booked;
        qint64 previousBooked;
        std::optional<double> revenueChange;
    };
    const QDateTime none;
    // The week runs from Monday 11 to today, three days, so it is compared with 8 to 10 March: 20
    // + 200 = 220 in revenue, with Thursday's trip at 23:00 on the 7th just outside. The year has
    // 31 + 29 + 13 = 73 days, and the 73 days before it begin on 20 October.
    const Case cases[] = {
        {"week", none, none, {{2024, 3, 11}, {2024, 3, 13}, {2024, 3, 8}, {2024, 3, 10}, 3}, {late, monday}, 150, 220, 5,
         5, (150.0 - 220.0) / 220.0 * 100.0},
        {"day", none, none, {{2024, 3, 13}, {2024, 3, 13}, {2024, 3, 12}, {2024, 3, 12}, 1}, {late}, 100, 0, 2, 0, 100},
        {"yesterday", none, none, {{2024, 3, 12}, {2024, 3, 12}, {2024, 3, 11}, {2024, 3, 11}, 1}, {}, 0, 50, 0, 3, -100},
        {"custom", localTime(2024, 3, 10, 0, 0), localTime(2024, 3, 10, 0, 0),
         {{2024, 3, 10}, {2024, 3, 10}, {2024, 3, 9}, {2024, 3, 9}, 1}, {sunday}, 200, 0, 4, 0, 100},
        {"month", none, none, {{2024, 3, 1}, {2024, 3, 13}, {2024, 2, 17}, {2024, 2, 29}, 13},
         {late, monday, sunday, friday, thursday}, 1370, 0, 19, 0, 100},
        {"year", none, none, {{2024, 1, 1}, {2024, 3, 13}, {2023, 10, 20}, {2023, 12, 31}, 73},
         {late, monday, sunday, friday, thursday}, 1370, 0, 19, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period);
        const TransportReportWindows windows = transportReportWindows(clock, c.period, c.customStart, c.customEnd);
        EXPECT_EQ(windows.start, c.windows.start);
        EXPECT_EQ(windows.end, c.windows.end);
        EXPECT_EQ(windows.previousStart, c.windows.previousStart);
        EXPECT_EQ(windows.previousEnd, c.windows.previousEnd);
        EXPECT_EQ(windows.days, c.windows.days);
        const TransportReport report = buildTransportReport(trips, windows);
        EXPECT_EQ(report.currentTrips, c.current);
        EXPECT_DOUBLE_EQ(report.revenue, c.revenue);
        EXPECT_DOUBLE_EQ(report.previousRevenue, c.previousRevenue);
        EXPECT_EQ(report.booked, c.booked);
        EXPECT_EQ(report.previousBooked, c.previousBooked);
        // This stops the test on a mismatch, because the line below reads the report's value and
        // may do so only when there is one.
        ASSERT_EQ(report.revenueChange.has_value(), c.revenueChange.has_value());
        if (c.revenueChange) {
            EXPECT_NEAR(*report.revenueChange, *c.revenueChange, 1e-9);
        }
        // The plain totals agree with the report's.
        EXPECT_DOUBLE_EQ(transportRevenueTotal(report.currentTrips), report.revenue);
        EXPECT_EQ(transportBookedTotal(report.currentTrips), report.booked);
        // The report chooses its trips by itself, so each one is put to the window test as well;
        // the two must not drift apart.
        for (const QJsonObject &t : report.currentTrips)
            EXPECT_TRUE(transportTripInRange(t, windows.start, windows.end));
    }
    // Even a window of a century leaves the trip out, so it is the unreadable departure that
    // excludes it and not the dates.
    EXPECT_FALSE(transportTripInRange(unreadable, QDate(2000, 1, 1), QDate(2100, 1, 1)));
}

TEST(TransportRules, ReportWithoutTripsHasNoChange)
{
    ManualClock clock(localTime(2024, 3, 13, 10, 0));
    // Both windows exist but hold nothing, and zero against zero gives no percentage rather than
    // 0.
    const TransportReport report = buildTransportReport({}, transportReportWindows(clock, "month", {}, {}));
    EXPECT_EQ(report.revenue, 0);
    EXPECT_EQ(report.booked, 0);
    EXPECT_FALSE(report.revenueChange.has_value());
    EXPECT_FALSE(report.bookedChange.has_value());
    EXPECT_TRUE(report.currentTrips.isEmpty());
}

TEST(TransportRules, StartingCustomRangeComparesWithTheThirtyDaysBefore)
{
    ManualClock clock(localTime(2024, 3, 13, 10, 0));
    const QDateTime now = clock.now();
    // Twenty-nine days back plus today makes 30 days. From 13 March that reaches 13 February, as
    // 2024 has a 29th, and the 30 days before run from 14 January to 12 February.
    const TransportReportWindows windows = transportReportWindows(clock, "custom", now.addDays(-29), now);
    EXPECT_EQ(windows.days, 30);
    EXPECT_EQ(windows.start, QDate(2024, 2, 13));
    EXPECT_EQ(windows.previousEnd, QDate(2024, 2, 12));
    EXPECT_EQ(windows.previousStart, QDate(2024, 1, 14));
}
