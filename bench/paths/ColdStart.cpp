// Cold start: a new process of the application up to its painted sign-in
// page (kivo-start-probe-app), and up to its first painted page, the update
// gate's checking page (kivo-start-probe-app --first-page), each beside a
// form window started the same way (kivo-start-probe-form: one label, one
// line edit and one button, so that the floor starts the font system as any
// page with text does). Both run on the offscreen platform (or the one
// QT_QPA_PLATFORM names) with a data folder of their own, in 15 interleaved
// pairs after one warm-up each. The figures are the processes' CPU time
// (user and system), medians of the pairs; the ratio is the median of the
// pairs' ratios.
//
// The first painted page's goal is 1.4x the form window: that is the start
// a user waits for. The sign-in page comes after the update gate's release
// check, a request through the HTTP module (libcurl, TLS and the two dozen
// libraries they bring: opening them is about an eighth of the form window's
// instructions and a fifth of its page faults on their own) and a second
// page; its goal is 1.8x the form window.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

[[maybe_unused]] const bool coldStartRegistered = kivo::bench::addBenchPath(
    {"cold_start", "cold start to the painted sign-in page", 1.8, 0, /*pairsItself=*/true});
[[maybe_unused]] const bool coldStartFirstPageRegistered = kivo::bench::addBenchPath(
    {"cold_start_first_page", "cold start to the first painted page", 1.4, 0, /*pairsItself=*/true});

constexpr int kPairs = 15;

struct ProbeTimes {
    double cpuMs = 0;
    double wallMs = 0;
};

double msOf(const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// A probe program beside the benchmarks, and its argument.
struct StartProbe {
    QString name;
    QByteArray argument; // empty for none
};

// The CPU and wall time of one probe, or nothing when it failed.
std::optional<ProbeTimes> runProbe(const StartProbe &probe, const std::vector<QByteArray> &environment)
{
    const QByteArray path = (QCoreApplication::applicationDirPath() + QLatin1Char('/') + probe.name).toLocal8Bit();
    QByteArray argument = probe.argument;
    std::vector<char *> argv{const_cast<char *>(path.constData())};
    if (!argument.isEmpty())
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    ProbeTimes times;
    times.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    times.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
    return times;
}

struct ColdStartTimes {
    bool ok = false;
    double app = 0;
    double form = 0;
    double ratio = 0;
};

ColdStartTimes coldStartTimes(const char *key, const StartProbe &app)
{
    ColdStartTimes result;
    const auto dir = kivo::bench::benchDataDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen unless the runner names a platform (under Xvfb: QT_QPA_PLATFORM=xcb).
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir->path());
    std::vector<QByteArray> environment;
    for (const QString &entry : env.toStringList())
        environment.push_back(entry.toLocal8Bit());

    const StartProbe form{QStringLiteral("kivo-start-probe-form"), {}};
    // The warm-ups fill the file cache and make the application's data folder.
    if (!runProbe(app, environment) || !runProbe(form, environment))
        return result;
    std::vector<double> appMs, formMs, ratios, appWall, formWall;
    for (int i = 0; i < kPairs; ++i) {
        // The order flips from one pair to the next.
        const bool appFirst = i % 2 == 0;
        const auto first = runProbe(appFirst ? app : form, environment);
        const auto second = runProbe(appFirst ? form : app, environment);
        if (!first || !second)
            return result;
        const ProbeTimes &a = appFirst ? *first : *second;
        const ProbeTimes &f = appFirst ? *second : *first;
        appMs.push_back(a.cpuMs);
        formMs.push_back(f.cpuMs);
        appWall.push_back(a.wallMs);
        formWall.push_back(f.wallMs);
        if (f.cpuMs > 0)
            ratios.push_back(a.cpuMs / f.cpuMs);
    }
    std::fprintf(stderr, "  %s wall time (medians): %.1f ms / %.1f ms\n", key, kivo::bench::median(appWall),
                 kivo::bench::median(formWall));
    result.ok = true;
    result.app = kivo::bench::median(appMs);
    result.form = kivo::bench::median(formMs);
    result.ratio = kivo::bench::median(ratios);
    return result;
}

void runColdStartPairs(benchmark::State &state, const char *key, const StartProbe &app)
{
    for (auto _ : state) {
        const ColdStartTimes times = coldStartTimes(key, app);
        if (!times.ok) {
            state.SkipWithError("a start probe failed (is it built beside kivo_bench?)");
            break;
        }
        state.SetIterationTime(times.app / 1000.0);
        state.counters[kivo::bench::kPathMsCounter] = times.app;
        state.counters[kivo::bench::kFloorMsCounter] = times.form;
        state.counters[kivo::bench::kRatioCounter] = times.ratio;
    }
}

void coldStartPairs(benchmark::State &state)
{
    runColdStartPairs(state, "cold_start", {QStringLiteral("kivo-start-probe-app"), {}});
}

void coldStartFirstPagePairs(benchmark::State &state)
{
    runColdStartPairs(state, "cold_start_first_page", {QStringLiteral("kivo-start-probe-app"), "--first-page"});
}

} // namespace

BENCHMARK(coldStartPairs)->Name("cold_start/pairs")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
BENCHMARK(coldStartFirstPagePairs)->Name("cold_start_first_page/pairs")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
