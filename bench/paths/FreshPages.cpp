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
//   once, so that each page and the empty window meet the same machine. The
//   figures are read from outside the process (/proc: the scheduler's run
//   time of each of its threads, and their voluntary context switches), so
//   that taking them does not wake it.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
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

// What a process has run so far, read from /proc without waking it: the
// scheduler's run time of each of its threads and their voluntary context
// switches (a thread slept and was woken); nothing when it is gone.
std::optional<IdleFigures> processRunSoFar(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return std::nullopt;
    IdleFigures run;
    for (const QString &thread : threads) {
        QFile schedstat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        QFile status(tasks.filePath(thread + QStringLiteral("/status")));
        if (!schedstat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue; // the thread ended meanwhile
        run.cpuMs += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                run.wakeUps += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return run;
}

// An idle probe: its process, and what it had run when its window began.
struct IdleProbe {
    std::string name;
    std::unique_ptr<QProcess> process;
    IdleFigures atStart;
    std::chrono::steady_clock::time_point startedAt;
};

// Waits until the probe says its page has settled and notes where its idle
// window begins; false when it never does.
bool windowBegins(IdleProbe &probe)
{
    while (!probe.process->readAllStandardOutput().contains("settled")) {
        if (!probe.process->waitForReadyRead(30000))
            return false;
    }
    probe.startedAt = std::chrono::steady_clock::now();
    const std::optional<IdleFigures> run = processRunSoFar(probe.process->processId());
    probe.atStart = run.value_or(IdleFigures());
    return run.has_value();
}

const std::map<std::string, IdleFigures> *idleFigures()
{
    static std::unique_ptr<std::map<std::string, IdleFigures>> figures;
    static bool tried = false;
    if (tried)
        return figures.get();
    tried = true;
    std::vector<IdleProbe> probes;
    std::vector<std::string> names{"empty"};
    for (const IdlePage &page : kIdlePages)
        names.emplace_back(page.probeName);
    // Each probe ends by itself well after its window, so that its own end
    // is not counted.
    for (const std::string &name : names) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-page-probe"),
                       {QStringLiteral("idle"), QString::fromStdString(name), QString::number(kIdleSeconds + 5)});
        probes.push_back(IdleProbe{name, std::move(process), {}, {}});
    }
    auto found = std::make_unique<std::map<std::string, IdleFigures>>();
    for (IdleProbe &probe : probes) {
        if (!windowBegins(probe))
            return nullptr;
    }
    for (IdleProbe &probe : probes) {
        std::this_thread::sleep_until(probe.startedAt + std::chrono::seconds(kIdleSeconds));
        const std::optional<IdleFigures> run = processRunSoFar(probe.process->processId());
        if (!run)
            return nullptr;
        const IdleFigures window{run->cpuMs - probe.atStart.cpuMs, run->wakeUps - probe.atStart.wakeUps};
        (*found)[probe.name] = window;
        std::fprintf(stderr, "  idle %s: %.3f ms of CPU, %.0f wake-ups in %d s\n", probe.name.c_str(), window.cpuMs,
                     window.wakeUps, kIdleSeconds);
    }
    for (IdleProbe &probe : probes) {
        probe.process->kill();
        probe.process->waitForFinished();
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
        // Both are compared from one wake-up or a tenth of a millisecond on:
        // a window that did nothing at all counts as that much, so that the
        // ratio stays finite and two windows that did nothing are even.
        const double least = wakeUps ? 1.0 : 0.1;
        const double floor = std::max(wakeUps ? empty.wakeUps : empty.cpuMs, least);
        state.SetIterationTime(std::max(path, 0.001) / 1000.0);
        state.counters[kivo::bench::kPathMsCounter] = path;
        state.counters[kivo::bench::kFloorMsCounter] = floor;
        state.counters[kivo::bench::kRatioCounter] = std::max(path, least) / floor;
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
