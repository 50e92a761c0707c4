// The reports page: the all-zero report without a connection, the failure
// with "Retry Report", the figures and badges of an answer, the report
// choices' layout, the inventory preview, and printing and exporting from
// the preview sheet.

#include "core/AppState.h"
#include "core/Clock.h"
#include "database/AppDatabase.h"
#include "sync/BackgroundSync.h"
#include "features/reports/ReportsScreen.h"
#include "ui/ReportTable.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/ReportWidgets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Tests fake the server's answer under this path, and lastQuery() picks out the sent requests by
// the same string, so both sides stay in step through this one constant.
const QString kPerformance = QStringLiteral("/api/v1/reports/performance");

// The base answer that tests send as it is, or copy and change with insert(), which replaces the
// whole value of a key. Some expectations rest on what it leaves out: it has no staff list, no top
// products and no previous-period figures.
QJsonObject answered()
{
    // The inventory summary says 81,800 while its single item is worth 80,000. The difference lets
    // a test tell a total taken from the summary from one added up over the rows.
    return QJsonObject{
        {"business_name", "Duka la Mama"},
        {"start_date", "2024-03-01"},
        {"end_date", "2024-03-06"},
        {"summary", QJsonObject{{"sales", 250000}, {"sales_count", 42}, {"net_profit", -1500}, {"cash_received", 200000}}},
        {"comparison", QJsonObject{{"sales_change_percent", -0.04}, {"net_profit_change_percent", 0}}},
        {"inventory", QJsonObject{{"units", 80}, {"cost_value", 81800}, {"low_rezor_count", 0}}},
        {"inventory_items", QJsonArray{QJsonObject{{"name", "Rice"}, {"sku", "R1"}, {"quantity", 80}, {"unit_cost", 1000},
                                                   {"cost_value", 80000}}}},
        {"payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 200000}}}},
        {"trend", QJsonArray{QJsonObject{{"label", "2024-03-01"}, {"sales", 100}, {"expenses", 20}}}},
    };
}

// Adds to the screen fixture what the reports page needs for exporting: a recording platform, a
// temporary folder for the files, and a list of the messages shown. Each test, or each case of a
// loop, builds its own, so no answer or kept report passes from one to the next.
struct ReportsFixture : ScreenFixture {
    ReportsFixture()
    {
        // The expected amounts all begin with "TZS", so the currency is set before a page is
        // opened.
        state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
        // The host is given the temporary folder as its root, so an exported file can be looked
        // for under root.path() and goes away with the fixture.
        host = ExportShareHost::install(&window, platform, root.path());
        // Messages are collected as text instead of being looked for on screen. The export test
        // also uses the first one to arrive as the sign that the export has ended.
        host->setMessageHandler([this](QWidget *, const QString &text) { messages << text; });
    }
    // Members of this class are destroyed before those of its base. Closing the pages here, while
    // the platform, the folder and the message list still exist, keeps a page from outliving them.
    ~ReportsFixture() { closePages(); }

    // Shows a new page and lets pending work run, so that a faked answer has been taken in by the
    // time the caller looks at the view. Fake the answer before calling this.
    ReportsScreen *open()
    {
        page = show(new ReportsScreen(state()));
        settle();
        return page;
    }
    // Gives the query part of the newest report request. With no request sent it gives an empty
    // string, so a startsWith() check fails with a message instead of reading the back of an empty
    // list.
    QString lastQuery() const
    {
        const auto sent = app.http->requestsTo("GET", kPerformance);
        return sent.empty() ? QString() : QUrl(sent.back().url).query();
    }
    // Looks for the dialog up to 100 times, settling between tries, because it may open only after
    // some pending work. Hidden dialogs of the same name are passed over. The result is null when
    // none appears, so callers must check it.
    QDialog *visibleDialog(const char *name)
    {
        for (int i = 0; i < 100; ++i) {
            for (QDialog *d : window.findChildren<QDialog *>(QString::fromLatin1(name)))
                if (d->isVisible())
                    return d;
            settle();
        }
        return nullptr;
    }
    // Tests whether the sheet exists, not whether it is visible. A sheet that was merely hidden
    // would still count as open.
    bool sheetOpen() const { return window.findChild<QWidget *>("reportPreviewSheet") != nullptr; }

    ReportsScreen *page = nullptr;
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportShareHost *host = nullptr;
    QStringList messages;
};

} // namespace

TEST(ReportsScreen, UnreachableWithoutAKeptCopyShowsTheZeroReportOfTheWeek)
{
    ReportsFixture f;
    // A refused connection means no server was reached, which is the case where the page may fall
    // back to an all-zero report. The test of the 500 answer covers the opposite case.
    f.http().on("GET", kPerformance, FakeAnswer::fail(FakeFailure::refused));
    ReportsScreen *page = f.open();
    // Only the start of the query is compared, since the offset that follows depends on the time
    // zone the test runs in. It also shows that a page opens on the month.
    EXPECT_TRUE(f.lastQuery().startsWith("period=month&utc_offset_minutes=")) << f.lastQuery().toStdString();

    // Choosing another period sends a second request, which is refused as well, so the zero report
    // has to be made again for the week.
    f.click("periodChip_week");
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_TRUE(f.lastQuery().startsWith("period=week&")) << f.lastQuery().toStdString();
    // 6 Mar 2024 is a Wednesday: the week runs from Monday the 4th.
    EXPECT_EQ(page->report().value("start_date").toString(), "2024-03-04");
    // The period ends today, the Wednesday, and not on the Sunday that closes the week.
    EXPECT_EQ(page->report().value("end_date").toString(), "2024-03-06");
    // No answer gave a business name, so this one comes from the device and not from the "Duka la
    // Mama" of answered().
    EXPECT_EQ(page->report().value("business_name").toString(), "Kivo Revaz");
    EXPECT_EQ(f.textOf("reportsSalesSubtitle"), "0 completed sales");
    EXPECT_EQ(f.textOf("reportsTrendEmpty"), "Activity will appear here.");
    EXPECT_EQ(f.textOf("reportsNoProducts"), "No products sold in this period.");
    EXPECT_EQ(f.textOf("reportsSalesChangeText"), "No Previous Period Data");
    EXPECT_EQ(f.textOf("reportsSalesValue"), "TZS 0.00");
}

// A server that does not answer gives the report the device kept after a
// moment, under the kept-copy notice.
TEST(ReportsScreen, OnAHungServerTheKeptReportShowsWithinTwoSeconds)
{
    // The first page exists only to get an answer that the device can keep. It is closed before
    // the second opens, so the figures seen later can't come from a page still in memory.
    ReportsFixture f;
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    ASSERT_EQ(f.open()->view(), ShellPage::View::Content);
    f.closePages();

    // From here the same path never answers, which differs from a refusal: no error arrives, and
    // the page must decide by time alone that it has waited enough.
    f.http().on("GET", kPerformance, FakeAnswer::fail(FakeFailure::noAnswer));
    ReportsScreen *page = f.open();
    // Settling alone must not bring up the kept report. This proves that the later change of view
    // comes from the passing of time.
    EXPECT_NE(page->view(), ShellPage::View::Content);
    // 1,500 ms stays under the two seconds named in the test, so a page that waited the full two
    // would fail here.
    f.advance(1500);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    // The figure is the 250,000 of the first answer, which tells the kept report from a zero
    // report reading "TZS 0.00".
    EXPECT_EQ(f.textOf("reportsSalesValue"), "TZS 250,000.00");
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
}

TEST(ReportsScreen, AServerFailureOffersRetryReportNeverTheZeroReport)
{
    ReportsFixture f;
    // The server was reached and reported an error of its own. Zeros here would pass for real
    // figures, so the page has to show the failure.
    f.http().on("GET", kPerformance, FakeAnswer::json(500, QJsonObject{{"detail", "Report engine down"}}));
    ReportsScreen *page = f.open();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(f.textOf("pageRetry"), "Retry Report");
    // The report must be empty as well as unseen, so that no zero report lies ready behind the
    // failure view.
    EXPECT_TRUE(page->report().isEmpty());

    // The new answer takes the place of the failing one before the click, so the retry is the
    // request that receives it.
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
}

TEST(ReportsScreen, FiguresBadgesAndChoices)
{
    ReportsFixture f;
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    ReportsScreen *page = f.open();
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("reportsSalesValue"), "TZS 250,000.00");
    EXPECT_EQ(f.textOf("reportsSalesSubtitle"), "42 completed sales");
    // −0.04 shows 0.0 in red going down; 0 in green going up.
    EXPECT_EQ(f.textOf("reportsSalesChangeText"), "0.0% vs previous period");
    // The icon follows the value before rounding. −0.04 is below zero and gives the falling arrow,
    // although its text is the same as that of an exact 0.
    EXPECT_EQ(f.find<IconLabel>("reportsSalesChangeIcon")->iconName(), "trending_down");
    // The base answer holds no previous figures at all, and a change of 0 is still shown as a
    // comparison. Only previous figures sent as 0 turn it into "No Previous Period Data", as the
    // test of the year shows.
    EXPECT_EQ(f.textOf("reportsProfitChangeText"), "0.0% vs previous period");
    EXPECT_EQ(f.find<IconLabel>("reportsProfitChangeIcon")->iconName(), "trending_up");

    EXPECT_TRUE(f.find<ReportChoiceGrid>("reportChoices"));
    // The answer has no staff list, and a missing list counts as zero members.
    EXPECT_EQ(f.textOf("reportChoiceDetail_staff"), "0 team members with sales");

    // One page, one money format: the overview's figures keep their cents too.
    QWidget *revenue = f.find("financialHeadline_total_revenue");
    ASSERT_NE(revenue, nullptr);
    // The value label is searched for inside this one headline, so a label of the same name
    // elsewhere on the page can't be picked up by mistake.
    QLabel *value = revenue->findChild<QLabel *>("financialHeadlineValue");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "TZS 250,000.00");
}

// A year with nothing before it: the server sends 0 % beside previous
// figures of 0. The page says there is no previous data, with no arrow.
TEST(ReportsScreen, AYearWithNoPreviousDataShowsNoArrow)
{
    ReportsFixture f;
    QJsonObject year = answered();
    // The insert replaces the whole comparison, so the −0.04 of the base answer is gone and both
    // previous figures are 0.
    year.insert("comparison", QJsonObject{{"previous_sales", 0},
                                          {"sales_change_percent", 0},
                                          {"previous_net_profit", 0},
                                          {"net_profit_change_percent", 0}});
    f.http().on("GET", kPerformance, FakeAnswer::json(200, year));
    f.open();
    f.click("periodChip_year");
    ASSERT_TRUE(f.lastQuery().startsWith("period=year&")) << f.lastQuery().toStdString();
    for (const char *badge : {"reportsSalesChange", "reportsProfitChange"}) {
        EXPECT_EQ(f.textOf(QString::fromLatin1(badge) + "Text"), "No Previous Period Data") << badge;
        // The arrow must not exist at all. One that was built and then hidden would still be found
        // here.
        EXPECT_EQ(f.window.findChild<IconLabel *>(QString::fromLatin1(badge) + "Icon"), nullptr) << badge;
    }
    // A previous year that had sales compares as before.
    year.insert("comparison", QJsonObject{{"previous_sales", 200000}, {"sales_change_percent", 25}});
    f.http().on("GET", kPerformance, FakeAnswer::json(200, year));
    // Going to the month and back makes the page enter the year anew, now with the answer that has
    // 200,000 of previous sales.
    f.click("periodChip_month");
    f.click("periodChip_year");
    EXPECT_EQ(f.textOf("reportsSalesChangeText"), "25.0% vs previous period");
}

TEST(ReportsScreen, ChoicesGoTwoPerRowAbove620Pixels)
{
    ReportChoiceGrid grid;
    for (int i = 0; i < 6; ++i)
        grid.addChoice(new QWidget);
    grid.show();
    // 620 is the widest grid with one column and 621 the narrowest with two. The 400 that follows
    // 621 also checks that a grid which has gone to two columns returns to one.
    const std::pair<int, int> cases[] = {{620, 1}, {621, 2}, {400, 1}, {900, 2}};
    for (const auto &[width, columns] : cases) {
        grid.resize(width, 300);
        // Work that the resize has posted, such as a new layout, must run before the columns are
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.columns(), columns) << width;
    }
}

TEST(ReportsScreen, InventoryPreviewFallsBackToUnitsAndHidesTheLowStrip)
{
    ReportsFixture f;
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    f.open();
    f.click("reportChoice_inventory");
    ASSERT_TRUE(f.sheetOpen());
    EXPECT_EQ(f.textOf("reportPreviewTitle"), "Inventory Valuation Report");
    // The answer gives the stock count as "units", and the tile and the grand total must both read
    // 80 from it.
    EXPECT_EQ(f.textOf("inventoryUnitsTileValue"), "80");
    EXPECT_EQ(f.textOf("inventoryGrandUnits"), "80");
    // The grand value is the summary's 81,800 and not the 80,000 that the one listed row would add
    // up to.
    EXPECT_EQ(f.textOf("inventoryGrandValue"), "TZS 81,800.00");
    // With a count of 0 the strip is not built, so the search finds nothing, not even a hidden
    // widget.
    EXPECT_FALSE(f.window.findChild<QWidget *>("inventoryLowStrip"));
    // The valuation rows are rows of one table: product, SKU, quantity, unit cost, value.
    const auto *table = f.window.findChild<ReportTableView *>("inventoryValuationTable");
    ASSERT_NE(table, nullptr);
    // An assertion and not an expectation, because the lines below read row 0.
    ASSERT_GE(table->model()->rowCount(), 1);
    EXPECT_EQ(table->tableModel()->text(0, 0), "Rice");
    EXPECT_EQ(table->tableModel()->text(0, 1), "R1");
    EXPECT_EQ(table->tableModel()->text(0, 2), "80");
    EXPECT_EQ(table->tableModel()->text(0, 3), "TZS 1,000.00");
    EXPECT_EQ(table->tableModel()->text(0, 4), "TZS 80,000.00");
}

// The preview's tables write their rows as they are shown, yet a figure far
// down the list, the widest of its column, is shown whole: by its size, a
// loss by its size and sign.
TEST(ReportsScreen, APreviewFigureFarDownItsListIsShownWhole)
{
    struct Case {
        int row;
        double amount;
        const char *table;
        int column;
        const char *text;
    };
    // Each case plants one figure in a list of 2,000 rows, far below those first shown; 1999 is
    // the very last row. The negative figures check that the sign is counted in the width.
    const Case cases[] = {
        {1800, 987654321, "topProductsTable", 1, "TZS 987,654,321.00"},
        {1999, -98765432, "topProductsTable", 1, "TZS -98,765,432.00"},
        {1500, 987654321, "inventoryValuationTable", 4, "TZS 987,654,321.00"},
        {1200, -98765432, "inventoryValuationTable", 3, "TZS -98,765,432.00"},
    };
    for (const Case &c : cases) {
        QJsonObject answer = answered();
        QJsonArray inventory, top;
        for (int i = 0; i < 2000; ++i) {
            const bool planted = i == c.row;
            const QString name = QStringLiteral("Product %1").arg(i);
            // The other rows hold 1,000 to 1,008 here and 90,000 to 90,008 in the value column, so
            // the planted figure is by far the widest. A column sized from the first rows alone
            // would be too narrow for it.
            const double cost = planted && c.column == 3 ? c.amount : 1000 + i % 9;
            const double value = planted && c.column == 4 ? c.amount : 90000 + i % 9;
            inventory.append(QJsonObject{{"name", name}, {"sku", QString::number(i)}, {"quantity", 3}, {"unit_cost", cost},
                                         {"cost_value", value}});
            top.append(QJsonObject{{"name", name}, {"quantity", 1}, {"revenue", planted ? c.amount : 10000 + i % 9}});
        }
        answer.insert("inventory_items", inventory);
        answer.insert("top_products", top);
        ReportsFixture f;
        f.http().on("GET", kPerformance, FakeAnswer::json(200, answer));
        f.open();
        f.click("reportsPreviewFull");
        const auto *table = f.window.findChild<ReportTableView *>(c.table);
        ASSERT_NE(table, nullptr) << c.table;
        // Row 700 is neither planted nor near the top, so finding it unwritten shows that the
        // table doesn't write all its rows at once. This is checked before any text is asked for,
        // as asking could itself cause a row to be written.
        EXPECT_FALSE(table->tableModel()->isRowWritten(700)) << c.table << " " << c.row;
        EXPECT_EQ(table->tableModel()->text(c.row, c.column), c.text) << c.table << " " << c.row;
        // The width is measured in the font the model gives for that very cell, since another font
        // would give another width.
        const QFont font = table->model()->data(table->model()->index(c.row, c.column), Qt::FontRole).value<QFont>();
        EXPECT_GE(table->columnWidth(c.column), QFontMetrics(font).horizontalAdvance(c.text)) << c.table << " " << c.row;
    }
}

// The preview's tables write each row from the record as the server sent
// it, whatever the shape of its fields: a whole or fractional number, an
// amount or a quantity sent as text, a missing field, an item that is no
// record. A figure in any of those shapes far down its list is the one its
// column is sized by.
TEST(ReportsScreen, APreviewTableWritesAndSizesEveryShapeOfField)
{
    // Each row has a shape of its own. "2,500.5" is read as 2500.5 and shown as "TZS 2,500.50"; a
    // missing quantity counts as 0; a null revenue becomes "TZS 0.00"; and the loose text yields a
    // row without a name.
    const QJsonArray top{QJsonObject{{"name", "Tea"}, {"quantity", 2}, {"revenue", 1500}},
                         QJsonObject{{"name", "Sugar"}, {"quantity", "3"}, {"revenue", "2,500.5"}},
                         QJsonObject{{"name", "Salt"}, {"revenue", -40.25}},
                         QJsonValue("loose item"),
                         QJsonObject{{"name", "Soap"}, {"quantity", 1.5}, {"revenue", QJsonValue()}}};
    // A missing quantity leaves the cell blank here, while the top products write "Qty 0". The
    // number 42 sent as a SKU is shown as text, and the bare 7 still takes up a row.
    const QJsonArray inventory{
        QJsonObject{{"name", "Rice"}, {"sku", "R1"}, {"quantity", 80}, {"unit_cost", 1000}, {"cost_value", 80000}},
        QJsonObject{{"name", "Oil"}, {"sku", 42}, {"quantity", 2.5}, {"unit_cost", "300"}, {"cost_value", 750.75}},
        QJsonObject{{"name", "Flour"}},
        QJsonValue(7)};
    struct Expected {
        const char *table;
        int row;
        QStringList cells;
    };
    const Expected expected[] = {
        {"topProductsTable", 0, {"Tea · Qty 2", "TZS 1,500.00"}},
        {"topProductsTable", 1, {"Sugar · Qty 3", "TZS 2,500.50"}},
        {"topProductsTable", 2, {"Salt · Qty 0", "TZS -40.25"}},
        {"topProductsTable", 3, {" · Qty 0", "TZS 0.00"}},
        {"topProductsTable", 4, {"Soap · Qty 1.5", "TZS 0.00"}},
        {"inventoryValuationTable", 0, {"Rice", "R1", "80", "TZS 1,000.00", "TZS 80,000.00"}},
        {"inventoryValuationTable", 1, {"Oil", "42", "2.5", "TZS 300.00", "TZS 750.75"}},
        {"inventoryValuationTable", 2, {"Flour", "", "", "TZS 0.00", "TZS 0.00"}},
        {"inventoryValuationTable", 3, {"", "", "", "TZS 0.00", "TZS 0.00"}},
    };
    {
        QJsonObject answer = answered();
        answer.insert("top_products", top);
        answer.insert("inventory_items", inventory);
        ReportsFixture f;
        f.http().on("GET", kPerformance, FakeAnswer::json(200, answer));
        f.open();
        f.click("reportsPreviewFull");
        for (const Expected &e : expected) {
            const auto *table = f.window.findChild<ReportTableView *>(e.table);
            ASSERT_NE(table, nullptr) << e.table;
            // Items that are no record are counted too. Dropping them would shift the rows below
            // and break the match between row number and list position.
            EXPECT_EQ(table->model()->rowCount(), QString(e.table) == "topProductsTable" ? top.size() : inventory.size());
            QStringList cells;
            // All the columns are gathered and compared as one list, so an added or missing column
            // fails as well as a wrong text.
            for (int c = 0; c < table->model()->columnCount(); ++c)
                cells << table->tableModel()->text(e.row, c);
            EXPECT_EQ(cells, e.cells) << e.table << " " << e.row;
        }
    }
    // The widest figure of its column, far down, sent as a fraction, as text
    // with separators, or as a negative text.
    struct Planted {
        QJsonValue amount;
        const char *text;
    };
    // The column must be sized by the text as shown, which can be longer than what was sent:
    // "-7654321" has 8 characters, "TZS -7,654,321.00" has 17.
    const Planted planted[] = {{12345678.75, "TZS 12,345,678.75"},
                               {"98,765,432.5", "TZS 98,765,432.50"},
                               {"-7654321", "TZS -7,654,321.00"}};
    for (const Planted &p : planted) {
        QJsonArray manyTop, manyInventory;
        for (int i = 0; i < 1500; ++i) {
            // The same amount goes into the revenue of one table and the unit cost of the other,
            // so a single preview checks both. The other rows stay between 1,000 and 1,008.
            const QJsonValue amount = i == 1400 ? p.amount : QJsonValue(1000 + i % 9);
            manyTop.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(i)}, {"quantity", 1}, {"revenue", amount}});
            manyInventory.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(i)}, {"sku", QString::number(i)},
                                             {"quantity", 1}, {"unit_cost", amount}, {"cost_value", 1000}});
        }
        QJsonObject answer = answered();
        answer.insert("top_products", manyTop);
        answer.insert("inventory_items", manyInventory);
        ReportsFixture f;
        f.http().on("GET", kPerformance, FakeAnswer::json(200, answer));
        f.open();
        f.click("reportsPreviewFull");
        for (const auto &[name, column] : {std::pair{"topProductsTable", 1}, std::pair{"inventoryValuationTable", 3}}) {
            const auto *table = f.window.findChild<ReportTableView *>(name);
            ASSERT_NE(table, nullptr) << name;
            EXPECT_EQ(table->tableModel()->text(1400, column), p.text) << name;
            const QFont font = table->model()->data(table->model()->index(1400, column), Qt::FontRole).value<QFont>();
            EXPECT_GE(table->columnWidth(column), QFontMetrics(font).horizontalAdvance(p.text)) << name << " " << p.text;
        }
    }
}

TEST(ReportsScreen, ViewPdfClosesTheSheetAndPrints)
{
    ReportsFixture f;
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    f.open();
    f.click("reportChoice_profit");
    ASSERT_TRUE(f.sheetOpen());
    f.click("reportPreviewViewPdf");
    // Printing may finish some turns after the click, so the test settles until a document
    // arrives, at most 50 times. If none does, the size check below fails.
    for (int i = 0; i < 50 && f.platform.printedDocuments.empty(); ++i)
        f.settle();
    EXPECT_FALSE(f.sheetOpen());
    // Exactly one document is required, which also catches a report printed twice and guards the
    // access to the first element.
    ASSERT_EQ(f.platform.printedDocuments.size(), 1u);
    EXPECT_EQ(f.platform.printedDocuments[0].title(), "Profit & Loss Report");
}

// The file takes the business's name and the report's title in the language
// the page reads in.
TEST(ReportsScreen, DownloadShareClosesTheSheetAndExportsUnderTheBusinessAndTheTitle)
{
    ReportsFixture f;
    // The date gives the 20260314 in the file names. It is set in local time, so the day is the
    // same wherever the test runs.
    f.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime));
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    f.open();
    struct Case {
        const char *language;
        const char *choice;
        const char *file;
    };
    // Spaces become hyphens in the names, so "Duka la Mama" gives "Duka-la-Mama". The business
    // name stays the same in all three languages; only the title is translated.
    const Case cases[] = {
        {"en", "reportsPreviewFull", "Duka-la-Mama-Complete-Business-Performance-Report-20260314.pdf"},
        {"sw", "reportChoice_profit", "Duka-la-Mama-Ripoti-ya-faida-na-hasara-20260314.pdf"},
        {"ar", "reportChoice_sales", "Duka-la-Mama-تقرير-أداء-المبيعات-20260314.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // The language changes while the page stays open, so the title has to follow the current
        // language and not the one the page was opened in.
        f.state().languageProvider().set(QString::fromLatin1(c.language));
        f.settle();
        // Without this, the message of the case before would end the wait below at once, and the
        // file would be looked for too early.
        f.messages.clear();
        f.click(c.choice);
        ASSERT_TRUE(f.sheetOpen());
        f.click("reportPreviewShare");
        QDialog *choice = f.visibleDialog("exportChoiceDialog");
        ASSERT_NE(choice, nullptr);
        EXPECT_FALSE(f.sheetOpen());
        // A check box reacts only on its box and label, not on the empty space beside them. The
        // click goes near the left edge because the middle of a wide one could miss.
        QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
        for (int i = 0; i < 100 && f.messages.isEmpty(); ++i)
            f.settle();
        EXPECT_TRUE(QFile::exists(f.root.path() + "/Kivo Revaz/" + QString::fromUtf8(c.file)))
            << f.messages.join('|').toStdString() << " | "
            << QDir(f.root.path() + "/Kivo Revaz").entryList(QDir::Files).join('|').toStdString();
    }
}

TEST(ReportsScreen, APageClosedBeforeTheExportSavesAndShowsNothing)
{
    ReportsFixture f;
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answered()));
    ReportsScreen *page = f.open();
    // The report is copied out first, because the page is closed while the export is still in
    // progress.
    const QJsonObject report = page->report();
    // A QCoro task starts running when it is called, so the export has begun by the time the page
    // closes on the next line.
    QCoro::Task<void> exporting = page->downloadReport(report, QStringLiteral("full"), false);
    f.closePages();
    f.settle();
    EXPECT_TRUE(f.messages.isEmpty());
    // The folder may be absent or empty; the test fails only if something was left in it.
    EXPECT_FALSE(QDir(f.root.path() + "/Kivo Revaz").exists() && !QDir(f.root.path() + "/Kivo Revaz").isEmpty());
}

TEST(ReportsScreen, AnUnsyncedSaleRaisesTheTakingsUntilItIsPushed)
{
    ReportsFixture f;
    // This answer stays the same for the whole test, so any change in the figures comes from the
    // device's own sale.
    f.http().on("GET", kPerformance,
                FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{{"sales", 1000}, {"cash_received", 800},
                                                                         {"gross_profit", 300}, {"net_profit", 200},
                                                                         {"cost_of_goods", 700}}}}));
    AppDatabase &db = f.state().database();
    // The sale takes the fixture's present time, which puts it in the current month, the period
    // the page opens on.
    const QDateTime now = f.clock().now();
    db.localSales.insert(LocalSalesCompanion::insert("sale-250", "b1", "OFF-1", 250, now));
    // The sale is both a local row and a queued operation, tied by the id "sale-250". The
    // operation's id is kept because the faked push answer must name it.
    const QString op = db.enqueue("create", "b1", "sale-250", "sale", QJsonObject{{"id", "sale-250"}, {"total", 250}});

    ReportsScreen *page = f.open();
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    QJsonObject summary = page->report().value("summary").toObject();
    // The unsynced 250 is added to the sales and to the cash: 1,000 + 250 = 1,250 and 800 + 250 =
    // 1,050. Both profits and the cost of goods stay as the server sent them.
    EXPECT_EQ(summary.value("sales").toDouble(), 1250);
    EXPECT_EQ(summary.value("cash_received").toDouble(), 1050);
    EXPECT_EQ(summary.value("gross_profit").toDouble(), 300);
    EXPECT_EQ(summary.value("net_profit").toDouble(), 200);
    EXPECT_EQ(summary.value("cost_of_goods").toDouble(), 700);

    // Both answers are in place before the push: the server says that it takes offline changes,
    // then reports this one operation as applied.
    f.http().on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    f.http().on("POST", "/api/v1/sync/push",
                FakeAnswer::json(200, QJsonObject{{"results", QJsonArray{QJsonObject{{"operation_id", op},
                                                                                      {"status", "applied"}}}}}));
    // One operation counted as pushed shows that the queue really was emptied, which the lower
    // figures below depend on.
    EXPECT_EQ(await(f.state().sync().pushPending()), 1);
    page->reload();
    f.settle();
    summary = page->report().value("summary").toObject();
    // The server still answers 1,000, so the figure falls back from 1,250. A pushed sale is no
    // longer added on the device, or it would be counted twice once the server included it.
    EXPECT_EQ(summary.value("sales").toDouble(), 1000);
    EXPECT_EQ(summary.value("cash_received").toDouble(), 800);
}

TEST(ReportsScreen, OutsideTextIsPlainAndNoNumberShowsAsMissing)
{
    ReportsFixture f;
    QJsonObject answer = answered();
    const QString markup = QStringLiteral("<b>Soda</b><a href=\"http://x.invalid\">win</a>");
    // The quantity is the text "NaN", which a lenient number parser would accept as a value, so it
    // must be caught before it is shown.
    answer.insert("top_products", QJsonArray{QJsonObject{{"name", markup}, {"quantity", "NaN"}, {"revenue", 500}}});
    answer.insert("payment_methods", QJsonArray{QJsonObject{{"method", "mobile_money"}, {"total", 5000}}});
    f.http().on("GET", kPerformance, FakeAnswer::json(200, answer));
    f.open();
    QStringList shown;
    for (const QLabel *label : f.window.findChildren<QLabel *>()) {
        // Visibility is judged relative to the window, so labels on hidden parts are skipped
        // whether or not the window itself is on screen.
        if (!label->isVisibleTo(&f.window))
            continue;
        shown << label->text();
        // Markup sent by the server is shown as written, never drawn.
        if (label->text().contains(QLatin1String("<b>"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    // Rows of report tables are painted as plain text by their view.
    for (const ReportTableView *table : f.window.findChildren<ReportTableView *>())
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (int c = 0; c < table->model()->columnCount(); ++c)
                shown << table->tableModel()->text(r, c);
    // Labels and table cells are joined into one text, so the checks below hold wherever on the
    // page a word appears.
    const QString all = shown.join(QLatin1Char('\n'));
    // The unusable quantity becomes a dash, while the product keeps its place in the list and its
    // name stays exactly as sent.
    EXPECT_TRUE(all.contains(QStringLiteral("1. ") + markup + QStringLiteral(" · — units sold"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("NaN")));
    EXPECT_TRUE(all.contains(QLatin1String("Mobile Money"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("mobile_money")));
}

// Every preview and the page itself hold as many widgets for 2,000 products,
// team members and payment methods as for two: server rows are rows of
// tables, never widgets of their own.
TEST(ReportsScreen, PreviewsAndThePageMakeNoWidgetPerServerRow)
{
    // All four lists grow together to the given length, so a widget made per row in any one of
    // them would change the count.
    const auto largeAnswer = [](int rows) {
        QJsonObject answer = answered();
        QJsonArray inventory, top, methods, staff;
        for (int i = 0; i < rows; ++i) {
            const QString name = QStringLiteral("Product %1").arg(i);
            inventory.append(QJsonObject{{"name", name}, {"sku", QString::number(i)}, {"quantity", 2}, {"unit_cost", 10},
                                         {"cost_value", 20}});
            top.append(QJsonObject{{"name", name}, {"quantity", 1}, {"revenue", 10}});
            methods.append(QJsonObject{{"method", QStringLiteral("method_%1").arg(i)}, {"total", 10}});
            staff.append(QJsonObject{{"name", name}, {"sales_count", 1}, {"items_sold", 1}, {"sales_total", 10}});
        }
        answer.insert("inventory_items", inventory);
        answer.insert("top_products", top);
        answer.insert("payment_methods", methods);
        answer.insert("staff_performance", staff);
        return answer;
    };
    // Counts the widgets of the page alone, then again after the preview is opened. Without a
    // choice nothing is clicked and both counts describe the page. A fresh fixture per call keeps
    // one run's widgets out of the next.
    const auto widgetsShown = [&](int rows, const char *choice) {
        ReportsFixture f;
        f.http().on("GET", kPerformance, FakeAnswer::json(200, largeAnswer(rows)));
        f.open();
        const auto pageWidgets = f.window.findChildren<QWidget *>().size();
        if (choice)
            f.click(choice);
        const auto *valuation = f.window.findChild<ReportTableView *>("inventoryValuationTable");
        const auto *top = f.window.findChild<ReportTableView *>(choice ? "topProductsTable" : "reportsTopProductsTable");
        // The tables must really hold all the rows; otherwise equal widget counts could simply
        // mean that the list was cut short. A table that isn't found counts as −1 and fails
        // without a null access.
        EXPECT_EQ(top ? top->model()->rowCount() : -1, rows) << (choice ? choice : "page");
        if (choice) {
            EXPECT_EQ(valuation ? valuation->model()->rowCount() : -1, rows);
        }
        return std::pair{pageWidgets, f.window.findChildren<QWidget *>().size()};
    };
    // The cast gives both entries the type const char *. With a bare nullptr the type of the
    // braced list could not be deduced.
    for (const char *choice : {static_cast<const char *>(nullptr), "reportsPreviewFull"}) {
        const auto few = widgetsShown(2, choice);
        const auto many = widgetsShown(2000, choice);
        // The page is compared apart from the preview, so a failure tells which of the two makes
        // widgets per row.
        EXPECT_EQ(few.first, many.first) << "page";
        EXPECT_EQ(few.second, many.second) << (choice ? choice : "page");
    }
}
