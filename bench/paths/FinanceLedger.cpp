// Finance ledger: the money-activity ledger keeps, of 20,000 kept entries,
// those of its mode, branch and month. Floor: reading each entry's type,
// branch and date text once, without any comparison.

#include "BenchPaths.h"

#include "features/finance/FinanceRules.h"

#include <QDate>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Times the ledger's filter against a plain read of the fields it is given to filter on. Both
// benchmarks generate the same entries before their timed loops. Type, branch and date follow from
// the entry's index alone, so every run filters the same data.
[[maybe_unused]] const bool financeLedgerRegistered =
    kivo::bench::addBenchPath({"finance_ledger", "finance ledger of 20,000 kept entries", 5.0, 100});

QList<QJsonObject> keptEntries()
{
    const char *types[] = {"contribution", "loan_repayment", "loan_disbursement", "expense", "income"};
    const QDate start(2026, 1, 1);
    QList<QJsonObject> entries;
    // Type, branch and date repeat every 5, 3 and 365 entries. Entry 151, for instance, is a
    // loan_repayment at loc_1 dated 2026-06-01. Every third entry, from the first on, has no
    // location_id key at all.
    for (int i = 0; i < 20000; ++i) {
        QJsonObject entry;
        entry.insert("id", QStringLiteral("fe_%1").arg(i));
        entry.insert("entry_type", types[i % 5]);
        entry.insert("category", QStringLiteral("Category %1").arg(i % 40));
        entry.insert("description", QStringLiteral("Entry number %1").arg(i));
        entry.insert("amount", 1000 + i);
        entry.insert("entry_date", start.addDays(i % 365).toString(Qt::ISODate));
        if (i % 3)
            entry.insert("location_id", QStringLiteral("loc_%1").arg(i % 3));
        entries.append(entry);
    }
    return entries;
}

void financeLedgerPath(benchmark::State &state)
{
    const QList<QJsonObject> entries = keptEntries();
    // Of the 20,000 entries, 1,650 are dated in June and 550 of those are at loc_1, before the
    // allowed types narrow them further.
    const kivo::LedgerFilter filter{kivo::FinanceEntriesMode::all, kivo::allowedEntryTypes(kivo::FinanceEntriesMode::all, "sacco"),
                                    QStringLiteral("loc_1"), kivo::LocalDateRange{QDate(2026, 6, 1), QDate(2026, 6, 30)}};
    for (auto _ : state) {
        const QList<QJsonObject> rows = kivo::ledgerRows(entries, filter);
        if (rows.isEmpty())
            state.SkipWithError("no ledger rows");
        benchmark::DoNotOptimize(rows);
    }
}

void financeLedgerFloor(benchmark::State &state)
{
    const QList<QJsonObject> entries = keptEntries();
    for (auto _ : state) {
        // Summing the lengths makes each text really be fetched. An entry without a location_id
        // reads as an empty string and adds 0.
        qsizetype length = 0;
        for (const QJsonObject &entry : entries)
            length += entry.value(QLatin1String("entry_type")).toString().size()
                + entry.value(QLatin1String("location_id")).toString().size()
                + entry.value(QLatin1String("entry_date")).toString().size();
        benchmark::DoNotOptimize(length);
    }
}

} // namespace

BENCHMARK(financeLedgerPath)->Name("finance_ledger/path")->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerFloor)->Name("finance_ledger/floor")->Unit(benchmark::kMillisecond);
