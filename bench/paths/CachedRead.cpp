// Cached read: a list page shown offline reads the last answer kept for its
// request (500 products) from the offline cache, the first time since that
// answer was kept (later reads of the same kept text reuse its decoded value and
// cost next to nothing, so they would flatter the row). Floor: parsing the same
// bytes with QJsonDocument::fromJson.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include "core/Preferences.h"
#include "net/OfflineApiCache.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool cachedReadRegistered =
    kivo::bench::addBenchPath({"cached_read", "cached read of 500 products", 1.5, 0});

QByteArray productsBody()
{
    QJsonArray products;
    for (int i = 0; i < 500; ++i) {
        QJsonObject p;
        p.insert(QStringLiteral("id"), QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("name"), QStringLiteral("Product number %1").arg(i));
        p.insert(QStringLiteral("sku"), QStringLiteral("SKU-%1").arg(i));
        p.insert(QStringLiteral("barcode"), QStringLiteral("6001234%1").arg(i, 6, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("selling_price"), 1500.0 + i);
        p.insert(QStringLiteral("cost_price"), 1000.0 + i);
        p.insert(QStringLiteral("quantity"), i % 37);
        p.insert(QStringLiteral("category"), QStringLiteral("Groceries"));
        p.insert(QStringLiteral("is_active"), true);
        products.append(p);
    }
    QJsonObject body;
    body.insert(QStringLiteral("items"), products);
    body.insert(QStringLiteral("total"), 500);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void cachedReadPath(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    const QString file = dir->filePath(QStringLiteral("preferences.sqlite"));
    const QString key = kivo::offlineApiCacheKey(QStringLiteral("user-1"), QStringLiteral("biz-1"),
                                                 QStringLiteral("http://127.0.0.2:8765/api/v1/products?limit=500"));
    {
        kivo::Preferences prefs(file);
        prefs.setString(key, QString::fromUtf8(productsBody()));
    }
    // The store as a new start finds it: the body is on disk, not yet read.
    kivo::Preferences prefs(file);
    const QString body = QString::fromUtf8(productsBody());
    for (auto _ : state) {
        // A new answer kept for the request (untimed): its text has not been
        // decoded before, as after a refresh or a new start.
        state.PauseTiming();
        prefs.setString(key, QString(body.constData(), body.size()));
        state.ResumeTiming();
        const auto value = kivo::readOfflineApiCacheEntry(prefs, key);
        if (!value || !value->isObject())
            state.SkipWithError("the cached body did not read back");
        benchmark::DoNotOptimize(value);
    }
}

void cachedReadFloor(benchmark::State &state)
{
    const QByteArray body = productsBody();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(doc);
    }
}

} // namespace

BENCHMARK(cachedReadPath)->Name("cached_read/path")->Unit(benchmark::kMillisecond);
BENCHMARK(cachedReadFloor)->Name("cached_read/floor")->Unit(benchmark::kMillisecond);
