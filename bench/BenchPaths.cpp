/*
 * Keeps the one list of benchmark paths, which static initialisers fill and the runner then walks
 * in order of registration, and computes medians.
 */
#include "BenchPaths.h"

#include <algorithm>

namespace kivo::bench {

namespace {
std::vector<BenchPath> &registry()
{
    // Built on first use, so an initialiser in another source file can add to it however early it
    // runs.
    static std::vector<BenchPath> paths;
    return paths;
}
} // namespace

bool addBenchPath(BenchPath path)
{
    registry().push_back(std::move(path));
    return true;
}

const std::vector<BenchPath> &benchPaths() { return registry(); }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace kivo::bench
