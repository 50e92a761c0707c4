// The transport pages against the demo server, through the real HTTP client:
// the demo owner's coach company schedules a trip and books it, and trips
// and bookings kept on a device are applied by the sync push.

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "sync/BackgroundSync.h"
#include "database/AppDatabase.h"
#include "features/transport/TransportOperationsScreen.h"
#include "features/transport/TransportRules.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/OfflineKit.h"
#include "sync/SyncService.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The same id is used to sign in, to set the currency and to look up local records, so the tests'
// checks all concern one business.
const QString kCoaches = QStringLiteral("b_demo_coaches");

// The demo owner signed in to the coach company, over libcurl, with a window
// for the page.
struct CoachesFixture {
    // Declaration order matters here: demo is built from server, and app and window are references
    // into demo. C++ initialises members in this order and destroys them in reverse, so the server
    // outlives the client that talks to it.
    DemoApiServer server;
    DemoSignIn demo{server, DemoSignInOptions{.businessId = kCoaches}};
    TestApp &app = demo.app;
    QWidget &window = demo.window;

    // gtest's ASSERT macros can't be used in a constructor, so a failed sign-in is recorded here
    // and the test body still runs.
    CoachesFixture()
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        // The trip tile's money text, "KES 3,000 received", depends on this currency.
        app.state->currencyProvider.setForBusiness("KES", kCoaches);
    }

    AppState &state() { return *app.state; }

    // Blocks until the reply is in. Data that is no array comes out as an empty one, so callers
    // notice a failed request by its missing rows.
    QJsonArray get(const QString &path) { return await(state().api().get(path)).data.toArray(); }
};

// The row of the trip to that destination, or -1.
int rowTo(const RecordListModel *trips, const QString &destination)
{
    for (int row = 0; row < trips->rowCount(); ++row) {
        if (trips->rowAt(row).value("destination").toString() == destination)
            return row;
    }
    return -1;
}

// Finds the field by its object name and sends real key events, so the form reacts as it does to a
// person. The ASSERT leaves only this helper: after a missing field the calling test goes on.
void typeInto(AppForm *form, const QString &name, const QString &text)
{
    auto *line = form->findChild<QLineEdit *>(name);
    ASSERT_NE(line, nullptr) << name.toStdString();
    // Clears any prefilled text first; typing 3 after a starting 1 could otherwise give 13.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

// Polls until the window holds a form and returns null if none comes in time, so callers assert on
// the result. It takes the first form found and can't tell two open ones apart.
AppForm *waitForForm(QWidget &window)
{
    AppForm *form = nullptr;
    (void)waitUntil([&] { return (form = window.findChild<AppForm *>()) != nullptr; });
    return form;
}

} // namespace

TEST(TransportDemo, ScheduledTripBookedOnTheServerShowsTheServersFigures)
{
    CoachesFixture f;
    ASSERT_EQ(f.state().sessionProvider.state()->businessId, kCoaches);
    auto *page = new TransportOperationsScreen(f.state(), false);
    // The window's layout makes the page a child of the window, which then deletes it.
    f.window.layout()->addWidget(page);
    // Both conditions are needed, since a page that is not loading may still have no rows.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->tripModel()->rowCount() > 0; }));
    EXPECT_EQ(page->fleetModel()->rowCount(), 2);
    // Kept for the last count, where one new trip must make 9 of these 8.
    const int seeded = page->tripModel()->rowCount();
    EXPECT_EQ(seeded, 8);

    QTest::mouseClick(page->findChild<QPushButton *>("transportScheduleTrip"), Qt::LeftButton);
    AppForm *trip = waitForForm(f.window);
    ASSERT_NE(trip, nullptr);
    typeInto(trip, "tripOrigin", "Nairobi");
    typeInto(trip, "tripDestination", "Eldoret");
    typeInto(trip, "tripPrice", "1000");
    QTest::mouseClick(trip->confirmButton(), Qt::LeftButton);
    // This works as a signal only while no seeded trip goes to Eldoret. Waiting for the load to
    // end as well avoids taking a row number from a list about to be replaced.
    ASSERT_TRUE(waitUntil([&] { return rowTo(page->tripModel(), "Eldoret") >= 0 && !page->isLoading(); }));
    processEvents();

    const int row = rowTo(page->tripModel(), "Eldoret");
    ASSERT_GE(row, 0);
    QListView *view = page->tripView();
    // The click is aimed in viewport coordinates, so the row must be scrolled into sight first or
    // the click would miss it.
    view->scrollTo(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    AppForm *booking = waitForForm(f.window);
    ASSERT_NE(booking, nullptr);
    // The title proves that this is the booking form and not the trip form confirmed before.
    EXPECT_EQ(booking->title(), "Passenger / cargo booking");
    typeInto(booking, "bookingCustomerName", "Amina Juma");
    typeInto(booking, "bookingSeats", "3");
    // Three seats at the trip's price of 1000.
    typeInto(booking, "bookingAmountPaid", "3000");
    QTest::mouseClick(booking->confirmButton(), Qt::LeftButton);

    // The page reloads until the trip carries the server's figures.
    const auto figures = [&] {
        // The row is looked up on every poll because a reload may move it. While it is missing,
        // the empty object reads as 0 booked and the wait goes on.
        const int at = rowTo(page->tripModel(), "Eldoret");
        return at < 0 ? QJsonObject() : page->tripModel()->rowAt(at);
    };
    ASSERT_TRUE(waitUntil([&] { return figures().value("booked").toInt() == 3; }));
    // Coach 1 has 60 seats, and 60 - 3 = 57.
    EXPECT_EQ(figures().value("available").toInt(), 57);
    EXPECT_EQ(figures().value("revenue").toDouble(), 3000);
    // Dropping the first section removes the departure, which depends on the clock.
    EXPECT_EQ(page->tripModel()->tileAt(rowTo(page->tripModel(), "Eldoret")).subtitle.section(" • ", 1),
              "Coach 1 • 57 available • KES 3,000 received");
    EXPECT_EQ(page->tripModel()->rowCount(), seeded + 1);
    // Both saves reached the server, so no local trip is left on the device.
    EXPECT_TRUE(f.state().database().localRecordsFor(kCoaches, "transport_trip").isEmpty());
}

TEST(TransportDemo, TripAndBookingKeptOfflineAreAppliedByThePush)
{
    CoachesFixture f;
    TransportTripInput input;
    input.vehicle = QJsonObject{{"id", "v_coach_2"}, {"name", "Coach 2"}, {"capacity", 33}};
    input.origin = "Nakuru";
    input.destination = "Eldoret";
    input.price = 700;
    input.departure = f.app.clock.now().addDays(1);
    // One row feeds the queued body, the local record and the departure expected at the end.
    const QJsonObject row = transportTripRow(input);
    const QString tripId = newOperationId();
    // The operation, the local record and the later booking share tripId, which is how the pushed
    // trip is found again on the server.
    enqueueOfflineMutation(f.state(), "create", tripId, "transport_trip", transportTripBody(row),
                           QString("transport_trip"), transportLocalRow(row, tripId));
    // The booking names the trip by the id this device gave it.
    const QJsonObject booking = transportBookingBody(transportLocalRow(row, tripId), "Baraka", "", "2", 1400, "R-1");
    const QString bookingId = newOperationId();
    enqueueOfflineMutation(f.state(), "create", bookingId, "transport_booking", booking, QString("transport_booking"),
                           transportLocalRow(booking, bookingId));
    // Queued without the last two arguments, so no local row is passed for the vehicle.
    const QJsonObject vehicle = transportVehicleBody("Coach 3", "KDA 789C", "Bus", "45");
    enqueueOfflineMutation(f.state(), "create", newOperationId(), "transport_vehicle", vehicle);

    // Trip, booking and vehicle make three. The booking refers to a trip the server first learns
    // of in this same push.
    EXPECT_EQ(await(f.state().sync().pushPending()), 3);

    QJsonObject pushed;
    for (const QJsonValue &t : f.get("/api/v1/transport/trips")) {
        if (t.toObject().value("id").toString() == tripId)
            pushed = t.toObject();
    }
    ASSERT_FALSE(pushed.isEmpty());
    // Coach 2 has 33 seats: 2 booked leave 31, and 2 x 700 gives the 1400 of revenue.
    EXPECT_EQ(pushed.value("booked").toInt(), 2);
    EXPECT_EQ(pushed.value("available").toInt(), 31);
    EXPECT_EQ(pushed.value("revenue").toDouble(), 1400);
    EXPECT_EQ(pushed.value("departure_at").toString(), row.value("departure_at").toString());
    // The two seeded vehicles and the pushed Coach 3.
    EXPECT_EQ(f.get("/api/v1/transport/vehicles").size(), 3);
    const QJsonArray bookings = f.get("/api/v1/transport/bookings");
    ASSERT_EQ(bookings.size(), 1);
    EXPECT_EQ(bookings.at(0).toObject().value("reference").toString(), "R-1");
}

// A booking beyond the trip's free seats is refused with the reason, shown in
// the open form with what was typed; the trip keeps its figures. The
// overview's booked units are those of the trips it counts: today's.
TEST(TransportDemo, AnOverbookingIsRefusedInTheFormAndTheOverviewCountsTodaysTrips)
{
    CoachesFixture f;
    auto *page = new TransportOperationsScreen(f.state(), false);
    f.window.layout()->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->tripModel()->rowCount() > 0; }));
    // Finds the trip by id, as the figures below belong to one particular seeded trip.
    const auto rowOf = [&](const QString &id) {
        for (int row = 0; row < page->tripModel()->rowCount(); ++row) {
            if (page->tripModel()->rowAt(row).value("id").toString() == id)
                return row;
        }
        return -1;
    };
    const int row = rowOf("t_seed_7"); // 60 seats, 12 booked
    ASSERT_GE(row, 0);
    QListView *view = page->tripView();
    view->scrollTo(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    // QPointer turns null if the form is deleted, so the wait below ends either way and the test
    // fails with a message instead of reading a dead pointer.
    QPointer<AppForm> booking = waitForForm(f.window);
    ASSERT_NE(booking, nullptr);
    typeInto(booking, "bookingCustomerName", "Large Group");
    typeInto(booking, "bookingSeats", "100");
    QTest::mouseClick(booking->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !booking || !booking->formError().isEmpty(); }));
    ASSERT_TRUE(booking) << "the form stays open with the reason";
    // 60 seats less the 12 booked leave 48.
    EXPECT_EQ(booking->formError(), "Only 48 seats or units are left on this trip");
    EXPECT_EQ(booking->findChild<QLineEdit *>("bookingSeats")->text(), "100");

    // Read from the server rather than the page, to show that the refused booking changed nothing
    // there.
    QJsonObject trip;
    for (const QJsonValue &value : f.get("/api/v1/transport/trips")) {
        if (value.toObject().value("id").toString() == "t_seed_7")
            trip = value.toObject();
    }
    EXPECT_EQ(trip.value("booked").toInt(), 12);
    EXPECT_EQ(trip.value("available").toInt(), 48);

    const QJsonObject overview = await(f.state().api().get("/api/v1/transport/dashboard")).data.toObject();
    EXPECT_EQ(overview.value("trips_today").toInt(), 2);
    EXPECT_EQ(overview.value("bookings").toInt(), 12 + 0) << "the units of today's two trips";
}
