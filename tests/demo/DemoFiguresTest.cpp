// The demo server's figures against its own records, read through the real
// HTTP client: the dashboard, My sales and the reports of the shop agree for
// a period, voided and held sales count nowhere, waiting approvals are
// counted, ranked lists come largest first and a held sale shows its amount
// among the lines the client shows of a request.

#include "demo/DemoRoads.h"
#include "core/AppState.h"
#include "features/team/TeamRules.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "server/DemoCollections.h"
#include "server/DemoStore.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace kivo::test::demo_figures {

namespace {


QJsonObject saleBody(const QString &productId, double quantity, double price)
{
    return QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", productId}, {"quantity", quantity}, {"unit_price", price}}}},
                       {"payment_method", "cash"},
                       {"amount_paid", quantity * price}};
}

// One period's sales as the dashboard, My sales (the owner's overview) and the
// report give them.
struct SalesSeen {
    double dashboard = 0;
    double mySales = 0;
    double report = 0;
    int mySalesCount = 0;
    int reportCount = 0;
};

SalesSeen salesSeen(DemoSignIn &owner, const QString &period)
{
    const QueryParams query{{"period", period}, {"utc_offset_minutes", "180"}};
    SalesSeen seen;
    seen.dashboard = readAs(owner, "/api/v1/reports/dashboard", query).toObject().value("sales_total").toDouble();
    const QJsonObject mine = readAs(owner, "/api/v1/reports/my-sales", query).toObject().value("summary").toObject();
    seen.mySales = mine.value("sales_total").toDouble();
    seen.mySalesCount = mine.value("sales_count").toInt();
    const QJsonObject report = readAs(owner, "/api/v1/reports/performance", query).toObject().value("summary").toObject();
    seen.report = report.value("sales").toDouble();
    seen.reportCount = report.value("sales_count").toInt();
    return seen;
}

void expectAgree(const SalesSeen &seen, const char *period)
{
    EXPECT_EQ(seen.dashboard, seen.mySales) << period;
    EXPECT_EQ(seen.report, seen.mySales) << period;
    EXPECT_EQ(seen.reportCount, seen.mySalesCount) << period;
}

void protect(DemoSignIn &owner, const QStringList &groups)
{
    const ApiResponse answer = await(owner.state().api().put(QStringLiteral("/api/v1/approval-settings"),
                                                             ApiBody(QJsonObject{{"actions", QJsonArray::fromStringList(groups)}})));
    ASSERT_EQ(answer.status, 200);
}

QJsonArray requestsOf(DemoSignIn &owner, const QString &actionType)
{
    QJsonArray out;
    for (const QJsonValue &request : readAs(owner, "/api/v1/approvals").toArray()) {
        if (request.toObject().value("action_type").toString() == actionType)
            out.append(request);
    }
    return out;
}

} // namespace

// A kept sale and a voided one move today's sales on the three pages by the
// kept one alone, and the three agree for every period (the seeded month of
// history included); a held sale moves nothing until it is approved.
TEST(DemoFigures, TheDashboardMySalesAndTheReportCountTheSameKeptSales)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    for (const char *period : {"today", "week", "month", "year"})
        expectAgree(salesSeen(owner, period), period);
    const SalesSeen before = salesSeen(owner, "today");
    const SalesSeen monthBefore = salesSeen(owner, "month");
    ASSERT_GT(monthBefore.report, before.report) << "the seeded history of earlier days counts in the month";

    const WriteOutcome kept = writeAs(owner, "POST", "/api/v1/sales", saleBody("p_oil", 2, 6500));
    const WriteOutcome voided = writeAs(owner, "POST", "/api/v1/sales", saleBody("p_rice", 2, 17000));
    ASSERT_TRUE(kept.sent());
    ASSERT_TRUE(voided.sent());
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales/" + voided.answer().value("id").toString() + "/void", {}).sent());
    // A seeded sale of today voided too.
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales/s_hist_2/void", {}).sent());

    // The cashier's sale waits for the owner: it counts nowhere.
    protect(owner, {"sales"});
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_soap", 1, 1200)).held());

    const SalesSeen after = salesSeen(owner, "today");
    expectAgree(after, "today after");
    EXPECT_EQ(after.dashboard, before.dashboard + 13000 - 17000);
    EXPECT_EQ(after.mySalesCount, before.mySalesCount + 1 - 1);
    const SalesSeen monthAfter = salesSeen(owner, "month");
    expectAgree(monthAfter, "month after");
    EXPECT_EQ(monthAfter.report, monthBefore.report + 13000 - 17000);

    // The report's figures of the day are the dashboard's.
    const QueryParams today{{"period", "today"}, {"utc_offset_minutes", "180"}};
    const QJsonObject dashboard = readAs(owner, "/api/v1/reports/dashboard", today).toObject();
    const QJsonObject report = readAs(owner, "/api/v1/reports/performance", today).toObject().value("summary").toObject();
    for (const auto &[onDashboard, inReport] : {std::pair{"cost_of_goods", "cost_of_goods"}, std::pair{"net_profit", "net_profit"},
                                                std::pair{"expense_total", "expenses"},
                                                std::pair{"collections_total", "debt_collections"},
                                                std::pair{"cash_received_total", "cash_received"}})
        EXPECT_EQ(dashboard.value(onDashboard).toDouble(), report.value(inReport).toDouble()) << onDashboard;
    EXPECT_EQ(report.value("debt_collections").toDouble(), 5000) << "the seeded debt payment of today";
}

// Expenses and debt collections recorded today count on the dashboard and in
// the report alike; requests waiting for the owner are counted.
TEST(DemoFigures, ExpensesCollectionsAndWaitingApprovalsCountWhereTheyAreDated)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    const QueryParams today{{"period", "today"}, {"utc_offset_minutes", "180"}};
    const auto dashboard = [&] { return readAs(owner, "/api/v1/reports/dashboard", today).toObject(); };
    const auto report = [&] {
        return readAs(owner, "/api/v1/reports/performance", today).toObject().value("summary").toObject();
    };
    const int waitingBefore = dashboard().value("pending_approvals").toInt();
    EXPECT_EQ(waitingBefore, int(readAs(owner, "/api/v1/approvals").toArray().size()));
    const double expensesBefore = report().value("expenses").toDouble();
    EXPECT_EQ(expensesBefore, 0) << "no expense is recorded today";

    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/expenses", QJsonObject{{"category", "Transport"}, {"amount", 3500}}).sent());
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/debts/d_juma/payments", QJsonObject{{"amount", 4000}}).sent());
    EXPECT_EQ(dashboard().value("expense_total").toDouble(), 3500);
    EXPECT_EQ(report().value("expenses").toDouble(), 3500);
    EXPECT_EQ(dashboard().value("collections_total").toDouble(), 5000 + 4000);
    EXPECT_EQ(report().value("debt_collections").toDouble(), 5000 + 4000);

    protect(owner, {"sales"});
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_soap", 1, 1200)).held());
    EXPECT_EQ(dashboard().value("pending_approvals").toInt(), waitingBefore + 1);
}

// A service sold counts as a sale of the salon on the dashboard, My sales
// (under the service's name) and the report alike.
TEST(DemoFigures, AServiceSoldCountsOnTheSalonsPagesAlike)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_salon")});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    const SalesSeen before = salesSeen(owner, "today");
    expectAgree(before, "before");
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/service-sales",
                        QJsonObject{{"service_id", "so_seed_braids"}, {"quantity", 1}, {"payment_method", "cash"}, {"amount_paid", 45000}})
                    .sent());
    const SalesSeen after = salesSeen(owner, "today");
    expectAgree(after, "after");
    EXPECT_EQ(after.report, before.report + 45000);
    const QJsonObject mySales =
        readAs(owner, "/api/v1/reports/my-sales", QueryParams{{"period", "today"}, {"utc_offset_minutes", "180"}}).toObject();
    ASSERT_FALSE(mySales.value("recent_sales").toArray().isEmpty());
    EXPECT_EQ(mySales.value("recent_sales").toArray().first().toObject().value("items").toArray().first().toObject().value("product_name").toString(),
              "Braiding");
}

// The bar's unpaid table orders are one figure on the dashboard and in the
// report.
TEST(DemoFigures, TheBarsUnpaidTablesAreTheSameOnTheDashboardAndTheReport)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QString::fromLatin1(kDemoBarId)});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    const QueryParams today{{"period", "today"}, {"utc_offset_minutes", "180"}};
    const double onDashboard = readAs(owner, "/api/v1/reports/dashboard", today).toObject().value("outstanding_table_unpaid").toDouble();
    EXPECT_GT(onDashboard, 0) << "the bar has unpaid tables";
    EXPECT_EQ(readAs(owner, "/api/v1/reports/performance", today).toObject().value("summary").toObject().value("outstanding_table_unpaid").toDouble(),
              onDashboard);
}

// The report's top products, staff and payment methods, and My sales' team,
// come largest first.
TEST(DemoFigures, RankedListsComeLargestFirst)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    const QueryParams month{{"period", "month"}, {"utc_offset_minutes", "180"}};
    const QJsonObject report = readAs(owner, "/api/v1/reports/performance", month).toObject();
    const QJsonObject mySales = readAs(owner, "/api/v1/reports/my-sales", month).toObject();
    const struct {
        QJsonArray rows;
        const char *field;
    } lists[] = {{report.value("top_products").toArray(), "revenue"},
                 {report.value("staff_performance").toArray(), "sales_total"},
                 {report.value("payment_methods").toArray(), "total"},
                 {mySales.value("team_sales").toArray(), "sales_total"},
                 {mySales.value("products_by_person").toArray(), "total"}};
    const auto expectRanked = [](const QJsonArray &rows, const char *field) {
        ASSERT_GE(rows.size(), 2) << field;
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_GE(rows[i - 1].toObject().value(field).toDouble(), rows[i].toObject().value(field).toDouble())
                << field << " row " << i;
    };
    for (const auto &list : lists)
        expectRanked(list.rows, list.field);

    // The church's money by category, the same way.
    DemoSignIn church(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_kanisa")});
    ASSERT_TRUE(church.signedIn) << church.signInError.toStdString();
    expectRanked(readAs(church, "/api/v1/finance/summary", QueryParams{{"period", "month"}}).toObject().value("categories").toArray(),
                 "amount");
}

// The owner reads a held sale's amount among the lines the client shows of a
// request, and the held void's sale total likewise.
TEST(DemoFigures, AHeldSaleShowsItsAmountAmongTheFirstLines)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    protect(owner, {"sales"});
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    QJsonObject body = saleBody("p_rice", 2, 17000);
    body.insert("customer_id", "c_amina");
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales", body).held());
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales/s_hist_1/void", {}).held());

    const QJsonArray sales = requestsOf(owner, "sales.create");
    ASSERT_EQ(sales.size(), 1);
    const QString saleRow = approvalRequestDetails(sales[0].toObject(), "Baraka Mushi", {}, "en");
    EXPECT_TRUE(saleRow.startsWith("Total: 34000")) << saleRow.toStdString();
    EXPECT_TRUE(saleRow.contains("Customer: Amina Said")) << saleRow.toStdString();
    const QJsonArray voids = requestsOf(owner, "sales.void");
    ASSERT_EQ(voids.size(), 1);
    const QString voidRow = approvalRequestDetails(voids[0].toObject(), "Baraka Mushi", {}, "en");
    EXPECT_TRUE(voidRow.contains("7000")) << voidRow.toStdString();
}

// The lender's "due in this period" lists only repayments due inside the
// period the dashboard names, whichever period it is; the requests waiting
// for the owner are counted.
TEST(DemoFigures, TheLendersDuesAreThoseOfThePeriod)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn owner(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_mikopo")});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    server.withStore([](demo::DemoStore &store) {
        store.records(QStringLiteral("b_demo_mikopo"), demo::kApprovals)
            .push_back(QJsonObject{{"id", "apr_loan"}, {"action_type", "loans.create"}, {"status", "pending"}});
    });
    const QDate today = kDemoServerNow.toTimeZone(QTimeZone("Africa/Dar_es_Salaam")).date();
    const struct {
        const char *name;
        QueryParams query;
        bool listsSome;
    } periods[] = {
        {"week", {{"period", "week"}}, false}, // Monday to Wednesday: nothing falls due
        {"month", {{"period", "month"}}, true}, // two loans fell due on the 1st, unpaid
        {"next forty days",
         {{"period", "custom"}, {"start_date", today.toString(Qt::ISODate)}, {"end_date", today.addDays(40).toString(Qt::ISODate)}},
         true},
    };
    for (const auto &p : periods) {
        SCOPED_TRACE(p.name);
        const QJsonObject figures = readAs(owner, "/api/v1/finance/microfinance/dashboard", p.query).toObject();
        EXPECT_EQ(figures.value("pending_approval_requests").toInt(), 1) << "the loan waiting for the owner";
        const QDate first = QDate::fromString(figures.value("period_start").toString().left(10), Qt::ISODate);
        const QDate last = QDate::fromString(figures.value("period_end").toString().left(10), Qt::ISODate);
        ASSERT_TRUE(first.isValid() && last.isValid());
        const QJsonArray dues = figures.value("upcoming_repayments").toArray();
        EXPECT_EQ(!dues.isEmpty(), p.listsSome);
        for (const QJsonValue &due : dues) {
            const QDate day = QDate::fromString(due.toObject().value("due_date").toString(), Qt::ISODate);
            EXPECT_TRUE(day >= first && day <= last) << due.toObject().value("due_date").toString().toStdString();
        }
    }
}

} // namespace kivo::test::demo_figures
