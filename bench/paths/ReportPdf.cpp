// Business report PDF: the full report of a large shop (300 top products,
// 1,000 inventory valuation rows with their badges, 50 staff rows) laid out
// with the header and numbered footer on every page and written as a PDF
// file. Floor: the same rows as three bare tables through the document
// engine, no header, footer, boxes or badges.

#include "BenchPaths.h"

#include "export/ReportPdf.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

// Times turning one in-memory report into PDF bytes, beside a floor that puts tables of the same
// row counts through the same document engine. The path makes its report once before the loop, so
// a pass covers only the call that builds the PDF. The floor makes its document, tables and cell
// texts inside the loop, so that work is part of its figure. Both sides take their row counts from
// the same constants, which keeps them comparable when a count changes.
[[maybe_unused]] const bool reportPdfRegistered =
    kivo::bench::addBenchPath({"report_pdf", "full business report PDF (300 products, 1,000 stock rows, 50 staff)", 0, 1500});

// The registration text above states these three counts in words, so a change here needs the same
// change there.
constexpr int kReportProducts = 300;
constexpr int kItems = 1000;
constexpr int kStaff = 50;

// Returns a report with fixed values, so each run lays out the same input. Its inventory totals
// agree with the item rows, and the payment methods add up to the sales: 9,000,000 + 3,500,000 =
// 12,500,000.
QJsonObject report()
{
    // Quantities cycle from 1 to 9 at 12,500 a unit: i = 10 gives quantity 2 and revenue 25,000.
    QJsonArray products;
    for (int i = 0; i < kReportProducts; ++i)
        products.append(QJsonObject{{"name", QStringLiteral("Product %1 - rice, 5 kg bag").arg(i + 1)},
                                    {"quantity", i % 9 + 1},
                                    {"revenue", (i % 9 + 1) * 12500}});
    // Quantities cycle from 0 to 24, and 1,000 rows make 40 cycles. A cycle holds 300 units and
    // three low rows (0, 1 and 2), which gives 12,000 units, 120 low rows and, at 2,500 a unit, a
    // cost of 30,000,000.
    QJsonArray items;
    for (int i = 0; i < kItems; ++i)
        items.append(QJsonObject{{"name", QStringLiteral("Stock item %1").arg(i + 1)},
                                 {"sku", QStringLiteral("SKU-%1").arg(i + 1, 5, 10, QLatin1Char('0'))},
                                 {"quantity", i % 25},
                                 {"is_low_rezor", i % 25 < 3},
                                 {"unit_cost", 2500},
                                 {"cost_value", (i % 25) * 2500}});
    QJsonArray staff;
    for (int i = 0; i < kStaff; ++i)
        staff.append(QJsonObject{{"name", QStringLiteral("Staff member %1").arg(i + 1)},
                                 {"sales_count", 40 + i},
                                 {"items_sold", 120 + i},
                                 {"sales_total", 500000 + i * 1000}});
    // The inventory block repeats those sums as literals, so they have to be worked out again when
    // kItems or a row formula changes.
    return QJsonObject{{"business_name", "Demo Duka"},
                       {"start_date", "2026-03-01"},
                       {"end_date", "2026-03-31"},
                       {"summary", QJsonObject{{"sales", 12500000}, {"gross_profit", 4500000}, {"net_profit", 3100000},
                                               {"purchases", 2000000}, {"expenses", 1400000}, {"purchase_count", 31}}},
                       {"inventory", QJsonObject{{"remaining_units", 12000}, {"cost_value", 30000000},
                                                 {"selling_value", 42000000}, {"potential_profit", 12000000},
                                                 {"low_rezor_count", 120}}},
                       {"top_products", products},
                       {"payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 9000000}},
                                                      QJsonObject{{"method", "mobile_money"}, {"total", 3500000}}}},
                       {"inventory_items", items},
                       {"staff_performance", staff}};
}

void reportPdfPath(benchmark::State &state)
{
    // Built before the loop to keep the making of the JSON out of the time.
    const QJsonObject r = report();
    kivo::ReportPdfContext context;
    context.currencyCode = QStringLiteral("TZS");
    // A fixed moment instead of the current time keeps the input equal from run to run.
    context.generatedAt = QDateTime(QDate(2026, 3, 31), QTime(18, 0));
    for (auto _ : state) {
        const QByteArray bytes = kivo::buildReportPdf(r, QStringLiteral("full"), context);
        benchmark::DoNotOptimize(bytes);
    }
}

void reportPdfFloor(benchmark::State &state)
{
    for (auto _ : state) {
        // A new document for each pass, as tables added to a shared one would pile up and make
        // later passes slower.
        kivo::PdfDocument pdf = kivo::kivoPdfDocument(QStringLiteral("Complete Business Performance Report"),
                                                      QStringLiteral("Kivo Revaz"));
        kivo::PdfTable products;
        products.columns = {{QStringLiteral("Product"), 2.4}, {QStringLiteral("Quantity"), 1}, {QStringLiteral("Revenue"), 1.2}};
        // The money cells are ready-made texts, so the floor pays for no currency formatting.
        for (int i = 0; i < kReportProducts; ++i)
            products.rows.push_back({QStringLiteral("Product %1 - rice, 5 kg bag").arg(i + 1), QString::number(i % 9 + 1),
                                     QStringLiteral("TZS 12,500.00")});
        kivo::PdfTable items;
        items.columns = {{QStringLiteral("Product"), 2.4}, {QStringLiteral("SKU"), 1.5}, {QStringLiteral("Qty"), 0.8},
                         {QStringLiteral("Unit cost"), 1.1}, {QStringLiteral("Line value"), 1.1}};
        for (int i = 0; i < kItems; ++i)
            items.rows.push_back({QStringLiteral("Stock item %1").arg(i + 1), QStringLiteral("SKU-%1").arg(i + 1),
                                  QString::number(i % 25), QStringLiteral("TZS 2,500.00"), QStringLiteral("TZS 0.00")});
        kivo::PdfTable staff;
        staff.columns = {{QStringLiteral("Staff member"), 2}, {QStringLiteral("Sales"), 1.3}, {QStringLiteral("Receipts"), 1},
                         {QStringLiteral("Items sold"), 1}};
        for (int i = 0; i < kStaff; ++i)
            staff.rows.push_back({QStringLiteral("Staff member %1").arg(i + 1), QStringLiteral("TZS 500,000.00"),
                                  QString::number(40 + i), QString::number(120 + i)});
        // The tables go in before toPdf, which turns the document built so far into bytes.
        pdf.add(kivo::pdfTable(products));
        pdf.add(kivo::pdfTable(items));
        pdf.add(kivo::pdfTable(staff));
        const QByteArray bytes = pdf.toPdf();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(reportPdfPath)->Name("report_pdf/path")->Unit(benchmark::kMillisecond);
BENCHMARK(reportPdfFloor)->Name("report_pdf/floor")->Unit(benchmark::kMillisecond);
