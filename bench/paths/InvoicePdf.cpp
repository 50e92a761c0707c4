// Invoice PDF: a document with a heading, a 60-line table and a total, laid
// out by the document engine and written as a PDF file. Floor: QPdfWriter
// painting the same lines with the same font, one text per cell, no layout.

#include "BenchPaths.h"

#include "export/PdfDocument.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

// The initializer runs during static initialization, so the path is registered before any
// benchmark starts. The variable only gives that call a place to happen, which is why it may stay
// unused. Its key is the part before the slash in both benchmark names below.
[[maybe_unused]] const bool invoicePdfRegistered = kivo::bench::addBenchPath({"invoice_pdf", "60-line invoice PDF", 0, 0});

constexpr int kLines = 60;

// Both benchmarks take their cells from here, so the four must stay in the order item, quantity,
// price, amount. The quantity cycles from 1 to 7: i = 8 gives item 9, quantity 2 and the amount
// 25000.00.
QStringList invoiceLine(int i)
{
    return {QStringLiteral("Item %1 - rice, 5 kg bag").arg(i + 1), QString::number(i % 7 + 1),
            QStringLiteral("12,500.00"), QStringLiteral("%1.00").arg((i % 7 + 1) * 12500)};
}

void invoicePdfPath(benchmark::State &state)
{
    for (auto _ : state) {
        kivo::PdfDocument doc = kivo::kivoPdfDocument(QStringLiteral("Invoice INV-7"), QStringLiteral("Demo Duka"));
        doc.add(kivo::pdfText(QStringLiteral("Invoice INV-7"), kivo::PdfTextStyle{22, kivo::PdfWeight::Bold}));
        kivo::PdfTable table;
        table.columns = {{QStringLiteral("Item"), 3}, {QStringLiteral("Qty"), 1, 0, Qt::AlignRight},
                         {QStringLiteral("Price"), 1.5, 0, Qt::AlignRight}, {QStringLiteral("Amount"), 1.5, 0, Qt::AlignRight}};
        for (int i = 0; i < kLines; ++i)
            table.rows.push_back(invoiceLine(i));
        doc.add(kivo::pdfTable(table));
        doc.add(kivo::pdfText(QStringLiteral("Total 2,150,000.00"), kivo::PdfTextStyle{12, kivo::PdfWeight::Bold},
                              Qt::AlignRight));
        // Building the document and writing it both fall inside the timed loop.
        const QByteArray bytes = doc.toPdf();
        benchmark::DoNotOptimize(bytes);
    }
}

void invoicePdfFloor(benchmark::State &state)
{
    // Read once before the loop, so looking up the theme adds nothing to the floor's time.
    const QString family = kivo::kivoPdfTheme().family;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            // The inner scope ends the painter first and then the writer, which finishes the PDF
            // in the buffer before the bytes are used below.
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(38, 38, 38, 38), QPageLayout::Point);
            // At 72 dots per inch one painter unit is one point, so the coordinates below use the
            // same unit as the margins. A4 less 38 points on each side leaves about 519 by 766.
            writer.setResolution(72);
            QPainter painter(&writer);
            QFont font(family);
            font.setPointSizeF(22);
            font.setBold(true);
            painter.setFont(font);
            qreal y = 30;
            painter.drawText(QPointF(0, y), QStringLiteral("Invoice INV-7"));
            font.setPointSizeF(9);
            font.setBold(false);
            painter.setFont(font);
            const qreal columns[] = {0, 260, 330, 430};
            for (int i = 0; i < kLines; ++i) {
                y += 18;
                // Row n has its baseline at 30 + 18n, so row 40 sits at 750 and row 41 would reach
                // 768. It starts a new page at 18 instead, and row 60 ends at 360.
                if (y > 760) {
                    writer.newPage();
                    y = 18;
                }
                const QStringList line = invoiceLine(i);
                for (int c = 0; c < 4; ++c)
                    painter.drawText(QPointF(columns[c], y), line[c]);
            }
            painter.drawText(QPointF(430, y + 24), QStringLiteral("Total 2,150,000.00"));
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(invoicePdfPath)->Name("invoice_pdf/path")->Unit(benchmark::kMillisecond);
BENCHMARK(invoicePdfFloor)->Name("invoice_pdf/floor")->Unit(benchmark::kMillisecond);
