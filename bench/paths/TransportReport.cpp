// Transport reports: the windows, the totals and the trip list of the reports
// page for one period, over 5,000 trips of the last year. Floor: reading each
// trip's revenue once.

#include "BenchPaths.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "features/transport/TransportRules.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Times what the reports page does with trips already in memory: work out the windows of a period,
// build the report, and format a title and an amount for each trip in it. Both benchmarks make
// their trips before the loop, and the floor only adds up the revenues, so the ratio shows the
// cost of windows, grouping and text.
[[maybe_unused]] const bool transportReportRegistered =
    kivo::bench::addBenchPath({"transport_report", "transport report over 5,000 trips", 0, 30});

// The dates count back from the current time, so the month asked for below holds trips whenever
// this runs.
QList<QJsonObject> trips()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> rows;
    rows.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        QJsonObject trip;
        trip.insert(QStringLiteral("id"), QStringLiteral("t-%1").arg(i));
        trip.insert(QStringLiteral("origin"), QStringLiteral("Town %1").arg(i % 40));
        // The shift by 7 keeps the two towns different and wraps at 40: i = 35 goes from Town 35
        // to Town 2.
        trip.insert(QStringLiteral("destination"), QStringLiteral("Town %1").arg((i + 7) % 40));
        // One trip every 6,173 seconds; the last lies 4,999 steps back, about 357 days. The cast
        // does the multiplication in 64 bits.
        trip.insert(QStringLiteral("departure_at"), kivo::toIsoUtc(now.addSecs(-static_cast<qint64>(i) * 6173)));
        trip.insert(QStringLiteral("revenue"), 1500.0 * (i % 23));
        // Booked and available seats add up to 60 on each trip.
        trip.insert(QStringLiteral("booked"), i % 23);
        trip.insert(QStringLiteral("available"), 60 - i % 23);
        rows.append(trip);
    }
    return rows;
}

void transportReportPath(benchmark::State &state)
{
    const QList<QJsonObject> rows = trips();
    kivo::SystemClock clock;
    for (auto _ : state) {
        // Worked out in each pass, since the windows are part of the measured work.
        const kivo::TransportReportWindows windows = kivo::transportReportWindows(clock, QStringLiteral("month"), {}, {});
        const kivo::TransportReport report = kivo::buildTransportReport(rows, windows);
        // What the list shows of each trip of the period.
        QStringList shown;
        // Two texts for each trip: its route and its revenue.
        shown.reserve(report.currentTrips.size() * 2);
        for (const QJsonObject &trip : report.currentTrips) {
            shown.append(kivo::transportRouteTitle(trip));
            shown.append(kivo::formatMoney(QStringLiteral("KES"), trip.value(QStringLiteral("revenue"))));
        }
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(shown);
    }
}

void transportReportFloor(benchmark::State &state)
{
    const QList<QJsonObject> rows = trips();
    for (auto _ : state) {
        double total = 0;
        for (const QJsonObject &trip : rows)
            total += trip.value(QStringLiteral("revenue")).toDouble();
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(transportReportPath)->Name("transport_report/path")->Unit(benchmark::kMillisecond);
BENCHMARK(transportReportFloor)->Name("transport_report/floor")->Unit(benchmark::kMillisecond);
