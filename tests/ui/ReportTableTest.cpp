// The report table: rows of one model (never a widget per row), as tall as
// its rows up to a limit and scrolling beyond, its figure columns as wide as
// their widest text, laid out and painted at any length.

#include "UiTestSupport.h"

#include "ui/ReportTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

QList<QStringList> productRows(int count)
{
    QList<QStringList> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString("Product %1").arg(i), QString::number(i % 90), QString("TZS %1.00").arg(1000 + i % 7)});
    return rows;
}

const QList<ReportTableColumn> kColumns{{"Product"}, {"Qty", Qt::AlignRight}, {"Value", Qt::AlignRight, TextRole::Money}};

} // namespace

TEST(ReportTable, HoldsEveryRowInOneModelAndScrollsBeyondItsVisibleRows)
{
    struct Case {
        int rows;
        int visible;
        bool scrolls;
    };
    const Case cases[] = {{3, 12, false}, {12, 12, false}, {13, 12, true}, {20000, 12, true}};
    for (const Case &c : cases) {
        TestWindow w;
        auto *layout = new QVBoxLayout(&w.window);
        auto *table = new ReportTableView("valuation", &w.window);
        table->setTable(kColumns, productRows(c.rows), c.visible);
        layout->addWidget(table);
        layout->addStretch();
        processEvents();
        EXPECT_EQ(table->model()->rowCount(), c.rows) << c.rows;
        EXPECT_EQ(table->tableModel()->text(c.rows - 1, 0), QString("Product %1").arg(c.rows - 1)) << c.rows;
        // No widget per row: the view's own parts only.
        EXPECT_LT(table->findChildren<QWidget *>().size(), 20) << c.rows;
        const int shown = std::min(c.rows, c.visible);
        EXPECT_EQ(table->height(), table->horizontalHeader()->height() + shown * ReportTableView::kRowHeight) << c.rows;
        EXPECT_EQ(table->verticalScrollBar()->maximum() > 0, c.scrolls) << c.rows;
    }
}

TEST(ReportTable, FigureColumnsShowTheirWidestTextWhole)
{
    TestWindow w(QSize(700, 500));
    auto *layout = new QVBoxLayout(&w.window);
    auto *table = new ReportTableView("valuation", &w.window);
    QList<QStringList> rows = productRows(500);
    rows[317][2] = "TZS 123,456,789,012.00"; // the widest figure, deep in the list
    table->setTable(kColumns, rows);
    layout->addWidget(table);
    processEvents();
    const QFontMetrics metrics(table->tableModel()->data(table->model()->index(317, 2), Qt::FontRole).value<QFont>());
    EXPECT_GE(table->columnWidth(2), metrics.horizontalAdvance(rows[317][2]));
    EXPECT_GE(table->columnWidth(1), QFontMetrics(table->horizontalHeader()->font()).horizontalAdvance("Qty"));
    // The first column takes the rest of the width.
    EXPECT_GT(table->columnWidth(0), table->columnWidth(1));
    EXPECT_EQ(table->tableModel()->data(table->model()->index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);
}

TEST(ReportTable, ATableOfLabelsAndFiguresHasNoHeadingLine)
{
    TestWindow w;
    auto *table = new ReportTableView("lines", &w.window);
    table->setTable({{QString()}, {QString(), Qt::AlignRight}}, {{"Cash", "TZS 1.00"}, {"Card", "TZS 2.00"}});
    table->show();
    processEvents();
    EXPECT_FALSE(table->horizontalHeader()->isVisible());
    EXPECT_EQ(table->height(), 2 * ReportTableView::kRowHeight);
}
