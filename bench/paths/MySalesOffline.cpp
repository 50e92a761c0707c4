// My sales with 5,000 sales of today, opened the first time after a start:
// from the server's answer (the month report of 3,000 sales of today, from a
// transport that answers at once; decoded and kept on the way) and, the
// server gone, from the kept month report joined with the 2,000 sales this
// device made offline (local sales, their queued operations and local
// documents); timed from the page's construction to the first paint of its
// list of recent sales, and on until it has settled. Every run opens a new
// application on its files with every process-wide cache emptied. Floor: a
// list in rows of one height over 5,000 prepared two-line texts, from
// creation to first paint (or idle).

#include "BenchApp.h"
#include "BenchPaths.h"
#include "BenchSupport.h"
#include "FirstOpen.h"
#include "PageBench.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "database/AppDatabase.h"
#include "features/reports/MySalesScreen.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "sync/MySalesData.h"

#include <algorithm>

#include <QCoroTask>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool mySalesRegistered = [] {
    const std::string at = "my sales, 5,000 sales of today";
    kivo::bench::addBenchPath({"my_sales_answer", at + ", first open from the answer, to its first paint", 5.0, 0});
    kivo::bench::addBenchPath({"my_sales_answer_settled", at + ", first open from the answer, settled", 10.0, 0});
    kivo::bench::addBenchPath({"my_sales_kept", at + ", first open from the kept copy, to its first paint", 5.0, 0});
    kivo::bench::addBenchPath({"my_sales_kept_settled", at + ", first open from the kept copy, settled", 10.0, 0});
    return true;
}();

constexpr int kMonthSales = 3000;
constexpr int kLocalSales = 2000;

QJsonObject monthReport(const QDateTime &now)
{
    QJsonArray sales;
    for (int i = 0; i < kMonthSales; ++i) {
        const QDateTime at = now.addSecs(-qint64(i) * 2); // every two seconds back from now
        sales.append(QJsonObject{{"id", QStringLiteral("s_%1").arg(i)},
                                 {"receipt_number", QStringLiteral("RCT-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                 {"total", 3500 + i % 7 * 500},
                                 {"created_at", kivo::toIsoUtc(at)},
                                 {"recorded_by", "Neema"},
                                 {"payment_method", "cash"},
                                 {"items", QJsonArray{QJsonObject{{"product_name", "Sugar 1 kg"}, {"quantity", 1 + i % 3}}}}});
    }
    return QJsonObject{{"seller_name", "Neema"},
                       {"recent_sales", sales},
                       {"summary", QJsonObject{{"sales_total", 1}, {"sales_count", kMonthSales}, {"amount_received", 0}}}};
}

void keepLocalSales(kivo::AppDatabase &db, const QString &business, const QDateTime &now)
{
    db.transaction([&] {
        for (int i = 0; i < kLocalSales; ++i) {
            const QString id = QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            const QDateTime at = now.addSecs(-qint64(i) * 3);
            db.localSales.insert(kivo::LocalSalesCompanion::insert(id, business, QStringLiteral("OFF-%1").arg(i), 3500, at));
            QJsonObject payload = kivo::bench::salePayload(i);
            db.enqueue(QStringLiteral("create"), business, id, QStringLiteral("sale"), payload);
            QJsonArray items;
            for (const QJsonValue &line : payload.value("items").toArray())
                items.append(QJsonObject{{"description", line.toObject().value("name")},
                                         {"product_id", line.toObject().value("product_id")},
                                         {"quantity", line.toObject().value("quantity")}});
            db.saveLocalRecord(business, QStringLiteral("doc_") + id, QStringLiteral("document"),
                               QJsonObject{{"id", QStringLiteral("doc_") + id}, {"items", items}});
        }
    });
}

// Now, or the end of today when the sales going back from now would reach
// into yesterday: every sale lies on today's local calendar day.
QDateTime salesAnchor(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const qint64 span = qint64(std::max(kMonthSales * 2, kLocalSales * 3));
    if (local.addSecs(-span).date() == local.date())
        return now;
    return QDateTime(local.date(), QTime(23, 59, 0), Qt::LocalTime);
}

QByteArray monthReportBody()
{
    const QDateTime now = salesAnchor(QDateTime::currentDateTime());
    return QJsonDocument(monthReport(now)).toJson(QJsonDocument::Compact);
}

auto newMySales = [](kivo::AppState &state) { return std::make_unique<kivo::MySalesScreen>(state); };

QListView *recentSales(kivo::MySalesScreen &page) { return page.findChild<QListView *>(QStringLiteral("mySalesRecentList")); }

// A new application answering the month report, its device keeping the
// sales it made offline.
std::unique_ptr<kivo::bench::BenchApp> answeringMySales(const QHash<QString, QByteArray> &answers)
{
    auto app = kivo::bench::answeringApp(answers);
    keepLocalSales(app->state().database(), QStringLiteral("biz-1"), salesAnchor(QDateTime::currentDateTime()));
    return app;
}

// The device's copy of the month report and its offline sales, made once.
const kivo::bench::KeptFolder &keptMySales(const QHash<QString, QByteArray> &answers)
{
    static std::unique_ptr<kivo::bench::KeptFolder> folder;
    if (!folder) {
        folder = std::make_unique<kivo::bench::KeptFolder>(answers, newMySales);
        const auto app = folder->offlineApp();
        keepLocalSales(app->state().database(), QStringLiteral("biz-1"), salesAnchor(QDateTime::currentDateTime()));
    }
    return *folder;
}

void mySalesPath(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const QHash<QString, QByteArray> answers{{kivo::kMySalesPath, monthReportBody()}};
    const kivo::bench::KeptFolder *kept = kivo::bench::fromKeptCopy(kind) ? &keptMySales(answers) : nullptr;
    const auto newApp = [&] { return kept ? kept->offlineApp() : answeringMySales(answers); };
    kivo::bench::timeFirstOpen(state, newApp, newMySales, recentSales, kivo::bench::openedTo(kind),
                               [kept](kivo::MySalesScreen &page) {
                                   // The rows beyond the first screen are given after the
                                   // first paint: the check waits for them, untimed.
                                   kivo::bench::runUntilIdle();
                                   // Offline, the kept report joined with the device's sales.
                                   const int rows = recentSales(page)->model()->rowCount();
                                   return kept ? rows == kMonthSales + kLocalSales : rows >= kMonthSales;
                               });
}

void mySalesFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(kMonthSales + kLocalSales);
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state, kivo::bench::openedTo(int(state.range(0))));
}

} // namespace

BENCHMARK(mySalesPath)->Name("my_sales_answer/path")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesFloor)->Name("my_sales_answer/floor")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesPath)->Name("my_sales_answer_settled/path")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesFloor)->Name("my_sales_answer_settled/floor")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesPath)->Name("my_sales_kept/path")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesFloor)->Name("my_sales_kept/floor")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesPath)->Name("my_sales_kept_settled/path")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesFloor)->Name("my_sales_kept_settled/floor")->Arg(3)->Unit(benchmark::kMillisecond);
