// The reports page's full preview of a shop with 10,000 products (each in
// the stock valuation and among the top products): from the tap on
// "Preview full report" to the first paint of the sheet (its first screen,
// the top products), every product in its tables, the report already
// loaded on the page. Floor: a list in rows of one
// height over 10,000 prepared two-line texts, from creation to first paint.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "PageBench.h"

#include "features/reports/ReportsScreen.h"
#include "ui/BottomSheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool reportsPreviewRegistered =
    kivo::bench::addBenchPath({"reports_preview", "reports full preview of 10,000 products, painted", 5.0, 0});

QByteArray largeShopReport(int products)
{
    QJsonArray inventory, top;
    for (int i = 0; i < products; ++i) {
        inventory.append(QJsonObject{{"name", QStringLiteral("Product number %1").arg(i)},
                                     {"sku", QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                     {"quantity", 10 + i % 90},
                                     {"unit_cost", 1500 + i % 700},
                                     {"cost_value", (10 + i % 90) * (1500 + i % 700)}});
        top.append(QJsonObject{{"name", QStringLiteral("Product number %1").arg(i)},
                               {"quantity", 500 - i % 500},
                               {"revenue", 250000 - i % 1000}});
    }
    const QJsonObject report{
        {"start_date", "2026-03-01"},
        {"end_date", "2026-03-31"},
        {"business_name", "Duka Kubwa"},
        {"summary", QJsonObject{{"sales", 25000000}, {"sales_count", 4200}, {"cash_received", 20000000},
                                {"gross_profit", 6000000}, {"net_profit", 4000000}, {"expenses", 2000000},
                                {"purchases", 9000000}}},
        {"inventory", QJsonObject{{"total_products", products}, {"total_units", 500000}, {"cost_value", 900000000},
                                  {"selling_value", 1200000000}, {"low_rezor_count", 12}}},
        {"inventory_items", inventory},
        {"top_products", top},
        {"payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 20000000}},
                                       QJsonObject{{"method", "mobile_money"}, {"total", 5000000}}}},
        {"staff_performance", QJsonArray{QJsonObject{{"name", "Amina"}, {"sales_count", 2100}, {"items_sold", 9000},
                                                     {"sales_total", 12500000}}}}};
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

constexpr int kPreviewProducts = 10000;

void reportsPreviewPath(benchmark::State &state)
{
    auto transport = std::make_shared<kivo::bench::PathTransport>();
    transport->bodies.insert(QStringLiteral("/api/v1/reports/performance"), largeShopReport(kPreviewProducts));
    kivo::bench::BenchApp bench(transport);
    kivo::ReportsScreen page(bench.state());
    page.resize(1100, 760);
    page.show();
    if (!kivo::bench::runUntil([&] { return !page.report().isEmpty(); }, state, "the report never arrived"))
        return;
    kivo::bench::runUntilIdle();
    for (auto _ : state) {
        QCoro::Task<void> preview = page.openReportPreview(QStringLiteral("full"));
        auto *table = page.window()->findChild<QTableView *>(QStringLiteral("inventoryValuationTable"));
        auto *first = page.window()->findChild<QTableView *>(QStringLiteral("topProductsTable"));
        if (!table || !first) {
            state.SkipWithError("the preview has no product tables");
            break;
        }
        // The sheet's first screen: the top products (the valuation lies further down).
        kivo::bench::RowsPaintWatch watch(first);
        if (!kivo::bench::runUntilPainted(watch, state))
            break;
        state.PauseTiming();
        if (table->model()->rowCount() != kPreviewProducts || first->model()->rowCount() != kPreviewProducts)
            state.SkipWithError("the preview does not hold every product");
        kivo::BottomSheet::close(table);
        QCoro::waitFor(std::move(preview));
        kivo::bench::runUntilIdle();
        state.ResumeTiming();
    }
}

void reportsPreviewFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(kPreviewProducts);
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state);
}

} // namespace

BENCHMARK(reportsPreviewPath)->Name("reports_preview/path")->Unit(benchmark::kMillisecond);
BENCHMARK(reportsPreviewFloor)->Name("reports_preview/floor")->Unit(benchmark::kMillisecond);
