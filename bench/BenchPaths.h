#pragma once

#include <string>
#include <vector>

namespace kivo::bench {

// One path a user waits on. Its two benchmarks are registered under
// "<key>/path" and "<key>/floor"; the table puts them side by side.
struct BenchPath {
    std::string key;
    // What the table calls it.
    std::string label;
    // The goal: the path within maxRatio times its floor, and/or within
    // maxMs milliseconds (0 leaves a limit out).
    double maxRatio = 0;
    double maxMs = 0;
};

// Adds a path to the table (call from a static initialiser beside its benchmarks).
bool addBenchPath(BenchPath path);
const std::vector<BenchPath> &benchPaths();

} // namespace kivo::bench
