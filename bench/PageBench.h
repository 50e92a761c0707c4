#pragma once

// What the page benchmarks share: a transport that answers each path with
// bytes given beforehand (or refuses every connection, as a server that
// cannot be reached), the watch on a list's first paint and the floor of a
// list page.

#include "BenchPaths.h"
#include "core/ProcessCaches.h"
#include "net/HttpTransport.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QListView>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <memory>

namespace kivo::bench {

// Answers a request for a path with the bytes set for it (an empty list for
// any other path), at once; while `reachable` is false every connection is
// refused before anything is sent.
class PathTransport final : public HttpTransport {
public:
    QHash<QString, QByteArray> bodies;
    bool reachable = true;

    QCoro::Task<TransportResponse> send(TransportRequest request) override
    {
        if (!reachable)
            throw TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket,
                                 QStringLiteral("Connection refused"));
        TransportResponse response;
        response.status = 200;
        response.statusMessage = QStringLiteral("OK");
        response.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        response.body = bodies.value(QUrl(request.url).path(), QByteArrayLiteral("[]"));
        response.transport = QStringLiteral("bench");
        co_return response;
    }
};

// Notes each paint of a view's rows (a paint while the view holds rows).
class RowsPaintWatch : public QObject {
public:
    explicit RowsPaintWatch(QAbstractItemView *view) : m_view(view) { view->viewport()->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_view->model() && m_view->model()->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    QAbstractItemView *m_view;
};

// Runs the event loop until the condition holds; false when it does not
// within a minute. The thread sleeps while nothing is to be done (a page
// waiting for a worker thread that reads for it), as an application's event
// loop does, so that the wait is counted as the UI thread's wait, not as its
// work; a timer wakes it now and then to give up in time.
template <typename Condition>
bool runEventsUntil(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    QTimer wake;
    wake.start(1000);
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!condition() && std::chrono::steady_clock::now() > giveUp)
            return false;
    }
    return true;
}

// The same; the run is marked failed when the condition never holds.
template <typename Condition>
bool runUntil(Condition condition, benchmark::State &state, const char *failure)
{
    if (runEventsUntil(condition))
        return true;
    state.SkipWithError(failure);
    return false;
}

// Runs the event loop until the watch saw a paint; false (and the run
// marked failed) when it never came.
inline bool runUntilPainted(const RowsPaintWatch &watch, benchmark::State &state)
{
    return runUntil([&watch] { return watch.painted; }, state, "the list was never painted");
}

// Runs the event loop until nothing is left to do (timers of no delay, such
// as the batches of a list's layout, included).
inline void runUntilIdle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int spins = 0; spins < 100000 && dispatcher->processEvents(QEventLoop::AllEvents); ++spins) {
    }
}

// As many prepared two-line texts (a title over a subtitle) as rows.
inline QStringList preparedTwoLineTexts(int rows)
{
    QStringList texts;
    texts.reserve(rows);
    for (int i = 0; i < rows; ++i)
        texts << QStringLiteral("Record number %1\n%1 March 2026 \u2022 TZS %1,000.00").arg(i);
    return texts;
}

// What the open of a page is timed to: its list's first paint, or on until
// the page has settled (every layout done, the event loop idle).
enum class OpenedTo { FirstPaint, Settled };

// The floor of a list page: a QListView in rows of one height over a
// QStringListModel of prepared texts, from its creation to its first paint
// (or on until the event loop is idle).
inline void paintPreparedList(const QStringList &texts, benchmark::State &state, OpenedTo to = OpenedTo::FirstPaint)
{
    auto view = std::make_unique<QListView>();
    view->resize(1100, 760);
    view->setUniformItemSizes(true);
    auto *model = new QStringListModel(texts, view.get());
    view->setModel(model);
    RowsPaintWatch watch(view.get());
    view->show();
    if (!runUntilPainted(watch, state))
        return;
    if (to == OpenedTo::Settled)
        runUntilIdle();
    state.PauseTiming();
    view.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

// The wall time and this thread's CPU time from its making: the
// milliseconds the thread waited rather than worked since.
class WaitClock {
public:
    double waitedMs() const
    {
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_wall).count();
        return std::max(0.0, wallMs - (threadCpuMs() - m_cpuMs));
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    std::chrono::steady_clock::time_point m_wall = std::chrono::steady_clock::now();
    double m_cpuMs = threadCpuMs();
};

// Tells a profiler where a timed open begins and ends: with
// KIVO_BENCH_PERF_CTL naming the control FIFO of `perf record -D -1
// --control=fifo:...`, only the timed part of each run is sampled (see
// bench/README.md).
inline void perfControl(const char *command)
{
    static FILE *control = [] {
        const char *path = std::getenv("KIVO_BENCH_PERF_CTL");
        return path && *path ? std::fopen(path, "w") : nullptr;
    }();
    if (control) {
        std::fputs(command, control);
        std::fflush(control);
    }
}

// Times the first open of a page after a start. Before each run, untimed: a
// new application (newApp: its preferences and database opened anew from
// their files) and every process-wide cache emptied, as a new process finds
// them. Timed: from the page's construction to its list's first paint, or on
// until it has settled; how long the UI thread waited meanwhile is the
// counter kUiWaitCounter. Settled, the open ends when the background writes
// it started have landed too (register such a benchmark with
// MeasureProcessCPUTime, so that their CPU time counts). After the run,
// untimed, the page settles and `shows` checks it.
template <typename NewApp, typename NewPage, typename ListOf, typename Shows>
void timeFirstOpen(benchmark::State &state, NewApp newApp, NewPage newPage, ListOf listOf, OpenedTo to, Shows shows)
{
    std::vector<double> waits;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = newApp();
        runUntilIdle();
        clearProcessCaches();
        state.ResumeTiming();
        perfControl("enable\n");
        const WaitClock clock;
        auto page = newPage(app->state());
        page->resize(1100, 760);
        RowsPaintWatch watch(listOf(*page));
        page->show();
        if (!runUntilPainted(watch, state))
            break;
        // Settled: the rest of a long list read too (on a worker thread
        // after its first screen), and nothing left to do.
        if (to == OpenedTo::Settled) {
            runEventsUntil([&] { return shows(*page); });
            runUntilIdle();
        }
        waits.push_back(clock.waitedMs());
        // Settled, the open also counts what it left to the background
        // threads (the answer written to the device); the benchmark then
        // measures the process's CPU time, every thread's.
        if (to == OpenedTo::Settled)
            app->state().prefs().waitForBackgroundWrites();
        perfControl("disable\n");
        state.PauseTiming();
        // A long list paints its first screen before the rest is read: the
        // page must end up showing every row once it has settled (the rest
        // may still be read on a worker thread).
        runUntilIdle();
        if (!runEventsUntil([&] { return shows(*page); }))
            state.SkipWithError("the page did not show every row");
        page.reset();
        runUntilIdle();
        app.reset();
        state.ResumeTiming();
    }
    state.counters[kUiWaitCounter] = median(waits);
}

} // namespace kivo::bench
