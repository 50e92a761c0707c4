/*
 * Feeds hand-written server replies through the two readers, fromRetailPerformance for shops and
 * fromFinanceSummary for money in and out, and checks the figures, changes, slices and trend
 * points they give. Those results then go on to financialHeadlines, financialDonut and
 * financialTrendScale, whose texts, colours and axis positions are compared with literal values.
 * The small helpers that do rounding, labels and tones are also called directly at their limits.
 * The tests share constants but no changing state, so they can run in any order.
 */
#include "core/FinancialOverview.h"
#include "core/Json.h"

#include <QJsonArray>
#include <cmath>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// The expected titles and badge texts are written in English, so the calls here that take a
// language get this one.
const QString kEn = QStringLiteral("en");

// Builds an expected slice. Leaving the label out gives an empty optional, which does not equal an
// optional holding an empty string, so a test has to say which of the two it expects.
FinancialSlice slice(const char *key, double amount, std::optional<QString> label = std::nullopt)
{
    return FinancialSlice{QString::fromUtf8(key), amount, std::move(label)};
}

// The amount stays a QJsonValue so that a row can hold a number or a text such as "1,200". Row
// order is kept, and it matters: when no row is above 0 the first one is the one shown.
QJsonArray rowsOf(std::initializer_list<std::pair<const char *, QJsonValue>> rows)
{
    QJsonArray list;
    for (const auto &[name, amount] : rows)
        list.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("amount"), amount}});
    return list;
}

// An empty comparison is left out of the body altogether, so the default argument stands for a
// reply with no comparison key, not one with an empty object.
QJsonObject retailBody(const QJsonObject &summary, const QJsonObject &comparison = {})
{
    QJsonObject body{{QStringLiteral("summary"), summary}};
    if (!comparison.isEmpty())
        body.insert(QStringLiteral("comparison"), comparison);
    return body;
}

// The figures agree with each other: 1000 less 300 and 200 leaves the net profit of 500, a margin
// of 50%. Counting the purchases as well would make the expenses 590 and add a third expense
// slice.
const QJsonObject kShopSummary{
    {"sales", 1000}, {"cost_of_goods", 300}, {"expenses", 200}, {"total_expenses", 0}, {"net_profit", 500},
    {"purchases", 90}}; // stock bought: reaches the expenses through the cost of goods, never on top

// Takes the names out as one list, so a single comparison checks their number, order and text.
std::vector<QString> legendNames(const FinancialDonutModel &m)
{
    std::vector<QString> out;
    for (const auto &l : m.legend)
        out.push_back(l.name);
    return out;
}

// The amount text holds both the money and the share in brackets, so comparing it checks the
// formatting and the percentage together.
std::vector<QString> legendAmounts(const FinancialDonutModel &m)
{
    std::vector<QString> out;
    for (const auto &l : m.legend)
        out.push_back(l.amountText);
    return out;
}

} // namespace

// Follows one reply the whole way, from JSON to figures, headline texts and donut legends, with no
// server margin and no comparison to lean on.
TEST(FinancialOverviewRetail, ShopSummaryWithoutComparisonGivesFiguresBadgesAndSlices)
{
    const auto data = FinancialOverviewData::fromRetailPerformance(retailBody(kShopSummary));

    EXPECT_DOUBLE_EQ(data.revenue, 1000);
    EXPECT_DOUBLE_EQ(data.expenses, 500); // total expenses 0: cost of goods plus running expenses
    EXPECT_DOUBLE_EQ(data.profit, 500);
    EXPECT_DOUBLE_EQ(data.profitMargin, 50);
    EXPECT_EQ(data.incomeSlices, (std::vector<FinancialSlice>{slice("sales", 1000)}));
    EXPECT_EQ(data.expenseSlices, (std::vector<FinancialSlice>{slice("cogs", 300), slice("operating_expenses", 200)}));

    // This gives back a function bound to the currency. The headlines and both donuts receive the
    // same one, so their amounts are written alike.
    const auto money = financialMoneyText(QStringLiteral("TZS"));
    const auto headlines = financialHeadlines(data, kEn, money);
    // The loop below indexes four entries, so a different count has to stop the test here instead
    // of reading past the end.
    ASSERT_EQ(headlines.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected{
        {"Total Revenue", "TZS 1,000"}, {"Total Expenses", "TZS 500"}, {"Net Profit", "TZS 500"}, {"Profit Margin", "50.0%"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(headlines[i].title, expected[i].first);
        EXPECT_EQ(headlines[i].value, expected[i].second);
        EXPECT_EQ(headlines[i].badge.direction, FinancialChangeBadge::Direction::None);
        // Said once, on the first figure.
        EXPECT_EQ(headlines[i].badge.text, i == 0 ? QStringLiteral("No Previous Period Data") : QString());
    }

    const auto income = financialDonut(QStringLiteral("income_summary"), data.incomeSlices, kEn, money);
    EXPECT_EQ(income.title, QStringLiteral("Income Summary"));
    EXPECT_TRUE(income.hasSections);
    EXPECT_EQ(legendNames(income), std::vector<QString>{"Sales"});
    EXPECT_EQ(legendAmounts(income), std::vector<QString>{"TZS 1,000 (100.0%)"});

    const auto expense = financialDonut(QStringLiteral("expense_summary"), data.expenseSlices, kEn, money);
    EXPECT_EQ(legendNames(expense), (std::vector<QString>{"Cost of Goods Sold", "Operating Expenses"}));
    // Shares are taken of the sum of the slices: 300 / 500 is 60% and 200 / 500 is 40%.
    EXPECT_EQ(legendAmounts(expense), (std::vector<QString>{"TZS 300 (60.0%)", "TZS 200 (40.0%)"}));
    // Colours go by position in the legend, not by what the slice stands for.
    EXPECT_EQ(expense.legend[0].color, QColor("#2563EB"));
    EXPECT_EQ(expense.legend[1].color, QColor("#60A5FA"));
}

// Covers the choice between a figure the server sends and one worked out here. A sent total or
// margin is used when it is above 0; otherwise it is derived.
TEST(FinancialOverviewRetail, FiguresAndFallbacksFromTheSummary)
{
    struct Case {
        const char *name;
        QJsonObject summary;
        double expenses;
        double margin;
        std::vector<FinancialSlice> income;
        std::vector<FinancialSlice> expense;
    };
    // In the first case the sent total of 400 beats 100 + 50, and the margin stays 42 although 400
    // / 800 would be 50; the slices still show 100 and 50. In the second, "2,000" is read with its
    // separator and -500 / 2000 gives -25. In the third, unreadable text counts as 0, and with no
    // sales the margin is 0 instead of a division by zero. Zero slices are dropped unless all are
    // zero, when the first stays.
    const std::vector<Case> cases{
        {"total expenses win when above 0, server margin kept",
         {{"sales", 800}, {"cost_of_goods", 100}, {"expenses", 50}, {"total_expenses", 400}, {"net_profit", 400},
          {"profit_margin_percent", 42}, {"debt_collections", 120}, {"purchases", 70}},
         400, 42,
         {slice("sales", 800), slice("other_income", 120)},
         // The stock purchases (70) are already inside the cost of goods sold.
         {slice("cogs", 100), slice("operating_expenses", 50)}},
        {"negative server margin recomputed from net profit",
         {{"sales", "2,000"}, {"net_profit", -500}, {"profit_margin_percent", -10}},
         0, -25,
         {slice("sales", 2000)},
         {slice("cogs", 0)}},
        {"nothing sold: margin 0, zero slices keep the first",
         {{"net_profit", "abc"}},
         0, 0,
         {slice("sales", 0)},
         {slice("cogs", 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = FinancialOverviewData::fromRetailPerformance(retailBody(c.summary));
        EXPECT_DOUBLE_EQ(data.expenses, c.expenses);
        EXPECT_DOUBLE_EQ(data.profitMargin, c.margin);
        EXPECT_EQ(data.incomeSlices, c.income);
        EXPECT_EQ(data.expenseSlices, c.expense);
    }
}

// A reply of the wrong shape must read like an empty one, giving figures of 0 and no failure.
TEST(FinancialOverviewRetail, MissingOrMistypedSummaryGivesZeroFiguresAndPlaceholderSlices)
{
    // The second body has the keys but the wrong types: text and a number where objects belong,
    // and text where the trend array belongs.
    for (const QJsonObject &body : {QJsonObject{}, QJsonObject{{"summary", "oops"}, {"comparison", 5}, {"trend", "x"}}}) {
        const auto data = FinancialOverviewData::fromRetailPerformance(body);
        EXPECT_EQ(data.revenue, 0);
        EXPECT_EQ(data.expenses, 0);
        // A change that was not sent must stay empty. Were it read as 0, the badge would show an
        // upward arrow and "0.0%" for a comparison nobody made.
        EXPECT_FALSE(data.revenueChange.has_value());
        EXPECT_TRUE(data.trend.empty());
        // One slice at 0 remains so that the donut legend still has a line to show.
        EXPECT_EQ(data.incomeSlices, std::vector<FinancialSlice>{slice("sales", 0)});
        EXPECT_EQ(data.expenseSlices, std::vector<FinancialSlice>{slice("cogs", 0)});
    }
}

TEST(FinancialOverviewChange, ComparisonPercentsBecomeBadges)
{
    // The four values cover a fall, a rise, text that is no number, and null. The last two must
    // give an empty change, not 0.
    const QJsonObject comparison{{"sales_change_percent", -12.345},
                                 {"expenses_change_percent", 6.25},
                                 {"net_profit_change_percent", "abc"},
                                 {"profit_margin_change_percent", QJsonValue::Null}};
    const auto data = FinancialOverviewData::fromRetailPerformance(retailBody(kShopSummary, comparison));
    ASSERT_TRUE(data.revenueChange.has_value());
    // The change keeps its full precision here; rounding happens when the badge text is written.
    EXPECT_DOUBLE_EQ(*data.revenueChange, -12.345);
    EXPECT_FALSE(data.profitChange.has_value());
    EXPECT_FALSE(data.profitMarginChange.has_value());

    const auto headlines = financialHeadlines(data, kEn, financialMoneyText(QStringLiteral("TZS")));
    const auto &revenue = headlines[0].badge;
    EXPECT_EQ(revenue.direction, FinancialChangeBadge::Direction::Down);
    EXPECT_EQ(revenue.color, QColor("#D32F2F"));
    // The arrow carries the direction, so the text shows the size without a minus sign: -12.345
    // becomes 12.3%.
    EXPECT_EQ(revenue.text, QStringLiteral("12.3% vs previous period"));
    // A rise in expenses points upward but is bad news: red.
    const auto &expenses = headlines[1].badge;
    EXPECT_EQ(expenses.direction, FinancialChangeBadge::Direction::Up);
    EXPECT_EQ(expenses.color, QColor("#D32F2F"));
    // 6.25 lies exactly halfway in binary too, so this fixes the rounding as away from zero;
    // rounding to even would give 6.2%.
    EXPECT_EQ(expenses.text, QStringLiteral("6.3% vs previous period"));
    // Beside figures that are compared, one that is not says nothing.
    EXPECT_EQ(headlines[2].badge.text, QString());
    EXPECT_EQ(headlines[3].badge.text, QString());
}

// A year with nothing before it: the server sends 0 % beside a previous
// figure of 0. That is no comparison: no arrow, and "No previous period data"
// once.
TEST(FinancialOverviewChange, AChangeFromNothingIsNoComparison)
{
    // The previous figure of 0 is what discards the change. A change of 0 sent without any
    // previous figure is kept, as ComparisonAndTrendRows shows for the profit.
    const QJsonObject comparison{{"previous_sales", 0},          {"sales_change_percent", 0},
                                 {"previous_expenses", 0},       {"expenses_change_percent", 0},
                                 {"previous_net_profit", 0},     {"net_profit_change_percent", 0}};
    const auto data = FinancialOverviewData::fromRetailPerformance(retailBody(kShopSummary, comparison));
    EXPECT_FALSE(data.revenueChange.has_value());
    EXPECT_FALSE(data.expensesChange.has_value());
    EXPECT_FALSE(data.profitChange.has_value());
    const auto headlines = financialHeadlines(data, kEn, financialMoneyText(QStringLiteral("TZS")));
    // The texts are gathered in order so that one comparison proves the sentence appears once, on
    // the first headline.
    QStringList texts;
    for (const auto &h : headlines) {
        EXPECT_EQ(h.badge.direction, FinancialChangeBadge::Direction::None);
        texts << h.badge.text;
    }
    EXPECT_EQ(texts, (QStringList{"No Previous Period Data", "", "", ""}));
    // A previous figure that is there compares.
    const auto compared = FinancialOverviewData::fromFinanceSummary(
        QJsonObject{{"money_in", 100}, {"comparison", QJsonObject{{"previous_money_in", 80}, {"revenue_change_percent", 25}}}});
    // Going from 80 to 100 is a rise of 20 / 80, or 25%. In this reply previous_money_in belongs
    // to revenue_change_percent, so the two must be paired although their names differ.
    ASSERT_TRUE(compared.revenueChange.has_value());
    EXPECT_DOUBLE_EQ(*compared.revenueChange, 25);
}

// Direction comes from the sign of the raw change, while the text comes from its rounded size, so
// the two can seem to disagree near 0.
TEST(FinancialOverviewChange, BadgeDirectionAndRounding)
{
    struct Case {
        double change;
        FinancialChangeBadge::Direction direction;
        const char *text;
    };
    using D = FinancialChangeBadge::Direction;
    // Exactly 0 counts as up. -0.04 points down although it reads 0.0%, and 0.05 is the point
    // where 0.1% first shows. -150.25 becomes 150.3%: halves round away from zero, and a fall of
    // more than 100% is not capped.
    const Case cases[] = {
        {0, D::Up, "0.0% vs previous period"},
        {-0.04, D::Down, "0.0% vs previous period"},
        {0.05, D::Up, "0.1% vs previous period"},
        {-150.25, D::Down, "150.3% vs previous period"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // No sense is passed, so the default applies, under which a rise is good and green.
        const auto badge = financialChangeBadge(c.change, kEn);
        EXPECT_EQ(badge.direction, c.direction);
        EXPECT_EQ(badge.text, QString::fromUtf8(c.text));
        // A change that reads 0.0% is no news, whichever way it went.
        const bool none = QString::fromUtf8(c.text).startsWith("0.0%");
        const QColor expected = none ? QColor("#757575") : c.direction == D::Up ? QColor("#388E3C") : QColor("#D32F2F");
        EXPECT_EQ(badge.color, expected);
    }
}

// Separates the direction of a change from whether it is welcome: the same rise is good for money
// in and bad for money out.
TEST(FinancialOverviewChange, ToneFollowsTheFiguresSense)
{
    using S = FigureSense;
    using T = FigureTone;
    struct Case {
        double change;
        FigureSense sense;
        FigureTone tone;
        const char *color;
    };
    // NaN is neither above nor below 0, so it has to end up neutral and not fall into the good or
    // bad branch.
    const Case cases[] = {
        {12.5, S::MoreIsBetter, T::Good, "#388E3C"},   // more money in
        {-3, S::MoreIsBetter, T::Bad, "#D32F2F"},      // less money in
        {44.8, S::LessIsBetter, T::Bad, "#D32F2F"},    // more money out
        {-10, S::LessIsBetter, T::Good, "#388E3C"},    // less money out
        {0, S::LessIsBetter, T::Neutral, "#757575"},   // nothing changed
        {std::nan(""), S::MoreIsBetter, T::Neutral, "#757575"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(changeTone(c.change, c.sense), c.tone);
        // The grey given here is what comes back for a neutral tone; good and bad have fixed
        // colours.
        EXPECT_EQ(toneColor(c.tone, QColor("#757575")), QColor(c.color));
        // The badge must reach the same colour as the two steps above when it is given the same
        // sense, so expenses and income can share one badge function.
        EXPECT_EQ(financialChangeBadge(c.change, kEn, c.sense).color, QColor(c.color));
    }

    // A figure itself: only a loss is marked.
    const std::vector<std::pair<double, FigureTone>> figures{
        {-12000, T::Bad}, {-0.01, T::Bad}, {0, T::Neutral}, {500, T::Neutral}, {std::nan(""), T::Neutral}};
    // A gain is not marked green, as 500 shows. Nor is there a rounding threshold: -0.01 already
    // counts as a loss, whereas a change that rounds to 0.0% is left grey.
    for (const auto &[value, tone] : figures) {
        SCOPED_TRACE(value);
        EXPECT_EQ(figureTone(value), tone);
    }
}

// Keeps two judgements apart: the headline colour looks at the figure itself, the badge colour at
// how it moved.
TEST(FinancialOverviewChange, ALossHeadlineIsRed)
{
    // Selling for 1000 what cost 1200 leaves -200, so the margin is -200 / 1000 = -20%. The change
    // of +15 has the opposite sign on purpose, so mixing up the two colours would show.
    const auto data = FinancialOverviewData::fromRetailPerformance(
        retailBody({{"sales", 1000}, {"cost_of_goods", 1200}, {"net_profit", -200}},
                   {{"net_profit_change_percent", 15}}));
    const auto headlines = financialHeadlines(data, kEn, financialMoneyText(QStringLiteral("TZS")));
    // The minus sign stands between the currency and the digits, not in front of the whole text.
    EXPECT_EQ(headlines[2].value, QStringLiteral("TZS -200"));
    EXPECT_EQ(headlines[2].color, QColor("#D32F2F"));
    EXPECT_EQ(headlines[3].color, QColor("#D32F2F")); // margin -20.0%
    // The profit's rise itself stays good news.
    EXPECT_EQ(headlines[2].badge.color, QColor("#388E3C"));
}

// Tells a percentage that is there from one that is not. The result is empty, not 0, for whatever
// cannot be read as a number.
TEST(FinancialOverviewReaders, OptionalPercent)
{
    // Spaces around a number are ignored, but a trailing percent sign makes the text unreadable. A
    // boolean is refused too, so true does not turn into 1.
    const std::vector<std::pair<QJsonValue, std::optional<double>>> cases{
        {QJsonValue(QJsonValue::Undefined), std::nullopt},
        {QJsonValue(QJsonValue::Null), std::nullopt},
        {QJsonValue(-3.5), -3.5},
        {QJsonValue(" 7.25 "), 7.25},
        {QJsonValue("12%"), std::nullopt},
        {QJsonValue(true), std::nullopt},
        {QJsonValue(QJsonObject{{"a", 1}}), std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        // The text of the value serves only to name the failing case in the output.
        SCOPED_TRACE(valueText(value).toStdString());
        EXPECT_EQ(optionalPercent(value), expected);
    }
}

// Entries that are not objects are wrapped under the key "value" instead of being dropped, so the
// number and order of rows match the array.
TEST(FinancialOverviewReaders, Rows)
{
    const auto rows = financialRows(QJsonArray{QJsonObject{{"name", "A"}}, 5, "x"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QJsonObject{{"name", "A"}}));
    EXPECT_EQ(rows[1], (QJsonObject{{"value", 5}}));
    EXPECT_EQ(rows[2], (QJsonObject{{"value", "x"}}));
    // A lone object is not taken as a list of one row.
    EXPECT_TRUE(financialRows(QJsonObject{{"name", "A"}}).empty());
}

// For this reply the balance is the profit, so a derived margin is balance / money_in.
TEST(FinancialOverviewFinance, MarginFromSummary)
{
    struct Case {
        const char *name;
        QJsonObject summary;
        double margin;
    };
    // 250 / 1000 gives 25 whenever the sent margin is missing, 0 or negative; one above 0 wins,
    // even when sent as text. With no money in, the margin is 0 although the balance is -100,
    // since there is nothing to divide by.
    const Case cases[] = {
        {"no server margin", {{"money_in", 1000}, {"balance", 250}}, 25},
        {"server margin 0", {{"money_in", 1000}, {"balance", 250}, {"profit_margin_percent", 0}}, 25},
        {"negative server margin", {{"money_in", 1000}, {"balance", 250}, {"profit_margin_percent", -4}}, 25},
        {"server margin kept", {{"money_in", 1000}, {"balance", 250}, {"profit_margin_percent", "31.5"}}, 31.5},
        {"nothing in", {{"money_out", 100}, {"balance", -100}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(FinancialOverviewData::fromFinanceSummary(c.summary).profitMargin, c.margin);
    }
}

// Without breakdown lists the same categories serve both donuts, and each side measures its rest
// against its own total.
TEST(FinancialOverviewFinance, TopCategoriesFillTheDonutsWithoutBreakdowns)
{
    // The three categories shown add up to 900. That leaves 1000 - 900 = 100 on the income side
    // and 950 - 900 = 50 on the expense side. D is not shown by name; its 50 falls within the
    // rest.
    const QJsonObject summary{{"money_in", 1000},
                              {"money_out", 950},
                              {"balance", 50},
                              {"categories", rowsOf({{"A", 500}, {"B", 300}, {"C", 100}, {"D", 50}})}};
    const auto data = FinancialOverviewData::fromFinanceSummary(summary);

    // A category has an empty key and its name as label, because the name is the user's own text.
    // The rest has a key and no label, so its name can be looked up in the chosen language.
    EXPECT_EQ(data.incomeSlices, (std::vector<FinancialSlice>{slice("", 500, "A"), slice("", 300, "B"),
                                                              slice("", 100, "C"), slice("other_income", 100)}));
    EXPECT_EQ(data.expenseSlices, (std::vector<FinancialSlice>{slice("", 500, "A"), slice("", 300, "B"),
                                                               slice("", 100, "C"), slice("other_expenses", 50)}));

    const auto income = financialDonut(QStringLiteral("income_summary"), data.incomeSlices, kEn,
                                       financialMoneyText(QStringLiteral("TZS")));
    EXPECT_EQ(legendNames(income), (std::vector<QString>{"A", "B", "C", "Other Income"}));
    EXPECT_EQ(income.legend[3].amountText, QStringLiteral("TZS 100 (10.0%)"));
    // The expense side keeps its own name for what lies outside its top categories.
    const auto expense = financialDonut(QStringLiteral("expense_summary"), data.expenseSlices, kEn,
                                        financialMoneyText(QStringLiteral("TZS")));
    EXPECT_EQ(legendNames(expense), (std::vector<QString>{"A", "B", "C", "Other Expenses"}));
}

// Covers the rest when it is tiny or negative, and the single slice used when there are no
// categories at all.
TEST(FinancialOverviewFinance, CategoryFallbackEdges)
{
    // A rest of 0.01 or less is not shown; categories above the total give no rest.
    const auto rows = financialRows(rowsOf({{"A", 600}, {"B", 399.995}}));
    // 600 + 399.995 leaves 0.005 of 1000, which is under the limit. With a total of 200 the rest
    // would be -799.995, and a donut cannot draw a negative slice.
    EXPECT_EQ(topCategorySlices(rows, FinancialSide::Income, 1000),
              (std::vector<FinancialSlice>{slice("", 600, "A"), slice("", 399.995, "B")}));
    EXPECT_EQ(topCategorySlices(rows, FinancialSide::Expense, 200),
              (std::vector<FinancialSlice>{slice("", 600, "A"), slice("", 399.995, "B")}));
    // With no categories the whole total becomes one slice, and the side decides its key.
    EXPECT_EQ(topCategorySlices({}, FinancialSide::Income, 75), std::vector<FinancialSlice>{slice("money_in", 75)});
    EXPECT_EQ(topCategorySlices({}, FinancialSide::Expense, 30), std::vector<FinancialSlice>{slice("money_out", 30)});

    const auto data = FinancialOverviewData::fromFinanceSummary(QJsonObject{{"money_in", 300}, {"money_out", 120}});
    EXPECT_EQ(data.incomeSlices, std::vector<FinancialSlice>{slice("money_in", 300)});
    EXPECT_EQ(data.expenseSlices, std::vector<FinancialSlice>{slice("money_out", 120)});
}

TEST(FinancialOverviewFinance, BreakdownRowsAreShownByKeyOrByName)
{
    // The income rows add up to 1500 although money_in is 1000: breakdown rows are shown as sent,
    // with no rest slice to match the total. The row at 0 is left out.
    const QJsonObject summary{
        {"money_in", 1000},
        {"income_breakdown", rowsOf({{"loan_repayment", "1,200"}, {"Rent paid", 300}, {"zero_row", 0}})},
        {"expense_breakdown", rowsOf({{"a", 0}, {"b", -5}})}};
    const auto data = FinancialOverviewData::fromFinanceSummary(summary);

    // loan_repayment stays a bare key without a label, while "Rent paid" carries its name as the
    // label too. The optional label is part of what is compared.
    EXPECT_EQ(data.incomeSlices, (std::vector<FinancialSlice>{slice("loan_repayment", 1200),
                                                              slice("Rent paid", 300, QStringLiteral("Rent paid"))}));
    // None above 0: the first row alone.
    EXPECT_EQ(data.expenseSlices, std::vector<FinancialSlice>{slice("a", 0, QStringLiteral("a"))});

    // A key with no text in any table shows as the key itself.
    EXPECT_EQ(financialSliceName(data.incomeSlices[0], kEn), QStringLiteral("loan_repayment"));
    EXPECT_EQ(financialSliceName(data.incomeSlices[1], kEn), QStringLiteral("Rent paid"));
    // A label that is present but empty does not leave the name blank; with no key either, the
    // general name is used.
    EXPECT_EQ(financialSliceName(slice("", 5, QString()), kEn), QStringLiteral("Other Expenses"));
}

// Checks which key wins when a trend row offers several, and what is worked out when one is
// missing.
TEST(FinancialOverviewFinance, ComparisonAndTrendRows)
{
    QJsonArray monthly;
    monthly.append(QJsonObject{{"month", "2025-01"}, {"revenue", 500}, {"expenses", 200}, {"profit", 300}});
    // With no revenue or expenses keys, money_in and money_out stand in. No profit is sent, so it
    // is 1000 - 1500 = -500. The label is not a date and is cut to six characters.
    monthly.append(QJsonObject{{"label", "Week twelve"}, {"money_in", "1,000"}, {"money_out", 1500}});
    // A null month gives way to the label. Revenue 10 is preferred over money_in 99 for the
    // revenue line, but the missing profit is taken from money_in less money_out, which gives 99.
    monthly.append(QJsonObject{{"month", QJsonValue::Null}, {"label", "W12"}, {"revenue", 10}, {"money_in", 99}});
    const QJsonObject summary{{"monthly", monthly},
                              {"comparison", QJsonObject{{"revenue_change_percent", 4},
                                                         {"expenses_change_percent", "-2.5"},
                                                         {"net_profit_change_percent", 0},
                                                         {"profit_margin_change_percent", 1.25}}}};
    const auto data = FinancialOverviewData::fromFinanceSummary(summary);

    EXPECT_EQ(data.trend, (std::vector<FinancialTrendPoint>{{"Jan 25", 500, 200, 300},
                                                             {"Week t", 1000, 1500, -500},
                                                             {"W12", 10, 0, 99}}));
    // An empty optional does not equal a number, so these lines also prove that the changes are
    // there. The profit's 0 is a real value and must not be lost.
    EXPECT_EQ(data.revenueChange, 4);
    EXPECT_EQ(data.expensesChange, -2.5);
    EXPECT_EQ(data.profitChange, 0);
    EXPECT_EQ(data.profitMarginChange, 1.25);
}

// The shop reader has its own key names for trend rows and for the sales change.
TEST(FinancialOverviewRetail, TrendRowsAndComparisonKeys)
{
    QJsonArray trend;
    trend.append(QJsonObject{{"label", "2025-03-14"}, {"revenue", 900}, {"total_expenses", 400}, {"profit", 500}});
    // With no total_expenses the cost of goods and the running expenses are added: 100 + 50 = 150.
    trend.append(QJsonObject{{"label", "2025-03-15"}, {"sales", 700}, {"cogs", 100}, {"expenses", 50}, {"profit", 550}});
    // revenue_change_percent is there as a decoy: the shop reader must not pick up the 99.
    QJsonObject body = retailBody(kShopSummary, QJsonObject{{"expenses_change_percent", 3},
                                                           {"net_profit_change_percent", -1},
                                                           {"profit_margin_change_percent", 2},
                                                           {"revenue_change_percent", 99}});
    body.insert("trend", trend);
    const auto data = FinancialOverviewData::fromRetailPerformance(body);

    EXPECT_EQ(data.trend, (std::vector<FinancialTrendPoint>{{"14 Mar", 900, 400, 500}, {"15 Mar", 700, 150, 550}}));
    // Shops compare sales, not "revenue".
    EXPECT_FALSE(data.revenueChange.has_value());
    EXPECT_EQ(data.expensesChange, 3);
    EXPECT_EQ(data.profitChange, -1);
    EXPECT_EQ(data.profitMarginChange, 2);
}

// Axis labels have little room, so dates are shortened and other text is cut to six characters.
TEST(FinancialOverviewTrend, ShortLabels)
{
    // A full date gives day and month, a year with a month gives month and short year. A time with
    // an offset is moved to UTC first: 01:00 at +03:00 is 22:00 the day before, hence 13 Mar,
    // while 23:30 stays on the 14th. Month 13 and 30 February are no dates, so they are cut like
    // plain text. "Sunday" has exactly six characters and stays whole.
    const std::vector<std::pair<QString, QString>> cases{
        {"2025-03-14", "14 Mar"},
        {"2025-03", "Mar 25"},
        {"W12", "W12"},
        {"Mon", "Mon"},
        {"Week twelve", "Week t"},
        {"Sunday", "Sunday"},
        {"2025-03-14T23:30:00", "14 Mar"},
        {"2025-03-14T23:30:00+03:00", "14 Mar"},
        {"2025-03-14T01:00:00+03:00", "13 Mar"},
        {"20250314", "Mar 25"},
        {"2025-13", "2025-1"},
        {"2025-02-30", "2025-0"},
        {"", ""},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(shortTrendLabel(input), expected);
    }
}

// Thins out the labels under a long trend so that they do not run into each other, while the first
// and last points keep theirs.
TEST(FinancialOverviewTrend, BottomLabelIndexes)
{
    // Up to 10 points all get a label. In these cases the step is then 2 for 12 and 20 points, 4
    // for 25 and 5 for 33. The last index is added when the steps miss it, as 11 after 10; with 25
    // points the steps land on 24 themselves, and it must not appear twice.
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {0, {}},
        {1, {0}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {12, {0, 2, 4, 6, 8, 10, 11}},
        {20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19}},
        {25, {0, 4, 8, 12, 16, 20, 24}},
        {33, {0, 5, 10, 15, 20, 25, 30, 32}},
    };
    for (const auto &[n, indexes] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(trendLabelIndexes(n), indexes);
    }

    // Twelve points follow the row for 12 above. The scale pairs each chosen index with the label
    // of that same point, so the position on the axis stays right after thinning.
    std::vector<FinancialTrendPoint> trend;
    for (int i = 0; i < 12; ++i)
        trend.push_back({QStringLiteral("P%1").arg(i), 1, 1, 0});
    const auto scale = financialTrendScale(trend);
    const std::vector<std::pair<int, QString>> expected{{0, "P0"}, {2, "P2"}, {4, "P4"}, {6, "P6"},
                                                        {8, "P8"}, {10, "P10"}, {11, "P11"}};
    EXPECT_EQ(scale.bottomLabels, expected);
}

// The unit is chosen from the value before it is rounded, which decides what happens just below a
// limit.
TEST(FinancialOverviewTrend, CompactAxisLabels)
{
    // 999.5 is still under a thousand, so it rounds to "1000" and not "1K"; 999999 likewise gives
    // "1000K". Halves go away from zero on both sides, 1500 to 2K and -1500 to -2K. -0.3 rounds to
    // 0 and must not keep its minus sign.
    const std::vector<std::pair<double, QString>> cases{
        {0, "0"},      {999.4, "999"},     {999.5, "1000"},   {1000, "1K"},     {1500, "2K"},
        {999999, "1000K"}, {1000000, "1M"}, {2500000, "3M"}, {-1500, "-2K"}, {-0.3, "0"},
    };
    for (const auto &[value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(compactAxisLabel(value), text);
    }
}

// The top is the largest figure plus 15% head room; the bottom is 0 unless a profit lies below it.
TEST(FinancialOverviewTrend, VerticalRange)
{
    struct Case {
        const char *name;
        std::vector<FinancialTrendPoint> trend;
        double bottom;
        double top;
    };
    // No points or all zeros give 0 to 1, so the axis never has zero height. 1000 x 1.15 is 1150,
    // and in the last case 700 x 1.15 is 805. The bottom of -600 is the loss itself, with no extra
    // room.
    const std::vector<Case> cases{
        {"no points", {}, 0, 1},
        {"all zero", {{"a", 0, 0, 0}, {"b", 0, 0, 0}}, 0, 1},
        {"revenue largest", {{"a", 1000, 200, 800}, {"b", 400, 300, 100}}, 0, 1150},
        // A loss larger than every other figure sets the head room, and the
        // range goes down to it so the profit line stays in view.
        {"loss", {{"a", 100, 700, -600}, {"b", 300, 100, 200}}, -600, 805},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto scale = financialTrendScale(c.trend);
        EXPECT_DOUBLE_EQ(scale.bottom, c.bottom);
        EXPECT_DOUBLE_EQ(scale.top, c.top);
        // Checks the rule itself beside the literal limits: a profit outside the range would be
        // drawn off the chart.
        for (const auto &p : c.trend) {
            EXPECT_GE(p.profit, scale.bottom);
            EXPECT_LE(p.profit, scale.top);
        }
    }
}

// Grid lines and labels split the height differently, into four and three parts, so they meet only
// at 0 and at the top.
TEST(FinancialOverviewTrend, GridLinesAndLeftLabels)
{
    // The size is asserted first because the loop indexes both lists. ASSERT_EQ returns from this
    // lambda alone, so the test goes on after a mismatch. The tolerance is needed because 1.15 has
    // no exact binary form.
    auto expectNear = [](const std::vector<double> &actual, const std::vector<double> &expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
    };
    // Splits the labels into positions and texts, as positions need a tolerance and texts must
    // match exactly.
    auto labelTexts = [](const FinancialTrendScale &s) {
        std::vector<QString> texts;
        std::vector<double> values;
        for (const auto &[value, text] : s.leftLabels) {
            values.push_back(value);
            texts.push_back(text);
        }
        return std::make_pair(values, texts);
    };

    // 1200 x 1.15 is 1380: grid lines every 345, labels every 460. The top label reads "1K"
    // because 1380 is rounded to whole thousands.
    const auto scale = financialTrendScale({{"a", 1200, 0, 0}});
    EXPECT_NEAR(scale.top, 1380, 1e-6);
    expectNear(scale.gridLines, {0, 345, 690, 1035, 1380});
    const auto [values, texts] = labelTexts(scale);
    expectNear(values, {0, 460, 920, 1380});
    EXPECT_EQ(texts, (std::vector<QString>{"0", "460", "920", "1K"}));

    // With a loss the lines and labels continue below 0 at the same spacing.
    const auto loss = financialTrendScale({{"a", 400, 0, -400}});
    EXPECT_NEAR(loss.top, 460, 1e-6);
    // The top of 460 gives a spacing of 115. Going down from 0, -345 is the last line inside the
    // range, since -460 would pass the bottom of -400.
    expectNear(loss.gridLines, {-345, -230, -115, 0, 115, 230, 345, 460});
    // Labels stand 460 / 3 = 153.33 apart, so two steps down is -306.67, written as -307.
    EXPECT_EQ(labelTexts(loss).second, (std::vector<QString>{"-307", "-153", "0", "153", "307", "460"}));

    // A largest figure of 999,999 with its head room: the top label is written in millions.
    const auto big = financialTrendScale({{"a", 999999, 0, 0}});
    // The top is about 1,149,999, so thirds of it read 383K and 767K while the top itself has
    // passed a million.
    EXPECT_EQ(labelTexts(big).second, (std::vector<QString>{"0", "383K", "767K", "1M"}));
}

TEST(FinancialOverviewDonut, AllZeroSlicesShowNoSectionsAndZeroShares)
{
    // An empty summary leaves a single income slice at 0. Its share must come out as 0.0%, not as
    // the result of dividing 0 by 0.
    const auto data = FinancialOverviewData::fromFinanceSummary(QJsonObject{});
    const auto donut = financialDonut(QStringLiteral("income_summary"), data.incomeSlices, kEn,
                                      financialMoneyText(QStringLiteral("USD")));
    EXPECT_FALSE(donut.hasSections);
    EXPECT_EQ(legendNames(donut), std::vector<QString>{"Money In"});
    EXPECT_EQ(legendAmounts(donut), std::vector<QString>{"USD 0 (0.0%)"});
}

// Slices beyond the sixth start the colours again, so any number of slices can be drawn without
// running off the palette.
TEST(FinancialOverviewDonut, PaletteRepeatsAfterSix)
{
    const char *palette[] = {"#2563EB", "#60A5FA", "#16A34A", "#F97316", "#FBBF24", "#A855F7", "#2563EB", "#60A5FA"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(financialSliceColor(i), QColor(palette[i])) << i;
}

// Money drops decimals it does not need, while percentages keep exactly one.
TEST(FinancialOverviewMoney, MoneyAndOneDecimalTexts)
{
    const auto tzs = financialMoneyText(QStringLiteral("TZS"));
    // At most two decimals are written and trailing zeros go, so 12.5 is not "12.50". 0.005 rounds
    // up to 0.01, and thousands are grouped below zero as well.
    const std::vector<std::pair<double, QString>> money{
        {1000, "TZS 1,000"}, {1234.567, "TZS 1,234.57"}, {12.5, "TZS 12.5"}, {0, "TZS 0"},
        {-1234.5, "TZS -1,234.5"}, {1234567.891, "TZS 1,234,567.89"}, {0.005, "TZS 0.01"},
    };
    for (const auto &[amount, text] : money)
        EXPECT_EQ(tzs(amount), text) << amount;

    // The sign is kept here, unlike in the badge text, except when the value rounds to zero: -0.04
    // gives "0.0".
    const std::vector<std::pair<double, QString>> decimals{
        {12.345, "12.3"}, {6.25, "6.3"}, {-6.25, "-6.3"}, {50, "50.0"}, {-0.04, "0.0"}, {100, "100.0"}};
    for (const auto &[value, text] : decimals)
        EXPECT_EQ(financialOneDecimal(value), text) << value;
}
