// Runs the benchmarks and prints one table: every path beside its floor, in
// CPU time, with the median of the ratios of interleaved pairs and the path's
// goal.
//
// Each path and its floor run in turn, pair after pair (the order flips from
// one pair to the next), so that a machine that slows down or speeds up in the
// middle of a run weighs on both alike; a pair's ratio compares two runs made
// moments apart. CPU time, not wall time: on a machine shared with other work
// the wall clock also counts the time spent waiting for a processor. What the
// UI thread of a first open waits for instead (a lock, the disk, another
// thread) is told apart (kUiWaitCounter): a median wait of more than
// kMostUiWaitMs misses the goal, whatever the CPU time.
//
// Own flags (the others go to Google Benchmark):
//   --pairs=N                 pairs per path (default 9)
//   --benchmark_filter=REGEX  only the paths whose key matches
// The time zone is left as the machine has it (TZ is cleared): the normal
// desktop case, where every local-time conversion may consult the zone file.

#include "BenchPaths.h"
#include "app/AppTheme.h"

#include <algorithm>
#include <QApplication>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Keeps the CPU time per iteration (milliseconds) and the counters of the
// runs of the last call, and prints nothing.
class LastRunReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                m_error = run.error_message;
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            m_cpuMs = run.GetAdjustedCPUTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_counters.clear();
            for (const auto &[name, counter] : run.counters)
                m_counters[name] = counter.value;
            m_ran = true;
        }
    }

    void reset()
    {
        m_ran = false;
        m_error.clear();
        m_counters.clear();
    }
    bool ran() const { return m_ran; }
    const std::string &error() const { return m_error; }
    double cpuMs() const { return m_cpuMs; }
    double counter(const char *name) const
    {
        const auto it = m_counters.find(name);
        return it == m_counters.end() ? 0 : it->second;
    }

private:
    bool m_ran = false;
    std::string m_error;
    double m_cpuMs = 0;
    std::map<std::string, double> m_counters;
};

struct Row {
    bool ran = false;
    std::string error;
    double pathMs = 0;
    double floorMs = 0;
    double ratio = 0;
    // The median of the path's runs' UI thread waits (kUiWaitCounter), 0 where none is told.
    double waitMs = 0;
};

std::string formatMs(double ms)
{
    char text[32];
    if (ms >= 100)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else if (ms >= 1)
        std::snprintf(text, sizeof text, "%.2f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.1f us", ms * 1000);
    return text;
}

std::string goalText(const kivo::bench::BenchPath &path)
{
    std::string goal;
    char text[48];
    if (path.maxRatio > 0) {
        std::snprintf(text, sizeof text, "<= %.1fx floor", path.maxRatio);
        goal += text;
    }
    if (path.maxMs > 0) {
        std::snprintf(text, sizeof text, "%s< %.0f ms", goal.empty() ? "" : ", ", path.maxMs);
        goal += text;
    }
    return goal.empty() ? std::string("-") : goal;
}

// Runs the one benchmark of that name; false when it failed or is not there.
bool runOne(LastRunReporter &reporter, const std::string &name)
{
    reporter.reset();
    std::string spec = "^";
    for (const char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            spec += '\\';
        spec += c;
    }
    // Settings such as Iterations(n) add "/iterations:n" and the like to the name.
    spec += "(/.*)?$";
    benchmark::RunSpecifiedBenchmarks(&reporter, spec);
    return reporter.ran() && reporter.error().empty();
}

Row measure(LastRunReporter &reporter, const kivo::bench::BenchPath &path, int pairs)
{
    Row row;
    if (path.pairsItself) {
        if (!runOne(reporter, path.key + "/pairs")) {
            row.error = reporter.error().empty() ? "did not run" : reporter.error();
            return row;
        }
        row.ran = true;
        row.pathMs = reporter.counter(kivo::bench::kPathMsCounter);
        row.floorMs = reporter.counter(kivo::bench::kFloorMsCounter);
        row.ratio = reporter.counter(kivo::bench::kRatioCounter);
        return row;
    }
    std::vector<double> pathMs, floorMs, ratios, waits;
    for (int i = 0; i < pairs; ++i) {
        double times[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // Path first in even pairs, floor first in odd ones.
            const bool floor = (k == 0) == (i % 2 == 1);
            if (!runOne(reporter, path.key + (floor ? "/floor" : "/path"))) {
                row.error = reporter.error().empty() ? "did not run" : reporter.error();
                return row;
            }
            times[floor ? 1 : 0] = reporter.cpuMs();
            if (!floor)
                waits.push_back(reporter.counter(kivo::bench::kUiWaitCounter));
        }
        pathMs.push_back(times[0]);
        floorMs.push_back(times[1]);
        if (times[1] > 0)
            ratios.push_back(times[0] / times[1]);
        std::fprintf(stderr, "  %s pair %d: %s / %s, the UI thread waited %s\n", path.key.c_str(), i + 1,
                     formatMs(times[0]).c_str(), formatMs(times[1]).c_str(), formatMs(waits.back()).c_str());
    }
    row.ran = true;
    row.pathMs = kivo::bench::median(pathMs);
    row.floorMs = kivo::bench::median(floorMs);
    row.ratio = kivo::bench::median(ratios);
    row.waitMs = kivo::bench::median(waits);
    return row;
}

// A figure of the path: milliseconds, or a count.
std::string formatFigure(const kivo::bench::BenchPath &path, double value)
{
    if (!path.count)
        return formatMs(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

void printRow(const kivo::bench::BenchPath &path, const Row &row, int width)
{
    if (!row.ran) {
        std::printf("%-*s %11s  %s\n", width, path.label.c_str(), "(not run)", row.error.c_str());
        return;
    }
    std::string floorText = "-", ratioText = "-";
    if (row.floorMs > 0) {
        floorText = formatFigure(path, row.floorMs);
        char text[16];
        std::snprintf(text, sizeof text, "%.2fx", row.ratio);
        ratioText = text;
    }
    const bool ratioMet = path.maxRatio <= 0 || (row.ratio > 0 && row.ratio <= path.maxRatio);
    const bool timeMet = path.maxMs <= 0 || row.pathMs < path.maxMs;
    const bool hasGoal = path.maxRatio > 0 || path.maxMs > 0;
    std::string verdict;
    if (hasGoal) {
        // A UI thread that waited misses the goal whatever its CPU time, which leaves the wait out.
        const bool waited = row.waitMs > kivo::bench::kMostUiWaitMs;
        verdict = ratioMet && timeMet && !waited ? " (met)" : " (MISSED";
        if (waited)
            verdict += ", the UI thread waited " + formatMs(row.waitMs);
        if (verdict != " (met)")
            verdict += ")";
    }
    std::printf("%-*s %11s %11s %8s  %s%s\n", width, path.label.c_str(), formatFigure(path, row.pathMs).c_str(), floorText.c_str(),
                ratioText.c_str(), goalText(path).c_str(), verdict.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // Documents need fonts and list pages need widgets; no screen is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Local time as on a desktop: no TZ, so the zone file's cost stays visible.
    qunsetenv("TZ");

    int pairs = 9;
    std::string filter;
    bool minTimeGiven = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pairs=", 8) == 0) {
            pairs = std::max(1, std::atoi(argv[i] + 8));
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) {
            filter = argv[i] + 19;
            continue;
        }
        minTimeGiven = minTimeGiven || std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0;
        args.push_back(argv[i]);
    }
    // Each run of a pair is short: many pairs weigh more than long runs.
    static char minTime[] = "--benchmark_min_time=0.2";
    if (!minTimeGiven)
        args.push_back(minTime);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    QApplication app(argc, argv);
    // Every path and floor in the look the application gives them: its
    // fonts, palette and style sheets (a user never meets the bare style).
    kivo::installAppTheme();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    const QRegularExpression keys(QString::fromStdString(filter));
    LastRunReporter reporter;
    std::vector<std::pair<const kivo::bench::BenchPath *, Row>> rows;
    for (const auto &path : kivo::bench::benchPaths()) {
        if (!filter.empty() && !keys.match(QString::fromStdString(path.key)).hasMatch())
            continue;
        std::fprintf(stderr, "%s\n", path.key.c_str());
        rows.emplace_back(&path, measure(reporter, path, pairs));
    }
    benchmark::Shutdown();

    std::printf("\nCPU time per run, medians of %d interleaved pairs; ratio: median of the pairs' ratios\n", pairs);
    // The path column as wide as its longest name.
    int width = 44;
    for (const auto &[path, row] : rows)
        width = std::max(width, int(path->label.size()));
    std::printf("%-*s %11s %11s %8s  %s\n", width, "path", "time", "floor", "ratio", "goal");
    for (const auto &[path, row] : rows)
        printRow(*path, row, width);
    return 0;
}
