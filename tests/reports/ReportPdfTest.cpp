// The business report PDF read back with Qt PDF: the sections of each kind,
// the header and numbered footer of every page, the spending total, and the
// inventory valuation's badges and boxes.

#include "core/PerformanceReport.h"
#include "export/ExportTestSupport.h"
#include "export/ReportPdf.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

// A fixed moment makes the printed "Generated on 14 Mar 2026 - 09:05" predictable. Tests that need
// another language or date change their own copy.
ReportPdfContext context()
{
    ReportPdfContext c;
    c.currencyCode = QStringLiteral("TZS");
    c.language = QStringLiteral("en");
    c.generatedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
    return c;
}

// Builds a report with as many top products as asked for, named from "Product 0" on, and at most
// three inventory rows. The summary gives purchases of 100 but no expenses, and no number of
// sales, and the spending total and average sale checks depend on those gaps.
QJsonObject report(int products = 2, int items = 3)
{
    QJsonArray top;
    for (int i = 0; i < products; ++i)
        top.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(i)}, {"quantity", 4}, {"revenue", 4000}});
    // One row for each stock state: none left, a few left and flagged low, and plenty without a
    // flag. The line values 0 + 1800 + 80000 add up to the 81800 in the inventory summary, but the
    // quantities add up to 43 while the summary says 80, so a test can tell which of the two was
    // printed.
    QJsonArray inventory{QJsonObject{{"name", "Soap"}, {"sku", "S1"}, {"quantity", 0}, {"is_low_rezor", true},
                                     {"unit_cost", 500}, {"cost_value", 0}},
                         QJsonObject{{"name", "Soda"}, {"sku", "S2"}, {"quantity", 3}, {"is_low_rezor", true},
                                     {"unit_cost", 600}, {"cost_value", 1800}},
                         QJsonObject{{"name", "Rice"}, {"sku", "S3"}, {"quantity", 40}, {"unit_cost", 2000},
                                     {"cost_value", 80000}}};
    // Rows are dropped from the end: items = 1 keeps only Soap and 0 leaves the list empty. Asking
    // for more than three still gives three.
    while (inventory.size() > items)
        inventory.removeLast();
    return QJsonObject{{"business_name", "Duka la Mama"},
                       {"start_date", "2026-03-01"},
                       {"end_date", "2026-03-14"},
                       {"summary", QJsonObject{{"sales", 250000}, {"gross_profit", 90000}, {"net_profit", 60000},
                                               {"purchases", 100}, {"purchase_count", 4}}},
                       {"inventory", QJsonObject{{"units", 80}, {"cost_value", 81800}, {"low_rezor_count", 0}}},
                       {"top_products", top},
                       {"payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 150000}}}},
                       {"inventory_items", inventory},
                       {"staff_performance", QJsonArray{QJsonObject{{"name", "Amina"}, {"sales_count", 12},
                                                                    {"items_sold", 30}, {"sales_total", 120000}}}}};
}

// Joins the text of all pages and folds every run of white space into one space, so a phrase can
// be searched for even where it runs across table cells, lines or pages.
QString allText(const QJsonObject &r, const QString &kind)
{
    OpenedPdf pdf(buildReportPdf(r, kind, context()));
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT can only be used in a function that
    // returns void.
    EXPECT_TRUE(pdf.ready());
    return pdf.pageTexts().join(' ').simplified();
}

} // namespace

TEST(ReportPdf, AnArabicPeriodReadsFromItsStartToItsEndRightToLeft)
{
    QJsonObject r = report();
    r.insert("start_date", "2025-11-03");
    r.insert("end_date", "2026-01-17");
    ReportPdfContext c = context();
    c.language = QStringLiteral("ar");
    // Generated in 2027, so neither of the two dates searched for can be found in the printed
    // generation time instead of in the period.
    c.generatedAt = QDateTime(QDate(2027, 2, 1), QTime(9, 5));
    OpenedPdf pdf(buildReportPdf(r, QStringLiteral("sales"), c));
    ASSERT_TRUE(pdf.ready());
    // Each date is drawn whole (day, month and year together; the text
    // comes back in drawing order, left to right).
    const QRectF start = pdf.boundsOf(0, QString::fromUtf8("2025 نوفمبر 3"));
    const QRectF end = pdf.boundsOf(0, QString::fromUtf8("2026 يناير 17"));
    ASSERT_FALSE(start.isEmpty()) << pdf.pageTexts().value(0).toStdString();
    ASSERT_FALSE(end.isEmpty()) << pdf.pageTexts().value(0).toStdString();
    // Comparing left and right means something only when both dates stand on one line; the centres
    // may differ by two units at most.
    EXPECT_NEAR(start.center().y(), end.center().y(), 2.0) << "one line";
    // Read right to left: the start first, at the right; the end after it.
    EXPECT_GT(start.left(), end.right());
}

TEST(ReportPdf, EachKindHoldsItsSectionsInOrder)
{
    // Listed in the order of the full report. The loop below walks this order for every kind, so a
    // shorter report must keep the same sequence.
    const QStringList headings{"Financial summary", "Inventory balance", "Top-selling products", "Purchases and expenses",
                               "Staff performance"};
    struct Case {
        const char *kind;
        QStringList shown;
    };
    const Case cases[] = {
        {"profit", {"Financial summary"}},
        {"spending", {"Purchases and expenses"}},
        {"sales", {"Financial summary", "Top-selling products"}},
        {"staff", {"Staff performance"}},
        {"full", headings},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString text = allText(report(), QLatin1String(c.kind));
        // Starts below any valid position, so the first heading found passes even at position 0;
        // after that each heading must lie further on than the one before.
        int last = -1;
        for (const QString &heading : headings) {
            const int at = text.indexOf(heading);
            // Works both ways: a heading that should be there must be found, and one that belongs
            // to another kind must be absent.
            EXPECT_EQ(at >= 0, c.shown.contains(heading)) << heading.toStdString();
            if (at >= 0) {
                EXPECT_GT(at, last) << "in document order: " << heading.toStdString();
                last = at;
            }
        }
    }
}

TEST(ReportPdf, KiswahiliAndArabicReportsKeepNoEnglishHeading)
{
    // Every title, heading, box label, column name and sentence the report
    // draws itself, as English prints it.
    const QStringList english{
        "Performance Report", "Profit & Loss Report", "Purchases & Expenses Report", "Financial summary", "SALES",
        "GROSS PROFIT", "NET PROFIT", "Measure", "Amount", "Sales revenue", "Cash received",
        "Collected from customer debts", "Customer debt still outstanding", "Table orders still unpaid",
        "Cost of products sold", "Operating expenses", "Average sale", "Top-selling products", "Quantity", "Revenue",
        "Payment methods", "Purchases and expenses", "PURCHASES", "EXPENSES", "TOTAL SPENDING", "purchase records",
        "Staff performance", "Staff member", "Sales", "Receipts", "Items", "Inventory balance", "No staff sales"};
    // Without staff rows the report draws its sentence for an empty staff table, which the normal
    // data would never bring up for the check against "No staff sales".
    QJsonObject noStaff = report();
    noStaff.remove("staff_performance");
    struct Case {
        const char *language;
        // Texts of the language the full report must show: the names the
        // user gave stay as written beside them.
        QStringList shown;
    };
    const Case cases[] = {
        {"sw", {QString::fromUtf8("Muhtasari wa fedha"), QString::fromUtf8("Manunuzi na matumizi"),
                QString::fromUtf8("Mfanyakazi"), QString::fromUtf8("Risiti"), "Duka la Mama", "Amina", "Product 0"}},
        {"ar", {QString::fromUtf8("البند"), QString::fromUtf8("موظف"), "Duka la Mama", "Amina", "Product 0"}},
    };
    for (const Case &c : cases) {
        ReportPdfContext ctx = context();
        ctx.language = QLatin1String(c.language);
        // Goes through reportKinds() rather than a fixed list, so a kind added there is checked
        // for English words as well.
        for (const QString &kind : reportKinds()) {
            for (const QJsonObject &r : {report(), noStaff}) {
                SCOPED_TRACE(std::string(c.language) + " " + kind.toStdString());
                OpenedPdf pdf(buildReportPdf(r, kind, ctx));
                ASSERT_TRUE(pdf.ready());
                const QString text = pdf.pageTexts().join(' ').simplified();
                for (const QString &word : english)
                    EXPECT_FALSE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();
                // Only the full report with staff rows holds all the expected texts: "Amina" comes
                // from the staff table and "Product 0" from the top products.
                if (kind == QLatin1String("full") && r.contains("staff_performance")) {
                    for (const QString &word : c.shown)
                        EXPECT_TRUE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();
                }
            }
        }
    }
}

TEST(ReportPdf, LongReportRepeatsTheHeaderAndNumbersEveryFooter)
{
    // 120 products make the sales table overflow its first page; the check for more than one page
    // keeps the loop from passing on a single page.
    OpenedPdf pdf(buildReportPdf(report(120), QStringLiteral("sales"), context()));
    ASSERT_TRUE(pdf.ready());
    const int pages = pdf.pageCount();
    ASSERT_GT(pages, 1);
    const QStringList texts = pdf.pageTexts();
    for (int i = 0; i < pages; ++i) {
        const QString page = texts[i].simplified();
        EXPECT_TRUE(page.contains("Duka la Mama")) << i;
        EXPECT_TRUE(page.contains("Sales Performance Report")) << i;
        // The first footer must already state the final number of pages, so the count has to be
        // known before any footer is drawn.
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages))) << i;
        EXPECT_TRUE(page.contains("Generated on 14 Mar 2026 - 09:05")) << i;
    }
}

TEST(ReportPdf, SpendingTotalsAndEmptyLists)
{
    const QString spending = allText(report(), QStringLiteral("spending"));
    // The summary has purchases of 100 and no expenses, so the missing part counts as nothing and
    // the total is 100.00.
    EXPECT_TRUE(spending.contains("TOTAL SPENDING TZS 100.00")) << spending.toStdString();
    EXPECT_TRUE(spending.contains("4 purchase records during this reporting period."));

    // No products, no payment methods and no business name: each list prints its own sentence, and
    // the header falls back to the application's name.
    QJsonObject bare = report(0);
    bare.remove("payment_methods");
    bare.remove("business_name");
    const QString sales = allText(bare, QStringLiteral("sales"));
    EXPECT_TRUE(sales.contains("No sales recorded in this period"));
    EXPECT_TRUE(sales.contains("No payments recorded in this period"));
    EXPECT_TRUE(sales.contains("Kivo Revaz"));
    // The summary still says 250000 in sales but gives no number of sales to divide by; the
    // average is then printed as 0.00.
    EXPECT_TRUE(sales.contains("Average sale TZS 0.00"));
}

TEST(ReportPdf, InventoryBadgesBoxesAndTotals)
{
    const QString text = allText(report(), QStringLiteral("inventory"));
    EXPECT_TRUE(text.contains("Soap (Out of stock)")) << "quantity 0 wins over the low flag";
    EXPECT_TRUE(text.contains("Soda (Low stock)"));
    // Name and SKU stand directly side by side, so no badge was printed between them.
    EXPECT_TRUE(text.contains("Rice S3"));
    EXPECT_FALSE(text.contains("Rice (")) << text.toStdString();
    // units stands in for remaining_units: the units box and the grand total.
    EXPECT_TRUE(text.contains("Total units 80"));
    // Both figures come from the summary: the rows' quantities would add up to only 43.
    EXPECT_TRUE(text.contains("Grand total 80 TZS 81,800.00"));
    // low_rezor_count 0: no low-stock box.
    EXPECT_FALSE(text.contains("Low stock 0"));

    QJsonObject low = report();
    // Replaces the whole inventory summary, so units is gone and remaining_units is given under
    // its own name. A low count above zero brings back the box that a count of 0 leaves out.
    low.insert("inventory", QJsonObject{{"remaining_units", 43}, {"low_rezor_count", 2}});
    EXPECT_TRUE(allText(low, QStringLiteral("inventory")).contains("Low stock 2"));

    QJsonObject none = report(2, 0);
    const QString empty = allText(none, QStringLiteral("inventory"));
    EXPECT_TRUE(empty.contains("No inventory rows for this period."));
    // This box follows the inventory rows, which are now empty, while the two top products in the
    // same report do not count towards it.
    EXPECT_TRUE(empty.contains("Total products 0"));
}

TEST(ReportPdf, PaymentMethodsAreWordsAndTheInventoryHeadingIsNotRepeated)
{
    QJsonObject r = report();
    // Three shapes of method: a plain word, words joined by an underscore, and a prefix with a
    // name after a colon. All are printed as words, and the raw form with the underscore must not
    // appear anywhere.
    r.insert("payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 150000}},
                                           QJsonObject{{"method", "mobile_money"}, {"total", 5000}},
                                           QJsonObject{{"method", "bank:CRDB"}, {"total", 700}}});
    const QString text = allText(r, QStringLiteral("full"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Cash TZS 150,000.00 Mobile Money TZS 5,000.00 Bank · CRDB TZS 700.00")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("mobile_money"));
    // Within the full report the heading stands once above its section; on its own the inventory
    // report uses the same words as its title, again only once.
    EXPECT_EQ(text.count("Inventory balance"), 1) << text.toStdString();
    // The inventory report alone still carries its own title.
    EXPECT_EQ(allText(r, QStringLiteral("inventory")).count("Inventory balance"), 1);
}

TEST(ReportPdf, TheGrandTotalNeverStartsAPageWithoutItsTableHeader)
{
    // Rows are numbered in both name and SKU, so that a pattern can find any item row in the page
    // text.
    const auto withItems = [](int count) {
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{"name", QStringLiteral("Item %1").arg(i)}, {"sku", QStringLiteral("S%1").arg(i)},
                                     {"quantity", 2}, {"unit_cost", 100}, {"cost_value", 200}});
        QJsonObject r = report();
        r.insert("inventory_items", items);
        return r;
    };
    // The first count whose table no longer fits one page: around it the
    // closing row is the one that would be pushed onto the next page.
    int first = 0;
    // Asks the laid-out document for its page count, which avoids reading back a PDF for every
    // try. If no count below 200 needs a second page, first stays 0 and the assertion after the
    // loop stops the test.
    for (int count = 10; count < 200 && first == 0; ++count) {
        if (businessReportDocument(withItems(count), QStringLiteral("inventory"), context()).pageCount() > 1)
            first = count;
    }
    ASSERT_GT(first, 0);
    const QString header = "Product SKU Qty Unit cost Line value";
    // Runs from the last count that fits one page to two past the first that does not. If the
    // table first overflowed at 30 rows, the counts tried would be 29, 30, 31 and 32.
    for (int count = first - 1; count <= first + 2; ++count) {
        SCOPED_TRACE(count);
        OpenedPdf pdf(buildReportPdf(withItems(count), QStringLiteral("inventory"), context()));
        ASSERT_TRUE(pdf.ready());
        const QStringList pages = pdf.pageTexts();
        int totals = 0;
        for (int i = 0; i < pages.size(); ++i) {
            const QString page = pages[i].simplified();
            const qsizetype total = page.indexOf("Grand total");
            if (total < 0)
                continue;
            ++totals;
            // On its page: the header, then at least one item, then the total.
            const qsizetype head = page.indexOf(header);
            ASSERT_GE(head, 0) << "page " << i + 1 << ": " << page.toStdString();
            // The search starts at the header, so the item found is one printed below it. Together
            // with the next two checks this fixes the order header, item, total on that page.
            const qsizetype item = page.indexOf(QRegularExpression("Item \\d+ S\\d+"), head);
            EXPECT_GT(item, head) << "page " << i + 1;
            EXPECT_LT(item, total) << "page " << i + 1;
        }
        // The total must be printed exactly once, neither repeated on each page like the header
        // nor lost at the break.
        EXPECT_EQ(totals, 1);
        // Every page the table runs onto starts it with its header.
        for (int i = 1; i < pages.size(); ++i) {
            const QString page = pages[i].simplified();
            const qsizetype item = page.indexOf(QRegularExpression("Item \\d+ S\\d+"));
            if (item >= 0) {
                EXPECT_LT(page.indexOf(header), item) << "page " << i + 1;
            }
        }
    }
}

// However far the sales table runs, no section heading is the last thing on
// its page: the block it heads starts on the same page. Read from the
// document's layout, so that it holds in Arabic as in English.
TEST(ReportPdf, NoHeadingEndsAPage)
{
    for (const char *language : {"ar", "sw", "en"}) {
        ReportPdfContext ctx = context();
        ctx.language = QLatin1String(language);
        // Counts the headings that were moved to a new page. Without it the test could pass
        // although no heading ever came near the end of a page.
        int headingsAtABreak = 0;
        for (int products = 0; products <= 40; ++products) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(products));
            const std::vector<PdfBlockPlace> places =
                businessReportDocument(report(products), QStringLiteral("full"), ctx).blockPlaces();
            // Stops one block before the end, because each heading is compared with the block that
            // follows it.
            for (size_t i = 0; i + 1 < places.size(); ++i) {
                if (!places[i].keptWithNext)
                    continue;
                EXPECT_EQ(places[i + 1].firstPage, places[i].lastPage) << "the heading of block " << i << " ends a page";
                // True when the block before ended on an earlier page than the one the heading
                // starts on. A negative lastPage is left out, as it is no page to compare with.
                if (i > 0 && places[i - 1].lastPage >= 0 && places[i - 1].lastPage < places[i].firstPage)
                    ++headingsAtABreak;
            }
        }
        // The counts move the headings over the page breaks.
        EXPECT_GT(headingsAtABreak, 3) << language;
    }
}

// The reports of a small shop take the pages they take in English: Arabic
// letters are no longer measured as tall as the Arabic face's line allows.
TEST(ReportPdf, ArabicReportsTakeThePagesEnglishTakes)
{
    // The data are the same on both sides and only the language differs, so a difference in page
    // count can only come from how the text is set.
    for (const int products : {0, 4, 8}) {
        for (const char *kind : {"sales", "full"}) {
            SCOPED_TRACE(std::to_string(products) + " " + kind);
            ReportPdfContext arabic = context();
            arabic.language = QStringLiteral("ar");
            EXPECT_EQ(businessReportDocument(report(products), QLatin1String(kind), arabic).pageCount(),
                      businessReportDocument(report(products), QLatin1String(kind), context()).pageCount());
        }
    }
}

// The square mark carries the business's own letter on every kind.
TEST(ReportPdf, TheMarkShowsTheBusinessInitial)
{
    struct Case {
        QString business;
        QString start;
    };
    // Leading spaces are skipped and a small letter becomes a capital, as in "M" for "  mama neema
    // kiosk". An empty name takes the letter of the fallback name that is printed in its place.
    const Case cases[] = {
        {"Duka la Mama", "D Duka la Mama"},
        {"  mama neema kiosk", "M mama neema kiosk"},
        {"", "K Kivo Revaz"},
    };
    for (const Case &c : cases) {
        QJsonObject r = report();
        r.insert("business_name", c.business);
        for (const QString &kind : reportKinds()) {
            SCOPED_TRACE(c.start.toStdString() + " " + kind.toStdString());
            OpenedPdf pdf(buildReportPdf(r, kind, context()));
            ASSERT_TRUE(pdf.ready());
            // The mark is the first text on the first page and the name follows at once, so
            // checking the start covers both together.
            EXPECT_TRUE(pdf.pageTexts().value(0).simplified().startsWith(c.start)) << pdf.pageTexts().value(0).toStdString();
        }
    }
    // Opening quotation marks are not taken as the initial; the letter is the first one of the
    // name inside them.
    EXPECT_EQ(documentMarkLetter(QString::fromUtf8("«متجر أمينة»")), QString::fromUtf8("م"));
}
