// The report table: rows of one model (never a widget per row), as tall as
// its rows up to a limit and scrolling beyond, its figure columns as wide as
// their widest text, laid out and painted at any length.

#include "UiTestSupport.h"

#include "ui/ReportTable.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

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

// The same rows written on demand, each row's writes counted; a text's
// length is its extent.
ReportTableRows countedRows(const QList<QStringList> &rows, std::vector<int> &writes, bool ranked = true)
{
    writes.assign(rows.size(), 0);
    ReportTableRows lazy;
    lazy.count = int(rows.size());
    lazy.cells = [rows, &writes](int row) {
        ++writes[row];
        return rows.at(row);
    };
    if (ranked)
        lazy.extent = [rows](int row, int column) { return double(rows.at(row).at(column).size()); };
    return lazy;
}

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

TEST(ReportTable, WritesARowOnlyWhenShownAndOnlyOnce)
{
    const QList<QStringList> rows = productRows(10000);
    std::vector<int> writes;
    TestWindow w;
    auto *layout = new QVBoxLayout(&w.window);
    auto *table = new ReportTableView("valuation", &w.window);
    table->setTable(kColumns, countedRows(rows, writes), 12);
    layout->addWidget(table);
    processEvents();
    table->viewport()->repaint();
    processEvents();
    for (int row : {0, 5, 11})
        EXPECT_EQ(writes[row], 1) << row;
    for (int row : {20, 5000, 9990})
        EXPECT_EQ(writes[row], 0) << row;
    EXPECT_EQ(table->tableModel()->text(4321, 2), rows[4321][2]);
    EXPECT_EQ(table->tableModel()->text(4321, 0), rows[4321][0]);
    EXPECT_EQ(writes[4321], 1);
    table->scrollToBottom();
    processEvents();
    table->viewport()->repaint();
    EXPECT_EQ(writes[9999], 1);
    EXPECT_EQ(writes[5000], 0);
    EXPECT_EQ(*std::max_element(writes.begin(), writes.end()), 1);
}

// Rows written on demand are laid out as the same rows written beforehand:
// ranked by their extent, or, without one, by a sample of the first rows.
TEST(ReportTable, RowsWrittenOnDemandAreSizedAsRowsWrittenBeforehand)
{
    struct Case {
        int widestRow;
        bool ranked;
        bool whole; // the widest figure's column fits it
    };
    const Case cases[] = {{0, true, true}, {317, true, true}, {9999, true, true}, {150, false, true}, {9000, false, false}};
    for (const Case &c : cases) {
        QList<QStringList> rows = productRows(10000);
        rows[c.widestRow][2] = "TZS 123,456,789,012.00";
        rows[c.widestRow][1] = "123456";
        TestWindow w(QSize(700, 500));
        auto *layout = new QVBoxLayout(&w.window);
        auto *written = new ReportTableView("written", &w.window);
        written->setTable(kColumns, rows);
        std::vector<int> writes;
        auto *lazy = new ReportTableView("lazy", &w.window);
        lazy->setTable(kColumns, countedRows(rows, writes, c.ranked));
        layout->addWidget(written);
        layout->addWidget(lazy);
        processEvents();
        for (int column : {1, 2})
            EXPECT_EQ(lazy->columnWidth(column) == written->columnWidth(column), c.whole) << c.widestRow << " " << column;
        EXPECT_EQ(lazy->columnWidth(0) == written->columnWidth(0), c.whole) << c.widestRow;
        EXPECT_EQ(lazy->height(), written->height()) << c.widestRow;
        EXPECT_EQ(writes[5000], 0) << c.widestRow;
    }
}

// Columns are sized when a table is first painted; a table out of view
// (further down a scrolling sheet) is sized right after the first table of
// its window was painted, before anyone can scroll to it.
TEST(ReportTable, ATableOutOfViewIsSizedOnceTheFirstTableIsPainted)
{
    QList<QStringList> rows = productRows(50);
    rows[40][2] = "TZS 123,456,789,012.00";
    TestWindow w(QSize(700, 300));
    auto *layout = new QVBoxLayout(&w.window);
    auto *top = new ReportTableView("top", &w.window);
    auto *below = new ReportTableView("below", &w.window);
    top->setTable(kColumns, rows);
    below->setTable(kColumns, rows);
    EXPECT_FALSE(top->columnsFitted());
    EXPECT_FALSE(below->columnsFitted());
    layout->addWidget(top);
    layout->addSpacing(2000); // pushes the second table out of the window
    layout->addWidget(below);
    processEvents();
    processEvents();
    EXPECT_TRUE(top->columnsFitted());
    EXPECT_TRUE(below->columnsFitted());
    const QFontMetrics metrics(below->tableModel()->data(below->model()->index(40, 2), Qt::FontRole).value<QFont>());
    EXPECT_GE(below->columnWidth(2), metrics.horizontalAdvance(rows[40][2]));
    EXPECT_EQ(below->columnWidth(2), top->columnWidth(2));
}

// A table paints its cells as the style paints the items of a view: the same
// pixels, whether a text fits its cell, is cut short with an ellipsis, sits
// at the start or the end of its cell, is bold or empty.
TEST(ReportTable, CellsLookAsTheStylePaintsTheItemsOfAView)
{
    const QList<QStringList> rows{{"Rice", "80", "TZS 80,000.00"},
                                  {"A product whose name is far too long to be shown whole in its cell", "", "TZS 1.00"},
                                  {"", "2.5", ""},
                                  {"Mchele wa Mbeya · Qty 12", "123456", "TZS -98,765,432.00"}};
    TestWindow w(QSize(420, 300));
    auto *layout = new QVBoxLayout(&w.window);
    auto *table = new ReportTableView("cells", &w.window);
    auto *styled = new ReportTableView("styled", &w.window);
    table->setTable(kColumns, rows);
    styled->setTable(kColumns, rows);
    styled->setItemDelegate(new QStyledItemDelegate(styled));
    layout->addWidget(table);
    layout->addWidget(styled);
    processEvents();
    ASSERT_EQ(table->size(), styled->size());
    for (int c = 0; c < kColumns.size(); ++c)
        ASSERT_EQ(table->columnWidth(c), styled->columnWidth(c)) << c;
    const QImage painted = table->viewport()->grab().toImage();
    const QImage expected = styled->viewport()->grab().toImage();
    EXPECT_EQ(painted, expected);
}
