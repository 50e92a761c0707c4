// The service pages against the demo server through the real HTTP client:
// the cashier books an appointment on the demo salon and sees it listed;
// the owner adds a service, books it and changes a status while the server
// cannot be reached, and the sync push applies all three there.

#include "features/services/ServiceBookingsScreen.h"
#include "features/services/ServiceCatalogScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/MemberAccess.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The sign-in uses this id, and the offline test uses it again to look up the salon's local
// records, so both must name the same business.
const QString kSalonId = QStringLiteral("b_demo_salon");

// Signed in to the demo salon with one of the demo accounts.
struct SalonSession {
    // A fatal gtest assertion cannot be used in a constructor, so a failed sign-in only leaves
    // signedIn false and skips the rest. Each test has to assert signedIn before it touches a
    // page.
    SalonSession(const DemoLogin &login, const QString &role)
        : demo(server, DemoSignInOptions{.login = login, .businessId = kSalonId, .switchable = true})
    {
        signedIn = demo.signedIn;
        if (!signedIn)
            return;
        // The role the server gives this account in the salon.
        EXPECT_EQ(memberAccess(*app.state).role, role);
        // These paths are set to fail on app.http, so the rows a test sees cannot have come from
        // an answer scripted there.
        for (const char *path : {"/api/v1/service-offerings", "/api/v1/service-bookings"}) {
            app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
            app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
        }
        app.http->on("PUT", "/api/v1/service-bookings/sb_seed_3/status", FakeAnswer::fail(FakeFailure::refused));
    }

    template<typename Page>
    Page *show(Page *page)
    {
        return demo.show(page);
    }

    // Reads what the server holds, independently of a page's model. It goes through the app's own
    // API client, so the connection must be up. A reply whose data is not an array gives an empty
    // list.
    QJsonArray serverList(const char *path) { return await(app.state->api().get(QString::fromLatin1(path))).data.toArray(); }

    // Returns the first row whose text under the key equals the value, or an empty object when
    // none matches. Only string fields can be matched, because toString() turns a number into
    // empty text.
    static QJsonObject byName(const QJsonArray &rows, const char *key, const QString &value)
    {
        for (const QJsonValue &row : rows) {
            if (row.toObject().value(QLatin1String(key)).toString() == value)
                return row.toObject();
        }
        return QJsonObject();
    }

    // The order of these members matters: demo is built from server and destroyed before it, and
    // the references below bind to parts of demo.
    DemoApiServer server;
    DemoSignIn demo;
    TestApp &app = demo.app;
    std::shared_ptr<SwitchableTransport> &switchable = demo.switchable;
    bool signedIn = false;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
};

// Fills in the booking dialog as a user would and returns right after the confirming click, so
// callers must wait for the new row themselves. Without a serviceId the form keeps the service it
// opened with. A failed assertion in here only ends this helper, not the calling test.
void book(QWidget &window, ServiceBookingsScreen *page, const QString &customer, const QString &serviceId = {})
{
    QTest::mouseClick(window.findChild<QPushButton *>("addBookingButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->bookingDialog() != nullptr; }));
    AppForm *form = page->bookingDialog();
    if (!serviceId.isEmpty())
        form->setPickerValue("bookingServiceField", serviceId);
    QTest::keyClicks(form->findChild<QLineEdit *>("bookingCustomerField"), customer);
    QTest::keyClicks(form->findChild<QLineEdit *>("bookingStaffField"), "Halima");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
}

// Keeps the order of the model's rows, so comparing the whole list also checks how the page sorts
// it.
QStringList customersOf(const ServiceBookingsScreen *page)
{
    QStringList names;
    for (const QJsonObject &row : page->model()->rows())
        names << row.value("customer_name").toString();
    return names;
}

} // namespace

TEST(ServicesDemo, TheCashierBooksAnAppointmentAndSeesItListed)
{
    SalonSession s(kDemoStaffLogin, "staff");
    ASSERT_TRUE(s.signedIn);
    auto *page = s.show(new ServiceBookingsScreen(*s.app.state));
    // The rows arrive over real HTTP, so the test has to wait for the three seeded bookings before
    // it compares names.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rows().size() == 3; })) << page->model()->rows().size();
    EXPECT_EQ(customersOf(page), (QStringList{"Neema Mwakyusa", "Zawadi Kimaro", "Rehema Said"}));

    book(s.window, page, "Asha Mrema", "so_seed_manicure");
    // On a timeout the snack bar text is printed, since it may hold the reason the booking was not
    // saved.
    ASSERT_TRUE(waitUntil([&] { return customersOf(page).contains("Asha Mrema"); })) << s.snacks->currentText().toStdString();
    const QJsonObject onServer = SalonSession::byName(s.serverList("/api/v1/service-bookings"), "customer_name", "Asha Mrema");
    ASSERT_FALSE(onServer.isEmpty());
    EXPECT_EQ(onServer.value("service_name"), "Manicure");
    EXPECT_EQ(onServer.value("staff_name"), "Halima");
    EXPECT_EQ(onServer.value("status"), "booked");
    // 6 March 2024 10:00 in Dar es Salaam on the test's clock, plus half an hour.
    EXPECT_EQ(onServer.value("starts_at"), "2024-03-06T07:30:00.000Z");
    // The page's own row is found by the id the server holds. A row without the pending mark and
    // an empty sync queue together show that the booking went straight to the server.
    const QJsonObject listed = page->model()->rowAt(page->model()->rowOfId(onServer.value("id").toString()));
    EXPECT_FALSE(jsonBool(listed, "pending_offline"));
    EXPECT_TRUE(s.app.state->database().syncQueue.select().empty());

    // The cashier reads the menu but may not change it.
    auto *menu = s.show(new ServiceCatalogScreen(*s.app.state));
    ASSERT_TRUE(waitUntil([&] { return menu->model()->rows().size() == 4; }));
    EXPECT_FALSE(menu->mayEdit());
    EXPECT_FALSE(s.window.findChild<QPushButton *>("addServiceButton")->isEnabled());
}

TEST(ServicesDemo, OfflineServiceAppointmentAndStatusArePushedToTheSalon)
{
    SalonSession s(kDemoOwnerLogin, "owner");
    ASSERT_TRUE(s.signedIn);
    auto *menu = s.show(new ServiceCatalogScreen(*s.app.state));
    auto *bookings = s.show(new ServiceBookingsScreen(*s.app.state));
    // Both lists must be loaded before the connection drops, because the later steps count on four
    // services and on the seeded booking sb_seed_3 being there.
    ASSERT_TRUE(waitUntil([&] { return menu->model()->rows().size() == 4 && bookings->model()->rows().size() == 3; }));

    s.switchable->down = true;
    QTest::mouseClick(s.window.findChild<QPushButton *>("addServiceButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return menu->serviceDialog() != nullptr; }));
    AppForm *form = menu->serviceDialog();
    QTest::keyClicks(form->findChild<QLineEdit *>("serviceNameField"), "Pedicure");
    QTest::keyClicks(form->findChild<QLineEdit *>("servicePriceField"), "12000");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return menu->model()->rows().size() == 5; }));
    // The new service is the fifth row, index 4. Its id exists while the server is unreachable,
    // and the test later expects the server to hold the service under the same id.
    const QString pedicureId = rowIdText(menu->model()->rowAt(4));

    // This booking points at a service that so far exists only on the device, so it depends on an
    // earlier entry of the same queue.
    book(s.window, bookings, "Mwanaisha", pedicureId);
    ASSERT_TRUE(waitUntil([&] { return customersOf(bookings).contains("Mwanaisha"); }));
    QMenu *statusMenu = bookings->openStatusMenu(bookings->model()->rowAt(bookings->model()->rowOfId("sb_seed_3")), QPoint());
    // Triggering the action from code does not close the popup, hence the explicit close() after
    // it.
    statusMenu->findChild<QAction *>("bookingStatus_in_progress")->trigger();
    statusMenu->close();
    // One queue entry for each offline change: the service, the booking and the status.
    ASSERT_TRUE(waitUntil([&] { return s.app.state->database().syncQueue.select().size() == 3; }));
    EXPECT_EQ(bookings->model()->rowAt(bookings->model()->rowOfId("sb_seed_3")).value("status"), "in_progress");

    s.switchable->down = false;
    await(syncOfflineRecords(*s.app.state));
    // The message names the entity type and its error, so a refused entry can be told from the
    // other two. The server reads below check the effect itself.
    for (const SyncQueueData &row : s.app.state->database().syncQueue.select())
        EXPECT_EQ(row.status, "applied") << row.entityType.toStdString() << " " << row.error.value_or("").toStdString();

    const QJsonObject pedicure = SalonSession::byName(s.serverList("/api/v1/service-offerings"), "name", "Pedicure");
    EXPECT_EQ(pedicure.value("id").toString(), pedicureId);
    // No duration was typed in the form, so the 30 minutes are a default.
    EXPECT_EQ(pedicure.value("duration_minutes"), 30);
    const QJsonArray serverBookings = s.serverList("/api/v1/service-bookings");
    const QJsonObject booked = SalonSession::byName(serverBookings, "customer_name", "Mwanaisha");
    EXPECT_EQ(booked.value("service_name"), "Pedicure");
    // The price was typed only in the service form, as 12000, and the booking has to carry it
    // over.
    EXPECT_EQ(booked.value("price"), 12000);
    EXPECT_EQ(SalonSession::byName(serverBookings, "id", "sb_seed_3").value("status"), "in_progress");
    // Once pushed, the booking must no longer be kept as a local record of the salon.
    EXPECT_TRUE(s.app.state->database().localRecordsFor(kSalonId, "service_booking").isEmpty());
}
