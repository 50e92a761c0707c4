// Purchases and expenses: a period change filters the whole loaded list by
// the local date of each row and sums the period's figures, over 10,000 rows
// of the last year. Floor: reading each row's figure once.

#include "BenchPaths.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "features/purchases/PeriodRows.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool registered =
    kivo::bench::addBenchPath({"money_list_period", "purchases or expenses of a period over 10,000 rows", 0, 50});

QList<QJsonObject> purchases()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> rows;
    rows.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        QJsonObject row;
        row.insert(QStringLiteral("id"), QStringLiteral("pu-%1").arg(i));
        row.insert(QStringLiteral("invoice_number"), QStringLiteral("INV-%1").arg(i));
        // Figures as servers send them: numbers, and now and then a text.
        if (i % 10 == 0)
            row.insert(QStringLiteral("total"), QString::number(2500.5 * (i % 17)));
        else
            row.insert(QStringLiteral("total"), 2500.0 * (i % 17));
        row.insert(QStringLiteral("created_at"), kivo::toIsoUtc(now.addSecs(-static_cast<qint64>(i) * 3131)));
        rows.append(row);
    }
    return rows;
}

void moneyListPeriodPath(benchmark::State &state)
{
    const QList<QJsonObject> rows = purchases();
    kivo::SystemClock clock;
    kivo::ListPeriod period;
    period.key = QStringLiteral("month");
    for (auto _ : state) {
        const QList<QJsonObject> shown = kivo::rowsOfPeriod(clock, rows, period);
        const double total = kivo::sumOfFigure(shown, QStringLiteral("total"));
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(total);
    }
}

void moneyListPeriodFloor(benchmark::State &state)
{
    const QList<QJsonObject> rows = purchases();
    for (auto _ : state) {
        double total = 0;
        for (const QJsonObject &row : rows)
            total += row.value(QStringLiteral("total")).toDouble();
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(moneyListPeriodPath)->Name("money_list_period/path")->Unit(benchmark::kMillisecond);
BENCHMARK(moneyListPeriodFloor)->Name("money_list_period/floor")->Unit(benchmark::kMillisecond);
