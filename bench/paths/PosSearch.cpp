// Point of sale search: one keystroke over a catalogue of 10,000 products,
// from the typed text to the list's rows ready to paint (the filter of the
// whole list, the model reset, and the texts of a screenful of rows). Floor:
// comparing the typed text with 10,000 lower-cased texts made beforehand.

#include "BenchPaths.h"

#include "core/Money.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosRules.h"

#include <QJsonObject>
#include <QSet>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool posSearchRegistered =
    kivo::bench::addBenchPath({"pos_search", "point of sale search keystroke over 10,000 products", 0, 16});

constexpr int kProducts = 10000;
constexpr int kScreenRows = 14;

// Product 10 is "Sugar pack 10" with SKU-10, barcode 6001234000010 and price 1510. The words
// repeat every ten products, so each word names 1,000 of them.
QList<QJsonObject> catalogue()
{
    static const char *words[] = {"Sugar", "Rice", "Soap", "Cooking oil", "Water", "Soda", "Flour", "Salt", "Tea", "Milk"};
    QList<QJsonObject> rows;
    rows.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        QJsonObject p;
        // Padding to twelve digits completes the UUID form: 42 ends in 000000000042.
        p.insert(QStringLiteral("id"), QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("name"), QStringLiteral("%1 pack %2").arg(QString::fromLatin1(words[i % 10])).arg(i));
        p.insert(QStringLiteral("sku"), QStringLiteral("SKU-%1").arg(i));
        p.insert(QStringLiteral("barcode"), QStringLiteral("6001234%1").arg(i, 6, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("selling_price"), 1500.0 + i);
        p.insert(QStringLiteral("rezor"), i % 37);
        rows.append(p);
    }
    return rows;
}

// Kept in lower case because the floor compares case-sensitively with lower-cased texts. The
// matches there vary widely: "s" finds all 10,000 through the SKU, "6001234000" the first 1,000 by
// barcode, and "sku-99" 111 (99, 990 to 999, 9900 to 9999).
const QStringList kKeystrokes{QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("sug"), QStringLiteral("suga"),
                              QStringLiteral("sugar"), QStringLiteral("sugar p"), QStringLiteral("6001234000"),
                              QStringLiteral("sku-99")};

void posSearchPath(benchmark::State &state)
{
    // The index is filled once, before timing starts, so a run pays for filtering and not for
    // loading the catalogue.
    kivo::ProductSearchIndex index;
    index.reset(catalogue());
    kivo::PosCart cart;
    // The model's callback holds a reference to the cart, so the cart must be declared first and
    // outlive it. Nothing is added to the cart here.
    kivo::PosProductModel model([&cart](const QString &id) { return cart.quantity(id); },
                                [](double amount) { return kivo::formatMoney(QStringLiteral("TZS"), amount); });
    model.setTexts(QStringLiteral("Revaz"), QStringLiteral("Out of stock"), QStringLiteral("Popular"));
    int at = 0;
    for (auto _ : state) {
        // The remainder walks through the eight texts in turn and starts again, so the reported
        // time is an average over broad and narrow searches.
        const QList<QJsonObject> shown = index.filter(kKeystrokes.at(at++ % kKeystrokes.size()));
        model.setRows(shown, QSet<QString>());
        // A search may find fewer rows than a screen holds; with none, the loop below reads
        // nothing.
        const int visible = std::min(kScreenRows, model.rowCount());
        for (int row = 0; row < visible; ++row) {
            const QModelIndex i = model.index(row);
            // No view is attached, so these reads stand in for the ones a list would make while
            // painting.
            benchmark::DoNotOptimize(i.data(kivo::PosProductModel::NameRole));
            benchmark::DoNotOptimize(i.data(kivo::PosProductModel::LineRole));
            benchmark::DoNotOptimize(i.data(kivo::PosProductModel::PlusEnabledRole));
        }
    }
}

void posSearchFloor(benchmark::State &state)
{
    // Each product becomes one text, joined with spaces so that a typed text without a space
    // cannot match across two fields.
    QStringList haystacks;
    for (const QJsonObject &p : catalogue())
        haystacks.append((p.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + p.value(QStringLiteral("sku")).toString()
                          + QLatin1Char(' ') + p.value(QStringLiteral("barcode")).toString() + QLatin1Char(' ')
                          + p.value(QStringLiteral("id")).toString())
                             .toLower());
    int at = 0;
    for (auto _ : state) {
        const QString typed = kKeystrokes.at(at++ % kKeystrokes.size());
        // Counting the matches gives every comparison a used result, and the scan goes through all
        // the texts even after a match.
        int found = 0;
        for (const QString &h : haystacks)
            found += h.contains(typed) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(posSearchPath)->Name("pos_search/path")->Unit(benchmark::kMillisecond);
BENCHMARK(posSearchFloor)->Name("pos_search/floor")->Unit(benchmark::kMillisecond);
