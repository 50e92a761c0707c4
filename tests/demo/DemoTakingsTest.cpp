// Every way money comes in counts where the demo server's figures say it
// does, read through the real HTTP client: the shop's sales, voids, held
// sales and debt payments move the dashboard, the report, My sales and the
// collector's own debt collections alike; a bar's table payments are its
// takings; a completed appointment earns its price; a voided sale's receipt
// reads void; the server's day is the business's day whatever zone its
// process runs in; and the hotel's figures count only what lies in their
// period.

#include "demo/DemoRoads.h"
#include "core/AppState.h"
#include "core/LoanArithmetic.h"
#include "core/Money.h"
#include "features/documents/DocumentRules.h"
#include "features/home/DashboardPage.h"
#include "features/reports/MySalesScreen.h"
#include "features/reports/ReportsScreen.h"
#include "features/services/ServiceBusinessDashboard.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/TimeZone.h"
#include "sync/WriteRoad.h"
#include "ui/ApprovalAlerts.h"

#include <QJsonArray>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace kivo::test::demo_takings {

namespace {

const QueryParams kToday{{"period", "today"}, {"utc_offset_minutes", "180"}};

QJsonObject saleBody(const QString &productId, double quantity, double price)
{
    return QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", productId}, {"quantity", quantity}, {"unit_price", price}}}},
                       {"payment_method", "cash"},
                       {"amount_paid", quantity * price}};
}

QJsonObject rowWith(const QJsonArray &rows, const QString &key, const QString &value)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(key).toString() == value)
            return row.toObject();
    }
    return {};
}

// Today's money of one business as each page reads it.
struct Takings {
    double dashboardSales = 0;
    double reportSales = 0;
    double dashboardCash = 0;
    double reportCash = 0;
    double dashboardCollections = 0;
    double reportCollections = 0;
    double mySalesPos = 0;      // My sales' POS sales (the business overview)
    double mySalesReceived = 0; // My sales' "Amount received"
    double mySalesCollected = 0; // of which debt payments
    double mySalesTables = 0;    // of which table payments
};

Takings takingsOf(DemoSignIn &owner)
{
    Takings t;
    const QJsonObject dashboard = readAs(owner, "/api/v1/reports/dashboard", kToday).toObject();
    t.dashboardSales = dashboard.value("sales_total").toDouble();
    t.dashboardCash = dashboard.value("cash_received_total").toDouble();
    t.dashboardCollections = dashboard.value("collections_total").toDouble();
    const QJsonObject report = readAs(owner, "/api/v1/reports/performance", kToday).toObject().value("summary").toObject();
    t.reportSales = report.value("sales").toDouble();
    t.reportCash = report.value("cash_received").toDouble();
    t.reportCollections = report.value("debt_collections").toDouble();
    const QJsonObject mySales = readAs(owner, "/api/v1/reports/my-sales", kToday).toObject();
    const QJsonObject summary = mySales.value("summary").toObject();
    t.mySalesPos = summary.value("sales_total").toDouble();
    t.mySalesReceived = summary.value("amount_received").toDouble();
    t.mySalesTables = summary.value("table_paid_total").toDouble();
    for (const QJsonValue &row : mySales.value("payments_received").toArray()) {
        if (!row.toObject().value("debt_id").toString().isEmpty())
            t.mySalesCollected += row.toObject().value("amount").toDouble();
    }
    return t;
}

// The pages agree with each other: the dashboard's and the report's sales,
// cash and collections are one figure each; My sales holds the POS sales and
// the money received on tables and debts that make them up.
void expectAgree(const Takings &t, const char *step)
{
    SCOPED_TRACE(step);
    EXPECT_EQ(t.reportSales, t.dashboardSales);
    EXPECT_EQ(t.reportCash, t.dashboardCash);
    EXPECT_EQ(t.reportCollections, t.dashboardCollections);
    EXPECT_EQ(t.mySalesPos + t.mySalesTables, t.dashboardSales);
    EXPECT_EQ(t.mySalesCollected, t.dashboardCollections);
    EXPECT_EQ(t.mySalesReceived, t.mySalesTables + t.mySalesCollected);
}

// "My debt collections" of a member for today.
QJsonObject myDebtCollections(DemoSignIn &who)
{
    return readAs(who, "/api/v1/reports/my-activity", QueryParams{{"kind", "debts"}, {"period", "day"}, {"utc_offset_minutes", "180"}})
        .toObject()
        .value("summary")
        .toObject();
}

void protectSales(DemoSignIn &owner)
{
    const ApiResponse answer = await(owner.state().api().put(QStringLiteral("/api/v1/approval-settings"),
                                                             ApiBody(QJsonObject{{"actions", QJsonArray{"sales"}}})));
    ASSERT_EQ(answer.status, 200);
}

QString waitingRequest(DemoSignIn &owner, const QString &actionType)
{
    for (const QJsonValue &request : readAs(owner, "/api/v1/approvals").toArray()) {
        const QJsonObject row = request.toObject();
        if (row.value("action_type").toString() == actionType && row.value("status").toString() == "pending")
            return row.value("id").toString();
    }
    return {};
}

} // namespace

// The shop through a day: a sale, its void, a cashier's sale held and then
// approved, and a debt payment. After each step the dashboard, the report and
// My sales agree, and each moves by what the step took in; the collector's
// own debt collections are the payments they took.
TEST(DemoTakings, TheShopsPagesAgreeAfterEveryStep)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();

    Takings before = takingsOf(owner);
    expectAgree(before, "start");
    // The cashier's seeded debt payment of today is theirs, not the owner's.
    EXPECT_EQ(myDebtCollections(cashier).value("total").toDouble(), 5000);
    EXPECT_EQ(myDebtCollections(cashier).value("count").toInt(), 1);
    EXPECT_EQ(myDebtCollections(owner).value("total").toDouble(), 0);

    const auto step = [&](const char *name, double sales, double cash, double collected) {
        const Takings after = takingsOf(owner);
        expectAgree(after, name);
        EXPECT_EQ(after.dashboardSales, before.dashboardSales + sales) << name;
        EXPECT_EQ(after.dashboardCash, before.dashboardCash + cash) << name;
        EXPECT_EQ(after.dashboardCollections, before.dashboardCollections + collected) << name;
        before = after;
    };

    const WriteOutcome sold = writeAs(owner, "POST", "/api/v1/sales", saleBody("p_rice", 2, 17000));
    ASSERT_TRUE(sold.sent());
    step("sale", 34000, 34000, 0);
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales/" + sold.answer().value("id").toString() + "/void", {}).sent());
    step("void", -34000, -34000, 0);

    protectSales(owner);
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_oil", 2, 6500)).held());
    step("held sale", 0, 0, 0);
    const QString held = waitingRequest(owner, "sales.create");
    ASSERT_FALSE(held.isEmpty());
    await(reviewApprovalRequest(owner.state(), held, "approved"));
    step("held sale approved", 13000, 13000, 0);

    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/debts/d_juma/payments", QJsonObject{{"amount", 4000}}).sent());
    step("debt payment", 0, 4000, 4000);
    EXPECT_EQ(myDebtCollections(owner).value("total").toDouble(), 4000);
    EXPECT_EQ(myDebtCollections(owner).value("count").toInt(), 1);
    EXPECT_EQ(myDebtCollections(cashier).value("total").toDouble(), 5000) << "the owner's collection is not the cashier's";
}

// A bar's table payments are its takings: what was paid on today's tables,
// and a payment the counter accepts, count in the dashboard's sales and cash,
// the report and My sales (the owner's and the counter's own), while the
// unpaid figure falls by the same amount.
TEST(DemoTakings, ABarsTablePaymentsAreItsTakingsOnEveryPage)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QString::fromLatin1(kDemoBarId)});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    DemoSignIn counter(server, DemoSignInOptions{.login = kDemoCounterLogin, .businessId = QString::fromLatin1(kDemoBarId)});
    ASSERT_TRUE(counter.signedIn) << counter.signInError.toStdString();

    const Takings before = takingsOf(owner);
    expectAgree(before, "start");
    EXPECT_EQ(before.dashboardSales, 1000 + 8000) << "the payments taken on Table 2 and VIP today";
    EXPECT_EQ(before.dashboardCash, 1000 + 8000);
    const auto unpaid = [&] {
        return readAs(owner, "/api/v1/reports/dashboard", kToday).toObject().value("outstanding_table_unpaid").toDouble();
    };
    const double unpaidBefore = unpaid();

    // The counter gives Table 1's waiting drinks and accepts 10,000 paid.
    const WriteOutcome accepted =
        writeAs(counter, "POST", "/api/v1/service-tabs/tab_bar_1/counter-approve",
                QJsonObject{{"line_ids", QJsonArray{"tl_bar_1a"}}, {"amount", 10000}, {"payment_method", "cash"}});
    ASSERT_TRUE(accepted.sent());

    const Takings after = takingsOf(owner);
    expectAgree(after, "counter payment");
    EXPECT_EQ(after.dashboardSales, before.dashboardSales + 10000);
    EXPECT_EQ(after.dashboardCash, before.dashboardCash + 10000);
    EXPECT_EQ(after.mySalesReceived, before.mySalesReceived + 10000);
    EXPECT_EQ(unpaid(), unpaidBefore - 10000);

    // The counter's own view: the money they took, listed by table.
    const QJsonObject mine = readAs(counter, "/api/v1/reports/my-sales", kToday).toObject();
    EXPECT_EQ(mine.value("summary").toObject().value("amount_received").toDouble(), 10000);
    EXPECT_EQ(mine.value("summary").toObject().value("payments_received_count").toInt(), 1);
    const QJsonObject payment = mine.value("payments_received").toArray().first().toObject();
    EXPECT_EQ(payment.value("label").toString(), "Table 1");
    EXPECT_EQ(payment.value("recorded_by").toString(), "Neema Counter");
    // The report sells the drinks the payment paid for.
    const QJsonArray products =
        readAs(owner, "/api/v1/reports/performance", kToday).toObject().value("top_products").toArray();
    EXPECT_FALSE(rowWith(products, "name", "Safari Lager 500 ml").isEmpty());
}

// The bar's own pages read its takings: the dashboard's Sales, the headline
// of My sales and the report's sales are the money taken on tables, before
// and after the counter accepts a payment.
TEST(DemoTakings, TheBarsPagesShowItsTakings)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QString::fromLatin1(kDemoBarId)});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    DemoSignIn counter(server, DemoSignInOptions{.login = kDemoCounterLogin, .businessId = QString::fromLatin1(kDemoBarId)});
    ASSERT_TRUE(counter.signedIn) << counter.signInError.toStdString();
    auto *dashboard = owner.show(new DashboardPage(owner.state()));
    auto *mySales = owner.show(new MySalesScreen(owner.state()));
    auto *reports = owner.show(new ReportsScreen(owner.state()));
    const auto label = [&owner](const char *name) {
        auto *shown = owner.window.findChild<QLabel *>(QString::fromLatin1(name));
        return shown ? shown->text() : QString();
    };
    const auto reportSales = [&] { return reports->report().value("summary").toObject().value("sales").toDouble(); };
    const auto expectShown = [&](double takings, int payments) {
        const QString money = formatMoneyNumber("TZS", takings);
        EXPECT_TRUE(waitUntil([&] { return label("metricSalesValue") == money; })) << label("metricSalesValue").toStdString();
        EXPECT_TRUE(waitUntil([&] { return label("mySalesFigure") == money; })) << label("mySalesFigure").toStdString();
        EXPECT_EQ(label("mySalesFigureCaption"), QStringLiteral("Amount received \u2022 %1 payments").arg(payments));
        EXPECT_TRUE(waitUntil([&] { return reportSales() == takings; })) << reportSales();
    };
    expectShown(9000, 2);

    ASSERT_TRUE(writeAs(counter, "POST", "/api/v1/service-tabs/tab_bar_1/counter-approve",
                        QJsonObject{{"line_ids", QJsonArray{"tl_bar_1a"}}, {"amount", 10000}, {"payment_method", "cash"}})
                    .sent());
    dashboard->reload();
    mySales->reload();
    reports->reload();
    expectShown(19000, 3);
}

// A completed appointment earns the price it was booked at: "Completed
// Service Revenue" moves with the "Completed" count, and back when the
// appointment is no longer completed.
TEST(DemoTakings, ACompletedAppointmentEarnsItsPrice)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_salon")});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    const auto overview = [&] { return readAs(owner, "/api/v1/services/dashboard", QueryParams{{"period", "day"}}).toObject(); };
    const QJsonObject before = overview();
    EXPECT_EQ(before.value("completed_total").toInt(), 1);
    EXPECT_EQ(before.value("revenue_total").toDouble(), 15000) << "the haircut completed this morning";
    EXPECT_EQ(before.value("service_revenue_total").toDouble(), 0) << "no service sold yet";

    const auto mark = [&](const char *status) {
        return writeAs(owner, "PUT", "/api/v1/service-bookings/sb_seed_2/status", QJsonObject{{"status", status}}).sent();
    };
    ASSERT_TRUE(mark("completed"));
    const QJsonObject after = overview();
    EXPECT_EQ(after.value("completed_total").toInt(), 2);
    EXPECT_EQ(after.value("revenue_total").toDouble(), 15000 + 35000) << "and the facial";
    ASSERT_TRUE(mark("in_progress"));
    EXPECT_EQ(overview().value("revenue_total").toDouble(), 15000);

    // The salon's overview page shows it beside the count.
    ASSERT_TRUE(mark("completed"));
    owner.show(new ServiceBusinessDashboard(owner.state(), QStringLiteral("salon_unisex")));
    const auto revenue = [&owner] {
        auto *shown = owner.window.findChild<QLabel *>(QStringLiteral("serviceDashboardRevenue"));
        return shown ? shown->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return revenue() == formatMoneyNumber("TZS", 50000); })) << revenue().toStdString();
}

// A voided sale's receipt reads void in Documents, whether the owner voided
// it or approved a cashier's void, and takes no money any more.
TEST(DemoTakings, AVoidedSalesReceiptReadsVoid)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    const auto receiptOf = [&](const WriteOutcome &sale) {
        return rowWith(readAs(owner, "/api/v1/documents").toArray(), "id", sale.answer().value("document_id").toString());
    };

    const WriteOutcome first = writeAs(owner, "POST", "/api/v1/sales", saleBody("p_sugar", 1, 3500));
    const WriteOutcome second = writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_soap", 1, 1200));
    ASSERT_TRUE(first.sent());
    ASSERT_TRUE(second.sent());
    EXPECT_EQ(documentTile(receiptOf(first), "TZS", "en").subtitle, QStringLiteral("Receipt \u2022 Paid"));

    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales/" + first.answer().value("id").toString() + "/void", {}).sent());
    protectSales(owner);
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales/" + second.answer().value("id").toString() + "/void", {}).held());
    EXPECT_EQ(receiptOf(second).value("status").toString(), "paid") << "a void still waiting leaves its receipt";
    await(reviewApprovalRequest(owner.state(), waitingRequest(owner, "sales.void"), "approved"));

    for (const WriteOutcome *sale : {&first, &second}) {
        const QJsonObject receipt = receiptOf(*sale);
        EXPECT_EQ(receipt.value("status").toString(), "voided");
        EXPECT_EQ(receipt.value("amount_paid").toDouble(), 0);
        EXPECT_EQ(documentTile(receipt, "TZS", "en").subtitle, QStringLiteral("Receipt \u2022 Voided"));
        EXPECT_TRUE(documentTile(receipt, "TZS", "sw").subtitle.endsWith("Imebatilishwa"));
    }
}

// The server's day is the business's (Dar es Salaam's), whatever zone its
// process runs in: an hour and a half after the business's midnight, with
// the process on UTC, the lender's overview ends its month on the business's
// day and the report's days overdue are the ones the loan sheet counts.
TEST(DemoTakings, TheServersDayIsTheBusinesssDay)
{
    const ScopedTimeZone processZone("UTC");
    const QDateTime now(QDate(2024, 3, 5), QTime(22, 30), Qt::UTC); // 01:30 on 6 March in Dar es Salaam
    const QDate businessDay(2024, 3, 6);
    DemoApiServer server(now);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_mikopo")});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();

    const QJsonObject overview =
        readAs(owner, "/api/v1/finance/microfinance/dashboard", QueryParams{{"period", "month"}, {"utc_offset_minutes", "180"}})
            .toObject();
    EXPECT_EQ(overview.value("period_end").toString().left(10), "2024-03-06");
    const QJsonObject report =
        readAs(owner, "/api/v1/finance/microfinance/reports", QueryParams{{"period", "month"}, {"utc_offset_minutes", "180"}})
            .toObject();
    EXPECT_EQ(report.value("end_date").toString().left(10), "2024-03-06");

    const QJsonArray loans = readAs(owner, "/api/v1/finance/loans").toArray();
    const QJsonArray overdue = report.value("overdue_loans").toArray();
    ASSERT_FALSE(overdue.isEmpty());
    for (const QJsonValue &row : overdue) {
        const QString name = row.toObject().value("borrower_name").toString();
        const QJsonObject loan = rowWith(loans, "borrower_name", name);
        ASSERT_FALSE(loan.isEmpty()) << name.toStdString();
        EXPECT_EQ(row.toObject().value("days_overdue").toInt(), loanDaysOverdue(loan, businessDay)) << name.toStdString();
    }
}

// The hotel's month counts only what lies in it: a stay that left on the
// month's first day has no night in the month's expected value (its nights
// count in the month before), and a guest still to arrive has not started.
TEST(DemoTakings, TheHotelsMonthCountsOnlyWhatLiesInIt)
{
    DemoApiServer server(kDemoServerNow); // 6 March 2024
    DemoSignIn hotel(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_lake_hotel")});
    ASSERT_TRUE(hotel.signedIn) << hotel.signInError.toStdString();
    const auto expected = [&](const QueryParams &period) {
        return readAs(hotel, "/api/v1/accommodation/reports/performance", period).toObject().value("summary").toObject().value("expected").toDouble();
    };
    const QueryParams march{{"period", "month"}};
    const QueryParams february{{"period", "custom"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-29"}};
    const auto started = [&] {
        return readAs(hotel, "/api/v1/accommodation/dashboard").toObject().value("new_agreements_this_month").toInt();
    };
    const double marchBefore = expected(march);
    const double februaryBefore = expected(february);
    const int startedBefore = started();

    const auto book = [&](const char *unit, const char *start, const char *end) {
        return writeAs(hotel, "POST", "/api/v1/accommodation/contracts",
                       QJsonObject{{"unit_id", unit}, {"occupant_name", "Guest"}, {"mode", "hotel"}, {"start_date", start},
                                   {"end_date", end}})
            .sent();
    };
    // Two nights at 90,000: 28 and 29 February.
    ASSERT_TRUE(book("r_202", "2024-02-28", "2024-03-01"));
    EXPECT_EQ(expected(march), marchBefore);
    EXPECT_EQ(expected(february), februaryBefore + 2 * 90000);
    EXPECT_EQ(started(), startedBefore);

    // Arriving next week: not started yet. Arriving today: started.
    ASSERT_TRUE(book("r_202", "2024-03-12", "2024-03-14"));
    EXPECT_EQ(started(), startedBefore);
    ASSERT_TRUE(book("r_202", "2024-03-06", "2024-03-08"));
    EXPECT_EQ(started(), startedBefore + 1);
    EXPECT_EQ(expected(march), marchBefore + 90000) << "the night of 6 March; the 7th is after the month so far";
}

} // namespace kivo::test::demo_takings
