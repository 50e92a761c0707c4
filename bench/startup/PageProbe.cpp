// A page opened once in a process of its own, for the benchmarks that need a
// new process (bench/paths/FreshPages.cpp). Offscreen unless QT_QPA_PLATFORM
// names a platform. Each mode prints its figures on one line of the standard
// output and ends with status 0 (anything else is a failure).
//
//   kivo-page-probe keep <page> <rows> <folder>
//       opens the page once with the server answering, so that the folder
//       keeps its list (as a device keeps what a page read); prints nothing.
//   kivo-page-probe open <page> <rows> answer|kept <folder>
//       the first open of the page in this new process, from the server's
//       answer (a new folder under <folder>) or from what <folder> keeps
//       with the server unreachable: the UI thread's CPU milliseconds from
//       the page's construction to its list's first paint.
//   kivo-page-probe floor <rows>
//       the list floor in this new process: a QListView in rows of one
//       height over as many prepared two-line texts, the same milliseconds
//       from its creation to its first paint.
//   kivo-page-probe idle <page>|empty <seconds>
//       the page (or an empty window) shown with the server answering every
//       read at once, left alone for five seconds to settle, then measured
//       for <seconds>: the process's CPU milliseconds (every thread, user and
//       system) and its wake-ups (the times one of its threads went to sleep
//       and was woken again: voluntary context switches).
//
// Pages: ledger, contracts, payments (with <rows> records), and for idle
// also dashboard, my_sales, loans, debts, stock, catalog, expenses.

#include "BenchApp.h"
#include "FirstOpen.h"
#include "PageBench.h"
#include "PageBodies.h"

#include "app/AppTheme.h"
#include "features/catalog/CatalogScreen.h"
#include "features/debts/CustomerDebtsScreen.h"
#include "features/expenses/ExpensesScreen.h"
#include "features/home/DashboardPage.h"
#include "features/lending/LoansScreen.h"
#include "features/reports/MySalesScreen.h"
#include "features/stock/RezorScreen.h"

#include <QApplication>
#include <QTimer>
#include <QAbstractAnimation>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using kivo::bench::LongListPage;

std::optional<LongListPage> longListPage(const char *name)
{
    if (std::strcmp(name, "ledger") == 0)
        return LongListPage::Ledger;
    if (std::strcmp(name, "contracts") == 0)
        return LongListPage::Contracts;
    if (std::strcmp(name, "payments") == 0)
        return LongListPage::Payments;
    return std::nullopt;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop until the list holds rows and was painted; false when
// that never came.
bool runUntilRowsPainted(const kivo::bench::RowsPaintWatch &watch)
{
    return kivo::bench::runEventsUntil([&watch] { return watch.painted; });
}

// With KIVO_PROBE_BLOCKS set, the longest time the UI thread took to handle
// an event posted to it from another thread every millisecond (how long a
// tap would have waited), from its making to longestMs: the UI thread's
// longest block.
class BlockWatch {
public:
    BlockWatch()
    {
        if (!qEnvironmentVariableIsSet("KIVO_PROBE_BLOCKS"))
            return;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                if (!m_waiting.exchange(true)) {
                    const auto posted = std::chrono::steady_clock::now();
                    QMetaObject::invokeMethod(
                        qApp,
                        [this, posted] {
                            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count();
                            m_longestMs = std::max(m_longestMs.load(), ms);
                            m_waiting.store(false);
                        },
                        Qt::QueuedConnection);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~BlockWatch() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Prints the longest block on the error output (when watched).
    void report()
    {
        if (!qEnvironmentVariableIsSet("KIVO_PROBE_BLOCKS"))
            return;
        // The event posted last is handled too: a block still going on counts.
        kivo::bench::runEventsUntil([this] { return !m_waiting.load(); });
        stop();
        std::fprintf(stderr, "longest UI-thread block %.1f ms\n", m_longestMs.load());
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<double> m_longestMs{0};
};

// Prints the figures and ends at once: nothing of the teardown is wanted.
[[noreturn]] void finish(const char *format, double a, double b = 0)
{
    std::printf(format, a, b);
    std::fflush(stdout);
    _exit(0);
}

int keepList(LongListPage page, int rows, const QString &folder)
{
    kivo::bench::keepPageReadsIn(folder, kivo::bench::longListAnswers(page, rows),
                                 [page](kivo::AppState &state) { return kivo::bench::newLongListPage(page, state); });
    return 0;
}

int openPage(LongListPage page, int rows, bool fromKept, const QString &folder)
{
    auto transport = std::make_shared<kivo::bench::PathTransport>();
    if (fromKept)
        transport->reachable = false;
    else
        transport->bodies = kivo::bench::longListAnswers(page, rows);
    auto fresh = kivo::bench::benchDataDir();
    kivo::bench::BenchApp app(transport, fromKept ? folder : fresh->path());
    kivo::bench::runUntilIdle();
    BlockWatch blocks;
    const double start = threadCpuMs();
    std::unique_ptr<kivo::ListPage> shown = kivo::bench::newLongListPage(page, app.state());
    shown->resize(1100, 760);
    kivo::bench::RowsPaintWatch watch(shown->listView());
    shown->show();
    if (!runUntilRowsPainted(watch))
        return 3;
    const double spent = threadCpuMs() - start;
    // A long list paints its first screen before the rest is read: the page
    // must then show every row, and the longest block counts until it does.
    if (!kivo::bench::runEventsUntil([&] { return shown->shownRowCount() == rows; }))
        return 4;
    blocks.report();
    finish("%.3f\n", spent);
}

int floorList(int rows)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(rows);
    const double start = threadCpuMs();
    QListView view;
    view.resize(1100, 760);
    view.setUniformItemSizes(true);
    auto *model = new QStringListModel(texts, &view);
    view.setModel(model);
    kivo::bench::RowsPaintWatch watch(&view);
    view.show();
    if (!runUntilRowsPainted(watch))
        return 3;
    finish("%.3f\n", threadCpuMs() - start);
}

std::unique_ptr<QWidget> idlePage(const char *name, kivo::AppState &state)
{
    if (const std::optional<LongListPage> page = longListPage(name))
        return kivo::bench::newLongListPage(*page, state);
    if (std::strcmp(name, "dashboard") == 0)
        return std::make_unique<kivo::DashboardPage>(state);
    if (std::strcmp(name, "my_sales") == 0)
        return std::make_unique<kivo::MySalesScreen>(state);
    if (std::strcmp(name, "loans") == 0)
        return std::make_unique<kivo::LoansScreen>(state);
    if (std::strcmp(name, "debts") == 0)
        return std::make_unique<kivo::CustomerDebtsScreen>(state);
    if (std::strcmp(name, "stock") == 0)
        return std::make_unique<kivo::RezorScreen>(state);
    if (std::strcmp(name, "catalog") == 0)
        return std::make_unique<kivo::CatalogScreen>(state);
    if (std::strcmp(name, "expenses") == 0)
        return std::make_unique<kivo::ExpensesScreen>(state);
    return nullptr;
}

struct Usage {
    double cpuMs = 0;
    long wakeUps = 0;
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return Usage{ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw};
}

// How long a page is left to settle before its idle window is measured.
constexpr int kSettleMs = 5000;

int idleWindow(const char *name, int seconds)
{
    auto transport = std::make_shared<kivo::bench::PathTransport>();
    std::unique_ptr<kivo::bench::BenchApp> app;
    std::unique_ptr<QWidget> window;
    if (std::strcmp(name, "empty") == 0) {
        window = std::make_unique<QWidget>();
    } else {
        if (longListPage(name))
            transport->bodies = kivo::bench::longListAnswers(*longListPage(name), 1000);
        app = std::make_unique<kivo::bench::BenchApp>(transport);
        window = idlePage(name, app->state());
        if (!window)
            return 5;
    }
    window->resize(1024, 640);
    window->show();
    Usage before;
    // "settled" tells a bench that reads the process's figures from outside
    // where the idle window begins.
    QTimer::singleShot(kSettleMs, [&before] {
        std::printf("settled\n");
        std::fflush(stdout);
        before = usageNow();
    });
    QTimer::singleShot(kSettleMs + seconds * 1000, [&before] {
        const Usage after = usageNow();
        // With KIVO_PROBE_SHOW_ANIMATIONS set, the animations still running
        // are named on the error output: what keeps a page awake.
        if (qEnvironmentVariableIsSet("KIVO_PROBE_SHOW_ANIMATIONS")) {
            for (QWidget *widget : QApplication::allWidgets()) {
                for (QAbstractAnimation *animation : widget->findChildren<QAbstractAnimation *>(Qt::FindDirectChildrenOnly)) {
                    if (animation->state() == QAbstractAnimation::Running)
                        std::fprintf(stderr, "running: an animation of %s \"%s\"\n", widget->metaObject()->className(),
                                     qPrintable(widget->objectName()));
                }
            }
        }
        finish("%.3f %.0f\n", after.cpuMs - before.cpuMs, double(after.wakeUps - before.wakeUps));
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Pages and floors in the look the application gives them.
    kivo::installAppTheme();
    const auto arg = [&](int i) { return i < argc ? argv[i] : ""; };
    const char *mode = arg(1);
    if (std::strcmp(mode, "floor") == 0)
        return floorList(std::atoi(arg(2)));
    if (std::strcmp(mode, "idle") == 0)
        return idleWindow(arg(2), std::max(1, std::atoi(arg(3))));
    const std::optional<LongListPage> page = longListPage(arg(2));
    if (!page)
        return 1;
    const int rows = std::atoi(arg(3));
    if (std::strcmp(mode, "keep") == 0)
        return keepList(*page, rows, QString::fromLocal8Bit(arg(4)));
    if (std::strcmp(mode, "open") == 0)
        return openPage(*page, rows, std::strcmp(arg(4), "kept") == 0, QString::fromLocal8Bit(arg(5)));
    return 1;
}
