// My sales offline, as the user opens the page: the server cannot be
// reached, so today's report is the kept month report (3,000 sales of
// today) joined with the 2,000 sales this device made offline (local
// sales, their queued operations and local documents); from show to the
// first paint of the page's list of recent sales. Floor: a list in rows of
// one height over 5,000 prepared two-line texts, from creation to first
// paint.

#include "BenchPaths.h"
#include "BenchSupport.h"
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

[[maybe_unused]] const bool mySalesOfflineRegistered = kivo::bench::addBenchPath(
    {"my_sales_offline", "my sales offline, 5,000 sales of today, to its first paint", 5.0, 0});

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

// Answers the month report once (so that the client keeps it), then can no
// longer reach the server.
class OnceThenOfflineTransport final : public kivo::HttpTransport {
public:
    explicit OnceThenOfflineTransport(QByteArray body) : m_body(std::move(body)) {}
    bool offline = false;
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest) override
    {
        if (offline)
            throw kivo::TransportError(kivo::ApiErrorKind::connectionError, false, kivo::ApiErrorCause::socket,
                                       QStringLiteral("Connection refused"));
        kivo::TransportResponse response;
        response.status = 200;
        response.statusMessage = QStringLiteral("OK");
        response.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        response.body = m_body;
        response.transport = QStringLiteral("bench");
        co_return response;
    }

private:
    QByteArray m_body;
};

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

void mySalesOfflinePath(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    kivo::SystemClock clock;
    kivo::Preferences prefs(dir->filePath(QStringLiteral("preferences.sqlite")));
    kivo::MemorySecureStore secure;
    kivo::AppEnvironment env;
    env.clock = &clock;
    env.prefs = &prefs;
    env.secureStore = &secure;
    env.dataDir = dir->path();
    env.defaultApiUrl = QStringLiteral("http://127.0.0.2:9");
    // The sales go back from now, two and three seconds apart; early in the
    // day they would reach into yesterday, so then they lie later today.
    const QDateTime now = salesAnchor(clock.now());
    const auto transport =
        std::make_shared<OnceThenOfflineTransport>(QJsonDocument(monthReport(now)).toJson(QJsonDocument::Compact));
    env.httpTransportFactory = [transport] { return transport; };
    kivo::AppState app(env);
    const QString business = QStringLiteral("biz-1");
    QCoro::waitFor(app.sessionProvider.set(kivo::Session{QStringLiteral("token"), business, QStringLiteral("user-1")}));
    kivo::ListPeriod month;
    month.key = QStringLiteral("month");
    QCoro::waitFor(app.api().get(kivo::kMySalesPath, kivo::mySalesQuery(clock, month, QString())));
    transport->offline = true;
    keepLocalSales(app.database(), business, now);

    for (auto _ : state) {
        auto page = std::make_unique<kivo::MySalesScreen>(app);
        page->resize(1100, 760);
        auto *recent = page->findChild<QListView *>(QStringLiteral("mySalesRecentList"));
        kivo::bench::RowsPaintWatch watch(recent);
        page->show();
        if (!kivo::bench::runUntilPainted(watch, state))
            break;
        state.PauseTiming();
        if (recent->model()->rowCount() != kMonthSales + kLocalSales)
            state.SkipWithError("the page does not list every sale of today");
        page.reset();
        kivo::bench::runUntilIdle();
        state.ResumeTiming();
    }
}

void mySalesOfflineFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(kMonthSales + kLocalSales);
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state);
}

} // namespace

BENCHMARK(mySalesOfflinePath)->Name("my_sales_offline/path")->Unit(benchmark::kMillisecond);
BENCHMARK(mySalesOfflineFloor)->Name("my_sales_offline/floor")->Unit(benchmark::kMillisecond);
