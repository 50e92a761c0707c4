/*
 * Feeds hand-built report and row objects to the My Sales rule functions and compares the words,
 * amounts and flags that come back. No screen is opened and no server is asked. The app state from
 * the fixture supplies the currency, while reportOf wraps a summary into a whole report. The cases
 * lean on loose input: numbers sent as text, absent counts, flags of the wrong type and dates that
 * cannot be read. One test also lays sale tiles out, because the recent list depends on their
 * equal height.
 */
#include "features/reports/MySalesRules.h"

#include "support/TestApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Sets the shop's currency before a test formats any money; the expected texts such as "TZS 1,000"
// rest on it. The constructor body runs after app is built, so app.state is ready there.
struct RulesFixture {
    RulesFixture() { app.state->currencyProvider.setForBusiness(QStringLiteral("TZS")); }
    TestApp app;
    AppState &state() { return *app.state; }
};

// Keys in extra land at the top level of the report, beside the summary and not inside it. They
// are inserted last, so an extra key with the name of a default, such as seller_name, replaces
// that default.
QJsonObject reportOf(QJsonObject summary, QJsonObject extra = {})
{
    QJsonObject report{{"summary", summary}, {"seller_name", "Neema"}, {"start_date", "2024-03-06"}, {"end_date", "2024-03-06"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        report.insert(it.key(), it.value());
    return report;
}

} // namespace

TEST(MySalesRules, TheHeadlineFollowsTheViewAndTheMoneyReceived)
{
    RulesFixture f;
    struct Case {
        QJsonObject report;
        QString title, figure, caption, posSales;
    };
    // Amounts may come as numbers or as text: the second case sends sales_total as "1000" and
    // still reads TZS 1,000. When money was received but no sales total came, as in the last case,
    // the POS sales text stays empty and does not read TZS 0.
    const Case cases[] = {
        // own sales, nothing received: the sales total and the sale count
        {reportOf({{"sales_total", 1000}, {"sales_count", 4}}), "My sales performance", "TZS 1,000", "4 completed sales", ""},
        // own sales with money received: the received figure first, then the POS sales
        {reportOf({{"sales_total", "1000"}, {"sales_count", 4}, {"amount_received", 300}, {"payments_received_count", 2}}),
         "My sales performance", "TZS 300", "Amount received • 2 payments", "POS sales TZS 1,000"},
        // the counter shows its collections even at 0; an absent count reads 0
        {reportOf({{"sales_total", 0}}, {{"is_counter_view", true}}), "Counter collections", "TZS 0",
         "Amount received • 0 payments", ""},
        // the overview wins over the counter flag; only true counts
        {reportOf({{"sales_total", 50}, {"sales_count", 1}}, {{"is_business_overview", true}, {"is_counter_view", "true"}}),
         "Business sales performance", "TZS 50", "1 completed sale", ""},
        // one payment is one payment, not "1 payments"
        {reportOf({{"amount_received", 5000}, {"payments_received_count", 1}}), "My sales performance", "TZS 5,000",
         "Amount received • 1 payment", ""},
    };
    for (const Case &c : cases) {
        const MySalesHeadline h = mySalesHeadline(f.state(), c.report);
        EXPECT_EQ(h.title, c.title);
        EXPECT_EQ(h.figure, c.figure) << c.title.toStdString();
        EXPECT_EQ(h.caption, c.caption) << c.title.toStdString();
        EXPECT_EQ(h.posSales, c.posSales) << c.title.toStdString();
        // No case overrides the seller or the dates of reportOf, so one expected line fits them
        // all.
        EXPECT_EQ(h.line, "Neema • 2024-03-06 to 2024-03-06");
    }
}

TEST(MySalesRules, CollectionsShowForCountersMoneyPaymentsAndTables)
{
    struct Case {
        QJsonObject report;
        bool shown;
    };
    // The block shows for a counter, for an amount above zero (text such as "0.5" counts), or for
    // a row in one of the lists, even an empty object. A sales total alone does not open it, and a
    // count that is no number, "abc", is taken as none.
    const Case cases[] = {
        {reportOf({{"sales_total", 100}}), false},
        {reportOf({}, {{"is_counter_view", true}}), true},
        {reportOf({{"amount_received", "0.5"}}), true},
        {reportOf({}, {{"payments_received", QJsonArray{QJsonObject{}}}}), true},
        {reportOf({{"table_orders_count", 1}}), true},
        {reportOf({{"table_orders_count", "abc"}}), false},
        {reportOf({}, {{"service_orders", QJsonArray{QJsonObject{}}}}), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(showsCollections(c.report), c.shown) << QJsonDocument(c.report).toJson().toStdString();
}

TEST(MySalesRules, SaleTilesReadTheirItemsAndDates)
{
    RulesFixture f;
    // The three items walk down the choice of name: product_name first, then description, then the
    // plain word Item. The quantities also show that 2 is written without decimals while 1.5 keeps
    // its half.
    const QJsonObject items{{"receipt_number", "RCT-0007"}, {"recorded_by", "Juma"}, {"total", 4500},
                            {"created_at", "2024-03-06T08:30:00Z"},
                            {"items", QJsonArray{QJsonObject{{"quantity", 2}, {"product_name", "Sugar"}},
                                                 QJsonObject{{"quantity", 1.5}, {"description", "Rice"}},
                                                 QJsonObject{{"quantity", 1}}}}};
    // The last argument asks for the overview's form of the tile, in which the name of who
    // recorded the sale follows the receipt number.
    RecordTile tile = saleTile(f.state(), items, true);
    EXPECT_EQ(tile.title, "RCT-0007 • Juma");
    EXPECT_EQ(tile.subtitle, "2 × Sugar, 1.5 × Rice, 1 × Item");
    ASSERT_EQ(tile.lines.size(), 1);
    // 08:30 UTC becomes 11:30, so this text holds only where the tests run with a local time three
    // hours ahead of UTC. The order tile's 12:00 further down rests on the same offset.
    EXPECT_EQ(tile.lines[0].text, "6 Mar 2024, 11:30"); // local time
    EXPECT_EQ(tile.trailing, "TZS 4,500");
    EXPECT_TRUE(tile.button.shown());
    EXPECT_FALSE(tile.pending);

    // No items, no count, no date: "- items" and an empty date; not pending, so it can be voided.
    tile = saleTile(f.state(), QJsonObject{{"receipt_number", "RCT-0008"}, {"total", 10}}, false);
    EXPECT_EQ(tile.title, "RCT-0008");
    EXPECT_EQ(tile.subtitle, "- items");
    // value(0) gives an empty line when the list has none, so this check passes for a missing line
    // as well as for an empty one, where lines[0] would read out of range.
    EXPECT_EQ(tile.lines.value(0).text, "");
    // Without an items array the tile falls back on item_count, and a date that cannot be parsed
    // becomes empty text instead of a wrong day.
    tile = saleTile(f.state(), QJsonObject{{"item_count", 3}, {"created_at", "not a date"}}, false);
    EXPECT_EQ(tile.subtitle, "3 items");
    EXPECT_EQ(tile.lines.value(0).text, "");

    // A pending sale shows the upload icon and no button.
    tile = saleTile(f.state(), QJsonObject{{"pending_offline", true}, {"total", 1}}, false);
    EXPECT_TRUE(tile.pending);
    EXPECT_EQ(tile.iconName, "cloud_upload");
    EXPECT_FALSE(tile.button.shown());
}

TEST(MySalesRules, EverySaleTileHasTheOneHeightTheRecentListMeasuresOnce)
{
    // The recent sales list measures its first row for all of them: a sale
    // tile of any kind must be as tall as any other, in a narrow list too.
    RulesFixture f;
    // Forty items and, below, a receipt number of 120 letters are far too wide for either list
    // width. If a tile wrapped its text to more lines, its height would differ from the short
    // sale's.
    QJsonArray manyItems;
    for (int i = 0; i < 40; ++i)
        manyItems.append(QJsonObject{{"quantity", i + 1}, {"product_name", "A product with a rather long name"}});
    const QJsonObject synced{{"receipt_number", "RCT-0007"}, {"total", 4500}, {"created_at", "2024-03-06T08:30:00Z"},
                             {"items", QJsonArray{QJsonObject{{"quantity", 2}, {"product_name", "Sugar"}}}}};
    QJsonObject longSale = synced;
    longSale.insert("items", manyItems);
    longSale.insert("receipt_number", QString(120, QLatin1Char('R')));
    QJsonObject pending = synced;
    pending.insert("pending_offline", true);
    // Built from the pending sale, so it carries both the pending flag and the reason for the
    // refusal.
    QJsonObject refused = pending;
    refused.insert("sync_refused", "Product is archived");
    const QJsonObject bare{{"receipt_number", "RCT-0008"}};
    const QFont font;
    for (int width : {320, 900}) {
        // The refusal is copied onto the tile here, after saleTile has made it; for sales without
        // sync_refused it is an empty text. The result is the height the layout worked out, which
        // may differ from that of the rectangle passed in.
        const auto heightOf = [&](const QJsonObject &sale, bool overview) {
            RecordTile tile = saleTile(f.state(), sale, overview);
            tile.refusal = sale.value("sync_refused").toString();
            return layoutRecordTile(tile, QRect(0, 0, width, RecordTileDelegate::kTileHeight), font, false).height;
        };
        // The short synced sale sets the measure at each width, and the other kinds must match it
        // in both the own view and the overview.
        const int one = heightOf(synced, false);
        for (const QJsonObject &sale : {longSale, pending, refused, bare}) {
            EXPECT_EQ(heightOf(sale, false), one) << width << " " << QJsonDocument(sale).toJson().toStdString();
            EXPECT_EQ(heightOf(sale, true), one) << width;
        }
    }
}

TEST(MySalesRules, TeamOrderPaymentAndProductTiles)
{
    RulesFixture f;
    // The trailing amount adds the POS sales and the money received: 100 + "50" gives TZS 150.
    // Parts without a value are left out of the subtitle, so Asha's row reads just "1 POS sale".
    RecordTile team = teamTile(f.state(), QJsonObject{{"name", "Juma"}, {"sales_count", 3}, {"sales_total", 100},
                                                      {"amount_received", "50"}, {"table_orders_count", 2}, {"items_sold", 7}});
    EXPECT_EQ(team.trailing, "TZS 150");
    EXPECT_EQ(team.subtitle, "3 POS sales · 2 table orders · received TZS 50 · 7 items");
    team = teamTile(f.state(), QJsonObject{{"name", "Asha"}, {"sales_count", 1}, {"sales_total", 100}});
    EXPECT_EQ(team.subtitle, "1 POS sale");
    EXPECT_EQ(team.trailing, "TZS 100");

    const QJsonObject partly{{"label", "Table 4"}, {"attendant_name", "Juma"}, {"payment_status", "partially_paid"},
                             {"balance", 2000}, {"total_amount", 5000}, {"completed", true}, {"given_count", 3}};
    RecordTile order = orderTile(f.state(), partly, true, false);
    EXPECT_EQ(order.title, "Table 4 • Juma");
    EXPECT_EQ(order.subtitle, "Partially paid · Balance TZS 2,000 · Completed");
    // waiting is absent from the row and reads 0, so the line keeps both counts.
    EXPECT_EQ(order.lines.value(0).text, "Given 3 · Waiting 0");
    EXPECT_EQ(order.trailing, "TZS 5,000");

    const QJsonObject paid{{"label", "Table 2"}, {"total_amount", 800}, {"created_at", "2024-03-06T09:00:00Z"}};
    order = orderTile(f.state(), paid, false, true);
    EXPECT_EQ(order.title, "Table 2");
    // The row has no payment_status, so the word Paid is not read from it; the absent given count
    // reads 0.
    EXPECT_EQ(order.subtitle, "Paid · Given 0");
    EXPECT_EQ(order.lines.value(0).text, "6 Mar 2024, 12:00"); // created_at when updated_at is absent

    RecordTile payment = paymentTile(f.state(), QJsonObject{{"label", "Table 2"}, {"amount", 800}}, false);
    // Neither a method nor a recorder is in the row: the method falls back to Cash and the name to
    // Staff.
    EXPECT_EQ(payment.subtitle, "Cash · by Staff");
    EXPECT_EQ(payment.trailing, "TZS 800");

    RecordTile product = productTile(f.state(), QJsonObject{{"product_name", "Soda"}, {"seller_name", "Juma"},
                                                            {"quantity", 4}, {"total", 4000}}, true);
    // With the seller's name in front the quantity is written in lower case, and without it the
    // text starts with a capital.
    EXPECT_EQ(product.subtitle, "Juma · qty 4");
    product = productTile(f.state(), QJsonObject{{"product_name", "Soda"}, {"quantity", 4}}, false);
    EXPECT_EQ(product.subtitle, "Qty 4");
}

TEST(MySalesRules, MethodsReadAsWordsAndAShopWithoutTablesGetsNoTablesBlock)
{
    RulesFixture f;
    // received_by_method sits at the top level of the report. Its lines keep the order of the
    // array, and the key mobile_money is turned into words.
    const QJsonObject methods = reportOf({{"amount_received", 7000}},
                                         {{"received_by_method", QJsonArray{QJsonObject{{"method", "mobile_money"}, {"total", 5000}},
                                                                            QJsonObject{{"method", "cash"}, {"total", 2000}}}}});
    EXPECT_EQ(receivedByMethodLines(f.state(), methods),
              (QStringList{"Mobile Money: TZS 5,000", "Cash: TZS 2,000"}));
    const RecordTile payment =
        paymentTile(f.state(), QJsonObject{{"label", "Debt"}, {"payment_method", "mobile_money"}, {"recorded_by", "Asha"}}, false);
    EXPECT_EQ(payment.subtitle, QString::fromUtf8("Mobile Money · by Asha"));

    struct Case {
        const char *name;
        QJsonObject report;
        bool tables;
        QString heading;
    };
    // Table orders, a listed paid order or given items, even as the text "4", are each enough for
    // the tables block; money alone is not. The counter flag outranks the tables in the heading:
    // the last case has both and reads "Amount you received".
    const Case cases[] = {
        {"a retail shop that took money", reportOf({{"amount_received", 7000}, {"payments_received_count", 2}}), false,
         "Amount Received"},
        {"a bar with table orders", reportOf({{"amount_received", 7000}, {"table_orders_count", 3}}), true,
         "Amount received (tables)"},
        {"paid orders listed without a count",
         reportOf({{"amount_received", 100}}, {{"service_orders_paid", QJsonArray{QJsonObject{{"label", "T1"}}}}}), true,
         "Amount received (tables)"},
        {"items given at tables", reportOf({{"table_given_items", "4"}}), true, "Amount received (tables)"},
        {"a counter", reportOf({{"table_orders_count", 3}}, {{"is_counter_view", true}}), true, "Amount you received"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showsTables(c.report), c.tables);
        EXPECT_EQ(collectionsHeading(f.state(), c.report), c.heading);
    }
}
