// The transport pages as a person uses them: the fleet and trips page in its
// two menus, the overview and the reports, against a scripted server.

#include "database/AppDatabase.h"
#include "features/transport/TransportDashboard.h"
#include "features/transport/TransportOperationsScreen.h"
#include "features/transport/TransportReportsScreen.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "transport/TransportTestSupport.h"
#include "ui/AppForm.h"
#include "ui/Chip.h"
#include "ui/RecordList.h"
#include "ui/ReportComparisonCard.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The client's connect time-out: a scripted connectTimeout failure arrives
// when the manual clock has gone this far; the client tries such a
// connection twice before the write counts as not sent.
constexpr qint64 kConnectTimeoutMs = 12000;

// These paths serve both to script answers and to pick out the requests sent, so they must match
// what the pages ask for.
const QString kVehicles = QStringLiteral("/api/v1/transport/vehicles");
const QString kTrips = QStringLiteral("/api/v1/transport/trips");
const QString kBookings = QStringLiteral("/api/v1/transport/bookings");
const QString kDashboard = QStringLiteral("/api/v1/transport/dashboard");

const QJsonObject kCoach{{"id", "v1"}, {"name", "Coach 1"}, {"registration_number", "KBZ 123A"},
                         {"vehicle_type", "Bus"}, {"capacity", 60}};
const QJsonObject kShuttle{{"id", "v2"}, {"name", "Shuttle"}, {"registration_number", "KCD 456B"},
                           {"vehicle_type", "Van"}, {"capacity", 14}};
// The figures agree with each other: 60 seats less 2 booked leave 58, and 2 x 1500 make 3000. The
// departure is in UTC and shows three hours later in the tests' local time.
const QJsonObject kTrip{{"id", "t1"},          {"vehicle_id", "v1"},   {"vehicle_name", "Coach 1"},
                        {"origin", "Nairobi"}, {"destination", "Mombasa"}, {"departure_at", "2024-03-06T20:30:00Z"},
                        {"price", 1500},       {"booked", 2},          {"available", 58},
                        {"revenue", 3000},     {"capacity", 60}};

// A body that is no JSON object gives an empty object, so the comparisons on it fail instead of
// crashing.
QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// The form open on the page now (the newest one).
AppForm *openForm(ScreenFixture &f)
{
    // The newest form comes last among the window's children. Null means that no form is open,
    // which tests use as proof that a save closed it.
    const QList<AppForm *> forms = f.window.findChildren<AppForm *>();
    return forms.isEmpty() ? nullptr : forms.last();
}

// Types by key events, so the form's own reactions run, such as recalculating the amount paid. A
// missing field ends only this helper, not the calling test.
void typeIntoForm(AppForm *form, const QString &name, const QString &text)
{
    auto *line = form->findChild<QLineEdit *>(name);
    ASSERT_NE(line, nullptr) << name.toStdString();
    // Removes the starting value, such as the 1 in the seats field, so that the typed text
    // replaces it.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

// Presses the button and runs what the press started. It does not check that the button is
// enabled, so tests also use it to show that a blocked form sends nothing.
void confirm(ScreenFixture &f, AppForm *form)
{
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    f.settle();
}

// A page of the fleet and its trips, loaded.
struct OperationsFixture {
    // Holds the window, the scripted server and the clock. The page lives in its window, so the
    // pointer below is only borrowed.
    ScreenFixture f;
    TransportOperationsScreen *page = nullptr;

    // The currency and both answers are set before the page is shown, because showing it starts
    // the load. Tests script their POST answers afterwards, and a second GET answer for the same
    // path replaces the first.
    explicit OperationsFixture(bool sellMode = false, QJsonArray vehicles = {kCoach, kShuttle}, QJsonArray trips = {kTrip})
    {
        f.state().currencyProvider.setForBusiness("KES", "b1");
        f.http().on("GET", kVehicles, FakeAnswer::json(200, vehicles));
        f.http().on("GET", kTrips, FakeAnswer::json(200, trips));
        page = f.show(new TransportOperationsScreen(f.state(), sellMode));
        f.settle();
    }

    // Clicks the middle of the row as it lies in the viewport. There is no scrolling, so the row
    // must already be visible; the tests here click row 0.
    void clickTrip(int row)
    {
        QListView *view = page->tripView();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        f.settle();
    }

    // Returns the POSTs recorded so far for the path, including attempts that failed, so a retried
    // write counts more than once.
    std::vector<TransportRequest> posts(const QString &path) const { return f.app.http->requestsTo("POST", path); }
};

} // namespace

TEST(TransportOperations, FleetModeShowsFleetAndTripsWithTheirFigures)
{
    OperationsFixture o;
    EXPECT_EQ(o.page->view(), ShellPage::View::Content);
    EXPECT_EQ(o.f.textOf("transportFleetHeading"), "Fleet (2)");
    EXPECT_EQ(o.f.textOf("transportTripsHeading"), "Trips (1)");
    EXPECT_TRUE(o.f.shows("transportAddFleet"));
    EXPECT_TRUE(o.f.shows("transportScheduleTrip"));
    EXPECT_FALSE(o.f.shows("transportSellHeader"));
    EXPECT_FALSE(o.f.shows("transportTripsEmpty"));

    const RecordTile vehicle = o.page->fleetModel()->tileAt(0);
    EXPECT_EQ(vehicle.title, "Coach 1");
    EXPECT_EQ(vehicle.subtitle, "Bus • KBZ 123A");
    EXPECT_EQ(vehicle.trailing, "Capacity 60");
    const RecordTile trip = o.page->tripModel()->tileAt(0);
    EXPECT_EQ(trip.title, "Nairobi → Mombasa");
    // 20:30 UTC is 23:30 at UTC+3, still on 6 March.
    EXPECT_EQ(trip.subtitle, "6 Mar, 11:30 PM • Coach 1 • 58 available • KES 3,000 received");
}

TEST(TransportOperations, SellModeShowsNoFleetButEveryTripCanBeBooked)
{
    // The argument turns on sell mode; the vehicles are still scripted, so the missing fleet is
    // the page's doing.
    OperationsFixture o(true);
    EXPECT_TRUE(o.f.shows("transportSellHeader"));
    EXPECT_FALSE(o.f.shows("transportAddFleet"));
    EXPECT_FALSE(o.f.shows("transportScheduleTrip"));
    // The fleet list is not created at all in this mode, which is stricter than being hidden.
    EXPECT_EQ(o.f.window.findChild<QWidget *>("transportFleetList"), nullptr);
    EXPECT_EQ(o.f.textOf("transportTripsHeading"), "Trips (1)");

    o.clickTrip(0);
    AppForm *form = openForm(o.f);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Passenger / cargo booking");
    // The amount paid starts at the trip's price, the seats at 1.
    EXPECT_EQ(form->findChild<QLineEdit *>("bookingAmountPaid")->text(), "1,500");
    EXPECT_EQ(form->findChild<QLineEdit *>("bookingSeats")->text(), "1");
}

// "Amount Paid" is the fare of the seats booked while the clerk leaves it
// alone; an amount they typed stays whatever the seats become.
TEST(TransportOperations, TheAmountPaidFollowsTheSeatsUntilTheClerkTypesOne)
{
    OperationsFixture o(true);
    o.f.http().on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "b9"}}));
    o.clickTrip(0);
    AppForm *form = openForm(o.f);
    ASSERT_NE(form, nullptr);
    auto *paid = form->findChild<QLineEdit *>("bookingAmountPaid");
    // At 1500 a seat, 100 seats make 150,000 and 3 make 4,500. The "x" is no number and counts as
    // one seat, giving 1,500. The next step, 2, shows that the amount still follows after such
    // input.
    const struct {
        const char *seats;
        const char *paid;
    } steps[] = {{"100", "150,000"}, {"3", "4,500"}, {"x", "1,500"}, {"2", "3,000"}};
    for (const auto &step : steps) {
        typeIntoForm(form, "bookingSeats", step.seats);
        EXPECT_EQ(paid->text(), step.paid) << step.seats;
    }
    // Typing here ends the link to the seats: 5 seats would otherwise set 7,500. The field still
    // groups the digits, hence "2,000" below.
    typeIntoForm(form, "bookingAmountPaid", "2000");
    typeIntoForm(form, "bookingSeats", "5");
    EXPECT_EQ(paid->text(), "2,000");
    typeIntoForm(form, "bookingCustomerName", "Amina");
    confirm(o.f, form);
    const auto sent = o.posts(kBookings);
    ASSERT_EQ(sent.size(), 1u);
    // The request carries plain numbers, without the grouping shown in the field, and keeps the
    // clerk's 2000 beside 5 seats.
    EXPECT_EQ(bodyOf(sent[0]).value("seats_or_units").toInt(), 5);
    EXPECT_EQ(bodyOf(sent[0]).value("amount_paid").toDouble(), 2000);
}

TEST(TransportOperations, NoTripsShowsTheHintUnderTheFleet)
{
    OperationsFixture o(false, {kCoach}, {});
    EXPECT_EQ(o.f.textOf("transportTripsEmptyText"), "No trips scheduled\nAdd fleet, then schedule a trip.");
    EXPECT_EQ(o.f.textOf("transportFleetHeading"), "Fleet (1)");
    EXPECT_EQ(o.f.textOf("transportTripsHeading"), "Trips (0)");
}

TEST(TransportOperations, ScheduleTripWithoutVehiclesAsksForOneFirst)
{
    // With no vehicle to assign, the button answers with a message and opens no form.
    OperationsFixture o(false, {}, {});
    o.f.click("transportScheduleTrip");
    EXPECT_EQ(o.f.snackText(), "Add a vehicle first.");
    EXPECT_EQ(openForm(o.f), nullptr);
}

TEST(TransportOperations, ScheduledTripSendsSixFieldsAndItsDepartureInUtc)
{
    // An empty optional stands for a cancelled picker; with both empty the pickers are not opened
    // at all.
    struct Case {
        const char *name;
        std::optional<QDate> pickedDay;
        std::optional<QTime> pickedTime;
        QString sentDeparture;
    };
    // The clock reads 6 March 2024 10:00 in Dar es Salaam (07:00 UTC).
    const Case cases[] = {
        {"untouched", std::nullopt, std::nullopt, "2024-03-06T08:00:00.000Z"},
        {"date and time picked", QDate(2024, 3, 20), QTime(15, 45), "2024-03-20T12:45:00.000Z"},
        {"time picker cancelled", QDate(2024, 3, 20), std::nullopt, "2024-03-06T08:00:00.000Z"},
        {"date picker cancelled", std::nullopt, QTime(15, 45), "2024-03-06T08:00:00.000Z"},
    };
    // Each case gets its own fixture, so the one POST counted below can't come from an earlier
    // case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OperationsFixture o;
        o.f.http().on("POST", kTrips, FakeAnswer::json(201, QJsonObject{{"id", "t9"}}));
        o.f.click("transportScheduleTrip");
        AppForm *form = openForm(o.f);
        ASSERT_NE(form, nullptr);
        // The form proposes one hour after the clock's 10:00. Sent in UTC, 11:00 local becomes
        // 08:00.
        EXPECT_EQ(o.f.textOf("tripDeparture"), "6 Mar 2024, 11:00 AM");
        // The answers are scripted before the click that opens the pickers. A new departure needs
        // both: 15:45 on 20 March is sent as 12:45 UTC, while cancelling either picker keeps the
        // proposed day and time.
        if (c.pickedDay || c.pickedTime) {
            o.f.dialogs->answerDate(c.pickedDay);
            o.f.dialogs->answerTime(c.pickedTime);
            o.f.click("tripDeparture");
            // The picker offers today up to the same day two years on.
            EXPECT_EQ(o.f.dialogs->lastDate.firstDate, QDate(2024, 3, 6));
            EXPECT_EQ(o.f.dialogs->lastDate.lastDate, QDate(2026, 3, 6));
        }
        // The blanks around the name must be gone from the body sent.
        typeIntoForm(form, "tripOrigin", " Nairobi ");
        typeIntoForm(form, "tripDestination", "Mombasa");
        typeIntoForm(form, "tripPrice", "1500");
        confirm(o.f, form);

        const auto sent = o.posts(kTrips);
        ASSERT_EQ(sent.size(), 1u);
        const QJsonObject body = bodyOf(sent[0]);
        // Comparing the whole object also catches a surplus or missing field. The crew left blank
        // is sent as an empty string, not left out.
        EXPECT_EQ(body, (QJsonObject{{"vehicle_id", "v1"},
                                     {"origin", "Nairobi"},
                                     {"destination", "Mombasa"},
                                     {"departure_at", c.sentDeparture},
                                     {"driver_or_crew", ""},
                                     {"price", 1500}}));
        // Only its presence is checked here; the test of a booking that outlives its page compares
        // the key with the queued operation's id.
        EXPECT_FALSE(headerValue(sent[0].headers, "Idempotency-Key").isEmpty());
        EXPECT_EQ(openForm(o.f), nullptr);
    }
}

TEST(TransportOperations, BlankPlacesAndCountsBelowOneSaveNothing)
{
    // One row for each form: what opens it, the field given a bad value, the error expected there
    // and the path that must receive nothing.
    struct Case {
        const char *name;
        const char *button; // the page's button, or "" for a trip's booking
        const char *field;
        QString typed;
        QString error; // under the field
        QString path;
    };
    const Case cases[] = {
        {"capacity 0", "transportAddFleet", "vehicleCapacity", "0", "Enter at least 1.", kVehicles},
        {"seats -2", "", "bookingSeats", "-2", "Enter at least 1.", kBookings},
        {"origin of blanks", "transportScheduleTrip", "tripOrigin", "   ", "This field is required", kTrips},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OperationsFixture o;
        // The server would accept the save, so an empty list of POSTs proves that the form held it
        // back.
        o.f.http().on("POST", c.path, FakeAnswer::json(201, QJsonObject{{"id", "x"}}));
        if (QString(c.button).isEmpty())
            o.clickTrip(0);
        else
            o.f.click(c.button);
        AppForm *form = openForm(o.f);
        ASSERT_NE(form, nullptr);
        // Everything else is filled in.
        for (const char *name : {"vehicleName", "bookingCustomerName", "tripDestination"}) {
            // The list mixes fields of all three forms, so those this form lacks are skipped.
            if (form->findChild<QLineEdit *>(name))
                typeIntoForm(form, name, "Filled");
        }
        // The origin is left out when it is the field under test, so that it is the only one with
        // a bad value.
        if (form->findChild<QLineEdit *>("tripOrigin") && QString(c.field) != "tripOrigin")
            typeIntoForm(form, "tripOrigin", "Nairobi");
        // Typed last, so that no filling step can overwrite the bad value.
        typeIntoForm(form, c.field, c.typed);
        // The button is already disabled by the bad value; the press that follows shows that
        // nothing is sent all the same.
        EXPECT_FALSE(form->confirmButton()->isEnabled());
        confirm(o.f, form);
        EXPECT_EQ(form->field(c.field)->error(), c.error);
        EXPECT_TRUE(o.posts(c.path).empty());
        // The same form is still open, so the clerk can correct the entry.
        EXPECT_EQ(openForm(o.f), form);
    }
}

// A capacity that can't be read as a number is saved as 1, unlike a readable 0, which the form
// refuses.
TEST(TransportOperations, CountsThatAreNoWholeNumberSaveOne)
{
    OperationsFixture o;
    o.f.http().on("POST", kVehicles, FakeAnswer::json(201, QJsonObject{{"id", "v3"}}));
    o.f.click("transportAddFleet");
    AppForm *form = openForm(o.f);
    ASSERT_NE(form, nullptr);
    typeIntoForm(form, "vehicleName", " Coach 3 ");
    typeIntoForm(form, "vehicleCapacity", "abc");
    confirm(o.f, form);
    const auto sent = o.posts(kVehicles);
    ASSERT_EQ(sent.size(), 1u);
    // The name is trimmed, the untouched type goes out as "Vehicle" and the blank registration as
    // an empty string.
    EXPECT_EQ(bodyOf(sent[0]),
              (QJsonObject{{"name", "Coach 3"}, {"registration_number", ""}, {"vehicle_type", "Vehicle"}, {"capacity", 1}}));
}

TEST(TransportOperations, OfflineBookingSaysSoAndOfflineVehicleIsListedQuietly)
{
    OperationsFixture o;
    // A refused connection gives no answer from the server, so both saves are kept on the device
    // instead of being shown as errors.
    o.f.http().on("POST", kBookings, FakeAnswer::fail(FakeFailure::refused));
    o.f.http().on("POST", kVehicles, FakeAnswer::fail(FakeFailure::refused));

    o.clickTrip(0);
    AppForm *booking = openForm(o.f);
    ASSERT_NE(booking, nullptr);
    typeIntoForm(booking, "bookingCustomerName", "Amina");
    typeIntoForm(booking, "bookingSeats", "70"); // more than the trip has left: the server decides
    confirm(o.f, booking);
    EXPECT_EQ(o.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    // The booking is filed under the open business and names the trip it belongs to.
    const QList<QJsonObject> bookings = o.f.state().database().localRecordsFor("b1", "transport_booking");
    ASSERT_EQ(bookings.size(), 1);
    EXPECT_EQ(bookings[0].value("trip_id").toString(), "t1");
    EXPECT_EQ(bookings[0].value("seats_or_units").toInt(), 70);
    // The trip's figures wait for the server.
    EXPECT_EQ(o.page->tripModel()->rowAt(0).value("available").toInt(), 58);

    o.f.advance(5000); // the snack bar goes
    o.f.click("transportAddFleet");
    AppForm *vehicle = openForm(o.f);
    ASSERT_NE(vehicle, nullptr);
    typeIntoForm(vehicle, "vehicleName", "Coach 3");
    confirm(o.f, vehicle);
    // An empty text proves that the vehicle was saved without a message only because the booking's
    // notice was given time to go.
    EXPECT_EQ(o.f.snackText(), "");
    EXPECT_EQ(o.f.state().database().localRecordsFor("b1", "transport_vehicle").size(), 1);
    // The page lists the vehicle kept on the device beside the two from the server, which makes
    // the heading's 3.
    QStringList names;
    for (const QJsonObject &row : o.page->fleetModel()->rows())
        names << row.value("name").toString();
    EXPECT_TRUE(names.contains("Coach 3")) << names.join(", ").toStdString();
    EXPECT_EQ(o.f.textOf("transportFleetHeading"), "Fleet (3)");
}

TEST(TransportOperations, HeldBookingShowsTheNoticeAndKeepsNothing)
{
    OperationsFixture o;
    // A 202 means the booking was taken in but not carried out. The form closes with the server's
    // message, and no local booking is stored, as it would be without a connection.
    o.f.http().on("POST", kBookings, FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}));
    o.clickTrip(0);
    AppForm *form = openForm(o.f);
    ASSERT_NE(form, nullptr);
    typeIntoForm(form, "bookingCustomerName", "Amina");
    confirm(o.f, form);
    EXPECT_EQ(o.f.snackText(), "Waiting for the owner");
    EXPECT_EQ(openForm(o.f), nullptr);
    EXPECT_TRUE(o.f.state().database().localRecordsFor("b1", "transport_booking").isEmpty());
}

TEST(TransportOperations, RefusedSaveShowsTheDetailOrItsOwnText)
{
    // Pairs a server's refusal with the text the form must show.
    struct Case {
        FakeAnswer answer;
        QString shown;
    };
    // A JSON answer with a detail shows that detail; a plain-text 500 has none, so the page falls
    // back to its own sentence.
    const Case cases[] = {
        {FakeAnswer::json(422, QJsonObject{{"detail", "Vehicle name taken"}}), "Vehicle name taken"},
        {FakeAnswer::text(500, "Internal Server Error"), "Could not save this record."},
    };
    for (const Case &c : cases) {
        OperationsFixture o;
        o.f.http().on("POST", kVehicles, c.answer);
        o.f.click("transportAddFleet");
        AppForm *form = openForm(o.f);
        ASSERT_NE(form, nullptr);
        typeIntoForm(form, "vehicleName", "Coach 1");
        confirm(o.f, form);
        // The form stays with what was typed, the refusal under the fields.
        ASSERT_EQ(openForm(o.f), form);
        EXPECT_EQ(form->formError(), c.shown);
        EXPECT_EQ(form->text("vehicleName"), "Coach 1");
        // The server did answer, so the refused vehicle is not kept on the device for a later
        // push.
        EXPECT_TRUE(o.f.state().database().localRecordsFor("b1", "transport_vehicle").isEmpty());
    }
}

TEST(TransportOperations, LoadFailureShowsRetryAndNoConnectionShowsEmptyLists)
{
    {
        // The page loads well first; then only the trips request fails on refresh. That one
        // failure is enough to put the whole page into its failure view, although the vehicles
        // still answer.
        OperationsFixture o(false, {}, {});
        o.f.http().on("GET", kTrips, FakeAnswer::json(500, QJsonObject{{"detail", "Trips are down"}}));
        o.f.click("pageRefresh");
        EXPECT_EQ(o.page->view(), ShellPage::View::Failure);
        EXPECT_TRUE(o.f.shows("pageRetry"));
        EXPECT_EQ(o.page->failureText(), "Trips are down");
    }
    {
        // A plain fixture, so no earlier load has left an answer to fall back on. Unlike a server
        // error, a refused connection leaves the page usable with empty lists, where a vehicle can
        // still be added offline.
        ScreenFixture f;
        f.http().on("GET", kVehicles, FakeAnswer::fail(FakeFailure::refused));
        f.http().on("GET", kTrips, FakeAnswer::fail(FakeFailure::refused));
        auto *page = f.show(new TransportOperationsScreen(f.state(), false));
        f.settle();
        EXPECT_EQ(page->view(), ShellPage::View::Content);
        EXPECT_EQ(f.textOf("transportFleetHeading"), "Fleet (0)");
        EXPECT_TRUE(f.shows("transportTripsEmpty"));
    }
}

TEST(TransportOperations, TripWithoutReadableDepartureShowsNoDepartureLine)
{
    // One trip has a departure that can't be parsed and the other has none. Both must drop that
    // part of the line, with no placeholder or leading separator. The second gets its own id so
    // that they remain two trips.
    QJsonObject undated = kTrip;
    undated.insert("departure_at", "next week");
    QJsonObject missing = kTrip;
    missing.insert("id", "t2");
    missing.remove("departure_at");
    OperationsFixture o(false, {kCoach}, {undated, missing});
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(o.page->tripModel()->tileAt(row).subtitle, "Coach 1 • 58 available • KES 3,000 received");
}

// ---- Overview

TEST(TransportOverview, HeadingFiguresRevenueAndHint)
{
    // Each case is a business type with the dashboard's answer and the texts expected from them.
    struct Case {
        QString type;
        QJsonObject answer;
        QString heading;
        QString fleet;
        QString revenue;
        bool hint; // "Start with your fleet" only while the fleet is empty
    };
    // The bakery is no transport type and gets the general heading. Its empty fleet also brings up
    // the hint, which the ferry's three vehicles keep hidden. Revenue shows only the decimals it
    // has: 12,500.5 and not 12,500.50.
    const Case cases[] = {
        {"ferry_boat", {{"vehicles", 3}, {"trips_today", 2}, {"bookings", 41}, {"revenue", 12500.5}},
         "Ferry & boat transport", "3", "KES 12,500.5", false},
        {"bakery", {{"vehicles", 0}, {"trips_today", 0}, {"bookings", 0}, {"revenue", 0}}, "Transport business", "0",
         "KES 0", true},
    };
    for (const Case &c : cases) {
        ScreenFixture f;
        f.state().currencyProvider.setForBusiness("KES", "b1");
        f.http().on("GET", kDashboard, FakeAnswer::json(200, c.answer));
        auto *page = f.show(new TransportDashboard(f.state(), c.type));
        f.settle();
        EXPECT_EQ(page->view(), ShellPage::View::Content);
        EXPECT_EQ(f.textOf("transportHeading"), c.heading);
        EXPECT_EQ(f.textOf("transportMetricFleet"), c.fleet);
        EXPECT_EQ(f.textOf("transportRevenue"), c.revenue);
        EXPECT_EQ(f.shows("transportHint"), c.hint);
        // The line's text is checked in both cases, even where the hint is hidden, so this says
        // nothing about its visibility.
        EXPECT_EQ(f.textOf("transportHintLine"), "Add a vehicle, aircraft or vessel, then schedule a route or trip.");
    }
}

// Figures that are no numbers, or too large for any business (a 309-digit
// 1e308), read as missing: nothing shows an exponent, a sign it does not
// have or hundreds of digits.
TEST(TransportOverview, FiguresThatAreNoNumbersOrTooLargeShowFinitely)
{
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("KES", "b1");
    // JSON has no NaN or infinity, so these arrive as strings; 1e308 is a valid number but far too
    // large to show.
    f.http().on("GET", kDashboard,
                FakeAnswer::json(200, QJsonObject{{"vehicles", "NaN"}, {"trips_today", "Infinity"}, {"bookings", 1e308},
                                                  {"revenue", "-Infinity"}}));
    auto *page = f.show(new TransportDashboard(f.state(), "bus_transport"));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    // An em dash marks a figure that can't be shown, which keeps it apart from a real 0.
    const QString missing(QChar(0x2014));
    EXPECT_EQ(f.textOf("transportMetricFleet"), missing);
    EXPECT_EQ(f.textOf("transportMetricTripsToday"), missing);
    EXPECT_EQ(f.textOf("transportRevenue"), missing);
    EXPECT_EQ(f.textOf("transportMetricBooked"), missing);
}

// The first load leaves an answer on the device, and the refresh without a connection falls back
// to it.
TEST(TransportOverview, NoConnectionShowsTheKeptAnswerElseRetry)
{
    ScreenFixture f;
    f.http().on("GET", kDashboard, FakeAnswer::json(200, QJsonObject{{"vehicles", 4}, {"trips_today", 1}}));
    auto *page = f.show(new TransportDashboard(f.state(), "bus_transport"));
    f.settle();
    f.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::refused));
    f.click("pageRefresh");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("transportMetricFleet"), "4");
    // The answer had no bookings field, and a field that is absent reads as 0, unlike an
    // unreadable one, which shows a dash.
    EXPECT_EQ(f.textOf("transportMetricBooked"), "0");
    EXPECT_TRUE(page->showsKeptCopy());

    // A second fixture has a store of its own with nothing kept, so the same refused connection
    // now ends in the failure view.
    ScreenFixture fresh;
    fresh.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::refused));
    auto *empty = fresh.show(new TransportDashboard(fresh.state(), "bus_transport"));
    fresh.settle();
    EXPECT_EQ(empty->view(), ShellPage::View::Failure);
    EXPECT_TRUE(fresh.shows("pageRetry"));
}

// A server that does not answer gives the kept figures after a moment.
TEST(TransportOverview, OnAHungServerTheKeptFiguresShowWithinTwoSeconds)
{
    ScreenFixture f;
    f.http().on("GET", kDashboard, FakeAnswer::json(200, QJsonObject{{"vehicles", 4}, {"trips_today", 1}}));
    f.show(new TransportDashboard(f.state(), "bus_transport"));
    f.settle();
    // Closing the page makes the next one start without figures in memory, so what it shows must
    // come from the kept answer.
    f.closePages();
    f.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *page = f.show(new TransportDashboard(f.state(), "bus_transport"));
    f.settle();
    // Settling does not move the manual clock, so the page is still waiting. Only the 1500 ms
    // below bring out the kept figures, within the two seconds of the test's name.
    EXPECT_NE(page->view(), ShellPage::View::Content);
    f.advance(1500);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("transportMetricFleet"), "4");
    EXPECT_TRUE(page->showsKeptCopy());
}

// ---- Reports

TEST(TransportReports, PeriodFiguresComparisonAndTrips)
{
    ScreenFixture f;
    // The fixed day decides which trips fall into each period: 12 and 9 March are in this month,
    // 12 March alone is in the week from Monday the 11th, and 20 February is in neither.
    f.clock().setNow(localTime(2024, 3, 13, 10, 0)); // Wednesday
    f.state().currencyProvider.setForBusiness("KES", "b1");
    const QJsonArray trips{
        QJsonObject{{"origin", "A"}, {"destination", "B"}, {"departure_at", "2024-03-12T05:00:00Z"}, {"revenue", 300},
                    {"booked", 3}, {"available", 10}},
        QJsonObject{{"origin", "B"}, {"destination", "C"}, {"departure_at", "2024-03-09T05:00:00Z"}, {"revenue", 100},
                    {"booked", 1}, {"available", 12}},
        QJsonObject{{"origin", "C"}, {"destination", "D"}, {"departure_at", "2024-02-20T05:00:00Z"}, {"revenue", 50},
                    {"booked", 2.7}, {"available", 5}},
    };
    f.http().on("GET", kTrips, FakeAnswer::json(200, trips));
    auto *page = f.show(new TransportReportsScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->periodKey(), "month");
    // 300 + 100 for the two March trips, with 3 + 1 booked; February's 50 stays out.
    EXPECT_EQ(f.textOf("transportReportRevenue"), "KES 400");
    EXPECT_EQ(f.textOf("transportReportBooked"), "4");
    ASSERT_EQ(page->tripModel()->rowCount(), 2);
    const RecordTile first = page->tripModel()->tileAt(0);
    EXPECT_EQ(first.title, "A → B");
    EXPECT_EQ(first.subtitle, "3 booked • 10 available");
    EXPECT_EQ(first.trailing, "KES 300");

    // Changing the period narrows the figures and the list together, leaving only the trip of 12
    // March.
    f.click("periodChip_week");
    EXPECT_EQ(page->periodKey(), "week");
    EXPECT_EQ(f.textOf("transportReportRevenue"), "KES 300");
    ASSERT_EQ(page->tripModel()->rowCount(), 1);
    auto *card = f.find<ReportComparisonCard>("transportComparison");
    ASSERT_NE(card, nullptr);
    // This week's Monday to Wednesday against Friday to Sunday before it.
    EXPECT_EQ(card->rows().size(), 2u);

    // A range of one day, first and last the same, must include that day's trip. The answer is
    // scripted before the click that opens the picker.
    f.dialogs->answerDateRange(DateRange{QDate(2024, 2, 20), QDate(2024, 2, 20)});
    f.click("periodCustomChip");
    EXPECT_EQ(page->periodKey(), "custom");
    // The picker ends today and reaches back 3650 days, so no future day can be chosen.
    EXPECT_EQ(f.dialogs->lastDateRange.lastDate, QDate(2024, 3, 13));
    EXPECT_EQ(f.dialogs->lastDateRange.firstDate, QDate(2024, 3, 13).addDays(-3650));
    EXPECT_EQ(f.textOf("transportReportRevenue"), "KES 50");
    // The trip's 2.7 booked is cut to 2, not rounded to 3.
    EXPECT_EQ(f.textOf("transportReportBooked"), "2");
}

// A server that does not answer gives the trips the device kept after a
// moment, under the kept-copy notice.
TEST(TransportReports, OnAHungServerTheKeptTripsShowWithinTwoSeconds)
{
    ScreenFixture f;
    f.clock().setNow(localTime(2024, 3, 13, 10, 0));
    f.state().currencyProvider.setForBusiness("KES", "b1");
    const QJsonArray trips{QJsonObject{{"origin", "A"}, {"destination", "B"}, {"departure_at", "2024-03-12T05:00:00Z"},
                                       {"revenue", 300}, {"booked", 3}, {"available", 10}}};
    f.http().on("GET", kTrips, FakeAnswer::json(200, trips));
    f.show(new TransportReportsScreen(f.state()));
    f.settle();
    // Makes sure the first load succeeded, since without it there would be no kept trips for the
    // second page to show.
    ASSERT_EQ(f.textOf("transportReportRevenue"), "KES 300");
    f.closePages();

    f.http().on("GET", kTrips, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *page = f.show(new TransportReportsScreen(f.state()));
    f.settle();
    // The request is still open and the clock has not moved, so the kept trips must not be shown
    // yet.
    EXPECT_NE(page->view(), ShellPage::View::Content);
    f.advance(1500);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("transportReportRevenue"), "KES 300");
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
}

TEST(TransportReports, FailureWithoutKeptAnswerShowsRetry)
{
    // Nothing was loaded before, so there is no copy to show. The report then offers a retry,
    // where the fleet page shows empty lists.
    ScreenFixture f;
    f.http().on("GET", kTrips, FakeAnswer::fail(FakeFailure::refused));
    auto *page = f.show(new TransportReportsScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    // The retry asks again and gets an empty list, which is a good answer: the page shows its
    // content with a total of zero.
    f.http().on("GET", kTrips, FakeAnswer::json(200, QJsonArray()));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    // This test sets no currency, so the total stands without a code.
    EXPECT_EQ(f.textOf("transportReportRevenue"), "0");
}

// A booking confirmed while the connection is still trying belongs to the write
// road: closing the page, or opening another business, before the answer
// neither loses it nor files it elsewhere. Meanwhile the form's confirm
// waits and a second press sends nothing.
TEST(TransportOperations, ABookingOutlivesItsPageAndStaysWithItsBusiness)
{
    // Runs the same booking twice, once losing its page and once losing its business, each with a
    // fixture of its own.
    for (const bool closePage : {true, false}) {
        SCOPED_TRACE(closePage ? "page closed" : "business switched");
        OperationsFixture o;
        // This failure arrives only when the clock moves, which leaves the write under way while
        // the page or business changes.
        o.f.http().on("POST", kBookings, FakeAnswer::fail(FakeFailure::connectTimeout));
        o.clickTrip(0);
        AppForm *form = openForm(o.f);
        ASSERT_NE(form, nullptr);
        typeIntoForm(form, "bookingCustomerName", "Amina");
        confirm(o.f, form);
        auto *button = form->findChild<QPushButton *>("dialogConfirmButton");
        // The confirm button is disabled while the write is under way, so the second press must
        // leave a single POST.
        EXPECT_FALSE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        o.f.settle();
        EXPECT_EQ(o.posts(kBookings).size(), 1u);

        // After the delete, o.page dangles, so the lines below use only o.f and the recorded
        // requests. In the other branch b2 is open when the write fails.
        if (closePage)
            delete o.page;
        else
            o.f.signIn("b2");
        o.f.settle();
        // Two steps, one for each try: the second connection starts only once the first has timed
        // out.
        o.f.advance(kConnectTimeoutMs);
        o.f.advance(kConnectTimeoutMs);

        const auto queued = o.f.state().database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        // The queued write stays with b1, where it was confirmed, even when b2 is the open
        // business.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "transport_booking");
        // One write, its connection tried twice, every attempt under the key
        // that became the queued operation's id.
        ASSERT_EQ(o.posts(kBookings).size(), 2u);
        // The same key on every attempt lets the server recognise a repeat of one booking.
        for (const auto &attempt : o.posts(kBookings))
            EXPECT_EQ(QString::fromLatin1(headerValue(attempt.headers, "Idempotency-Key")), queued[0].operationId);
        const QList<QJsonObject> kept = o.f.state().database().localRecordsFor("b1", "transport_booking");
        ASSERT_EQ(kept.size(), 1);
        // The local record and the queued operation share an id, which ties the booking kept on
        // the device to its later push.
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
        EXPECT_TRUE(o.f.state().database().localRecordsFor("b2", "transport_booking").isEmpty());
    }
}

TEST(TransportOperations, AnAnsweredBookingIsSentOnceAndQueuesNothing)
{
    OperationsFixture o;
    // The answer comes after 500 ms of the manual clock, which leaves a gap for a second press
    // while the first is still waiting.
    o.f.http().on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "bk_1"}, {"trip_id", "t1"}}).after(500));
    o.clickTrip(0);
    AppForm *form = openForm(o.f);
    ASSERT_NE(form, nullptr);
    typeIntoForm(form, "bookingCustomerName", "Amina");
    confirm(o.f, form);
    // Pressed before the clock moves, so the first booking has no answer yet and this press must
    // send nothing.
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    o.f.advance(500);
    EXPECT_EQ(o.posts(kBookings).size(), 1u);
    EXPECT_EQ(openForm(o.f), nullptr);
    // An answered write leaves nothing in the queue, so a later push can't send the booking again.
    EXPECT_TRUE(o.f.state().database().syncQueue.select().empty());
}
