// The finance ledger (every money entry of the month) with 10,000 entries
// of the month, and the rental payments page with 10,000 payments (and both
// with 1,000 and 50,000, for the growth), each opened the first time after a start:
// from the server's answer (a transport that answers at once; the answer
// decoded and kept on the way) and, the server gone, from what the device
// kept; timed from the page's construction to the first paint of its list,
// and on until it has settled (every layout done, the event loop idle; the
// CPU time of every thread, the answer kept on the device by the background
// writer included). Every run opens a new application on its files with every process-wide
// cache emptied. And a period switch on the open ledger (month to week and
// back), from the tap to the list laid out again and repainted. Floors: a
// list in rows of one height over as many prepared two-line texts, from
// creation to first paint (or idle); for the period switch, that list's
// model reset to as many prepared texts and repainted.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "FirstOpen.h"
#include "PageBench.h"
#include "PageBodies.h"

#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "net/ApiPaths.h"
#include "ui/PeriodChooser.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// The first opens: from the answer and from the kept copy, to the first
// paint and settled, at 10,000 rows and at 1,000.
[[maybe_unused]] const bool ledgerOpensRegistered = [] {
    const std::pair<std::string, std::string> pages[] = {{"finance_ledger", "finance ledger"}, {"rental_payments", "rental payments"}};
    const std::pair<std::string, std::string> sizes[] = {{"", "10,000"}, {"_50000", "50,000"}, {"_1000", "1,000"}};
    for (const auto &[key, name] : pages) {
        for (const auto &[size, count] : sizes) {
            const std::string at = name + ", " + count;
            kivo::bench::addBenchPath({key + "_answer" + size, at + ", first open from the answer, to its first paint", 5.0, 0});
            kivo::bench::addBenchPath({key + "_answer_settled" + size, at + ", first open from the answer, settled", 10.0, 0});
            kivo::bench::addBenchPath({key + "_kept" + size, at + ", first open from the kept copy, to its first paint", 5.0, 0});
            kivo::bench::addBenchPath({key + "_kept_settled" + size, at + ", first open from the kept copy, settled", 10.0, 0});
        }
    }
    return true;
}();
[[maybe_unused]] const bool ledgerPeriodRegistered =
    kivo::bench::addBenchPath({"ledger_period", "finance ledger period switch over 10,000, repainted", 5.0, 20});

constexpr int kLedgerRows = 10000;

QByteArray monthEntries(int count = kLedgerRows) { return kivo::bench::ledgerEntriesBody(count); }

// A signed-in application whose device keeps a list (read once from the
// server by opening the page), with the server gone since.
template <typename MakePage>
struct KeptList {
    KeptList(const QString &path, QByteArray body, MakePage make)
        : transport(std::make_shared<kivo::bench::PathTransport>()), app(transport), makePage(make)
    {
        transport->bodies.insert(path, std::move(body));
        auto page = makePage(app.state());
        page->resize(1100, 760);
        page->show();
        for (int i = 0; i < 200; ++i)
            QCoreApplication::processEvents();
        page.reset();
        kivo::bench::runUntilIdle();
        transport->reachable = false;
    }
    std::shared_ptr<kivo::bench::PathTransport> transport;
    kivo::bench::BenchApp app;
    MakePage makePage;
};

auto makeLedger = [](kivo::AppState &state) {
    return std::make_unique<kivo::FinanceEntriesScreen>(state, QStringLiteral("sacco"), kivo::FinanceEntriesMode::all);
};
auto makePayments = [](kivo::AppState &state) { return std::make_unique<kivo::AccommodationPaymentsScreen>(state, false); };

// The device's copy of a page's list, made once per page and count for every run.
template <typename NewPage>
const kivo::bench::KeptFolder &keptFolder(const QString &path, int count, const QByteArray &body, NewPage newPage)
{
    static std::map<std::pair<QString, int>, std::unique_ptr<kivo::bench::KeptFolder>> folders;
    std::unique_ptr<kivo::bench::KeptFolder> &folder = folders[{path, count}];
    if (!folder)
        folder = std::make_unique<kivo::bench::KeptFolder>(QHash<QString, QByteArray>{{path, body}}, newPage);
    return *folder;
}

template <typename NewPage>
void firstOpenPath(benchmark::State &state, const QString &path, QByteArray (*bodyOf)(int), NewPage newPage)
{
    const int count = int(state.range(0));
    const int kind = int(state.range(1));
    const QByteArray body = bodyOf(count);
    const kivo::bench::KeptFolder *kept =
        kivo::bench::fromKeptCopy(kind) ? &keptFolder(path, count, body, newPage) : nullptr;
    const QHash<QString, QByteArray> answers{{path, body}};
    const auto newApp = [&] { return kept ? kept->offlineApp() : kivo::bench::answeringApp(answers); };
    kivo::bench::timeFirstOpen(
        state, newApp, newPage, [](auto &page) { return page.listView(); }, kivo::bench::openedTo(kind),
        [count](auto &page) { return page.shownRowCount() == count; });
}

void financeLedgerOpenPath(benchmark::State &state)
{
    firstOpenPath(state, kivo::kFinanceEntriesPath, kivo::bench::ledgerEntriesBody, makeLedger);
}

void rentalPaymentsOpenPath(benchmark::State &state)
{
    firstOpenPath(state, kivo::kAccommodationPaymentsPath, kivo::bench::rentalPaymentsBody, makePayments);
}

void ledgerListFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(int(state.range(0)));
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state, kivo::bench::openedTo(int(state.range(1))));
}

void ledgerPeriodPath(benchmark::State &state)
{
    KeptList kept(kivo::kFinanceEntriesPath, monthEntries(), makeLedger);
    auto page = kept.makePage(kept.app.state());
    page->resize(1100, 760);
    page->show();
    kivo::bench::RowsPaintWatch opened(page->listView());
    kivo::bench::runUntilPainted(opened, state);
    kivo::bench::runUntilIdle();
    const QString keys[] = {QStringLiteral("week"), QStringLiteral("month")};
    int turn = 0;
    for (auto _ : state) {
        page->periodChooser()->choose(keys[turn++ % 2]);
        kivo::bench::runUntilIdle();
        page->repaint();
    }
    if (page->shownRowCount() != kLedgerRows && turn % 2 == 0)
        state.SkipWithError("the month did not come back whole");
}

void ledgerPeriodFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(kLedgerRows);
    QStringListModel model;
    QListView view;
    view.resize(1100, 760);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.show();
    kivo::bench::runUntilIdle();
    for (auto _ : state) {
        model.setStringList(texts);
        kivo::bench::runUntilIdle();
        view.repaint();
    }
}

} // namespace

// The first opens at 10,000 rows, and at 1,000 (the growth).
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer/path")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer/floor")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer_settled/path")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer_settled/floor")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept/path")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept/floor")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept_settled/path")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept_settled/floor")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer_50000/path")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer_1000/path")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer_50000/floor")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer_1000/floor")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer_settled_50000/path")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_answer_settled_1000/path")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer_settled_50000/floor")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_answer_settled_1000/floor")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept_50000/path")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept_1000/path")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept_50000/floor")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept_1000/floor")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept_settled_50000/path")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(financeLedgerOpenPath)->Name("finance_ledger_kept_settled_1000/path")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept_settled_50000/floor")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_kept_settled_1000/floor")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer/path")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer/floor")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer_settled/path")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer_settled/floor")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept/path")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept/floor")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept_settled/path")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept_settled/floor")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer_50000/path")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer_1000/path")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer_50000/floor")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer_1000/floor")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer_settled_50000/path")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_answer_settled_1000/path")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer_settled_50000/floor")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_answer_settled_1000/floor")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept_50000/path")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept_1000/path")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept_50000/floor")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept_1000/floor")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept_settled_50000/path")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsOpenPath)->Name("rental_payments_kept_settled_1000/path")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept_settled_50000/floor")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_kept_settled_1000/floor")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerPeriodPath)->Name("ledger_period/path")->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerPeriodFloor)->Name("ledger_period/floor")->Unit(benchmark::kMillisecond);
