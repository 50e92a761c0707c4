// A tenancy's rent history document with 240 months of coverage: the
// header, the month table flowing over as many A4 pages as it needs and the
// footer, written as a PDF file (buildRentHistoryPdf, each month labelled
// with its covered period). Floor: the same 240 rows, already written as
// texts, as a bare table of the document engine.

#include "BenchPaths.h"

#include "features/accommodation/ContractActionRules.h"

#include <QDate>
#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool rentHistoryPdfRegistered =
    kivo::bench::addBenchPath({"rent_history_pdf", "rent history PDF, 240 months", 0, 1000});

constexpr int kMonths = 240;

QJsonObject ledger()
{
    QJsonArray months;
    for (int i = 0; i < kMonths; ++i)
        months.append(QJsonObject{{"month", QDate(2005, 1, 1).addMonths(i).toString(Qt::ISODate)},
                                  {"paid", i % 7 == 0 ? 150000 : 350000},
                                  {"due", 350000},
                                  {"status", i % 7 == 0 ? "partial" : "paid"}});
    return QJsonObject{{"business_name", "Demo Nyumba"}, {"occupant_name", "Neema Juma"}, {"property_name", "Block A"},
                       {"unit_name", "A2"}, {"start_date", "2005-01-15"}, {"end_date", "2025-01-15"},
                       {"total_received", 80000000}, {"months", months}};
}

void rentHistoryPdfPath(benchmark::State &state)
{
    const QJsonObject data = ledger();
    const QDateTime generated(QDate(2025, 1, 20), QTime(9, 30));
    for (auto _ : state) {
        const QByteArray bytes = kivo::buildRentHistoryPdf(data, QStringLiteral("TZS"), QStringLiteral("en"), generated);
        benchmark::DoNotOptimize(bytes);
    }
}

void rentHistoryPdfFloor(benchmark::State &state)
{
    std::vector<QStringList> rows;
    for (int i = 0; i < kMonths; ++i)
        rows.push_back({QStringLiteral("Month %1 (15/01/2005 – 15/02/2005)").arg(i + 1), QStringLiteral("TZS 350,000"),
                        QStringLiteral("TZS 350,000"), QStringLiteral("PAID")});
    for (auto _ : state) {
        kivo::PdfDocument pdf = kivo::kivoPdfDocument();
        kivo::PdfTable table;
        table.columns = {{QStringLiteral("Month")}, {QStringLiteral("Paid")}, {QStringLiteral("Due")}, {QStringLiteral("Status")}};
        table.rows = rows;
        pdf.add(kivo::pdfTable(std::move(table)));
        const QByteArray bytes = pdf.toPdf();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(rentHistoryPdfPath)->Name("rent_history_pdf/path")->Unit(benchmark::kMillisecond);
BENCHMARK(rentHistoryPdfFloor)->Name("rent_history_pdf/floor")->Unit(benchmark::kMillisecond);
