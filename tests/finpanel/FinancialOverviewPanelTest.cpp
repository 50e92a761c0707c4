/*
 * Builds the real panel from the same kinds of reply and inspects the widgets it creates, finding
 * them by object name, so those names must stay in step with the panel. Texts and chart contents
 * can be read as soon as the panel is built. Positions and sizes are checked after it is resized,
 * shown and the events are processed, because the layouts have not placed the children before
 * that. Each test makes its own panel.
 */
#include "ui/FinancialOverviewPanel.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Goes through the JSON reader instead of filling the fields by hand, so the panel gets data in
// the form a reply produces. The expenses come out as 300 + 200 = 500 because the sent total is 0.
FinancialOverviewData shopData(const QJsonObject &comparison = {})
{
    QJsonObject body{{"summary", QJsonObject{{"sales", 1000},
                                             {"cost_of_goods", 300},
                                             {"expenses", 200},
                                             {"total_expenses", 0},
                                             {"net_profit", 500}}}};
    if (!comparison.isEmpty())
        body.insert("comparison", comparison);
    return FinancialOverviewData::fromRetailPerformance(body);
}

// A missing label gives a text naming it, so the comparison fails with a clear message instead of
// reading through a null pointer. The search goes through all descendants, so pass the card and
// not the panel when several cards use the same child name.
QString childText(const QWidget *parent, const char *name)
{
    const auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded and null
// is handed back.
QWidget *card(const QWidget &panel, const char *name)
{
    auto *w = panel.findChild<QWidget *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

TEST(FinancialOverviewPanel, HeadlineCardsShowFiguresAndBadges)
{
    // One change is given, so one card has a badge and the other three show what happens beside
    // it.
    FinancialOverviewPanel panel(shopData(QJsonObject{{"sales_change_percent", -12.345}}), QStringLiteral("TZS"));

    EXPECT_EQ(childText(&panel, "financialOverviewTitle"), QStringLiteral("Financial Overview"));
    struct Case {
        const char *card;
        const char *title;
        const char *value;
        const char *badge;
    };
    const Case cases[] = {
        {"financialHeadline_total_revenue", "Total Revenue", "TZS 1,000", "12.3% vs previous period"},
        // Beside a compared figure, the others say nothing of a previous period.
        {"financialHeadline_total_expenses", "Total Expenses", "TZS 500", ""},
        {"financialHeadline_net_profit", "Net Profit", "TZS 500", ""},
        {"financialHeadline_profit_margin", "Profit Margin", "50.0%", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.card);
        QWidget *w = card(panel, c.card);
        ASSERT_NE(w, nullptr);
        // The child names are the same in all four cards, which is why the search starts at the
        // card.
        EXPECT_EQ(childText(w, "financialHeadlineTitle"), QString::fromUtf8(c.title));
        EXPECT_EQ(childText(w, "financialHeadlineValue"), QString::fromUtf8(c.value));
        EXPECT_EQ(childText(w, "financialBadgeText"), QString::fromUtf8(c.badge));
    }

    auto *arrow = card(panel, "financialHeadline_total_revenue")->findChild<QLabel *>("financialBadgeArrow");
    ASSERT_NE(arrow, nullptr);
    // The direction is read from a property, so the test does not depend on how the arrow is
    // drawn.
    EXPECT_EQ(arrow->property("direction").toString(), QStringLiteral("down"));
    EXPECT_EQ(arrow->palette().color(QPalette::WindowText), QColor("#D32F2F"));
    // With no comparison the arrow is not created at all, so it leaves no empty space beside the
    // text.
    EXPECT_EQ(card(panel, "financialHeadline_net_profit")->findChild<QLabel *>("financialBadgeArrow"), nullptr);
}

TEST(FinancialOverviewPanel, DonutsShowSlicesAndLegend)
{
    FinancialOverviewPanel panel(shopData(), QStringLiteral("TZS"));
    QWidget *expense = card(panel, "financialExpenseDonut");
    ASSERT_NE(expense, nullptr);
    EXPECT_EQ(childText(expense, "financialDonutTitle"), QStringLiteral("Expense Summary"));

    // The labels are compared as a list, which also fixes their number and their order, the same
    // as that of the slices.
    QStringList amounts;
    for (auto *label : expense->findChildren<QLabel *>("financialLegendAmount"))
        amounts << label->text();
    EXPECT_EQ(amounts, (QStringList{"TZS 300 (60.0%)", "TZS 200 (40.0%)"}));

    auto *view = expense->findChild<QChartView *>("financialDonutChart");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->chart()->series().size(), 1);
    auto *pie = qobject_cast<QPieSeries *>(view->chart()->series().first());
    ASSERT_NE(pie, nullptr);
    // The count is asserted before slices are taken by index.
    ASSERT_EQ(pie->count(), 2);
    // The pie gets the plain amount, not the percentage; Qt works out the angles from the sum.
    EXPECT_DOUBLE_EQ(pie->slices()[0]->value(), 300);
    // The second slice has the second palette colour, so the pie and its legend can be matched by
    // eye.
    EXPECT_EQ(pie->slices()[1]->color(), QColor("#60A5FA"));
}

// An empty reply gives no trend points and a donut whose slices are all 0. Both charts are then
// replaced by a text, not drawn empty.
TEST(FinancialOverviewPanel, EmptyTrendAndZeroDonutShowTheActivityText)
{
    FinancialOverviewPanel panel(FinancialOverviewData::fromFinanceSummary(QJsonObject{}), QStringLiteral("USD"));

    EXPECT_EQ(panel.findChild<QChartView *>("financialTrendChart"), nullptr);
    EXPECT_EQ(childText(&panel, "financialTrendEmpty"), QStringLiteral("Activity will appear here."));
    QWidget *income = card(panel, "financialIncomeDonut");
    ASSERT_NE(income, nullptr);
    EXPECT_EQ(income->findChild<QChartView *>("financialDonutChart"), nullptr);
    EXPECT_EQ(childText(income, "financialDonutEmpty"), QStringLiteral("Activity will appear here."));
    // The legend stays below the text even though there is no pie, so the currency and the zero
    // are still seen.
    EXPECT_EQ(childText(income, "financialLegendAmount"), QStringLiteral("USD 0 (0.0%)"));
}

TEST(FinancialOverviewPanel, TrendChartAxesFollowTheScale)
{
    // Money in climbs from 0 to 1100 in steps of 100 against a steady 300 out, so the profit runs
    // from -300 to 800 and crosses 0 at the fourth point.
    QJsonArray monthly;
    for (int i = 0; i < 12; ++i)
        monthly.append(QJsonObject{{"label", QStringLiteral("P%1").arg(i)}, {"money_in", 100 * i}, {"money_out", 300}});
    FinancialOverviewPanel panel(FinancialOverviewData::fromFinanceSummary(QJsonObject{{"monthly", monthly}}),
                                 QStringLiteral("TZS"));

    auto *view = panel.findChild<QChartView *>("financialTrendChart");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->height(), 220);

    // Finds an axis by its orientation and takes the first one. The cast gives null if it is not a
    // category axis, which the assertions below catch.
    auto axisOf = [&](Qt::Alignment side) {
        const auto axes = view->chart()->axes(side == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.first());
    };
    auto *bottom = axisOf(Qt::AlignBottom);
    auto *left = axisOf(Qt::AlignLeft);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(bottom->categoriesLabels(), (QStringList{"P0", "P2", "P4", "P6", "P8", "P10", "P11"}));
    // The first months made a loss of up to 300: the range reaches down to it.
    EXPECT_DOUBLE_EQ(left->min(), -300);
    // The largest figure is the last month's 1100, so the top is 1265. The tolerance absorbs the
    // rounding of 1.15.
    EXPECT_NEAR(left->max(), 1100 * 1.15, 1e-6);

    QLineSeries *profit = nullptr;
    // The line is found by its name, so the order in which the series are added to the chart does
    // not matter.
    for (auto *s : view->chart()->series()) {
        if (s->objectName() == QStringLiteral("financialTrendLine_profit"))
            profit = qobject_cast<QLineSeries *>(s);
    }
    ASSERT_NE(profit, nullptr);
    ASSERT_EQ(profit->count(), 12);
    // x is the index of the month and y the profit: 0 - 300 at the start and 1100 - 300 = 800 at
    // the end. The bottom labels rely on these same indexes.
    EXPECT_EQ(profit->at(0), QPointF(0, -300));
    EXPECT_EQ(profit->at(11), QPointF(11, 800));
    EXPECT_EQ(profit->color(), QColor("#16A34A"));
}

TEST(FinancialOverviewPanel, DonutsSitSideBySideFrom560AndStackBelow)
{
    struct Case {
        int width;
        bool sideBySide;
    };
    // 560 and 559 stand on either side of the switch; 900 and 400 lie well inside each
    // arrangement. A new panel for each width keeps one layout from influencing the next.
    for (const Case c : {Case{560, true}, Case{559, false}, Case{900, true}, Case{400, false}}) {
        SCOPED_TRACE(c.width);
        FinancialOverviewPanel panel(shopData(), QStringLiteral("TZS"));
        panel.resize(c.width, 1400);
        panel.show();
        // Showing and resizing only queue part of the layout work, so the geometry is read after
        // the events have run.
        QApplication::processEvents();
        // A minimum size could keep the panel wider than asked, and the checks below would then be
        // about another width.
        ASSERT_EQ(panel.width(), c.width);

        QWidget *income = card(panel, "financialIncomeDonut");
        QWidget *expense = card(panel, "financialExpenseDonut");
        ASSERT_NE(income, nullptr);
        ASSERT_NE(expense, nullptr);
        const QRect a = income->geometry();
        const QRect b = expense->geometry();
        if (c.sideBySide) {
            EXPECT_EQ(a.top(), b.top());
            // QRect::right() is left + width - 1, so one more is taken off to get the true gap of
            // 12 pixels. bottom() behaves the same way in the stacked case.
            EXPECT_EQ(b.left() - a.right() - 1, 12);
        } else {
            EXPECT_EQ(a.left(), b.left());
            EXPECT_EQ(b.top() - a.bottom() - 1, 12);
        }
    }
}

// Uses a single panel throughout, since the arrangement must also change on a live resize, in both
// directions, and not just when the panel is first shown.
TEST(FinancialOverviewPanel, DonutsFollowTheWidthWhenResized)
{
    FinancialOverviewPanel panel(shopData(), QStringLiteral("TZS"));
    panel.resize(700, 1400);
    panel.show();
    QApplication::processEvents();
    QWidget *income = card(panel, "financialIncomeDonut");
    QWidget *expense = card(panel, "financialExpenseDonut");
    ASSERT_EQ(income->geometry().top(), expense->geometry().top());

    panel.resize(559, 1400);
    QApplication::processEvents();
    // Stacked means the expense donut starts below the end of the income donut; the exact gap is
    // checked in the test above.
    EXPECT_GT(expense->geometry().top(), income->geometry().bottom());

    // Going back up to 560 must undo the stacking, so the switch depends on the present width and
    // not on the one before.
    panel.resize(560, 1400);
    QApplication::processEvents();
    EXPECT_EQ(income->geometry().top(), expense->geometry().top());
}

// A long slice name is shown whole, its amount under it, however narrow the
// card and whatever the language.
TEST(FinancialOverviewPanel, LegendNamesAreShownWhole)
{
    // The languages differ in word length, and Arabic also runs from right to left. All widths are
    // at least 560, so the two donuts share the row and each card gets about half of it.
    for (const char *language : {"en", "sw", "ar"}) {
        for (const int width : {560, 760, 1000}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
            FinancialOverviewPanel panel(shopData(), QStringLiteral("TZS"), QString::fromLatin1(language));
            panel.resize(width, 1400);
            panel.show();
            QApplication::processEvents();
            QWidget *expense = card(panel, "financialExpenseDonut");
            ASSERT_NE(expense, nullptr);
            const auto names = expense->findChildren<QLabel *>("financialLegendName");
            ASSERT_EQ(names.size(), 2);
            QLabel *name = names.first();
            // Comparing with the full name catches a text that was shortened with dots. The amount
            // of 1 plays no part in the name.
            EXPECT_EQ(name->text(), financialSliceName(FinancialSlice{"cogs", 1, std::nullopt}, QString::fromLatin1(language)));
            // Every line of it has room: as tall as its text needs at its width.
            const int needed = name->hasHeightForWidth() ? name->heightForWidth(name->width())
                                                         : name->fontMetrics().height();
            // A label that wraps reports the height its text takes at the present width; one that
            // does not wrap needs a single line of its font.
            EXPECT_GE(name->height(), needed);
            // The width times the number of lines that fit must come to at least 90% of the text's
            // length on one line. A name 200 pixels long in a label 110 wide passes with two
            // lines, 220 against 180, and fails with one. The max keeps a label lower than one
            // line spacing from counting as no lines.
            EXPECT_GE(name->width() * std::max(1, name->height() / name->fontMetrics().lineSpacing()),
                      name->fontMetrics().horizontalAdvance(name->text()) * 9 / 10);
        }
    }
}
