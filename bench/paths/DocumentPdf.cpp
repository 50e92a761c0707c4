// Document PDF: a 200-line invoice laid out by the billing document's own PDF
// (header with the verify QR code and footer on every page, the lines table,
// totals and the turned stamp) and written as a PDF file. Floor: the same
// lines as a bare table through the document engine, no header, footer,
// QR code or stamp.

#include "BenchPaths.h"

#include "features/documents/DocumentPdf.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool documentPdfRegistered =
    kivo::bench::addBenchPath({"document_pdf", "200-line billing document PDF", 0, 1000});

constexpr int kDocumentLines = 200;

QJsonObject document()
{
    QJsonArray items;
    for (int i = 0; i < kDocumentLines; ++i)
        items.append(QJsonObject{{"description", QStringLiteral("Item %1 - rice, 5 kg bag").arg(i + 1)},
                                 {"quantity", i % 7 + 1},
                                 {"unit_price", 12500},
                                 {"line_total", (i % 7 + 1) * 12500}});
    return QJsonObject{{"document_number", "INV-0200"}, {"document_type", "invoice"}, {"status", "unpaid"},
                       {"customer_name", "Mama Neema Kiosk"}, {"customer_phone", "0712345678"},
                       {"issue_date", "2025-01-05"}, {"due_date", "2025-01-19"},
                       {"notes", "Rent start date: 5 Jan 2025\nRent end date: 4 Feb 2025"}, {"items", items},
                       {"subtotal", 10000000}, {"discount", 0}, {"tax", 0}, {"total", 10000000},
                       {"amount_paid", 0}, {"balance_due", 10000000}, {"business_name", "Demo Duka"}};
}

kivo::DocumentPdfContext context()
{
    kivo::DocumentPdfContext c;
    c.currencyCode = QStringLiteral("TZS");
    c.verifyLink = QStringLiteral("https://api.example/api/v1/verify/INV-0200");
    c.businessName = QStringLiteral("Demo Duka");
    return c;
}

void documentPdfPath(benchmark::State &state)
{
    const QJsonObject doc = document();
    const kivo::DocumentPdfContext ctx = context();
    for (auto _ : state) {
        const QByteArray bytes = kivo::buildPdf(doc, ctx);
        benchmark::DoNotOptimize(bytes);
    }
}

void documentPdfFloor(benchmark::State &state)
{
    for (auto _ : state) {
        kivo::PdfDocument pdf = kivo::kivoPdfDocument(QStringLiteral("Invoice INV-0200"), QStringLiteral("Demo Duka"));
        kivo::PdfTable table;
        table.columns = {{QStringLiteral("DESCRIPTION"), 3}, {QStringLiteral("QUANTITY"), 1, 0, Qt::AlignRight},
                         {QStringLiteral("UNIT PRICE"), 1.6, 0, Qt::AlignRight},
                         {QStringLiteral("AMOUNT"), 1.6, 0, Qt::AlignRight}};
        for (int i = 0; i < kDocumentLines; ++i)
            table.rows.push_back({QStringLiteral("Item %1 - rice, 5 kg bag").arg(i + 1), QString::number(i % 7 + 1),
                                  QStringLiteral("TZS 12,500"), QStringLiteral("TZS %1").arg((i % 7 + 1) * 12500)});
        pdf.add(kivo::pdfTable(table));
        const QByteArray bytes = pdf.toPdf();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(documentPdfPath)->Name("document_pdf/path")->Unit(benchmark::kMillisecond);
BENCHMARK(documentPdfFloor)->Name("document_pdf/floor")->Unit(benchmark::kMillisecond);
