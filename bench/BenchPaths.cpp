#include "BenchPaths.h"

namespace kivo::bench {

namespace {
std::vector<BenchPath> &registry()
{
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

} // namespace kivo::bench
