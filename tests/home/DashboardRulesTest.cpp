/*
 * Feeds small JSON answers and plain values to the dashboard's rule functions and compares the
 * numbers, flags and text keys that come back. Most tests hold a table of cases and loop over it,
 * so a new situation is usually a new row rather than new code. The loops use EXPECT and stream
 * the case's name or input, so one wrong row is reported and the rows after it still run. No state
 * passes between tests; the two helpers below read a number out of a result and build numbered
 * debt rows.
 */
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/ShellNavigationRules.h"
#include "features/home/DashboardRules.h"
#include "sync/DashboardData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

double num(const QJsonObject &o, const char *key) { return valueNumber(o.value(QLatin1String(key))); }

// The ids run from "0" to count - 1, so a row's id tells its original position. OpenDebtsSection
// relies on this to see which rows survive the cut.
QJsonArray rows(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", QString::number(i)}, {"balance", 10}});
    return out;
}

} // namespace

// Net profit is gross profit less expenses, and gross profit is sales less cost. What varies
// between the cases is where the cost comes from: the answer itself, the summary, or the lifetime
// margin.
TEST(DashboardRules, ProfitIsCompletedFromTheReportsThatHaveIt)
{
    // A lifetime margin of 500 / 2000 = 25%. On sales of 1000 that gives a gross profit of 250 and
    // a cost of 750, and expenses of 100 leave a net profit of 150.
    const QJsonObject overview{{"lifetime_sales", 2000}, {"lifetime_gross_profit", 500}};
    struct Case {
        const char *name;
        QJsonObject answer;
        QJsonObject summary;
        double cost, gross, net;
    };
    // The figures of the first case do not add up on purpose: 1000 - 7 is not 1, so recomputing a
    // complete answer would show. In the scaled cases the summary's cost of 400 on sales of 800
    // becomes 400 * 1000 / 800 = 500. A margin of 300 / 100 would give a gross profit of 3000 and
    // a cost of -2000; the cost stops at 0 and the gross profit at the sales, 1000.
    const Case cases[] = {
        {"complete answer kept", {{"sales_total", 1000}, {"cost_of_goods", 7}, {"gross_profit", 1}, {"net_profit", 3}},
         {{"sales", 800}, {"cost_of_goods", 400}}, 7, 1, 3},
        {"cost scaled to the dashboard's sales", {{"sales_total", 1000}, {"expense_total", 0}},
         {{"sales", 800}, {"cost_of_goods", 400}}, 500, 500, 500},
        {"sales within 0.01 not scaled", {{"sales_total", 1000}}, {{"sales", 999.995}, {"cost_of_goods", 400}}, 400, 600, 600},
        {"summary without sales not scaled", {{"sales_total", "1000"}, {"expense_total", "100"}},
         {{"cost_of_goods", 300}}, 300, 700, 600},
        {"loss after expenses", {{"sales_total", 1000}, {"expense_total", 750}},
         {{"sales", 800}, {"cost_of_goods", 400}}, 500, 500, -250},
        {"lifetime margin", {{"sales_total", 1000}, {"expense_total", 100}, {"owner_overview", overview}}, {}, 750, 250, 150},
        {"lifetime margin above 100% keeps the cost at 0",
         {{"sales_total", 1000}, {"owner_overview", QJsonObject{{"lifetime_sales", 100}, {"lifetime_gross_profit", 300}}}},
         {}, 0, 1000, 1000},
        {"no lifetime sales: own cost", {{"sales_total", 1000}, {"cost_of_goods", 200}, {"expense_total", 50},
                                        {"owner_overview", QJsonObject{{"lifetime_sales", 0}}}}, {}, 200, 800, 750},
        {"null cost counts 0", {{"sales_total", 90}, {"cost_of_goods", QJsonValue::Null}}, {}, 0, 90, 90},
    };
    for (const Case &c : cases) {
        const QJsonObject out = completeDashboardProfit(c.answer, c.summary);
        // The tolerance absorbs rounding from the division but still tells scaled from unscaled:
        // scaling 400 from sales of 999.995 to 1000 would give about 400.002, far outside 1e-9.
        EXPECT_NEAR(num(out, "cost_of_goods"), c.cost, 1e-9) << c.name;
        EXPECT_NEAR(num(out, "gross_profit"), c.gross, 1e-9) << c.name;
        EXPECT_NEAR(num(out, "net_profit"), c.net, 1e-9) << c.name;
    }
}

// The cases fix an order of preference. A known asset value replaces the sum altogether; otherwise
// stock at cost is added to the money to collect, 500 + 20 = 520, and the customer debt of 300
// counts only when that field is absent, 500 + 300 = 800. An empty answer is worth 0.
TEST(DashboardRules, BusinessValue)
{
    struct Case {
        QJsonObject answer;
        double value;
    };
    const Case cases[] = {
        {{{"inventory_cost_value", 500}, {"owner_overview", QJsonObject{{"known_asset_value", 9000}}}}, 9000},
        {{{"inventory_cost_value", 500}, {"money_to_collect", 20}, {"outstanding_customer_debt", 300}}, 520},
        {{{"inventory_cost_value", "500"}, {"outstanding_customer_debt", 300}}, 800},
        {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(dashboardBusinessValue(c.answer), c.value) << QString::fromUtf8(QJsonDocument(c.answer).toJson()).toStdString();
}

TEST(DashboardRules, SellCardNamesThePeriod)
{
    // "custom" and "all" share one key, while "day" is the one period whose key is a different
    // word of its own, "today".
    const std::pair<const char *, const char *> cases[] = {
        {"day", "today"},     {"yesterday", "yesterday"}, {"week", "week"},           {"month", "month"},
        {"year", "year"},     {"custom", "custom_period"}, {"all", "custom_period"},
    };
    for (const auto &[period, key] : cases)
        EXPECT_EQ(sellCardPeriodKey(QString::fromLatin1(period)), QString::fromLatin1(key)) << period;
}

TEST(DashboardRules, WorkAreaCardsSitTwoOrFourToARow)
{
    struct Case {
        int width, columns, cardWidth;
    };
    // The layout changes between 819 and 820. The expected widths fit gaps of 10 between cards
    // with the fraction dropped: (819 - 10) / 2 = 404 and (820 - 3 * 10) / 4 = 197. At width 0 the
    // same sum is negative, and the card width must be 0 instead.
    const Case cases[] = {{819, 2, 404}, {820, 4, 197}, {1200, 4, 292}, {300, 2, 145}, {0, 2, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(workAreaColumns(c.width), c.columns) << c.width;
        // The expected column count is passed, not the one workAreaColumns returned, so a wrong
        // column count does not also fail the width check.
        EXPECT_EQ(workAreaCardWidth(c.width, c.columns), c.cardWidth) << c.width;
    }
}

TEST(DashboardRules, CardBadgeText)
{
    // 99 is the last count written out and 100 the first shown as "99+". Zero and negative counts
    // give an empty text.
    const std::pair<int, const char *> cases[] = {{100, "99+"}, {99, "99"}, {1, "1"}, {0, ""}, {-3, ""}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(navBadgeText(count), QString::fromLatin1(text)) << count;
}

TEST(DashboardRules, UnpaidTablesBlock)
{
    // The row's balance is 0 while one case expects an amount of 30, which shows that the amount
    // is read from the total field and is not summed from the rows.
    const QJsonArray one{QJsonObject{{"id", "t1"}, {"label", "Table 4"}, {"balance", 0}}};
    struct Case {
        const char *name;
        QJsonObject answer;
        bool shown;
        int rows;
        double amount;
        bool decideBelow;
    };
    // The block shows when there is an amount or at least one row. The last case matters for the
    // lookup order: a top-level 0 is a present value, so the overview's 30 must not replace it.
    const Case cases[] = {
        {"nothing", {{"outstanding_table_unpaid", 0}}, false, 0, 0, false},
        {"zero amount with a row", {{"outstanding_table_unpaid", 0}, {"outstanding_table_unpaid_orders", one}}, true, 1, 0, true},
        {"amount without rows", {{"outstanding_table_unpaid", "45"}}, true, 0, 45, false},
        {"read inside the overview",
         {{"owner_overview", QJsonObject{{"outstanding_table_unpaid", 30}, {"outstanding_table_unpaid_orders", one}}}}, true, 1, 30, true},
        {"top level before the overview",
         {{"outstanding_table_unpaid", 0}, {"owner_overview", QJsonObject{{"outstanding_table_unpaid", 30}}}}, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        const UnpaidTables tables = unpaidTablesOf(c.answer);
        EXPECT_EQ(tables.shown(), c.shown) << c.name;
        EXPECT_EQ(tables.rows.size(), c.rows) << c.name;
        EXPECT_DOUBLE_EQ(tables.amount, c.amount) << c.name;
        // Compared as a yes or no: the key that points to the rows below is expected exactly when
        // there are rows. Which other key is returned without rows is left open here.
        EXPECT_EQ(unpaidTablesSubtitleKey(tables) == QStringLiteral("unpaid_tables_decide_below"), c.decideBelow) << c.name;
    }
}

TEST(DashboardRules, OpenDebtsSection)
{
    // The total decides whether the section shows, not the list: half a unit of debt is enough,
    // and three listed debts with a total of 0 are not.
    EXPECT_TRUE(debtsSectionShown(QJsonObject{{"outstanding_customer_debt", 0.5}}));
    EXPECT_FALSE(debtsSectionShown(QJsonObject{{"outstanding_customer_debt", 0}, {"debts", rows(3)}}));
    EXPECT_FALSE(debtsSectionShown(QJsonObject{}));
    QList<QJsonObject> debts;
    for (const QJsonValue &v : rows(15))
        debts << v.toObject();
    const QList<QJsonObject> shown = dashboardDebtRows(debts);
    // ASSERT leaves the test here on a wrong size, because last() below needs a list that is not
    // empty. With 15 debts going in, a last id of "11" shows that the first twelve are kept in
    // their order.
    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown.last().value("id").toString(), "11");
    EXPECT_EQ(dashboardDebtRows(debts.mid(0, 3)).size(), 3);
}

TEST(DashboardRules, AddStockQuantityMustReadAsAPositiveNumber)
{
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"5", 5.0},          {" 2.5 ", 2.5},      {"0", std::nullopt},   {"", std::nullopt}, {"abc", std::nullopt},
        {"1,000", std::nullopt}, {"-2", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto &[text, quantity] : cases)
        EXPECT_EQ(addStockQuantity(QString::fromLatin1(text)), quantity) << text;
}

TEST(DashboardRules, SynchronizedOnlyOnlineWithAnAnsweringServerAndNothingQueued)
{
    struct Case {
        bool online;
        bool serverAnswers;
        int pending;
        bool synced;
    };
    // Nothing queued means exactly 0: a count of -1 is not taken as an empty queue. The fifth case
    // has an empty queue and a connection, so the silent server alone must be enough to refuse the
    // badge.
    const Case cases[] = {{true, true, 0, true},   {true, true, 1, false},  {false, true, 0, false},
                          {true, true, -1, false}, {true, false, 0, false}, {true, false, 5, false}};
    for (const Case &c : cases)
        EXPECT_EQ(dashboardShowsSynced(c.online, c.serverAnswers, c.pending), c.synced)
            << c.online << " " << c.serverAnswers << " " << c.pending;
}

TEST(DashboardRules, DueDateIsWrittenTheLanguagesWay)
{
    struct Case {
        const char *language;
        const char *sent;
        const char *shown;
    };
    // A timestamp is shown as its date alone. A value that is not a date comes back as it was
    // sent, so "soon" stays readable, and an empty value stays empty.
    const Case cases[] = {
        {"en", "2026-12-15", "15 Dec 2026"},
        {"en", "2026-12-15T09:30:00Z", "15 Dec 2026"},
        {"sw", "2026-12-15", "15 Des 2026"},
        {"en", "soon", "soon"},
        {"en", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dueDateText(QString::fromLatin1(c.language), QString::fromLatin1(c.sent)), QString::fromUtf8(c.shown))
            << c.language << " " << c.sent;
}
