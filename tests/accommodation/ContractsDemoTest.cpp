// Bookings and tenancies against the demo server, through the real HTTP
// client: a unit is let and three months are paid, and the card shows the
// server's paid-through date; a booking and its payment kept on a device are
// applied by the push, the payment finding the booking by its device id; the
// status chips follow the server's day.

#include "accommodation/AccommodationTestSupport.h"
#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/ContractRules.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/SyncService.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Whether the server lists a paid receipt of this amount among the billing
// documents (the one a "Get Receipt" would open).
bool serverListsReceiptOf(AppState &state, double amount)
{
    const QJsonValue listed = await(state.api().get(QStringLiteral("/api/v1/documents"))).data;
    QJsonArray rows = listed.toArray();
    if (listed.isObject())
        rows = listed.toObject().value("documents").toArray();
    for (const QJsonValue &row : rows) {
        const QJsonObject document = row.toObject();
        if (document.value("document_type").toString() == "receipt" && document.value("total").toDouble() == amount)
            return true;
    }
    return false;
}

struct DemoFixture {
    DemoApiServer server{kDemoServerNow};
    DemoSignIn demo;
    TestApp &app = demo.app;
    QWidget &window = demo.window;

    explicit DemoFixture(const QString &businessId) : demo(server, DemoSignInOptions{.businessId = businessId})
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        app.state->currencyProvider.setForBusiness("TZS", businessId);
    }

    AppState &state() { return *app.state; }
    QJsonArray contracts(const QString &mode)
    {
        return await(state().api().get(QStringLiteral("/api/v1/accommodation/contracts"), QueryParams{{"mode", mode}}))
            .data.toArray();
    }
};

AppForm *waitForForm(QWidget &window)
{
    AppForm *form = nullptr;
    (void)waitUntil([&] { return (form = window.findChild<AppForm *>()) != nullptr; });
    return form;
}

int rowOf(const ListPage *page, const QString &occupant)
{
    for (int row = 0; row < page->shownRowCount(); ++row) {
        if (page->shownRowAt(row).value("occupant_name").toString() == occupant)
            return row;
    }
    return -1;
}

} // namespace

TEST(ContractsDemo, AUnitIsLetAndThreeMonthsPaidShowTheServersPaidThroughDate)
{
    DemoFixture f(QStringLiteral("b_demo_nyumba"));
    // Opened as the sales page opens it: on a unit, with the create dialog open.
    auto *page = new AccommodationContractsScreen(f.state(), false, "u_a1", {}, {}, true);
    f.window.layout()->addWidget(page);
    AppForm *form = waitForForm(f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel *>("contractPriceCardFigure")->text(), "TZS 350,000\nper month");
    typeInto(form, "contractName", "Asha Mrisho");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.demo.snacks->currentText() == "Tenancy created."; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int row = -1;
    ASSERT_TRUE(waitUntil(
        [&] { return !page->isLoading() && (row = rowOf(page, "Asha Mrisho")) >= 0; }));
    const QJsonObject let = page->shownRowAt(row);
    EXPECT_EQ(let.value("unit_id").toString(), "u_a1");
    EXPECT_FALSE(let.value("pending_offline").toBool());

    runAction(page, page->recordPayment(let));
    AppForm *pay = waitForForm(f.window);
    ASSERT_NE(pay, nullptr);
    typeInto(pay, "paymentMonths", "3");
    EXPECT_EQ(pay->findChild<QLineEdit *>("paymentAmount")->text(), "1,050,000");
    QTest::mouseClick(pay->confirmButton(), Qt::LeftButton);
    QWidget *result = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (result = f.window.findChild<QWidget *>("contractResultDialog")) != nullptr; }));
    // The receipt is offered exactly when the server made one.
    EXPECT_EQ(f.window.findChild<QPushButton *>("contractResultReceipt") != nullptr,
              serverListsReceiptOf(f.state(), 1050000));
    QTest::mouseClick(f.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);

    const QDate start = QDate::fromString(let.value("start_date").toString(), Qt::ISODate);
    const QString paidThrough = start.addMonths(3).addDays(-1).toString(Qt::ISODate);
    const QString expected = "Started " + start.toString(Qt::ISODate) + " • Paid through " + paidThrough;
    ASSERT_TRUE(waitUntil(
        [&] {
            const int r = rowOf(page, "Asha Mrisho");
            return r >= 0 && !page->isLoading() && page->shownTileAt(r).lines.value(0).text == expected;
        }))
        << page->shownTileAt(rowOf(page, "Asha Mrisho")).lines.value(0).text.toStdString();
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ContractsDemo, ABookingAndItsPaymentKeptOnTheDeviceArePushedTogether)
{
    DemoFixture f(QStringLiteral("b_demo_lake_hotel"));
    ContractEntry entry;
    entry.unit = QJsonObject{{"id", "r_201"}, {"property_id", "p_lake_hotel"}, {"property_name", "Lake View Hotel"},
                             {"name", "201"}, {"nightly_rate", 90000}, {"property_type", "hotel"}};
    entry.name = "Offline Guest";
    entry.start = QDate(2024, 3, 7).startOfDay();
    entry.end = entry.start.addDays(2);
    const QJsonObject body = contractCreateBody(entry, true);
    const QString contractId = newUuidV4();
    enqueueOfflineMutation(f.state(), "create", contractId, kAccommodationContractKind, body, kAccommodationContractKind,
                           contractLocalRow(body, contractId, entry, true, f.app.clock.now()));
    PaymentEntry paid;
    paid.amountText = "90,000";
    paid.paymentDate = QDate(2024, 3, 6);
    const QJsonObject payment = contractPaymentBody(QJsonValue(contractId), paid, true);
    const QString paymentId = newUuidV4();
    enqueueOfflineMutation(f.state(), "create", paymentId, kAccommodationPaymentKind, payment, kAccommodationPaymentKind,
                           contractPaymentLocalRow(payment, paymentId, entry.name));

    EXPECT_EQ(await(f.state().sync().pushPending()), 2);

    QJsonObject pushed;
    for (const QJsonValue &c : f.contracts("hotel")) {
        if (c.toObject().value("occupant_name").toString() == "Offline Guest")
            pushed = c.toObject();
    }
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_NE(pushed.value("id").toString(), contractId);
    EXPECT_EQ(pushed.value("status").toString(), "upcoming");
    EXPECT_EQ(pushed.value("paid").toDouble(), 90000);
    EXPECT_EQ(pushed.value("balance").toDouble(), 90000); // two nights at 90,000
}

// The status chips follow the server's day: the open stays and the closed
// ones of the hotel as the server reports them, and when the server's day
// moves past a guest's check-out, a refresh moves her stay to the closed ones.
TEST(ContractsDemo, TheStatusChipsFollowTheServersDayAsAStayEnds)
{
    DemoFixture f(QStringLiteral("b_demo_lake_hotel"));
    auto *page = f.demo.show(new AccommodationContractsScreen(f.state(), true));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->shownRowCount() > 0; }));
    const auto shown = [&](const QString &status) {
        QTest::mouseClick(page->findChild<QAbstractButton *>("contractStatus_" + status), Qt::LeftButton);
        QSet<QString> names;
        for (int row = 0; row < page->shownRowCount(); ++row)
            names.insert(page->shownRowAt(row).value("occupant_name").toString());
        return names;
    };
    // Amina is in, Peter comes in five days; Joseph left yesterday.
    EXPECT_EQ(shown("active"), (QSet<QString>{"Amina Hassan", "Peter Otieno"}));
    EXPECT_EQ(shown("inactive"), (QSet<QString>{"Joseph Mushi", "Grace Nyerere", "Salma Kombo"}));

    // Three days on, Amina has checked out.
    const QDateTime later = kDemoServerNow.addDays(3);
    f.server.setNow(later);
    f.app.clock.setNow(later.toLocalTime());
    QTest::mouseClick(page->findChild<QAbstractButton *>("pageRefresh"), Qt::LeftButton);
    const auto aminaClosed = [&] {
        for (const QJsonObject &contract : page->contracts())
            if (contract.value("occupant_name").toString() == "Amina Hassan")
                return accommodationContractClosed(contract);
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && aminaClosed(); }));
    EXPECT_EQ(shown("active"), (QSet<QString>{"Peter Otieno"}));
    EXPECT_EQ(shown("inactive"), (QSet<QString>{"Amina Hassan", "Joseph Mushi", "Grace Nyerere", "Salma Kombo"}));
    EXPECT_EQ(shown("all").size(), 5);
}
