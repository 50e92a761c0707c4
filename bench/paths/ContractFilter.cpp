// Bookings and tenancies search: one keystroke over 5,000 contracts, from the
// typed text to a screenful of painted cards (status, house, room and search
// of every contract, then the cards of the rows in view). Floor: comparing
// the typed text with 5,000 lower-cased texts made beforehand.

#include "BenchPaths.h"

#include "features/accommodation/ContractRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Times one search keystroke over made-up contracts against a plain substring scan of the same
// contracts. Both benchmarks prepare their contracts and search texts before the timed loop, then
// step through one list of typed texts, one per iteration, starting over at its end. The path
// filters with the application's own rules and builds the cards of the first matches, while the
// floor only counts matches. Initialising this constant registers the entry under the key that
// both benchmark names begin with.
[[maybe_unused]] const bool contractFilterRegistered =
    kivo::bench::addBenchPath({"contract_filter", "bookings and tenancies search keystroke over 5,000 contracts", 0, 20});

constexpr int kContracts = 5000;
constexpr int kScreenRows = 8;

QList<QJsonObject> units()
{
    QList<QJsonObject> rows;
    // Rooms go to ten properties by i % 10, and contracts() does the same with its own index. As
    // 200 is a multiple of 10 the two agree: contract 1234 names room u34 and property p4, and u34
    // lies in p4.
    for (int i = 0; i < 200; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("u%1").arg(i)},
                                {"property_id", QStringLiteral("p%1").arg(i % 10)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"name", QStringLiteral("Unit %1").arg(i)}});
    return rows;
}

QList<QJsonObject> contracts()
{
    static const char *names[] = {"Asha", "Baraka", "Neema", "Juma", "Rehema", "Musa", "Zawadi", "Upendo", "Salma", "Peter"};
    static const char *statuses[] = {"active", "upcoming", "ended", "completed", "active"};
    QList<QJsonObject> rows;
    rows.reserve(kContracts);
    for (int i = 0; i < kContracts; ++i) {
        QJsonArray history;
        // Gives none to four payments in turn: contract 4 has four, contract 5 none again.
        for (int p = 0; p < i % 5; ++p)
            history.append(QJsonObject{{"payment_date", "2024-03-01"}, {"amount", 400000}, {"method", "mobile_money:M-Pesa"}});
        // Names repeat every ten contracts and statuses every five, so each name has 500 contracts
        // and keeps one status: every Asha is active. With "active" listed twice, 2,000 of the
        // 5,000 contracts have it.
        rows.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)},
                                {"occupant_name", QStringLiteral("%1 Tenant %2").arg(QString::fromLatin1(names[i % 10])).arg(i)},
                                {"occupant_phone", QStringLiteral("+2557120%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {"unit_id", QStringLiteral("u%1").arg(i % 200)},
                                {"unit_name", QStringLiteral("Unit %1").arg(i % 200)},
                                {"property_id", QStringLiteral("p%1").arg(i % 10)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"status", QString::fromLatin1(statuses[i % 5])},
                                {"mode", "rental"},
                                {"start_date", "2024-01-15"},
                                {"end_date", "2025-01-15"},
                                {"rate", 400000},
                                {"paid", 800000},
                                {"rent_due_now", 400000},
                                {"full_months_paid", 2},
                                {"paid_through_date", "2024-03-14"},
                                {"next_rent_month", "2024-03-01"},
                                {"payment_history", history}});
    }
    return rows;
}

// In the floor's texts, "a" and the phone prefix occur in all 5,000 contracts, "as" to "asha t"
// and "block 3" in 500 each, and "zzz" in none. Keep new entries in lower case: the floor compares
// them as they stand with lower-cased texts.
const QStringList kKeystrokes{QStringLiteral("a"), QStringLiteral("as"), QStringLiteral("ash"), QStringLiteral("asha"),
                              QStringLiteral("asha t"), QStringLiteral("block 3"), QStringLiteral("+25571200"),
                              QStringLiteral("zzz")};

void contractFilterPath(benchmark::State &state)
{
    const QList<QJsonObject> all = contracts();
    const QList<QJsonObject> rooms = units();
    kivo::ContractFilters filters;
    filters.status = QStringLiteral("all");
    const QStringList texts = kivo::contractSearchTexts(all); // made once per load, as the page does
    int at = 0;
    for (auto _ : state) {
        filters.search = kKeystrokes.at(at++ % kKeystrokes.size());
        const QList<QJsonObject> shown = kivo::visibleContracts(all, filters, rooms, {}, texts);
        // The smaller of the two counts keeps the row index within the matches, so a search that
        // finds nothing builds no card.
        for (int row = 0; row < std::min<int>(kScreenRows, shown.size()); ++row)
            benchmark::DoNotOptimize(kivo::contractCardTile(shown.at(row), false, QStringLiteral("TZS"), {}, QStringLiteral("en")));
    }
}

void contractFilterFloor(benchmark::State &state)
{
    QStringList haystacks;
    // Contract 0 becomes "asha tenant 0 block 0 unit 0 +255712000000".
    for (const QJsonObject &c : contracts())
        haystacks.append((c.value("occupant_name").toString() + QLatin1Char(' ') + c.value("property_name").toString()
                          + QLatin1Char(' ') + c.value("unit_name").toString() + QLatin1Char(' ')
                          + c.value("occupant_phone").toString())
                             .toLower());
    int at = 0;
    for (auto _ : state) {
        const QString typed = kKeystrokes.at(at++ % kKeystrokes.size());
        int found = 0;
        for (const QString &h : haystacks)
            found += h.contains(typed) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(contractFilterPath)->Name("contract_filter/path")->Unit(benchmark::kMillisecond);
BENCHMARK(contractFilterFloor)->Name("contract_filter/floor")->Unit(benchmark::kMillisecond);
