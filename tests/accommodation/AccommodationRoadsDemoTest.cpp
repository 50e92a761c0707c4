// The landlord's and the hotel's roads end to end: the pages against the demo
// server through the real HTTP client. A hotel, a booking with its payment and
// a rent payment are made on the pages while the server cannot be reached (or
// the server took the payment and its answer was lost); when the server is
// back, the push sends each kept operation once and the server's records show
// them: the hotel listed, the booking holding its payment, the rent paid once.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "demo/DemoRoads.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "support/FormFill.h"
#include "support/Loopback.h"
#include "sync/SyncService.h"
#include "ui/RecordList.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// This file's own namespace: an area's files are compiled together in batches,
// where helpers of one name in two files would clash.
namespace kivo::test::accommodation_roads {

namespace {

const QString kLakeHotel = QStringLiteral("b_demo_lake_hotel");
const QString kNyumba = QStringLiteral("b_demo_nyumba");

QJsonArray serverRows(DemoSignIn &device, const QString &path, const QueryParams &query = {})
{
    return await(device.state().api().get(path, query)).data.toArray();
}

QList<QJsonObject> rowsWith(const QJsonArray &rows, const QString &key, const QString &value)
{
    QList<QJsonObject> found;
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(key).toString() == value)
            found << row.toObject();
    }
    return found;
}

// The place of the first row the list page shows with that value, or -1.
int shownRowWith(const ListPage *page, const QString &key, const QString &value)
{
    for (int row = 0; row < page->shownRowCount(); ++row) {
        if (page->shownRowAt(row).value(key).toString() == value)
            return row;
    }
    return -1;
}

// The form open now, once it is shown.
AppForm *awaitForm(QWidget &window)
{
    AppForm *form = nullptr;
    (void)waitUntil([&] { return (form = openForm(window)) != nullptr && form->isVisible(); });
    return form;
}

// The form closed and what its page does after it has run.
bool formClosed(QWidget &window)
{
    const bool closed = waitUntil([&] { return openForm(window) == nullptr; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
}

// Presses the painted button of a card (a contract's "record payment").
void pressCardButton(RecordTileView *list, int row)
{
    const QRect button = list->buttonRect(list->model()->index(row, 0));
    ASSERT_FALSE(button.isEmpty()) << "no button on row " << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
}

// Closes the result dialog a payment kept on the device ends with.
void closePaymentResult(DemoSignIn &device)
{
    QPushButton *done = nullptr;
    // It follows the write at once; a payment never made never shows it.
    ASSERT_TRUE(waitUntil([&] { return (done = device.window.findChild<QPushButton *>("contractResultDone")) != nullptr; },
                          20000))
        << device.snacks->currentText().toStdString();
    // The server made no receipt of a payment kept on the device: none is offered.
    EXPECT_EQ(device.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(AccommodationRoadsDemo, AHotelAndABookingWithItsPaymentMadeOfflineArePushedOnce)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn device(server, DemoSignInOptions{.businessId = kLakeHotel, .switchable = true});
    ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
    device.state().currencyProvider.setForBusiness("TZS", kLakeHotel);
    // Both pages read the server once, so the device keeps what they show.
    auto *hotels = device.show(new PropertiesScreen(device.state(), true));
    auto *bookings = device.show(new AccommodationContractsScreen(device.state(), true));
    ASSERT_TRUE(waitUntil([&] { return !hotels->isLoading() && hotels->model()->rowCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !bookings->isLoading() && !bookings->units().isEmpty(); }));

    loseServer(device);
    QTest::mouseClick(hotels->findChild<QPushButton *>("addPropertyButton"), Qt::LeftButton);
    ASSERT_NE(awaitForm(device.window), nullptr);
    typeIntoForm(&device.window, {{"propertyName", "Kisiwa Lodge"}, {"propertyAddress", "Bukoba"}, {"propertyRoomCount", "6"}});
    ASSERT_TRUE(formClosed(device.window));
    ASSERT_TRUE(waitUntil([&] { return shownRowWith(hotels, "name", "Kisiwa Lodge") >= 0; }));

    QTest::mouseClick(bookings->findChild<QPushButton *>("newContractButton"), Qt::LeftButton);
    AppForm *booking = awaitForm(device.window);
    ASSERT_NE(booking, nullptr);
    const QString roomId = booking->findChild<QComboBox *>("contractFormRoom")->currentData().toString();
    ASSERT_FALSE(roomId.isEmpty());
    // Part of the stay paid now.
    typeIntoForm(&device.window, {{"contractName", "Halima Offline"}, {"contractAmountNow", "50000"}});
    closePaymentResult(device);
    ASSERT_TRUE(formClosed(device.window));

    // The hotel, the booking and its payment wait on the device.
    const QStringList kept = waitingOperationIds(device);
    ASSERT_EQ(kept.size(), 3);

    findServerAgain(device);
    server.setRecording(true);
    pushEachOnce(device, server, kept);

    const QList<QJsonObject> lodges = rowsWith(serverRows(device, kAccommodationPropertiesPath), "name", "Kisiwa Lodge");
    ASSERT_EQ(lodges.size(), 1);
    EXPECT_EQ(lodges.first().value("address").toString(), "Bukoba");
    EXPECT_EQ(lodges.first().value("room_count").toInt(), 6);
    const QList<QJsonObject> stays = rowsWith(serverRows(device, kAccommodationContractsPath, QueryParams{{"mode", "hotel"}}),
                                              "occupant_name", "Halima Offline");
    ASSERT_EQ(stays.size(), 1);
    EXPECT_EQ(stays.first().value("unit_id").toString(), roomId);
    EXPECT_EQ(stays.first().value("paid").toDouble(), 50000);
    const QString stayId = stays.first().value("id").toString();
    const QList<QJsonObject> payments = rowsWith(serverRows(device, kAccommodationPaymentsPath), "contract_id", stayId);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.first().value("amount").toDouble(), 50000);

    // Refreshed, each page shows the server's record once, no longer waiting.
    const auto shownOnce = [](ListPage *page, const QString &key, const QString &value) {
        QTest::mouseClick(page->findChild<QAbstractButton *>("pageRefresh"), Qt::LeftButton);
        return waitUntil(
            [&] {
                QList<QJsonObject> shown;
                for (int row = 0; row < page->shownRowCount(); ++row)
                    if (page->shownRowAt(row).value(key).toString() == value)
                        shown << page->shownRowAt(row);
                return !page->isLoading() && shown.size() == 1 && !shown.first().value("pending_offline").toBool();
            },
            20000);
    };
    EXPECT_TRUE(shownOnce(hotels, "name", "Kisiwa Lodge"));
    EXPECT_TRUE(shownOnce(bookings, "occupant_name", "Halima Offline"));
}

// Neema's tenancy: 250,000 a month with 650,000 of rent due now. A month's
// rent recorded on her card is kept on the device, because the server could
// not be reached or because it took the payment and its answer was lost;
// after the push the server holds that one payment once.
TEST(AccommodationRoadsDemo, ARentPaymentKeptOnTheDeviceIsPaidOnceAfterThePush)
{
    const struct {
        const char *name;
        bool answerLost; // else the server cannot be reached
    } cases[] = {{"server down", false}, {"answer lost after the server took it", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoApiServer server(kDemoServerNow);
        DemoSignIn device(server, DemoSignInOptions{.businessId = kNyumba, .switchable = true});
        ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
        device.state().currencyProvider.setForBusiness("TZS", kNyumba);
        const int paymentsBefore = int(serverRows(device, kAccommodationPaymentsPath).size());
        auto *tenancies = device.show(new AccommodationContractsScreen(device.state(), false));
        int row = -1;
        ASSERT_TRUE(waitUntil(
            [&] { return !tenancies->isLoading() && (row = shownRowWith(tenancies, "id", "t_neema")) >= 0; }));

        server.setRecording(true);
        if (c.answerLost)
            server.cutNextAnswer("POST", kAccommodationPaymentsPath.toStdString());
        else
            loseServer(device);
        pressCardButton(tenancies->listView(), row);
        AppForm *pay = awaitForm(device.window);
        ASSERT_NE(pay, nullptr);
        typeInto(pay, "paymentMonths", "1");
        ASSERT_EQ(pay->findChild<QLineEdit *>("paymentAmount")->text(), "250,000");
        QTest::mouseClick(pay->confirmButton(), Qt::LeftButton);
        closePaymentResult(device);
        ASSERT_TRUE(formClosed(device.window));
        const QStringList kept = waitingOperationIds(device);
        ASSERT_EQ(kept.size(), 1);
        if (c.answerLost) { // the push goes under the id the server already took
            EXPECT_EQ(idempotencyKeysOf(server, "POST", kAccommodationPaymentsPath), QStringList{kept.first()});
        }
        // While it waits, the card counts the kept rent in every figure it
        // changes: the months it pays as well as the money.
        QJsonObject shown;
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonObject &contract : tenancies->contracts()) {
                if (contract.value("id").toString() == "t_neema" && contract.value("payment_history").toArray().size() > 0
                    && contract.value("payment_history").toArray().last().toObject().value("payment_date") == "2024-03-06")
                    shown = contract;
            }
            return !shown.isEmpty();
        }));

        findServerAgain(device);
        pushEachOnce(device, server, kept);

        const QJsonArray payments = serverRows(device, kAccommodationPaymentsPath);
        EXPECT_EQ(int(payments.size()), paymentsBefore + 1);
        int today = 0;
        for (const QJsonObject &payment : rowsWith(payments, "contract_id", "t_neema"))
            today += payment.value("payment_date").toString() == "2024-03-06" ? 1 : 0;
        EXPECT_EQ(today, 1);
        const QJsonObject tenancy =
            rowsWith(serverRows(device, kAccommodationContractsPath, QueryParams{{"mode", "rental"}}), "id", "t_neema").value(0);
        EXPECT_EQ(tenancy.value("rent_due_now").toDouble(), 400000);
        // What the card showed while the payment waited is what the server says now.
        for (const char *figure : {"full_months_paid", "paid_through_date", "next_rent_month", "partial_next_month",
                                   "rent_due_now"})
            EXPECT_EQ(valueText(shown.value(figure)), valueText(tenancy.value(figure))) << figure;
    }
}

// A guest checked out still owing: the closed booking's card keeps its
// payment, and the payment made there settles the debt on the server.
TEST(AccommodationRoadsDemo, AGuestWhoCheckedOutOwingPaysFromTheClosedBookingsCard)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn device(server, DemoSignInOptions{.businessId = kLakeHotel});
    ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
    device.state().currencyProvider.setForBusiness("TZS", kLakeHotel);
    // Two nights at 90,000 with 100,000 paid, then checked out.
    const ApiResponse booked = await(device.state().api().post(
        kAccommodationContractsPath, ApiBody(QJsonObject{{"unit_id", "r_202"}, {"occupant_name", "Owing Guest"}, {"mode", "hotel"},
                                                         {"start_date", "2024-03-06"}, {"end_date", "2024-03-08"}})));
    const QString id = booked.data.toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    await(device.state().api().post(kAccommodationPaymentsPath,
                                    ApiBody(QJsonObject{{"contract_id", id}, {"amount", 100000}, {"payment_date", "2024-03-06"},
                                                        {"method", "cash"}, {"payment_type", "rent"}})));
    await(device.state().api().post(kAccommodationContractsPath + "/" + id + "/end", ApiBody(QJsonObject{{"end_date", "2024-03-08"}})));

    auto *bookings = device.show(new AccommodationContractsScreen(device.state(), true));
    bookings->setStatusFilter(QStringLiteral("inactive"));
    int row = -1;
    ASSERT_TRUE(waitUntil([&] { return !bookings->isLoading() && (row = shownRowWith(bookings, "id", id)) >= 0; }));
    pressCardButton(bookings->listView(), row);
    AppForm *pay = awaitForm(device.window);
    ASSERT_NE(pay, nullptr);
    typeIntoForm(&device.window, {{"paymentAmount", "80000"}});
    QPushButton *done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = device.window.findChild<QPushButton *>("contractResultDone")) != nullptr; }))
        << device.snacks->currentText().toStdString();
    QTest::mouseClick(done, Qt::LeftButton);
    const QJsonObject closed = rowsWith(serverRows(device, kAccommodationContractsPath, QueryParams{{"mode", "hotel"}}), "id", id).value(0);
    EXPECT_EQ(closed.value("status").toString(), "ended");
    EXPECT_EQ(closed.value("balance").toDouble(), 0);
}

} // namespace kivo::test::accommodation_roads
