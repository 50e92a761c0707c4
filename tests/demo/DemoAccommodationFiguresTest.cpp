// The demo rental and hotel businesses' figures against their own records,
// read through the real HTTP client: what is owed now is one figure on the
// overview and the report, rent due now never exceeds an agreement's balance,
// rent months run from the agreement's day, occupancy and the month's rent
// follow one rule, a closed booking's debt can still be paid, and a reversed
// payment's receipt no longer reads as paid.

#include "core/AppState.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace kivo::test::demo_accommodation_figures {

namespace {

const QString kNyumba = QStringLiteral("b_demo_nyumba");
const QString kLakeHotel = QStringLiteral("b_demo_lake_hotel");
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kPayments = QStringLiteral("/api/v1/accommodation/payments");

QJsonValue fetch(DemoSignIn &who, const QString &path, const QueryParams &query = {})
{
    return await(who.state().api().get(path, query)).data;
}

WriteOutcome writeAs(DemoSignIn &who, const QString &path, const QJsonObject &body)
{
    ConfirmedWrite w;
    w.path = path;
    w.body = ApiBody(body);
    return await(who.state().writes().run(std::move(w), {}));
}

QJsonObject rowWith(const QJsonArray &rows, const QString &key, const QString &value)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(key).toString() == value)
            return row.toObject();
    }
    return {};
}

double outstandingOnReport(DemoSignIn &who, const QString &period)
{
    return fetch(who, "/api/v1/accommodation/reports/performance", QueryParams{{"period", period}})
        .toObject().value("summary").toObject().value("outstanding").toDouble();
}

} // namespace

// Every tenancy owes now at most its balance and counts its months from its
// own day; the report's outstanding is the overview's total unpaid rent, the
// sum of rent due now, whatever the period.
TEST(DemoAccommodationFigures, RentOutstandingIsTheRentDueNowOfEveryTenancy)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kNyumba});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const QJsonArray tenancies = fetch(demo, kContracts, QueryParams{{"mode", "rental"}}).toArray();
    ASSERT_FALSE(tenancies.isEmpty());
    double dueNow = 0;
    for (const QJsonValue &value : tenancies) {
        const QJsonObject tenancy = value.toObject();
        const std::string id = tenancy.value("id").toString().toStdString();
        const double due = tenancy.value("rent_due_now").toDouble();
        EXPECT_LE(due, tenancy.value("balance").toDouble()) << id;
        dueNow += due;
        const QDate start = QDate::fromString(tenancy.value("start_date").toString(), Qt::ISODate);
        const QDate next = QDate::fromString(tenancy.value("next_rent_month").toString(), Qt::ISODate);
        ASSERT_TRUE(next.isValid()) << id;
        EXPECT_GE(next, start) << id;
        EXPECT_EQ(next.day(), start.day()) << id;
    }
    // The tenancy past its end owes its unpaid months, no more; the one not
    // yet moved in owes nothing; the one that ended paid in full owes nothing.
    EXPECT_EQ(rowWith(tenancies, "id", "t_rehema").value("rent_due_now").toDouble(), 6600000);
    EXPECT_EQ(rowWith(tenancies, "id", "t_baraka").value("rent_due_now").toDouble(), 0);
    EXPECT_EQ(rowWith(tenancies, "id", "t_musa").value("rent_due_now").toDouble(), 0);

    const QJsonObject overview = fetch(demo, "/api/v1/accommodation/dashboard").toObject();
    EXPECT_EQ(overview.value("unpaid_rent_total").toDouble(), dueNow);
    for (const char *period : {"today", "month", "year"})
        EXPECT_EQ(outstandingOnReport(demo, period), dueNow) << period;
}

// A unit is occupied exactly when its agreement's rent counts for the month:
// the tenancy past its end holds neither, the running ones hold both.
TEST(DemoAccommodationFigures, OccupiedUnitsAreTheOnesWhoseRentCounts)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kNyumba});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const QJsonArray tenancies = fetch(demo, kContracts, QueryParams{{"mode", "rental"}}).toArray();
    const QJsonArray units = fetch(demo, "/api/v1/accommodation/units").toArray();
    double rentOfOccupied = 0;
    int occupied = 0;
    for (const QJsonValue &value : units) {
        const QJsonObject unit = value.toObject();
        if (unit.value("status").toString() != "occupied")
            continue;
        ++occupied;
        for (const QJsonValue &tenancy : tenancies) {
            const QJsonObject t = tenancy.toObject();
            if (t.value("unit_id") == unit.value("id") && t.value("status").toString() == "active" && !t.value("is_charity").toBool())
                rentOfOccupied += t.value("rate").toDouble();
        }
    }
    EXPECT_EQ(rowWith(units, "id", "u_m1").value("status").toString(), "available") << "Rehema's agreement ended last month";
    const QJsonObject overview = fetch(demo, "/api/v1/accommodation/dashboard").toObject();
    EXPECT_EQ(overview.value("occupied_count").toInt(), occupied);
    EXPECT_EQ(overview.value("expected_rent_this_month").toDouble(), rentOfOccupied);
    const QJsonObject report =
        fetch(demo, "/api/v1/accommodation/reports/performance", QueryParams{{"period", "month"}}).toObject().value("summary").toObject();
    EXPECT_EQ(report.value("occupied_count").toInt(), occupied);
}

// A guest checked out while still owing: the debt stays in what is owed on
// the overview and the report, and the booking takes its payment (no more
// than it owes), after which nothing is owed on it.
TEST(DemoAccommodationFigures, AClosedBookingsDebtCanStillBePaid)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kLakeHotel});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const auto owedOnOverview = [&] {
        return fetch(demo, "/api/v1/accommodation/dashboard").toObject().value("outstanding_balance").toDouble();
    };
    const double owedBefore = owedOnOverview();
    EXPECT_EQ(outstandingOnReport(demo, "month"), owedBefore);

    // Two nights at 90,000, 100,000 paid at booking.
    const WriteOutcome booked = writeAs(demo, kContracts,
                                        QJsonObject{{"unit_id", "r_202"}, {"occupant_name", "Owing Guest"}, {"mode", "hotel"},
                                                    {"start_date", "2024-03-06"}, {"end_date", "2024-03-08"}});
    ASSERT_TRUE(booked.sent());
    const QString id = booked.answer().value("id").toString();
    ASSERT_TRUE(writeAs(demo, kPayments, QJsonObject{{"contract_id", id}, {"amount", 100000}, {"payment_date", "2024-03-06"},
                                                      {"method", "cash"}, {"payment_type", "rent"}}).sent());
    ASSERT_TRUE(writeAs(demo, kContracts + "/" + id + "/end", QJsonObject{{"end_date", "2024-03-08"}}).sent());
    const QJsonObject closed = rowWith(fetch(demo, kContracts, QueryParams{{"mode", "hotel"}}).toArray(), "id", id);
    ASSERT_EQ(closed.value("status").toString(), "ended");
    ASSERT_EQ(closed.value("balance").toDouble(), 80000);
    EXPECT_EQ(owedOnOverview(), owedBefore + 80000);
    EXPECT_EQ(outstandingOnReport(demo, "month"), owedBefore + 80000);

    const auto pay = [&](double amount) {
        return writeAs(demo, kPayments, QJsonObject{{"contract_id", id}, {"amount", amount}, {"payment_date", "2024-03-08"},
                                                     {"method", "cash"}, {"payment_type", "rent"}});
    };
    EXPECT_TRUE(pay(90000).refused()) << "more than the closed booking owes";
    EXPECT_TRUE(pay(80000).sent());
    EXPECT_EQ(owedOnOverview(), owedBefore);
    EXPECT_TRUE(pay(1000).refused()) << "a closed booking that owes nothing takes nothing";
}

// A reversed payment's receipt is marked reversed, with nothing paid on it.
TEST(DemoAccommodationFigures, AReversedPaymentsReceiptNoLongerReadsAsPaid)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kNyumba});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    const WriteOutcome paid = writeAs(demo, kPayments, QJsonObject{{"contract_id", "t_neema"}, {"amount", 250000},
                                                                   {"payment_date", "2024-03-06"}, {"method", "cash"},
                                                                   {"payment_type", "rent"}});
    ASSERT_TRUE(paid.sent());
    const QString documentId = paid.answer().value("document_id").toString();
    ASSERT_EQ(rowWith(fetch(demo, "/api/v1/documents").toArray(), "id", documentId).value("status").toString(), "paid");

    ASSERT_TRUE(writeAs(demo, kPayments + "/" + paid.answer().value("id").toString() + "/reverse", {}).sent());
    const QJsonObject receipt = rowWith(fetch(demo, "/api/v1/documents").toArray(), "id", documentId);
    EXPECT_EQ(receipt.value("status").toString(), "reversed");
    EXPECT_EQ(receipt.value("amount_paid").toDouble(), 0);
}

} // namespace kivo::test::demo_accommodation_figures
