/*
 * Lays out business reports as PDF blocks: a report's JSON goes in, a document with a repeated
 * header and footer comes out. The kind of report decides the list of sections, and each section
 * builder returns its blocks in print order, reading its figures by key and its words in the
 * report's language. Small helpers give the sections one look for headings, summary boxes and
 * tables, and some of them are offered to other documents through public wrappers. The document is
 * only described here; the bytes are made at the end, by toPdf.
 */
#include "export/ReportPdf.h"

#include "core/DateText.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/PluralText.h"
#include "core/PerformanceReport.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"

#include <QLocale>

namespace kivo {

namespace {

const QColor &kTeal = reportcolor::teal;
const QColor &kDark = reportcolor::dark;
const QColor &kAmber = reportcolor::amber;
const QColor &kOrange = reportcolor::orange;
const QColor kGrey(0x61, 0x61, 0x61);
const QColor kFaint(0x75, 0x75, 0x75);
const QColor kShade(0xF4, 0xF8, 0xF7);
const QColor kBorder(0xE0, 0xE0, 0xE0);

// Works on a copy, so the shared colour constants keep their full opacity. The opacity runs from 0
// (clear) to 1 (solid).
QColor faded(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(opacity);
    return c;
}

// A section heading: it never ends a page without the first rows of its section.
PdfBlock heading(const QString &text)
{
    return pdfKeepWithNext(
        pdfColumn({pdfSpace(18), pdfText(text, PdfTextStyle{13, PdfWeight::Bold, kDark}), pdfSpace(7)}));
}

// One box of a row of three: the label over the value, tinted with the colour.
PdfRowCell summaryBox(const QString &label, const QString &value, const QColor &color, qreal valueSize)
{
    // The border and the value take the full colour while the fill takes 9 percent of it, so the
    // value stays readable on its own tint. The cell is flexible: the boxes of a row divide the
    // width among themselves.
    PdfBoxStyle style;
    style.padding = QMarginsF(10, 10, 10, 10);
    style.fill = faded(color, 0.09);
    style.borderColor = color;
    style.borderWidth = 0.6;
    style.cornerRadius = 6;
    return PdfRowCell::flex(pdfBox(style, {pdfText(label, PdfTextStyle{8, PdfWeight::Regular, kGrey}), pdfSpace(4),
                                           pdfFittedText(value, PdfTextStyle{valueSize, PdfWeight::Bold, color})}));
}

PdfBlock boxRow(std::vector<PdfRowCell> boxes)
{
    PdfRowOptions options;
    options.spacing = 7;
    return pdfRow(std::move(boxes), options);
}

// Binds the report's currency once, so that the sections format a figure by calling amount(value).
// It takes a QJsonValue, which a plain double converts to: a sum worked out here is printed
// through the same path as a figure from the report.
struct Money {
    QString currency;
    QString operator()(const QJsonValue &value) const { return reportMoney(currency, value); }
};

// A table of 8 pt cells with 5 pt of space around the text, its header on the fill.
PdfTable smallTable(std::vector<PdfTableColumn> columns, const QColor &headerFill, qreal cellSize = 8)
{
    // Only the cells follow cellSize; the header stays at 8 pt. The inventory table asks for 7.5
    // and so has cells slightly smaller than its header.
    PdfTable table;
    table.columns = std::move(columns);
    table.headerFill = headerFill;
    table.headerStyle = PdfTextStyle{8, PdfWeight::Bold, Qt::white};
    table.cellStyle = PdfTextStyle{cellSize};
    table.cellPadding = QMarginsF(5, 5, 5, 5);
    table.rowRuleColor = kBorder;
    table.rowRuleWidth = 0.5;
    return table;
}

QString countText(const QJsonObject &row, const char *key) { return reportCountText(row, QLatin1String(key)); }

// The text of a key in the report's language.
QString lookup(const QString &language, const char *key) { return kivo::tr(language, QLatin1String(key)); }

// A box label: the looked-up text in capitals, as the boxes print it.
QString boxLabel(const QString &language, const char *key) { return lookup(language, key).toUpper(); }

// Shows the three main figures as boxes and then the full list of measures as a table. Sales,
// gross profit and net profit appear in both, read from the same keys, so a box and its table line
// agree.
std::vector<PdfBlock> summarySection(const QJsonObject &summary, const Money &amount, const QString &language)
{
    std::vector<PdfBlock> blocks;
    blocks.push_back(heading(lookup(language, "financial_summary")));
    blocks.push_back(
        boxRow({summaryBox(boxLabel(language, "sales"), amount(summary.value("sales")), kTeal, 13),
                summaryBox(boxLabel(language, "gross_profit"), amount(summary.value("gross_profit")), kDark, 13),
                summaryBox(boxLabel(language, "report_net_profit"), amount(summary.value("net_profit")), kAmber, 13)}));
    blocks.push_back(pdfSpace(8));
    PdfTable table;
    // The widths 2 and 1 are shares: the measure takes two thirds of the table and the amount one
    // third.
    table.columns = {PdfTableColumn{lookup(language, "report_measure"), 2},
                     PdfTableColumn{lookup(language, "amount"), 1, 0, Qt::AlignRight}};
    table.headerFill = kTeal;
    table.cellStyle = PdfTextStyle{9};
    table.cellPadding = QMarginsF(6, 6, 6, 6);
    table.rowRuleColor = kBorder;
    table.rowRuleWidth = 0.5;
    // Each pair is the key of the label's text, then the key of the figure in the summary. They
    // often differ: the line labelled by "collected_from_customer_debts" prints
    // "debt_collections". The order here is the order on the page, and a new measure needs only a
    // new pair.
    const std::pair<const char *, const char *> lines[] = {
        {"sales_revenue", "sales"},
        {"cash_received", "cash_received"},
        {"collected_from_customer_debts", "debt_collections"},
        {"customer_debt_still_outstanding", "outstanding_customer_debt"},
        {"table_orders_still_unpaid", "outstanding_table_unpaid"},
        {"cost_of_products_sold", "cost_of_goods"},
        {"gross_profit", "gross_profit"},
        {"operating_expenses", "expenses"},
        {"report_net_profit", "net_profit"},
        {"average_sale", "average_sale"},
    };
    for (const auto &[label, key] : lines)
        table.rows.push_back({lookup(language, label), amount(summary.value(QLatin1String(key)))});
    blocks.push_back(pdfTable(std::move(table)));
    return blocks;
}

// Builds two parts under their own headings: the best sellers as a table and the payment methods
// as plain lines. Each part has its own text for an empty list, so a report with payments but no
// products still shows the payments.
std::vector<PdfBlock> salesSection(const QJsonObject &report, const Money &amount, const QString &language)
{
    std::vector<PdfBlock> blocks;
    blocks.push_back(heading(lookup(language, "top_selling_products")));
    const QList<QJsonObject> products = asRows(report.value(QStringLiteral("top_products")));
    if (products.isEmpty()) {
        blocks.push_back(pdfText(kivo::tr(language, QStringLiteral("no_sales_recorded_in_this_period")),
                                 PdfTextStyle{9}));
    } else {
        PdfTable table = smallTable({PdfTableColumn{lookup(language, "product"), 2.4},
                                     PdfTableColumn{lookup(language, "quantity"), 1, 0, Qt::AlignRight},
                                     PdfTableColumn{lookup(language, "revenue"), 1.2, 0, Qt::AlignRight}},
                                    kTeal);
        // The cells go in the order of the columns above: name, quantity, revenue. A column added
        // there needs its cell here at the same place.
        for (const QJsonObject &row : products)
            table.rows.push_back({jsonText(row, QStringLiteral("name")), countText(row, "quantity"),
                                  amount(row.value(QStringLiteral("revenue")))});
        blocks.push_back(pdfTable(std::move(table)));
    }
    blocks.push_back(heading(lookup(language, "payment_methods")));
    const QList<QJsonObject> methods = asRows(report.value(QStringLiteral("payment_methods")));
    if (methods.isEmpty())
        blocks.push_back(pdfText(kivo::tr(language, QStringLiteral("no_payments_recorded_in_this_period")),
                                 PdfTextStyle{9}));
    // Does nothing for an empty list, whose text was added just above. Each method is a line of
    // its own: the flexible name cell takes the free width and so pushes the bold total to the
    // right edge.
    for (const QJsonObject &row : methods) {
        blocks.push_back(pdfColumn(
            {pdfSpace(3),
             pdfRow({PdfRowCell::flex(pdfText(paymentMethodText(language, jsonText(row, QStringLiteral("method"))),
                                              PdfTextStyle{9})),
                     PdfRowCell::fit(pdfText(amount(row.value(QStringLiteral("total"))), PdfTextStyle{9}.bold()))}),
             pdfSpace(3)}));
    }
    return blocks;
}

std::vector<PdfBlock> spendingSection(const QJsonObject &summary, const Money &amount, const QString &language)
{
    // The total is added up here from the two figures of the summary: purchases of 120.50 and
    // expenses of 30 print as a total spending of 150.50. The two boxes beside it read the same
    // keys, so the three agree.
    const double total = parseAmount(summary.value(QStringLiteral("purchases"))) +
                         parseAmount(summary.value(QStringLiteral("expenses")));
    return {heading(lookup(language, "purchases_and_expenses")),
            boxRow({summaryBox(boxLabel(language, "purchases"), amount(summary.value("purchases")), kDark, 13),
                    summaryBox(boxLabel(language, "expenses"), amount(summary.value("expenses")), kAmber, 13),
                    summaryBox(boxLabel(language, "total_spending"), amount(total), kTeal, 13)}),
            pdfSpace(7),
            pdfText(trCount(language, QStringLiteral("purchase_records_in_report_period"),
                            countText(summary, "purchase_count")),
                    PdfTextStyle{9})};
}

// One table row per staff member, in the order of the report. Without staff the section ends after
// the heading and one line of text, so no table with a bare header is printed.
std::vector<PdfBlock> staffSection(const QJsonObject &report, const Money &amount, const QString &language)
{
    std::vector<PdfBlock> blocks;
    blocks.push_back(heading(lookup(language, "staff_performance")));
    const QList<QJsonObject> staff = asRows(report.value(QStringLiteral("staff_performance")));
    if (staff.isEmpty()) {
        blocks.push_back(pdfText(lookup(language, "no_staff_sales_recorded_in_this_period"), PdfTextStyle{9}));
        return blocks;
    }
    PdfTable table = smallTable({PdfTableColumn{lookup(language, "staff_member"), 2},
                                 PdfTableColumn{lookup(language, "sales"), 1.3, 0, Qt::AlignRight},
                                 PdfTableColumn{lookup(language, "receipts"), 1, 0, Qt::AlignRight},
                                 PdfTableColumn{lookup(language, "items_sold"), 1, 0, Qt::AlignRight}},
                                kDark);
    for (const QJsonObject &row : staff)
        table.rows.push_back({jsonText(row, QStringLiteral("name")), amount(row.value(QStringLiteral("sales_total"))),
                              countText(row, "sales_count"), countText(row, "items_sold")});
    blocks.push_back(pdfTable(std::move(table)));
    return blocks;
}

std::vector<PdfBlock> pageHeader(const QJsonObject &report, const QString &title, const ReportPdfContext &context)
{
    // Takes the name and the period from the report, so that the public header builder needs no
    // report and can serve other documents as well.
    return reportPageHeader(jsonText(report, QStringLiteral("business_name")), title,
                            reportPeriodText(report, QStringLiteral(" - "), context.language), context.language,
                            context.generatedAt);
}

std::vector<PdfBlock> pageFooter(int page, int pages, const QString &language)
{
    return reportPageFooter(page, pages, language);
}

// One cell's text of the valuation table, with the row's badge on the name.
QString namedWithBadge(const QJsonObject &row, const QString &language)
{
    const QString name = jsonText(row, QStringLiteral("name"));
    const QString badge = inventoryBadgeKey(row);
    // A row named "Tea" whose badge reads "Low" prints as "Tea (Low)"; a row without a badge keeps
    // its plain name.
    return badge.isEmpty() ? name : name + QStringLiteral(" (") + kivo::tr(language, badge) + QLatin1Char(')');
}

} // namespace

std::vector<PdfBlock> reportPageHeader(const QString &businessName, const QString &title, const QString &periodText,
                                       const QString &language, const QDateTime &generatedAt)
{
    // Trimmed before the test, so a name of spaces alone also gets the fallback. The mark's letter
    // is taken from the result, and so fits the name printed beside it.
    QString business = businessName.trimmed();
    if (business.isEmpty())
        business = QStringLiteral("Kivo Revaz");
    PdfBoxStyle square;
    square.fill = kTeal;
    square.cornerRadius = 8;
    square.width = 34;
    square.height = 34;
    square.centreContent = true;
    const QString stamp = dateText(language, generatedAt, QStringLiteral("d MMM yyyy - HH:mm"));
    // The mark's cell is fixed at 34, the width of the square itself. The period and the date take
    // the width they need at the right, and the name and title get what is left between them.
    const PdfBlock row = pdfRow(
        {PdfRowCell::fixed(pdfBox(square, {pdfText(documentMarkLetter(business), PdfTextStyle{20, PdfWeight::Bold, Qt::white},
                                                   Qt::AlignHCenter)}),
                           34),
         PdfRowCell::gap(10),
         PdfRowCell::flex(pdfColumn({pdfText(business, PdfTextStyle{17, PdfWeight::Bold, kDark}),
                                     pdfText(title, PdfTextStyle{9, PdfWeight::Regular, kGrey})})),
         PdfRowCell::fit(pdfColumn(
             {pdfText(periodText, PdfTextStyle{8, PdfWeight::Regular, kGrey}, Qt::AlignRight),
              pdfText(kivo::tr(language, QStringLiteral("report_generated_on"), {{QStringLiteral("date"), stamp}}),
                      PdfTextStyle{7, PdfWeight::Regular, kFaint}, Qt::AlignRight)}))},
        PdfRowOptions{0, Qt::AlignVCenter});
    return {row, pdfSpace(13), pdfRule(kTeal, 2)};
}

std::vector<PdfBlock> reportPageFooter(int page, int pages, const QString &language)
{
    const PdfTextStyle style{8, PdfWeight::Regular, kFaint};
    // The flexible empty cell in the middle takes the spare width, which holds the page count at
    // the left edge and the app's line at the right. Both numbers are put in by name, so a
    // translation may place them in either order.
    return {pdfRow({PdfRowCell::fit(pdfText(kivo::tr(language, QStringLiteral("page_of"),
                                                      {{QStringLiteral("page"), QString::number(page)},
                                                       {QStringLiteral("total"), QString::number(pages)}}),
                                             style)),
                    PdfRowCell::flex(pdfSpace(1)),
                    PdfRowCell::fit(pdfText(kivo::tr(language, QStringLiteral("generated_by_kivo_rezor")), style))})};
}

QString documentMarkLetter(const QString &businessName)
{
    const QString initial = nameInitial(businessName);
    // The fallback keeps the square from being drawn empty when the name yields no initial.
    return initial.isEmpty() ? QStringLiteral("K") : initial;
}

// The public face of the heading the sections here use, so that another document gets the same
// look and the same page-break rule.
PdfBlock reportPdfHeading(const QString &text) { return heading(text); }

PdfTable reportPdfTable(std::vector<PdfTableColumn> columns, const QColor &headerFill, qreal cellSize)
{
    // Passes straight on to the table the sections here are built with: a change to that helper
    // changes the tables of other documents too.
    return smallTable(std::move(columns), headerFill, cellSize);
}

// Stands on its own, apart from the other sections: it takes the whole report and the currency
// code, not the summary and a bound formatter, so other documents can include it. The boxes read
// the totals in "inventory" and the table reads the rows in "inventory_items".
std::vector<PdfBlock> inventoryPdfSection(const QJsonObject &report, const QString &currencyCode,
                                          const QString &language, bool withTitle)
{
    const Money amount{currencyCode};
    const QJsonObject inventory = jsonMap(report, QStringLiteral("inventory"));
    const QList<QJsonObject> rows = asRows(report.value(QStringLiteral("inventory_items")));
    // Made once and used twice, in the units box and in the grand total, so both print the same
    // text.
    const QString units = inventoryUnitsText(inventory);
    const auto t = [&](const char *key) { return kivo::tr(language, QLatin1String(key)); };

    std::vector<PdfBlock> blocks;
    if (withTitle) {
        blocks.push_back(pdfText(t("inventory_balance"), PdfTextStyle{13, PdfWeight::Bold, kDark}));
        blocks.push_back(pdfSpace(8));
    }
    blocks.push_back(boxRow({summaryBox(t("total_products"), inventoryProductsText(inventory, int(rows.size())), kDark, 12),
                             summaryBox(t("total_units"), units, kTeal, 12),
                             summaryBox(t("total_inventory_value"), amount(inventory.value("cost_value")), kTeal, 12)}));
    blocks.push_back(pdfSpace(6));
    // The second row of boxes. Its third place depends on the stock, so the cells are gathered in
    // a vector first and moved into the row once the third is known.
    std::vector<PdfRowCell> second{summaryBox(t("retail_value"), amount(inventory.value("selling_value")), kAmber, 12),
                                   summaryBox(t("potential_profit"), amount(inventory.value("potential_profit")), kAmber, 12)};
    // Without low stock an empty flexible cell takes the third place. With two cells only, the
    // boxes would spread over the full width and no longer line up with the three above.
    if (hasLowStock(inventory))
        second.push_back(summaryBox(t("low_rezor"), reportCountText(inventory, QStringLiteral("low_rezor_count")), kOrange, 12));
    else
        second.push_back(PdfRowCell::flex(pdfSpace(1)));
    blocks.push_back(boxRow(std::move(second)));
    blocks.push_back(pdfSpace(10));
    // An empty inventory keeps its summary boxes but gets neither the table nor the grand total
    // that belongs to it.
    if (rows.isEmpty()) {
        blocks.push_back(pdfText(t("no_inventory_rows_for_period"), PdfTextStyle{9}));
        return blocks;
    }
    PdfTable table = smallTable({PdfTableColumn{t("product"), 2.4}, PdfTableColumn{t("sku"), 1.5},
                                 PdfTableColumn{t("qty"), 0.8, 0, Qt::AlignRight},
                                 PdfTableColumn{t("unit_cost_col"), 1.1, 0, Qt::AlignRight},
                                 PdfTableColumn{t("line_value"), 1.1, 0, Qt::AlignRight}},
                                kTeal, 7.5);
    table.ruleBelowHeader = true;
    // The first row is white, the second shaded, and so on.
    table.alternateRowFill = kShade;
    // Five cells per row, in the order of the five columns. A quantity without a figure prints as
    // "0", while the two money cells go through the currency formatter.
    for (const QJsonObject &row : rows)
        table.rows.push_back({namedWithBadge(row, language), jsonText(row, QStringLiteral("sku")),
                              figureTextOr(row.value(QStringLiteral("quantity")), QStringLiteral("0")), amount(row.value("unit_cost")),
                              amount(row.value("cost_value"))});
    // The grand total closes the table, bold on a dark tint: it never stands
    // alone on a page without the table's header.
    table.totalRow = {t("grand_total"), QString(), units, QString(), amount(inventory.value("cost_value"))};
    // The same 7.5 pt as the cells of this table, so the totals stand in line with the figures
    // above them.
    table.totalStyle = PdfTextStyle{7.5}.bold();
    table.totalFill = faded(kDark, 0.12);
    blocks.push_back(pdfTable(std::move(table)));
    return blocks;
}

// Sets the margins, the header and the footer, then adds the sections in the order reportSections
// gives for the kind. The title comes from the kind as well, and is used both for the document and
// for the header on each page.
PdfDocument businessReportDocument(const QJsonObject &report, const QString &kind, const ReportPdfContext &context)
{
    const QString title = reportTitle(context.language, kind);
    PdfDocument doc = kivoPdfDocument(title, QStringLiteral("Kivo Revaz"));
    doc.setMargins(QMarginsF(34, 34, 34, 34));
    // The report, title and context are captured by value because the callback outlives this call:
    // the document is returned, and its pages may be made later. The page numbers are ignored,
    // since the header is the same on all pages.
    doc.setHeader([report, title, context](int, int) { return pageHeader(report, title, context); }, 6);
    const QString language = context.language;
    // Copies only the language, the one thing the footer needs. The page number and the page count
    // come in as arguments when the footer is made.
    doc.setFooter([language](int page, int pages) { return pageFooter(page, pages, language); }, 10);

    const Money amount{context.currencyCode};
    // Read once and handed to both the summary and the spending section; the other sections read
    // their own lists from the report.
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    for (const QString &section : reportSections(kind)) {
        if (section == QLatin1String("summary")) {
            doc.add(summarySection(summary, amount, language));
        } else if (section == QLatin1String("inventory")) {
            // In the full report the section heading names it; the section's
            // own title would say the same again.
            const bool full = kind == QLatin1String("full");
            // For "full" the heading is added here and the section is told to leave out its title.
            // For "inventory" this is skipped and the section prints its own title, so the name
            // appears once either way.
            if (full)
                doc.add(heading(lookup(language, "inventory_balance")));
            doc.add(inventoryPdfSection(report, context.currencyCode, language, !full));
        } else if (section == QLatin1String("sales")) {
            doc.add(salesSection(report, amount, language));
        } else if (section == QLatin1String("spending")) {
            doc.add(spendingSection(summary, amount, language));
        } else {
            // The last branch takes whatever is not named above. A new section name in
            // reportSections would print as the staff section until it gets a branch of its own.
            doc.add(staffSection(report, amount, language));
        }
    }
    return doc;
}

QByteArray buildReportPdf(const QJsonObject &report, const QString &kind, const ReportPdfContext &context)
{
    // The document lives until the end of this expression, so the header and footer callbacks are
    // still there while toPdf makes the pages.
    return businessReportDocument(report, kind, context).toPdf();
}

} // namespace kivo
