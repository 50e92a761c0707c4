// Cold start: a new process of the application up to its painted sign-in
// page (kivo-start-probe-app), beside a bare window started the same way
// (kivo-start-probe-bare). Both run on the offscreen platform with a data
// folder of their own, in 15 interleaved pairs after one warm-up each; the
// table shows the median of each.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

[[maybe_unused]] const bool registered =
    kivo::bench::addBenchPath({"cold_start", "cold start to the painted sign-in page", 1.5, 0});

constexpr int kPairs = 15;

// The run time of one probe in milliseconds, or nothing when it failed.
std::optional<double> runProbe(const QString &name, const std::vector<QByteArray> &environment)
{
    const QByteArray path = (QCoreApplication::applicationDirPath() + QLatin1Char('/') + name).toLocal8Bit();
    std::vector<char *> argv{const_cast<char *>(path.constData()), nullptr};
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct ColdStartTimes {
    bool ok = false;
    double app = 0;
    double bare = 0;
};

// Runs the pairs once for both benchmarks.
const ColdStartTimes &coldStartTimes()
{
    static const ColdStartTimes times = [] {
        ColdStartTimes result;
        const auto dir = kivo::bench::benchDataDir();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir->path());
        std::vector<QByteArray> environment;
        for (const QString &entry : env.toStringList())
            environment.push_back(entry.toLocal8Bit());

        // The warm-ups fill the file cache and make the application's data folder.
        if (!runProbe(QStringLiteral("kivo-start-probe-app"), environment)
            || !runProbe(QStringLiteral("kivo-start-probe-bare"), environment))
            return result;
        std::vector<double> app, bare;
        for (int i = 0; i < kPairs; ++i) {
            const auto a = runProbe(QStringLiteral("kivo-start-probe-app"), environment);
            const auto b = runProbe(QStringLiteral("kivo-start-probe-bare"), environment);
            if (!a || !b)
                return result;
            app.push_back(*a);
            bare.push_back(*b);
        }
        result.ok = true;
        result.app = median(app);
        result.bare = median(bare);
        return result;
    }();
    return times;
}

void report(benchmark::State &state, double ms)
{
    for (auto _ : state) {
        if (!coldStartTimes().ok) {
            state.SkipWithError("a start probe failed (is it built beside kivo_bench?)");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void coldStartPath(benchmark::State &state) { report(state, coldStartTimes().app); }
void coldStartFloor(benchmark::State &state) { report(state, coldStartTimes().bare); }

} // namespace

BENCHMARK(coldStartPath)->Name("cold_start/path")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
BENCHMARK(coldStartFloor)->Name("cold_start/floor")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
