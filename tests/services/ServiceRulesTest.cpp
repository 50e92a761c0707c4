// The rules of the service menu and of appointments: what the dialogs send
// for what was typed, start times across a daylight-saving zone, how a card
// reads its record, and which records exist only on this device.

#include "features/services/ServiceRules.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "support/TimeZone.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// The trimmed text must be a whole number of at least 1 from end to end. A number at its start is
// not enough, so "45min" and "4.5" give 30, not 45 and 4. The last case is above 2147483647, the
// largest 32-bit int, and gives 30 instead of wrapping.
TEST(ServiceRules, DurationIsAWholeNumberOfMinutesElseThirty)
{
    const struct {
        const char *typed;
        int minutes;
    } cases[] = {
        {"45", 45}, {" 90 ", 90}, {"1", 1}, {"4.5", 30}, {"abc", 30}, {"", 30},
        {"45min", 30}, {"0", 30}, {"-15", 30}, {"99999999999", 30},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serviceDurationMinutes(QString::fromUtf8(c.typed)), c.minutes) << c.typed;
}

// The name is checked, then the price, and the body is built once both pass. The duration cannot
// stop a save, because text that cannot be read becomes 30 minutes.
TEST(ServiceRules, SavedEntriesGiveNothingAPriceRefusalOrTheBody)
{
    using Outcome = ServiceEntryCheck::Outcome;
    const struct {
        ServiceEntries typed;
        Outcome outcome;
        QJsonObject body;
    } cases[] = {
        {{"", "General", "5000", "30"}, Outcome::Nothing, {}},
        {{"   ", "General", "5000", "30"}, Outcome::Nothing, {}},
        {{"   ", "General", "0", "30"}, Outcome::Nothing, {}}, // the name is looked at first
        {{"Massage", "General", "0", "30"}, Outcome::PriceTooLow, {}},
        {{"Massage", "General", "", "30"}, Outcome::PriceTooLow, {}},
        {{"Massage", "General", "0.00", "30"}, Outcome::PriceTooLow, {}},
        {{" Massage ", " Spa ", "25,000", "4.5"}, Outcome::Save,
         QJsonObject{{"name", "Massage"}, {"category", "Spa"}, {"price", 25000}, {"duration_minutes", 30}}},
        {{"Nails", "", "1,500.50", "45"}, Outcome::Save,
         QJsonObject{{"name", "Nails"}, {"category", ""}, {"price", 1500.5}, {"duration_minutes", 45}}},
    };
    for (const auto &c : cases) {
        const ServiceEntryCheck check = checkServiceEntries(c.typed);
        EXPECT_EQ(check.outcome, c.outcome) << c.typed.name.toStdString() << "/" << c.typed.priceText.toStdString();
        // Compared for the refused outcomes too, so the body must stay empty unless the outcome is
        // Save. In the first Save case "25,000" loses its separator and becomes the number 25000,
        // and "4.5" gives 30 minutes.
        EXPECT_EQ(check.body, c.body) << c.typed.name.toStdString();
    }
}

// serviceLocalRow lays the body over the edited row, then sets the id and turns is_active on, even
// where it was false. A row built from the body alone would lose keys such as colour.
TEST(ServiceRules, TheKeptRowKeepsTheEditedRowsOtherKeys)
{
    const QJsonObject body{{"name", "Haircut"}, {"category", "Hair"}, {"price", 18000}, {"duration_minutes", 40}};
    const QJsonObject existing{{"id", "so_1"}, {"name", "Cut"}, {"price", 15000}, {"is_active", false},
                               {"colour", "red"}, {"pending_offline", false}};
    const QJsonObject edited = serviceLocalRow(existing, body, "so_1");
    EXPECT_EQ(edited, (QJsonObject{{"id", "so_1"}, {"name", "Haircut"}, {"category", "Hair"}, {"price", 18000},
                                   {"duration_minutes", 40}, {"is_active", true}, {"colour", "red"},
                                   {"pending_offline", false}}));
    // With no row to start from, pending_offline is absent from the result: this function does not
    // mark a row as waiting.
    const QJsonObject created = serviceLocalRow(std::nullopt, body, "new-id");
    EXPECT_EQ(created, (QJsonObject{{"id", "new-id"}, {"name", "Haircut"}, {"category", "Hair"}, {"price", 18000},
                                    {"duration_minutes", 40}, {"is_active", true}}));
}

// Ids are percent-encoded before they join the path. Otherwise the slash in "a/b?c" would start a
// new segment and the question mark a query, and "../x" could climb to the parent path.
TEST(ServiceRules, PathsCarryTheIdAsOneSegment)
{
    EXPECT_EQ(serviceOfferingPath("so_1"), "/api/v1/service-offerings/so_1");
    EXPECT_EQ(serviceOfferingPath("a/b?c"), "/api/v1/service-offerings/a%2Fb%3Fc");
    EXPECT_EQ(bookingStatusPath("sb 1"), "/api/v1/service-bookings/sb%201/status");
    EXPECT_EQ(bookingStatusPath("../x"), "/api/v1/service-bookings/..%2Fx/status");
}

// bookingStartFromPick reads the picked day and time in the local zone, and bookingStartsAt writes
// that moment in UTC. The offset must be the one in force on the picked day, not today's: 9:15 in
// New York is 14:15 UTC on 7 March and 13:15 a week later.
TEST(ServiceRules, PickedStartsAreSentAsUtcAcrossDaylightSaving)
{
    const struct {
        const char *zone;
        QDate date;
        QTime time;
        const char *sent;
    } cases[] = {
        // No daylight saving: three hours east of UTC all year.
        {"Africa/Dar_es_Salaam", {2026, 4, 2}, {16, 40}, "2026-04-02T13:40:00.000Z"},
        // New York: standard time (UTC-5) until 8 March 2026, then UTC-4 until 1 November.
        {"America/New_York", {2026, 3, 7}, {9, 15}, "2026-03-07T14:15:00.000Z"},
        {"America/New_York", {2026, 3, 14}, {9, 15}, "2026-03-14T13:15:00.000Z"},
        {"America/New_York", {2026, 4, 2}, {16, 40}, "2026-04-02T20:40:00.000Z"},
        {"America/New_York", {2026, 11, 2}, {16, 40}, "2026-11-02T21:40:00.000Z"},
        // Seconds picked up from anywhere are dropped.
        {"America/New_York", {2026, 4, 2}, {16, 40, 59}, "2026-04-02T20:40:00.000Z"},
        // The hour the clocks skip: the time moves on by the hour skipped.
        {"America/New_York", {2026, 3, 8}, {2, 30}, "2026-03-08T07:30:00.000Z"},
        // The hour the clocks repeat (1 November): the first of the two.
        {"America/New_York", {2026, 11, 1}, {1, 30}, "2026-11-01T05:30:00.000Z"},
        // Sydney: daylight saving (UTC+11) ends on 5 April 2026.
        {"Australia/Sydney", {2026, 4, 2}, {16, 40}, "2026-04-02T05:40:00.000Z"},
        {"Australia/Sydney", {2026, 4, 9}, {16, 40}, "2026-04-09T06:40:00.000Z"},
    };
    for (const auto &c : cases) {
        // The zone must be in place before the pick is turned into a moment, because local time is
        // read in the zone of the process.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(bookingStartsAt(bookingStartFromPick(c.date, c.time)).toStdString(), c.sent)
            << c.zone << " " << c.date.toString().toStdString() << " " << c.time.toString().toStdString();
    }
}

// The half hour is added to the moment, not to the clock reading. 01:45 is 06:45 UTC, and 07:15
// UTC reads as 3:15 in New York; adding to the clock would give 2:15, which that day does not
// have.
TEST(ServiceRules, TheDefaultStartIsHalfAnHourOfElapsedTimeLater)
{
    ScopedTimeZone zone("America/New_York");
    // 01:45 standard time; half an hour later the clocks have moved to 03:15 daylight time.
    const QDateTime beforeTheChange(QDate(2026, 3, 8), QTime(1, 45), Qt::LocalTime);
    const QDateTime start = defaultBookingStart(beforeTheChange);
    EXPECT_EQ(bookingStartsAt(start), "2026-03-08T07:15:00.000Z");
    EXPECT_EQ(bookingStartRowText(start), "8 Mar 2026, 3:15 AM");
    EXPECT_EQ(bookingStartRowText(bookingStartFromPick(QDate(2026, 4, 2), QTime(16, 40))), "2 Apr 2026, 4:40 PM");
    // The row shows the moved time, not the 2:30 that was picked, so it agrees with the 07:30 UTC
    // that is sent.
    EXPECT_EQ(bookingStartRowText(bookingStartFromPick(QDate(2026, 3, 8), QTime(2, 30))), "8 Mar 2026, 3:30 AM");

    // The picker's days: the day before and 730 calendar days after today (2028 is a leap year).
    const QDateTime now(QDate(2026, 3, 6), QTime(23, 30), Qt::LocalTime);
    // The day is the local one: 23:30 in New York is already 7 March in UTC, which would give 6
    // March here.
    EXPECT_EQ(bookingFirstDate(now), QDate(2026, 3, 5));
    // 29 February 2028 lies between, so 730 days end one day short of two full years.
    EXPECT_EQ(bookingLastDate(now), QDate(2028, 3, 5));
}

// No zone is set here, so the expected times rely on the tests running three hours east of UTC:
// 13:40 UTC shows as 4:40 PM. Text without an offset is taken as local already. A date that does
// not exist, such as 30 February, gives the dash instead of rolling into March.
TEST(ServiceRules, ACardReadsItsTimeAndStaffDefensively)
{
    const struct {
        QJsonObject booking;
        const char *time;
        // An empty name and no name are kept apart: "" comes back as an empty string, null or a
        // missing key as no value.
        std::optional<QString> staff;
    } cases[] = {
        {QJsonObject{{"starts_at", "2026-04-02T13:40:00.000Z"}, {"staff_name", "Halima"}}, "2 Apr, 4:40 PM", "Halima"},
        {QJsonObject{{"starts_at", "2026-04-02T09:05:00+03:00"}, {"staff_name", ""}}, "2 Apr, 9:05 AM", QString()},
        {QJsonObject{{"starts_at", "2026-04-02 09:05"}, {"staff_name", QJsonValue::Null}}, "2 Apr, 9:05 AM", std::nullopt},
        {QJsonObject{{"starts_at", "tomorrow at ten"}}, "\u2014", std::nullopt},
        {QJsonObject{{"starts_at", "2026-02-30T10:00:00Z"}}, "\u2014", std::nullopt},
        {QJsonObject{{"starts_at", 1775137200}}, "\u2014", std::nullopt},
        {QJsonObject(), "\u2014", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bookingCardTime(c.booking), QString::fromUtf8(c.time)) << jsonToText(c.booking).toStdString();
        EXPECT_EQ(bookingStaffName(c.booking), c.staff) << jsonToText(c.booking).toStdString();
    }
}

TEST(ServiceRules, AppointmentBodiesAndKeptRows)
{
    const QDateTime start(QDate(2026, 4, 2), QTime(16, 40), Qt::LocalTime);
    const QJsonObject body = bookingRequestBody("so_1", "  Neema ", " +255713 ", " ", start);
    EXPECT_EQ(body, (QJsonObject{{"service_id", "so_1"}, {"customer_name", "Neema"}, {"customer_phone", "+255713"},
                                 {"staff_name", ""}, {"starts_at", "2026-04-02T13:40:00.000Z"}}));
    const QJsonObject service{{"id", "so_1"}, {"name", "Haircut"}, {"price", 15000}, {"category", "Hair"}};
    // The kept row is the request body plus the service's name and price, since the body carries
    // just the service's id. The category is not copied.
    QJsonObject expected = body;
    expected.insert("id", "b-1");
    expected.insert("service_name", "Haircut");
    expected.insert("price", 15000);
    expected.insert("status", "booked");
    EXPECT_EQ(bookingLocalRow(body, "b-1", service), expected);
    EXPECT_EQ(bookingWithStatus(expected, "no_show").value("status"), "no_show");
    EXPECT_EQ(bookingWithStatus(expected, "no_show").value("customer_name"), "Neema");

    QStringList values;
    QStringList keys;
    for (const BookingStatus &status : bookingStatuses()) {
        values << status.value;
        keys << status.textKey;
    }
    EXPECT_EQ(values, (QStringList{"booked", "in_progress", "completed", "cancelled", "no_show"}));
    // Value and text key differ for no_show, so the value cannot stand in for the key when the
    // words are looked up.
    EXPECT_EQ(keys, (QStringList{"booked", "in_progress", "completed", "cancelled", "did_not_come"}));
    EXPECT_EQ(bookingStatusTextKey("no_show"), "did_not_come");
    EXPECT_EQ(bookingStatusTextKey("waiting"), "waiting");
}

// The answer comes from the sync queue: a create for the same entity type, record id and signed-in
// business that has not been applied. The id "offline_17" counts with nothing queued for it, so
// its form is enough.
TEST(ServiceRules, OnlyOnDeviceMeansAnUnappliedCreateInTheQueue)
{
    TestApp app;
    await(app.state->sessionProvider.set(Session{"tok", "b1", "u1"}));
    AppDatabase &db = app.state->database();
    db.enqueue("create", "b1", "so_new", "service_offering", QJsonObject{{"name", "Massage"}}, 2);
    db.enqueue("update", "b1", "so_server", "service_offering", QJsonObject{{"name", "Cut"}}, 2);
    db.enqueue("create", "b2", "so_other", "service_offering", QJsonObject(), 2);
    db.enqueue("create", "b1", "sb_new", "service_booking", QJsonObject(), 2);
    const QString applied = db.enqueue("create", "b1", "so_pushed", "service_offering", QJsonObject(), 2);
    SyncQueueCompanion done;
    done.status = QStringLiteral("applied");
    // The condition limits the change to this one operation; without it so_new would be marked as
    // applied too.
    db.syncQueue.update(done, Condition::equals("operation_id", applied));
    const QString rejected = db.enqueue("create", "b1", "so_rejected", "service_offering", QJsonObject(), 2);
    SyncQueueCompanion refused;
    refused.status = QStringLiteral("rejected");
    db.syncQueue.update(refused, Condition::equals("operation_id", rejected));

    const struct {
        const char *type;
        QJsonValue id;
        bool onlyHere;
    } cases[] = {
        {"service_offering", "so_new", true},
        {"service_offering", "so_rejected", true},     // the server refused it: it never had it
        {"service_offering", "so_server", false},      // an edit of a record the server has
        {"service_offering", "so_other", false},       // queued for another business
        {"service_offering", "so_pushed", false},      // applied by the server
        {"service_offering", "sb_new", false},         // another entity type
        {"service_booking", "sb_new", true},
        {"service_booking", "offline_17", true},
        {"service_offering", "", false},
        {"service_offering", QJsonValue::Null, false},
    };
    for (const auto &c : cases) {
        // pending_offline is true in each case, also where false is expected, so the flag on the
        // row does not decide the answer.
        const QJsonObject row{{"id", c.id}, {"pending_offline", true}};
        EXPECT_EQ(serviceRecordOnlyOnDevice(*app.state, c.type, row), c.onlyHere) << c.type << " " << c.id.toString().toStdString();
    }
}
