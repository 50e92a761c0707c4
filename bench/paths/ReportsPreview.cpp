// The reports page's previews of a large shop, the report already loaded on
// the page, from the tap to the first paint of the sheet's first table:
// - the full preview of 10,000 products (each in the stock valuation and
//   among the top products; its first screen shows the top products);
// - the stock valuation preview of 2,000 products (its valuation table).
// Every product is in its tables. Floor: a list in rows of one height over
// as many prepared two-line texts, from creation to first paint.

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
[[maybe_unused]] const bool inventoryValuationRegistered =
    kivo::bench::addBenchPath({"inventory_valuation", "stock valuation preview of 2,000 products, painted", 5.0, 0});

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
constexpr int kValuationProducts = 2000;

// Opens the preview of a report kind on a page holding the report of that
// many products, times the tap to the first paint of the named table, and
// checks that the tables hold every product.
void previewPath(benchmark::State &state, const QString &kind, int products, const QString &firstTable)
{
    auto transport = std::make_shared<kivo::bench::PathTransport>();
    transport->bodies.insert(QStringLiteral("/api/v1/reports/performance"), largeShopReport(products));
    kivo::bench::BenchApp bench(transport);
    kivo::ReportsScreen page(bench.state());
    page.resize(1100, 760);
    page.show();
    if (!kivo::bench::runUntil([&] { return !page.report().isEmpty(); }, state, "the report never arrived"))
        return;
    kivo::bench::runUntilIdle();
    for (auto _ : state) {
        QCoro::Task<void> preview = page.openReportPreview(kind);
        auto *valuation = page.window()->findChild<QTableView *>(QStringLiteral("inventoryValuationTable"));
        auto *first = page.window()->findChild<QTableView *>(firstTable);
        if (!valuation || !first) {
            state.SkipWithError("the preview has no product tables");
            break;
        }
        kivo::bench::RowsPaintWatch watch(first);
        if (!kivo::bench::runUntilPainted(watch, state))
            break;
        state.PauseTiming();
        if (valuation->model()->rowCount() != products || first->model()->rowCount() != products)
            state.SkipWithError("the preview does not hold every product");
        kivo::BottomSheet::close(valuation);
        QCoro::waitFor(std::move(preview));
        kivo::bench::runUntilIdle();
        state.ResumeTiming();
    }
}

// The sheet's first screen: the top products (the valuation lies further down).
void reportsPreviewPath(benchmark::State &state)
{
    previewPath(state, QStringLiteral("full"), kPreviewProducts, QStringLiteral("topProductsTable"));
}

// The list floor of as many prepared texts as products.
void productListFloor(benchmark::State &state, int products)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(products);
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state);
}

void reportsPreviewFloor(benchmark::State &state)
{
    productListFloor(state, kPreviewProducts);
}

void inventoryValuationPath(benchmark::State &state)
{
    previewPath(state, QStringLiteral("inventory"), kValuationProducts, QStringLiteral("inventoryValuationTable"));
}

void inventoryValuationFloor(benchmark::State &state)
{
    productListFloor(state, kValuationProducts);
}

} // namespace

BENCHMARK(reportsPreviewPath)->Name("reports_preview/path")->Unit(benchmark::kMillisecond);
BENCHMARK(reportsPreviewFloor)->Name("reports_preview/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(inventoryValuationPath)->Name("inventory_valuation/path")->Unit(benchmark::kMillisecond);
BENCHMARK(inventoryValuationFloor)->Name("inventory_valuation/floor")->Unit(benchmark::kMillisecond);
