// What a page costs in a process of its own (kivo-page-probe, beside the
// benchmarks):
//
// - The first open of a long list in a new process, where nothing ran
//   before it (the fonts its rows use are loaded then, for one): the ledger,
//   the rental contracts and the rent payments with 10,000 records, from the
//   server's answer and from what the device kept, to the first paint of the
//   list; beside the list floor in a new process of its own. 9 interleaved
//   pairs of processes; the UI thread's CPU time of the open.
// - An idle window: each page shown with the server answering at once, left
//   to settle for five seconds, then left alone for ten, beside an empty
//   window: the process's CPU time (every thread) and its wake-ups (the
//   times a thread of it slept and was woken: voluntary context switches)
//   over those ten seconds. Nothing on screen moves, so a page should cost
//   what the empty window costs. Every idle process runs at the same time,
//   once, so that each page and the empty window meet the same machine.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kFreshPairs = 9;
constexpr int kFreshRows = 10000;
constexpr int kIdleSeconds = 10;

struct FreshPage {
    const char *key;
    const char *probeName;
    const char *label;
};

const FreshPage kFreshPages[] = {
    {"finance_ledger", "ledger", "finance ledger"},
    {"rental_payments", "payments", "rental payments"},
    {"contracts", "contracts", "contracts page"},
};

struct IdlePage {
    const char *probeName;
    const char *label;
};

const IdlePage kIdlePages[] = {
    {"dashboard", "dashboard"}, {"my_sales", "My sales"}, {"loans", "loans"},     {"debts", "customer debts"},
    {"stock", "stock"},         {"catalog", "catalog"},   {"expenses", "expenses"}, {"ledger", "finance ledger"},
};

[[maybe_unused]] const bool freshRegistered = [] {
    for (const FreshPage &page : kFreshPages) {
        const std::string at = std::string(page.label) + ", 10,000, first open in a new process";
        kivo::bench::addBenchPath({std::string(page.key) + "_fresh_answer", at + " from the answer, to its first paint", 5.0, 0, true});
        kivo::bench::addBenchPath({std::string(page.key) + "_fresh_kept", at + " from the kept copy, to its first paint", 5.0, 0, true});
    }
    for (const IdlePage &page : kIdlePages) {
        const std::string at = std::string(page.label) + " idle for 10 s beside an empty window";
        kivo::bench::addBenchPath({std::string("idle_") + page.probeName + "_cpu", at + ", CPU time", 2.0, 0, true});
        kivo::bench::BenchPath wakeUps{std::string("idle_") + page.probeName + "_wakeups", at + ", wake-ups", 2.0, 0, true};
        wakeUps.count = true;
        kivo::bench::addBenchPath(wakeUps);
    }
    return true;
}();

// Runs the probe with the arguments; its output's numbers, or nothing when it failed.
std::optional<std::vector<double>> runPageProbe(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-page-probe"), arguments);
    if (!probe.waitForFinished(timeoutMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    std::vector<double> numbers;
    for (const QByteArray &word : probe.readAllStandardOutput().simplified().split(' ')) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            numbers.push_back(value);
    }
    return numbers;
}

void freshOpenPairs(benchmark::State &state, const FreshPage &page, bool fromKept)
{
    for (auto _ : state) {
        const auto folder = kivo::bench::benchDataDir();
        const QString rows = QString::number(kFreshRows);
        if (fromKept && !runPageProbe({QStringLiteral("keep"), QString::fromLatin1(page.probeName), rows, folder->path()})) {
            state.SkipWithError("the probe could not keep the list (is kivo-page-probe built beside kivo_bench?)");
            break;
        }
        const QStringList open{QStringLiteral("open"), QString::fromLatin1(page.probeName), rows,
                               fromKept ? QStringLiteral("kept") : QStringLiteral("answer"), folder->path()};
        const QStringList floor{QStringLiteral("floor"), rows};
        std::vector<double> pathMs, floorMs, ratios;
        for (int i = 0; i < kFreshPairs; ++i) {
            // The order flips from one pair to the next.
            const bool pathFirst = i % 2 == 0;
            const auto first = runPageProbe(pathFirst ? open : floor);
            const auto second = runPageProbe(pathFirst ? floor : open);
            if (!first || !second || first->empty() || second->empty()) {
                state.SkipWithError("a page probe failed");
                return;
            }
            const double p = pathFirst ? first->front() : second->front();
            const double f = pathFirst ? second->front() : first->front();
            std::fprintf(stderr, "  %s pair %d: %.2f ms / %.2f ms\n", page.key, i + 1, p, f);
            pathMs.push_back(p);
            floorMs.push_back(f);
            if (f > 0)
                ratios.push_back(p / f);
        }
        state.SetIterationTime(kivo::bench::median(pathMs) / 1000.0);
        state.counters[kivo::bench::kPathMsCounter] = kivo::bench::median(pathMs);
        state.counters[kivo::bench::kFloorMsCounter] = kivo::bench::median(floorMs);
        state.counters[kivo::bench::kRatioCounter] = kivo::bench::median(ratios);
    }
}

// The CPU milliseconds and wake-ups of each idle window (by its probe name,
// "empty" for the empty window), measured once for every row.
struct IdleFigures {
    double cpuMs = 0;
    double wakeUps = 0;
};

const std::map<std::string, IdleFigures> *idleFigures()
{
    static std::unique_ptr<std::map<std::string, IdleFigures>> figures;
    static bool tried = false;
    if (tried)
        return figures.get();
    tried = true;
    std::vector<std::pair<std::string, std::unique_ptr<QProcess>>> running;
    std::vector<std::string> names{"empty"};
    for (const IdlePage &page : kIdlePages)
        names.emplace_back(page.probeName);
    for (const std::string &name : names) {
        auto probe = std::make_unique<QProcess>();
        probe->start(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-page-probe"),
                     {QStringLiteral("idle"), QString::fromStdString(name), QString::number(kIdleSeconds)});
        running.emplace_back(name, std::move(probe));
    }
    auto found = std::make_unique<std::map<std::string, IdleFigures>>();
    for (auto &[name, probe] : running) {
        if (!probe->waitForFinished((kIdleSeconds + 30) * 1000) || probe->exitCode() != 0)
            return nullptr;
        const QList<QByteArray> words = probe->readAllStandardOutput().simplified().split(' ');
        if (words.size() < 2)
            return nullptr;
        (*found)[name] = IdleFigures{words.at(0).toDouble(), words.at(1).toDouble()};
        std::fprintf(stderr, "  idle %s: %.2f ms of CPU, %.0f wake-ups in %d s\n", name.c_str(), words.at(0).toDouble(),
                     words.at(1).toDouble(), kIdleSeconds);
    }
    figures = std::move(found);
    return figures.get();
}

void idlePairs(benchmark::State &state, const IdlePage &page, bool wakeUps)
{
    for (auto _ : state) {
        const std::map<std::string, IdleFigures> *figures = idleFigures();
        if (!figures) {
            state.SkipWithError("an idle probe failed (is kivo-page-probe built beside kivo_bench?)");
            break;
        }
        const IdleFigures &shown = figures->at(page.probeName);
        const IdleFigures &empty = figures->at("empty");
        const double path = wakeUps ? shown.wakeUps : shown.cpuMs;
        // An empty window that did nothing at all counts as one: a ratio stays finite.
        const double floor = std::max(wakeUps ? empty.wakeUps : empty.cpuMs, wakeUps ? 1.0 : 0.1);
        state.SetIterationTime(std::max(path, 0.001) / 1000.0);
        state.counters[kivo::bench::kPathMsCounter] = path;
        state.counters[kivo::bench::kFloorMsCounter] = floor;
        state.counters[kivo::bench::kRatioCounter] = path / floor;
    }
}

[[maybe_unused]] const bool freshBenchmarksRegistered = [] {
    for (const FreshPage &page : kFreshPages) {
        for (const bool kept : {false, true}) {
            const std::string name = std::string(page.key) + (kept ? "_fresh_kept" : "_fresh_answer") + "/pairs";
            benchmark::RegisterBenchmark(name.c_str(), [&page, kept](benchmark::State &state) { freshOpenPairs(state, page, kept); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(1);
        }
    }
    for (const IdlePage &page : kIdlePages) {
        for (const bool wakeUps : {false, true}) {
            const std::string name = std::string("idle_") + page.probeName + (wakeUps ? "_wakeups" : "_cpu") + "/pairs";
            benchmark::RegisterBenchmark(name.c_str(), [&page, wakeUps](benchmark::State &state) { idlePairs(state, page, wakeUps); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(1);
        }
    }
    return true;
}();

} // namespace
