// Runs the benchmarks (Google Benchmark flags apply) and prints one table:
// every path beside its floor, their ratio and the path's goal.

#include "BenchPaths.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Keeps each benchmark's time per iteration in milliseconds: the median of
// its repetitions when there are several, else its single run.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            if (!median && !single)
                continue;
            const std::string name = run.run_name.function_name;
            const double ms = run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median || !m_medians.count(name))
                m_times[name] = ms;
            if (median)
                m_medians[name] = true;
        }
    }

    const std::map<std::string, double> &times() const { return m_times; }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_medians;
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

void printTable(const std::map<std::string, double> &times)
{
    std::printf("\n%-44s %11s %11s %8s  %s\n", "path", "time", "floor", "ratio", "goal");
    for (const auto &path : kivo::bench::benchPaths()) {
        const auto time = times.find(path.key + "/path");
        const auto floor = times.find(path.key + "/floor");
        if (time == times.end()) {
            std::printf("%-44s %11s\n", path.label.c_str(), "(not run)");
            continue;
        }
        std::string floorText = "-", ratioText = "-";
        double ratio = 0;
        if (floor != times.end() && floor->second > 0) {
            ratio = time->second / floor->second;
            floorText = formatMs(floor->second);
            char text[16];
            std::snprintf(text, sizeof text, "%.2fx", ratio);
            ratioText = text;
        }
        const bool ratioMet = path.maxRatio <= 0 || (ratio > 0 && ratio <= path.maxRatio);
        const bool timeMet = path.maxMs <= 0 || time->second < path.maxMs;
        const bool hasGoal = path.maxRatio > 0 || path.maxMs > 0;
        std::printf("%-44s %11s %11s %8s  %s%s\n", path.label.c_str(), formatMs(time->second).c_str(),
                    floorText.c_str(), ratioText.c_str(), goalText(path).c_str(),
                    !hasGoal ? "" : ratioMet && timeMet ? " (met)" : " (MISSED)");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Documents need fonts, which need a GUI application; no screen is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter.times());
    return 0;
}
