// The demo server's records as the client reads them back: a booking whose
// answer was lost keeps its device id for the payment queued after it, rent
// payments never shorten an agreement and leave a receipt, hotel stays end on
// their day, the shop's report answers from the shop's own products and days,
// and every family has a demo business.

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/BusinessTypes.h"
#include "database/AppDatabase.h"
#include "features/accommodation/ContractRules.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/SyncService.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kNyumba = QStringLiteral("b_demo_nyumba");
const QString kLakeHotel = QStringLiteral("b_demo_lake_hotel");
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");

QJsonValue fetch(DemoSignIn &who, const QString &path, const QueryParams &query = {})
{
    return await(who.state().api().get(path, query)).data;
}

QJsonObject rowWith(const QJsonArray &rows, const QString &key, const QString &value)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(key).toString() == value)
            return row.toObject();
    }
    return {};
}

int rowsWith(const QJsonArray &rows, const QString &key, const QString &value)
{
    int n = 0;
    for (const QJsonValue &row : rows)
        n += row.toObject().value(key).toString() == value ? 1 : 0;
    return n;
}

} // namespace

// The server took the booking but its answer was lost, so the device kept
// the booking for the push and queued the guest's payment under the
// booking's device id: after the push the booking exists once and holds the
// payment.
TEST(DemoRecords, ABookingWhoseAnswerWasLostTakesThePaymentQueuedUnderItsDeviceId)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kLakeHotel});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    ContractEntry entry;
    entry.unit = QJsonObject{{"id", "r_202"}, {"property_id", "p_lake_hotel"}, {"property_name", "Lake View Hotel"},
                             {"name", "202"}, {"nightly_rate", 90000}, {"property_type", "hotel"}};
    entry.name = "Lost Answer Guest";
    entry.start = QDate(2024, 3, 6).startOfDay();
    entry.end = entry.start.addDays(2);
    const QJsonObject body = contractCreateBody(entry, true);
    const QString contractId = newUuidV4();

    server.cutNextAnswer("POST", kContracts.toStdString());
    OfflineMutation m;
    m.action = "create";
    m.entityId = contractId;
    m.entityType = kAccommodationContractKind;
    m.cachedListPath = kContracts;
    m.localKind = kAccommodationContractKind;
    m.localRow = contractLocalRow(body, contractId, entry, true, demo.app.clock.now());
    m.method = "POST";
    m.path = kContracts;
    m.payload = body;
    const WriteOutcome saved = await(demo.state().writes().run(confirmedWriteOf(m)));
    ASSERT_TRUE(saved.kept());
    ASSERT_TRUE(saved.mayHaveReachedServer);

    PaymentEntry paid;
    paid.amountText = "90,000";
    paid.paymentDate = QDate(2024, 3, 6);
    const QJsonObject payment = contractPaymentBody(QJsonValue(contractId), paid, true);
    const QString paymentId = newUuidV4();
    enqueueOfflineMutation(demo.state(), "create", paymentId, kAccommodationPaymentKind, payment, kAccommodationPaymentKind,
                           contractPaymentLocalRow(payment, paymentId, entry.name));

    EXPECT_EQ(await(demo.state().sync().pushPending()), 2);
    for (const auto &row : demo.state().database().syncQueue.select())
        EXPECT_EQ(row.status, "applied") << row.entityType.toStdString() << ": " << row.error.value_or("").toStdString();

    const QJsonArray hotel = fetch(demo, kContracts, QueryParams{{"mode", "hotel"}}).toArray();
    EXPECT_EQ(rowsWith(hotel, "occupant_name", entry.name), 1);
    const QJsonObject booking = rowWith(hotel, "occupant_name", entry.name);
    EXPECT_EQ(booking.value("paid").toDouble(), 90000);
    EXPECT_EQ(booking.value("balance").toDouble(), 90000); // two nights at 90,000
}

// A rent payment that asks to extend the agreement: a part payment leaves
// the end where it was and takes its amount off the rent due; a payment that
// covers months past the end moves the end on. Each leaves a receipt in the
// billing documents.
TEST(DemoRecords, ARentPaymentNeverShortensTheAgreementAndLeavesAReceipt)
{
    // Neema's tenancy: 250,000 a month from 2023-10-06 to 2024-10-06, 850,000
    // of rent paid, six months due by 2024-03-06: 650,000 due now.
    const struct {
        const char *name;
        double amount;
        const char *end;
        double dueAfter;
    } cases[] = {
        {"part of a month", 50000, "2024-10-06", 600000},
        {"past the agreed end", 2400000, "2024-11-06", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoApiServer server(kDemoServerNow);
        DemoSignIn demo(server, DemoSignInOptions{.businessId = kNyumba});
        ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        const QJsonObject before = rowWith(fetch(demo, kContracts, QueryParams{{"mode", "rental"}}).toArray(), "id", "t_neema");
        ASSERT_EQ(before.value("end_date").toString(), "2024-10-06");
        ASSERT_EQ(before.value("rent_due_now").toDouble(), 650000);

        ConfirmedWrite write;
        write.path = QStringLiteral("/api/v1/accommodation/payments");
        write.body = ApiBody(QJsonObject{{"contract_id", "t_neema"},
                                         {"amount", c.amount},
                                         {"payment_date", "2024-03-06"},
                                         {"method", "cash"},
                                         {"payment_type", "rent"},
                                         {"extend_contract", true},
                                         {"rent_start_month", "2024-02-01"}});
        ASSERT_TRUE(await(demo.state().writes().run(std::move(write), {})).sent());

        const QJsonObject after = rowWith(fetch(demo, kContracts, QueryParams{{"mode", "rental"}}).toArray(), "id", "t_neema");
        EXPECT_EQ(after.value("end_date").toString(), c.end);
        EXPECT_EQ(after.value("rent_due_now").toDouble(), c.dueAfter);
        const QJsonObject receipt = fetch(demo, "/api/v1/documents").toArray().at(0).toObject(); // newest first
        EXPECT_EQ(receipt.value("document_type").toString(), "receipt");
        EXPECT_EQ(receipt.value("customer_name").toString(), "Neema Juma");
        EXPECT_EQ(receipt.value("total").toDouble(), c.amount);
        EXPECT_EQ(receipt.value("business_name").toString(), "Demo Nyumba");
    }
}

// A stay whose check-out day has passed is over and its room is free; the
// units list, the dashboard and the report count the same occupied rooms.
TEST(DemoRecords, AHotelStayEndsOnItsDayAndTheRoomCountsAgree)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kLakeHotel});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const QJsonArray stays = fetch(demo, kContracts, QueryParams{{"mode", "hotel"}}).toArray();
    EXPECT_EQ(rowWith(stays, "id", "h_joseph").value("status").toString(), "completed") << "checked out yesterday";
    EXPECT_EQ(rowWith(stays, "id", "h_amina").value("status").toString(), "active") << "leaves the day after tomorrow";

    const QJsonArray units = fetch(demo, "/api/v1/accommodation/units").toArray();
    EXPECT_EQ(rowWith(units, "id", "r_102").value("status").toString(), "available");
    EXPECT_EQ(rowWith(units, "id", "r_101").value("status").toString(), "occupied");
    const int occupied = rowsWith(units, "status", "occupied");
    EXPECT_EQ(occupied, 1);
    EXPECT_EQ(fetch(demo, "/api/v1/accommodation/dashboard").toObject().value("occupied_count").toInt(), occupied);
    const QJsonObject report = fetch(demo, "/api/v1/accommodation/reports/performance", QueryParams{{"period", "month"}}).toObject();
    EXPECT_EQ(report.value("summary").toObject().value("occupied_count").toInt(), occupied);
}

// The shop's report is the shop's: its name, its products valued as the
// dashboard values them, and a trend that runs to today with its profit.
TEST(DemoRecords, TheShopsReportAnswersFromTheShopsOwnRecords)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const QJsonObject report =
        fetch(demo, "/api/v1/reports/performance", QueryParams{{"period", "month"}, {"utc_offset_minutes", "180"}}).toObject();
    EXPECT_EQ(report.value("business_name").toString(), QString::fromLatin1(kDemoBusinessName));

    QStringList products;
    for (const QJsonValue &product : fetch(demo, "/api/v1/products").toArray())
        products << product.toObject().value("name").toString();
    QStringList valued;
    for (const QJsonValue &item : report.value("inventory_items").toArray())
        valued << item.toObject().value("name").toString();
    EXPECT_EQ(valued, products);
    const QJsonObject dashboard = fetch(demo, "/api/v1/reports/dashboard", QueryParams{{"period", "today"}}).toObject();
    EXPECT_EQ(report.value("inventory").toObject().value("cost_value").toDouble(),
              dashboard.value("inventory_cost_value").toDouble());

    const QJsonArray trend = report.value("trend").toArray();
    ASSERT_EQ(trend.size(), 6) << "1 to 6 March";
    EXPECT_EQ(trend.last().toObject().value("label").toString(), "2024-03-06");
    for (const QJsonValue &value : trend) {
        const QJsonObject day = value.toObject();
        EXPECT_DOUBLE_EQ(day.value("profit").toDouble(),
                         day.value("sales").toDouble() - day.value("cogs").toDouble() - day.value("expenses").toDouble());
        EXPECT_GT(day.value("sales").toDouble(), 0);
    }
}

// The owner has a demo business of every family the application offers
// (a church among them).
TEST(DemoRecords, EveryFamilyHasADemoBusiness)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    QSet<QString> types;
    for (const QJsonValue &row : fetch(demo, "/api/v1/businesses").toObject().value("businesses").toArray())
        types.insert(row.toObject().value("business_type").toString());
    EXPECT_TRUE(types.contains("church"));
    for (const BusinessGroup &group : businessGroups()) {
        if (group.name == QLatin1String("Custom"))
            continue;
        const bool served = std::any_of(group.members.begin(), group.members.end(),
                                        [&types](const QString &type) { return types.contains(type); });
        EXPECT_TRUE(served) << group.name.toStdString();
    }
}
