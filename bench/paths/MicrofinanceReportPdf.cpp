// The lender's report document with 2,000 overdue loans: the summary and one
// line per loan laid out over as many A4 pages as they need and written as a
// PDF file (buildMicrofinancePdf). Floor: the same 2,000 lines, already
// written as texts, as plain paragraphs of a bare document.

#include "BenchPaths.h"

#include "features/finance/MicrofinanceReportPdf.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

// Runs during static initialisation, so the name is registered before main starts; the bool exists
// only to give the call a place at namespace scope. The name equals the part before the slash in
// both BENCHMARK names below.
[[maybe_unused]] const bool microfinanceReportPdfRegistered =
    kivo::bench::addBenchPath({"microfinance_pdf", "lender's report PDF, 2,000 overdue loans", 0, 1000});

constexpr int kLoans = 2000;

// The summary figures are fixed, not added up from the rows: the balances come to 349,975,000
// against a stated 350,000,000. Changing kLoans leaves the summary as it is.
QJsonObject report()
{
    QJsonArray overdue;
    // Loan i = 61 becomes "Borrower 62" with a balance of 151,525 and 31 days overdue, since the
    // days run from 30 to 89 and then start again.
    for (int i = 0; i < kLoans; ++i)
        overdue.append(QJsonObject{{"borrower_name", QStringLiteral("Borrower %1 Mwakalinga").arg(i + 1)},
                                   {"balance", 150000 + i * 25},
                                   {"due_date", "2025-01-15"},
                                   {"days_overdue", 30 + i % 60}});
    return QJsonObject{{"summary", QJsonObject{{"outstanding_balance", 350000000}, {"disbursed_period", 42000000},
                                               {"collected_period", 31000000}, {"interest_income_period", 4100000},
                                               {"net_profit_period", 2900000}, {"par_percent", "38.20"}}},
                       {"overdue_loans", overdue}};
}

void microfinancePdfPath(benchmark::State &state)
{
    // Data and context are made once, outside the timed loop, and the fixed generatedAt gives
    // every run the same input.
    const QJsonObject data = report();
    kivo::MicrofinancePdfContext context;
    context.currencyCode = QStringLiteral("TZS");
    context.rangeLabel = QStringLiteral("1 Jan 2025 - 31 Jan 2025");
    context.businessName = QStringLiteral("Mikopo Bora");
    context.generatedAt = QDateTime(QDate(2025, 2, 1), QTime(9, 0));
    for (auto _ : state) {
        const QByteArray bytes = kivo::buildMicrofinancePdf(data, context);
        benchmark::DoNotOptimize(bytes);
    }
}

void microfinancePdfFloor(benchmark::State &state)
{
    QStringList lines;
    // Follows the names, amounts and due date of report(), so a change there belongs here too.
    for (int i = 0; i < kLoans; ++i)
        lines << QStringLiteral("Borrower %1 Mwakalinga · TZS %2 · due 2025-01-15").arg(i + 1).arg(150000 + i * 25);
    for (auto _ : state) {
        kivo::PdfDocument pdf = kivo::kivoPdfDocument(QStringLiteral("Microfinance Report"));
        // The blocks are moved into the document below, so each run fills a new vector; reserving
        // first avoids regrowth while 2,000 paragraphs are added.
        std::vector<kivo::PdfBlock> blocks;
        blocks.reserve(size_t(lines.size()));
        for (const QString &line : lines)
            blocks.push_back(kivo::pdfText(line));
        pdf.add(std::move(blocks));
        const QByteArray bytes = pdf.toPdf();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(microfinancePdfPath)->Name("microfinance_pdf/path")->Unit(benchmark::kMillisecond);
BENCHMARK(microfinancePdfFloor)->Name("microfinance_pdf/floor")->Unit(benchmark::kMillisecond);
