/*
 * Checks how work waiting on the device is added to the server's dashboard figures. Two tests go
 * through the application state, with sales and queue rows in the database; the others fill an
 * OfflineOverlayData by hand and pass it with a manual clock to the function that does the sums. A
 * sale counts while its queue row is pending, and what was paid on it is looked up in the matching
 * debt or document. Expected values are mostly written as rises over one set of server figures, so
 * the helpers must keep to the same base numbers.
 */
#include "OfflineFixtures.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "sync/OfflineOverlays.h"
#include "sync/OfflineStores.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Wednesday 2024-03-06 10:00 local, as the test clock starts.
QDateTime today(int hour = 9) { return QDateTime(QDate(2024, 3, 6), QTime(hour, 0), Qt::LocalTime); }
// The 5th is a Tuesday, outside "day" but inside the same "week", so one sale can serve both
// periods.
QDateTime yesterday() { return QDateTime(QDate(2024, 3, 5), QTime(18, 0), Qt::LocalTime); }

QJsonObject serverFigures()
{
    // Cash is text here, as amounts may arrive either way. There is no cost of goods, no
    // cash_total and no owner overview, so tests can tell what the overlay adds by itself. The
    // unpaid tables figure is one that local work must leave alone.
    return QJsonObject{
        {"sales_total", 1000},
        {"cash_received_total", "800"},
        {"collections_total", 50},
        {"expense_total", 100},
        {"outstanding_customer_debt", 300},
        {"product_count", 12},
        {"outstanding_table_unpaid", 45},
    };
}

LocalSale sale(const QString &id, double total, const QDateTime &at)
{
    return LocalSale{id, kBusiness, QStringLiteral("R-") + id, total, at};
}

SyncQueueData queued(const QString &type, const QString &entityId, const QJsonObject &payload,
                     const QDateTime &at, const QString &status = QStringLiteral("pending"))
{
    SyncQueueData row;
    // The operation id follows from the entity id, so the sale s1 has op-s1, which a server debt
    // can name further down.
    row.operationId = QStringLiteral("op-") + entityId;
    row.businessId = kBusiness;
    row.entityType = type;
    row.entityId = entityId;
    row.action = QStringLiteral("create");
    row.baseVersion = 2;
    row.payloadJson = jsonToText(payload);
    row.status = status;
    row.createdAt = at;
    return row;
}

double num(const QJsonObject &o, const char *key) { return valueNumber(o.value(QString::fromLatin1(key))); }

// Rises over serverFigures(), written by position in the cases: sales, cash, collections,
// expenses, outstanding, products.
struct Raised {
    double sales, cash, collections, expenses, outstanding;
    qint64 products;
};

void expectRaised(const QJsonObject &out, const Raised &by, const std::string &label)
{
    EXPECT_DOUBLE_EQ(num(out, "sales_total"), 1000 + by.sales) << label;
    EXPECT_DOUBLE_EQ(num(out, "cash_received_total"), 800 + by.cash) << label;
    // The server figures have no cash_total; the overlay has to write it with the same value as
    // cash_received_total.
    EXPECT_DOUBLE_EQ(num(out, "cash_total"), 800 + by.cash) << label;
    EXPECT_DOUBLE_EQ(num(out, "collections_total"), 50 + by.collections) << label;
    EXPECT_DOUBLE_EQ(num(out, "expense_total"), 100 + by.expenses) << label;
    EXPECT_DOUBLE_EQ(num(out, "outstanding_customer_debt"), 300 + by.outstanding) << label;
    EXPECT_EQ(out.value("product_count").toInteger(), 12 + by.products) << label;
    EXPECT_EQ(out.value("outstanding_table_unpaid").toInt(), 45) << label;
}

} // namespace

TEST(OfflineOverlays, PendingCashSaleOfToday)
{
    TestApp app;
    const QJsonObject figures = serverFigures();
    // No session: the figures as they came.
    EXPECT_EQ(applyOfflineDashboardOverlays(*app.state, figures, "day", {}, {}), figures);

    signIn(app);
    const QJsonObject untouched = applyOfflineDashboardOverlays(*app.state, figures, "day", {}, {});
    expectRaised(untouched, {0, 0, 0, 0, 0, 0}, "nothing pending");
    // An unknown cost is left out, not reported as zero.
    EXPECT_FALSE(untouched.contains("cost_of_goods"));
    EXPECT_FALSE(untouched.contains("owner_overview"));

    AppDatabase &db = app.state->database();
    db.localSales.insert(LocalSalesCompanion::insert("sale-1", kBusiness, "R-1", 200, today()));
    const QJsonObject salePayload{{"payment_method", "cash"}, {"total", 200}};
    // The sale row alone is not enough: it counts through this pending queue row, as the end of
    // the test shows.
    db.enqueue("create", kBusiness, "sale-1", "sale", salePayload);
    // Another business's sale changes nothing here.
    db.localSales.insert(LocalSalesCompanion::insert("sale-2", "biz-2", "R-2", 999, today()));
    db.enqueue("create", "biz-2", "sale-2", "sale", salePayload);

    const QJsonObject raised = applyOfflineDashboardOverlays(*app.state, figures, "day", {}, {});
    expectRaised(raised, {200, 200, 0, 0, 0, 0}, "cash sale");
    // No cost is known, so gross profit is all the sales, 1000 + 200. Net takes off the 100 of
    // expenses.
    EXPECT_DOUBLE_EQ(num(raised, "gross_profit"), 1200);
    EXPECT_DOUBLE_EQ(num(raised, "net_profit"), 1100);

    // Once the server has the sale, it no longer adds anything.
    SyncQueueCompanion applied;
    applied.status = QStringLiteral("applied");
    // The local sale row is still there, so the status of the queue row by itself takes the 200
    // out again.
    db.syncQueue.update(applied, Condition::equals("entity_id", QStringLiteral("sale-1")));
    expectRaised(applyOfflineDashboardOverlays(*app.state, figures, "day", {}, {}), {0, 0, 0, 0, 0, 0}, "applied");
}

// A sale kept on a silent server counts on the dashboard at its profit: its
// goods at what they cost (the kept catalogue's and the device's products),
// not its whole price.
TEST(OfflineOverlays, AKeptSaleCountsItsGoodsAtTheirCost)
{
    TestApp app;
    signIn(app);
    OfflineProductCatalog::save(*app.state, kBusiness,
                                {QJsonObject{{"id", "p_rice"}, {"cost_price", 300}}, QJsonObject{{"id", "p_soap"}, {"cost_price", "100"}}});
    AppDatabase &db = app.state->database();
    // This product is not in the saved catalogue, so its cost can come just from the local record.
    // Without it the cost of goods would be 800.
    db.saveLocalRecord(kBusiness, "p_new", "product", QJsonObject{{"id", "p_new"}, {"cost_price", 100}, {"pending_offline", true}});
    // 1,400: 2 rice at 500, 2 soap at 150, 1 of a product made here at 100;
    // what they cost is 600 + 200 + 100 = 900.
    db.localSales.insert(LocalSalesCompanion::insert("sale-1", kBusiness, "R-1", 1400, today()));
    const QJsonArray items{QJsonObject{{"product_id", "p_rice"}, {"quantity", 2}, {"unit_price", 500}},
                           QJsonObject{{"product_id", "p_soap"}, {"quantity", 2}, {"unit_price", 150}},
                           QJsonObject{{"product_id", "p_new"}, {"quantity", 1}, {"unit_price", 100}}};
    // The payload holds items but no total; the 1,400 comes from the sale row.
    db.enqueue("create", kBusiness, "sale-1", "sale", QJsonObject{{"payment_method", "cash"}, {"items", items}});
    const QJsonObject nothingYet{{"sales_total", 0}, {"cost_of_goods", 0}, {"expense_total", 0}};
    const QJsonObject out = applyOfflineDashboardOverlays(*app.state, nothingYet, "day", {}, {});
    EXPECT_DOUBLE_EQ(num(out, "sales_total"), 1400);
    EXPECT_DOUBLE_EQ(num(out, "cost_of_goods"), 900);
    // 1400 - 900, and net profit is the same because there are no expenses.
    EXPECT_DOUBLE_EQ(num(out, "gross_profit"), 500);
    EXPECT_DOUBLE_EQ(num(out, "net_profit"), 500);
}

TEST(OfflineOverlays, WhatEachPieceOfLocalWorkRaises)
{
    ManualClock clock;
    // The two amounts make up the sale's 100: 30 goes to cash and 70 to the outstanding debt.
    const QJsonObject creditDebt{{"id", "s-credit"}, {"amount_paid", 30}, {"balance", 70}, {"pending_offline", true}};
    // A document is tied to its sale by the prefix "doc_" before the sale's id. Its 150 is more
    // than the sale's 100, so cash may rise by 100 at most.
    const QJsonObject paidDoc{{"id", "doc_s-doc"}, {"amount_paid", "150"}};
    const QJsonObject expense{{"id", "e1"}, {"amount", "40"}, {"created_at", toIsoUtc(today())}, {"pending_offline", true}};
    // Its queue row is from today but the expense is from January; the expense's own date decides,
    // so its 25 stays out of the day.
    const QJsonObject oldExpense{{"id", "e2"}, {"amount", 25}, {"created_at", "2024-01-02T08:00:00Z"}, {"pending_offline", true}};
    const QJsonObject debtPayment{{"debt_id", "d1"}, {"amount", "60"}, {"note", ""}};
    struct Case {
        std::string label;
        QString period;
        // The braces below fill this in order: sales, queue rows, debts, documents, expenses,
        // products.
        OfflineOverlayData data;
        Raised by;
    };
    // A sale with neither debt nor document counts as paid in full, hence 80 in cash for the week.
    // A refused operation takes the whole sale out, its 70 of debt included. Debt payments carry
    // no date of their own and are placed by their queue row, so dp1 counts and yesterday's dp2
    // does not. For products, n1 and n2 add two and x1 takes one away, since a pending delete
    // outweighs its pending_offline mark; the unmarked one changes nothing. That leaves a rise of
    // 1.
    const std::vector<Case> cases = {
        {"credit sale pays what the debt says", "day",
         {{sale("s-credit", 100, today())}, {queued("sale", "s-credit", {}, today())}, {creditDebt}, {}, {}, {}},
         {100, 30, 0, 0, 70, 0}},
        {"document amount when there is no debt, kept within the total", "day",
         {{sale("s-doc", 100, today())}, {queued("sale", "s-doc", {}, today())}, {}, {paidDoc}, {}, {}},
         {100, 100, 0, 0, 0, 0}},
        {"sale of yesterday is not today's", "day",
         {{sale("s-old", 80, yesterday())}, {queued("sale", "s-old", {}, yesterday())}, {}, {}, {}, {}},
         {0, 0, 0, 0, 0, 0}},
        {"sale of yesterday is this week's", "week",
         {{sale("s-old", 80, yesterday())}, {queued("sale", "s-old", {}, yesterday())}, {}, {}, {}, {}},
         {80, 80, 0, 0, 0, 0}},
        {"sale whose operation was refused", "day",
         {{sale("s-credit", 100, today())}, {queued("sale", "s-credit", {}, today(), "conflict")}, {creditDebt}, {}, {}, {}},
         {0, 0, 0, 0, 0, 0}},
        {"queued expense in the period", "day",
         {{}, {queued("expense", "e1", {}, today()), queued("expense", "e2", {}, today())}, {}, {}, {expense, oldExpense}, {}},
         {0, 0, 0, 40, 0, 0}},
        {"expense whose operation is no longer pending", "day",
         {{}, {queued("expense", "e1", {}, today(), "conflict")}, {}, {}, {expense}, {}},
         {0, 0, 0, 0, 0, 0}},
        {"debt payment adds to cash and collections, not sales", "day",
         {{}, {queued("debt_payment", "dp1", debtPayment, today()), queued("debt_payment", "dp2", debtPayment, yesterday())},
          {}, {}, {}, {}},
         {0, 60, 60, 0, 0, 0}},
        {"products added and deleted", "day",
         {{}, {}, {}, {},
          {},
          {QJsonObject{{"id", "n1"}, {"pending_offline", true}}, QJsonObject{{"id", "n2"}, {"pending_offline", true}},
           QJsonObject{{"id", "x1"}, {"pending_delete", true}, {"pending_offline", true}}, QJsonObject{{"id", "old"}}}},
         {0, 0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases)
        expectRaised(overlayDashboardFigures(serverFigures(), c.data, clock, c.period, {}, {}), c.by, c.label);
}

TEST(OfflineOverlays, UnreadablePayloadsAndCountsNeverBelowZero)
{
    ManualClock clock;
    SyncQueueData broken = queued("debt_payment", "dp1", {}, today());
    // A payload that cannot be read must add nothing and must not stop the other figures:
    // collections stay at 7 below.
    broken.payloadJson = QStringLiteral("not json");
    OfflineOverlayData data;
    data.queueRows = {broken};
    // Two deletions against a count of 1.4 would fall below zero, so the result is held at 0.
    data.products = {QJsonObject{{"pending_delete", true}}, QJsonObject{{"pending_delete", true}}};
    const QJsonObject out =
        overlayDashboardFigures(QJsonObject{{"product_count", 1.4}, {"cash_total", 10}, {"debt_collections_total", "7"}},
                                data, clock, "day", {}, {});
    // toInteger gives the default when the value is missing or not a whole number, so -1 would
    // show either fault.
    EXPECT_EQ(out.value("product_count").toInteger(-1), 0);
    // The input has just cash_total, which stands in for the missing cash_received_total;
    // debt_collections_total does the same for collections_total.
    EXPECT_DOUBLE_EQ(num(out, "cash_received_total"), 10);
    EXPECT_DOUBLE_EQ(num(out, "cash_total"), 10);
    EXPECT_DOUBLE_EQ(num(out, "collections_total"), 7);
    // Sales are written as a number though the input had none, but no gross profit is made up when
    // neither sales nor costs were given.
    EXPECT_TRUE(out.value("sales_total").isDouble());
    EXPECT_FALSE(out.contains("gross_profit"));
}

TEST(OfflineOverlays, OwnerOverviewFollowsTheFigures)
{
    ManualClock clock;
    QJsonObject figures = serverFigures();
    figures.insert("cost_of_goods", "400");
    figures.insert("inventory_cost_value", 900);
    figures.insert("owner_overview", QJsonObject{{"money_to_collect", 300},
                                                 {"lifetime_sales", 5000},
                                                 {"lifetime_expenses", 1000},
                                                 {"debt_collections", 200},
                                                 {"cash_received", 4000},
                                                 {"lifetime_net_profit", 4000},
                                                 {"note", "kept"}});
    OfflineOverlayData data;
    data.sales = {sale("s1", 100, today())};
    data.debts = {QJsonObject{{"id", "s1"}, {"amount_paid", 30}, {"balance", 70}, {"pending_offline", true}}};
    // Too old for the day's figures but still waiting to be sent, so it counts in the lifetime
    // ones.
    data.expenses = {QJsonObject{{"id", "e2"}, {"amount", 25}, {"created_at", "2024-01-02T08:00:00Z"}}};
    data.queueRows = {queued("sale", "s1", {}, today()), queued("expense", "e2", {}, today()),
                      queued("debt_payment", "dp", QJsonObject{{"amount", 10}}, today())};

    const QJsonObject out = overlayDashboardFigures(figures, data, clock, "day", {}, {});
    EXPECT_DOUBLE_EQ(num(out, "cost_of_goods"), 400);
    // 1000 + 100 in sales less 400 of cost. Net takes off the day's 100 of expenses, without the
    // 25 from January.
    EXPECT_DOUBLE_EQ(num(out, "gross_profit"), 700);
    EXPECT_DOUBLE_EQ(num(out, "net_profit"), 600);
    const QJsonObject overview = out.value("owner_overview").toObject();
    EXPECT_DOUBLE_EQ(num(overview, "money_to_collect"), 370);
    EXPECT_DOUBLE_EQ(num(overview, "lifetime_sales"), 5100);
    // 1000 + 25: lifetime figures take the pending expense whatever its date.
    EXPECT_DOUBLE_EQ(num(overview, "lifetime_expenses"), 1025);
    EXPECT_DOUBLE_EQ(num(overview, "debt_collections"), 210);
    // 4000, plus the 30 paid at the sale, plus the 10 of debt payment.
    EXPECT_DOUBLE_EQ(num(overview, "cash_received"), 4040);
    // 4000 + 100 of sales - 25 of expenses; the debt payment is not profit and stays out.
    EXPECT_DOUBLE_EQ(num(overview, "lifetime_net_profit"), 4075);
    EXPECT_DOUBLE_EQ(num(overview, "inventory_value"), 900);
    // 370 to collect plus 900 of stock, the latter taken from inventory_cost_value.
    EXPECT_DOUBLE_EQ(num(overview, "known_asset_value"), 1270);
    EXPECT_EQ(overview.value("note").toString(), "kept");
}

// A credit sale kept on the device whose debt the server lists already (its
// answer is late) is in the server's figures: it is not added again, and
// its copy's balance stands in for the server debt's.
TEST(OfflineOverlays, AKeptSaleTheServerHoldsAlreadyCountsOnce)
{
    struct Case {
        const char *name;
        QJsonObject serverDebt; // what the server lists beside its figures
        double sales, outstanding;
    };
    const QJsonObject bySaleId{{"id", "d9"}, {"balance", 100}, {"offline_sale_id", "s1"}};
    // Matches the operation id that queued() gives to the sale s1.
    const QJsonObject byOperation{{"id", "d9"}, {"balance", 100}, {"operation_id", "op-s1"}};
    const QJsonObject another{{"id", "d9"}, {"balance", 100}, {"offline_sale_id", "s2"}};
    // When the debt names the sale, the server's 1000 already holds it and sales stay put. Its
    // debt of 100 comes out of the 300 and the copy's 70 goes in, which gives 270. Otherwise the
    // sale is new to the server: sales rise to 1100 and the outstanding debt to 370.
    const Case cases[] = {
        {"named by the sale's device id", bySaleId, 1000, 300 - 100 + 70},
        {"named by the sale's operation", byOperation, 1000, 300 - 100 + 70},
        {"another sale's debt", another, 1100, 300 + 70},
        {"no server debt read", QJsonObject(), 1100, 300 + 70},
    };
    ManualClock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OfflineOverlayData data;
        data.sales = {sale("s1", 100, today())};
        // 30 paid on the copy meanwhile.
        data.debts = {QJsonObject{{"id", "s1"}, {"amount_paid", 30}, {"balance", 70}, {"pending_offline", true}}};
        data.queueRows = {queued("sale", "s1", {}, today())};
        // The empty object means no debt was read, so the list stays empty and does not get a
        // blank row.
        if (!c.serverDebt.isEmpty())
            data.serverDebts = {c.serverDebt};
        const QJsonObject out = overlayDashboardFigures(serverFigures(), data, clock, "day", {}, {});
        EXPECT_DOUBLE_EQ(num(out, "sales_total"), c.sales);
        EXPECT_DOUBLE_EQ(num(out, "outstanding_customer_debt"), c.outstanding);
    }
}

// A payment kept on the debt of a sale still queued raises the copy's
// "amount_paid" and waits as an operation of its own: the cash counts it once.
TEST(OfflineOverlays, APaymentWaitingOnTheDebtOfAQueuedSaleCountsOnceInTheCash)
{
    ManualClock clock;
    OfflineOverlayData data;
    data.sales = {sale("s1", 100, today())};
    // 10 paid at the sale, then 30 on its debt while the sale waits.
    data.debts = {QJsonObject{{"id", "s1"}, {"amount_paid", 40}, {"balance", 60}, {"pending_offline", true}}};
    data.queueRows = {queued("sale", "s1", {}, today()),
                      queued("debt_payment", "p1", QJsonObject{{"debt_id", "s1"}, {"amount", 30}}, today(10))};
    // The payment names s1 as its debt, which is how it can be told to be part of the copy's
    // amount.
    const QJsonObject out = overlayDashboardFigures(serverFigures(), data, clock, "day", {}, {});
    // Cash rises by 40. Adding the copy's 40 and the payment's 30 would give 70 and count the
    // payment twice. Collections rise by the 30 alone, as the first 10 was taken at the sale.
    expectRaised(out, Raised{100, 10 + 30, 30, 0, 60, 0}, "sale and payment waiting");
}

