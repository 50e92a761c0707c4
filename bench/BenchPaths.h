#pragma once

#include <string>
#include <vector>

namespace kivo::bench {

// One path a user waits on. Its two benchmarks are registered under
// "<key>/path" and "<key>/floor"; the runner times them in interleaved pairs
// and the table puts them side by side.
struct BenchPath {
    std::string key;
    // What the table calls it.
    std::string label;
    // The goal: the path within maxRatio times its floor, and/or within
    // maxMs milliseconds of CPU time (0 leaves a limit out).
    double maxRatio = 0;
    double maxMs = 0;
    // The path pairs its runs itself (a path timed in other processes): it
    // registers one benchmark "<key>/pairs" that reports the counters
    // kPathMsCounter, kFloorMsCounter and kRatioCounter.
    bool pairsItself = false;
    // The figures are counts (wake-ups), not milliseconds.
    bool count = false;
};

inline constexpr const char *kPathMsCounter = "path_cpu_ms";
inline constexpr const char *kFloorMsCounter = "floor_cpu_ms";
inline constexpr const char *kRatioCounter = "pair_ratio";
// How long the UI thread waited rather than worked in a timed open (for a
// lock, the disk or another thread), the median of its runs: CPU time leaves
// such a wait out, and the user meets it all the same.
inline constexpr const char *kUiWaitCounter = "ui_wait_ms";
inline constexpr double kMostUiWaitMs = 10.0;

// Adds a path to the table (call from a static initialiser beside its benchmarks).
bool addBenchPath(BenchPath path);
const std::vector<BenchPath> &benchPaths();

// The median of the values (0 for none).
double median(std::vector<double> values);

} // namespace kivo::bench
