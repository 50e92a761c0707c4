// Counter boards offline: the Waiting, Paid and Unpaid boards (with the
// Unpaid board's waiter chips) rebuilt from 1,000 tables kept on the device.
// Floor: one pass over the same tables reading every line's state.

#include "BenchPaths.h"

#include "core/Clock.h"
#include "features/tabs/CounterBoardRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Times the building of the boards against a bare read of the same data. One generator makes the
// tables for both benchmarks ahead of their timed loops, so making the JSON is in neither figure.
// A clock that stands still dates the tables and is also handed to the board builder, so the
// result does not depend on the day the bench runs.
[[maybe_unused]] const bool counterBoardsRegistered =
    kivo::bench::addBenchPath({"counter_boards", "three offline counter boards from 1,000 kept tables", 5.0, 100});

class FixedClock final : public kivo::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(18, 0), Qt::LocalTime); }
    // Null, so this clock suits only code that asks it for the time and never for a timer.
    kivo::ClockTimer *createTimer(QObject *) override { return nullptr; }
};

QList<QJsonObject> keptTables()
{
    // "given" stands twice, so half of all lines carry it. A table's six lines step through this
    // cycle of four from its own index, so each table has at least one pending, one given and one
    // cancelled line.
    const char *states[] = {"pending", "given", "given", "cancelled"};
    const QDateTime base = FixedClock().now().toUTC();
    QList<QJsonObject> tables;
    for (int i = 0; i < 1000; ++i) {
        QJsonArray lines;
        double total = 0;
        for (int j = 0; j < 6; ++j) {
            // The six lines run from 1,000 to 3,500, which makes every table's total 13,500.
            const double lineTotal = 1000 + 500 * j;
            total += lineTotal;
            lines.append(QJsonObject{{"id", QStringLiteral("line_%1_%2").arg(i).arg(j)},
                                     {"product_name", "Safari Lager 500 ml"},
                                     {"quantity", 1 + j % 3},
                                     {"line_total", lineTotal},
                                     {"line_status", states[(i + j) % 4]},
                                     {"target_counter_name", j % 2 ? "Kitchen" : "Main Bar"}});
        }
        // Tables go back from the clock's moment by 0 to 199 hours. The oldest are thus 8 days and
        // 7 hours old, more than seven days back.
        const QString at = base.addSecs(-3600 * (i % 200)).toString(Qt::ISODateWithMs);
        // By index, a table is paid in full (13,500), in part (2,000) or not at all. Only the last
        // kind keeps an empty payments list.
        const double paid = i % 3 == 0 ? total : (i % 3 == 1 ? 2000 : 0);
        QJsonArray payments;
        if (paid > 0)
            payments.append(QJsonObject{{"amount", paid}, {"payment_method", "cash"}, {"created_at", at}});
        tables.append(QJsonObject{{"id", QStringLiteral("tab_%1").arg(i)},
                                  {"label", QStringLiteral("Table %1").arg(i)},
                                  {"status", i % 5 == 0 ? "closed" : "open"},
                                  {"total_amount", total},
                                  {"amount_paid", paid},
                                  {"attendant_user_id", QStringLiteral("waiter_%1").arg(i % 12)},
                                  {"attendant_name", QStringLiteral("Waiter %1").arg(i % 12)},
                                  {"lines", lines},
                                  {"payments", payments},
                                  {"created_at", at},
                                  {"updated_at", at}});
    }
    return tables;
}

void counterBoardsPath(benchmark::State &state)
{
    const FixedClock clock;
    const QList<QJsonObject> tables = keptTables();
    kivo::CounterPeriod week;
    week.period = QStringLiteral("week");
    for (auto _ : state) {
        const QList<kivo::CounterGroup> waiting = kivo::offlineCounterBoard(clock, kivo::kWaitingBoard, week, std::nullopt, tables);
        const QList<kivo::CounterGroup> paid = kivo::offlineCounterBoard(clock, kivo::kPaidBoard, week, std::nullopt, tables);
        const QList<kivo::CounterGroup> unpaid = kivo::offlineCounterBoard(clock, kivo::kUnpaidBoard, week, std::nullopt, tables);
        // The chips are drawn from the Unpaid board just built, so that board has to come first.
        const QList<QJsonObject> waiters = kivo::counterWaitersOf(unpaid);
        if (waiting.isEmpty() || paid.isEmpty() || unpaid.isEmpty() || waiters.isEmpty())
            state.SkipWithError("a board came out empty");
        benchmark::DoNotOptimize(waiters);
    }
}

void counterBoardsFloor(benchmark::State &state)
{
    const QList<QJsonObject> tables = keptTables();
    for (auto _ : state) {
        // Adds one for each match; the generated tables give 3,000 of 6,000 lines. The sum gives
        // the loop a result to keep, so the reads are not optimised away.
        int given = 0;
        for (const QJsonObject &table : tables) {
            for (const QJsonValue &line : table.value(QStringLiteral("lines")).toArray())
                given += line.toObject().value(QStringLiteral("line_status")).toString() == QLatin1String("given");
        }
        benchmark::DoNotOptimize(given);
    }
}

} // namespace

BENCHMARK(counterBoardsPath)->Name("counter_boards/path")->Unit(benchmark::kMillisecond);
BENCHMARK(counterBoardsFloor)->Name("counter_boards/floor")->Unit(benchmark::kMillisecond);
