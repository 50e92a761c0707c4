// Bookings and tenancies (the rental contracts page) with 10,000 contracts
// (and 1,000 and 50,000, for the growth), opened the first time after a start: from the
// server's answer (a transport that answers at once; the answer decoded and
// kept on the way) and, the server gone, from the copy the device kept;
// each timed from the page's construction to the first paint of its list
// of cards, and on until it has settled (every layout done, the event loop
// idle; the settled rows count the CPU time of every thread, the answer kept
// on the device by the background writer included). Every run opens a new
// application on its files with every process-wide cache emptied. And a
// search keystroke on the open page, from the typed text to the list laid
// out again and repainted (every batch of the relayout done), and the first
// one after the page opened. Floors: a list in rows of one height over as many
// prepared two-line texts, from creation to first paint (or idle); for the
// keystroke, the typed text against as many lower-cased texts made
// beforehand, the model reset to the matches and the list repainted.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "FirstOpen.h"
#include "PageBench.h"
#include "PageBodies.h"

#include "features/accommodation/AccommodationContractsScreen.h"
#include "net/ApiPaths.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <map>

namespace {

// The first opens: from the answer and from the kept copy, to the first
// paint and settled, at 10,000 contracts and at 1,000.
[[maybe_unused]] const bool contractsOpenRegistered = [] {
    const std::pair<std::string, std::string> sizes[] = {{"", "10,000"}, {"_50000", "50,000"}, {"_1000", "1,000"}};
    for (const auto &[size, count] : sizes) {
        const std::string at = "contracts page, " + count;
        kivo::bench::addBenchPath({"contracts_answer" + size, at + ", first open from the answer, to its first paint", 5.0, 0});
        kivo::bench::addBenchPath({"contracts_answer_settled" + size, at + ", first open from the answer, settled", 10.0, 0});
        kivo::bench::addBenchPath({"contracts_kept" + size, at + ", first open from the kept copy, to its first paint", 5.0, 0});
        kivo::bench::addBenchPath({"contracts_kept_settled" + size, at + ", first open from the kept copy, settled", 10.0, 0});
    }
    return true;
}();
[[maybe_unused]] const bool contractFilterRegistered =
    kivo::bench::addBenchPath({"contract_filter", "contracts search keystroke over 10,000, relaid out", 5.0, 0});
[[maybe_unused]] const bool contractFirstKeystrokeRegistered = kivo::bench::addBenchPath(
    {"contract_first_keystroke", "contracts search, 10,000, first keystroke after the open, relaid out", 5.0, 0});

constexpr int kContracts = 10000;

// A signed-in application whose device keeps the contracts and rooms (read
// once from the server), with the server gone since.
struct KeptContracts {
    explicit KeptContracts(int count) : transport(std::make_shared<kivo::bench::PathTransport>()), app(transport)
    {
        transport->bodies.insert(kivo::kAccommodationContractsPath, kivo::bench::contractsBody(count));
        transport->bodies.insert(kivo::kAccommodationUnitsPath, kivo::bench::contractRoomsBody());
        auto page = std::make_unique<kivo::AccommodationContractsScreen>(app.state(), false);
        page->resize(1100, 760);
        page->show();
        for (int i = 0; i < 200; ++i)
            QCoreApplication::processEvents();
        page.reset();
        QCoreApplication::processEvents();
        transport->reachable = false;
    }
    std::shared_ptr<kivo::bench::PathTransport> transport;
    kivo::bench::BenchApp app;
};

QListView *contractsView(kivo::AccommodationContractsScreen &page)
{
    return page.findChild<QListView *>(QStringLiteral("contractList"));
}

auto newContractsPage = [](kivo::AppState &state) { return std::make_unique<kivo::AccommodationContractsScreen>(state, false); };

// The device's copy of the contracts, made once per count for every run.
const kivo::bench::KeptFolder &keptContracts(int count)
{
    static std::map<int, std::unique_ptr<kivo::bench::KeptFolder>> folders;
    std::unique_ptr<kivo::bench::KeptFolder> &folder = folders[count];
    if (!folder)
        folder = std::make_unique<kivo::bench::KeptFolder>(kivo::bench::contractAnswers(count), newContractsPage);
    return *folder;
}

void contractsOpenPath(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int kind = int(state.range(1));
    const QHash<QString, QByteArray> answers = kivo::bench::fromKeptCopy(kind) ? QHash<QString, QByteArray>() : kivo::bench::contractAnswers(count);
    const kivo::bench::KeptFolder *kept = kivo::bench::fromKeptCopy(kind) ? &keptContracts(count) : nullptr;
    const auto newApp = [&] { return kept ? kept->offlineApp() : kivo::bench::answeringApp(answers); };
    kivo::bench::timeFirstOpen(state, newApp, newContractsPage, contractsView, kivo::bench::openedTo(kind),
                               [count](kivo::AccommodationContractsScreen &page) {
                                   return page.shownRowCount() == count;
                               });
}

void contractsOpenFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(int(state.range(0)));
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state, kivo::bench::openedTo(int(state.range(1))));
}

const QStringList kKeystrokes{QStringLiteral("a"), QStringLiteral("as"), QStringLiteral("ash"), QStringLiteral("asha"),
                              QStringLiteral("asha t"), QStringLiteral("block 3"), QStringLiteral("+25571200"),
                              QStringLiteral("zzz"), QString()};

void contractFilterPath(benchmark::State &state)
{
    KeptContracts kept(kContracts);
    kivo::AccommodationContractsScreen page(kept.app.state(), false);
    page.resize(1100, 760);
    page.show();
    kivo::bench::RowsPaintWatch opened(contractsView(page));
    kivo::bench::runUntilPainted(opened, state);
    kivo::bench::runUntilIdle();
    int at = 0;
    for (auto _ : state) {
        page.setSearchText(kKeystrokes.at(at++ % kKeystrokes.size()));
        contractsView(page)->viewport()->repaint();
        kivo::bench::runUntilIdle();
    }
}

// The first keystroke after the page opened from the kept copy and the
// search field took the focus, on a new application each run.
void contractFirstKeystrokePath(benchmark::State &state)
{
    const kivo::bench::KeptFolder &kept = keptContracts(kContracts);
    for (auto _ : state) {
        state.PauseTiming();
        auto app = kept.offlineApp();
        kivo::bench::runUntilIdle();
        kivo::clearProcessCaches();
        auto page = newContractsPage(app->state());
        page->resize(1100, 760);
        page->show();
        kivo::bench::RowsPaintWatch opened(contractsView(*page));
        if (!kivo::bench::runUntilPainted(opened, state))
            break;
        kivo::bench::runUntilIdle();
        // The user moves to the search field first (its texts are made
        // meanwhile, a batch at a time), then types.
        QFocusEvent focused(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(page->searchField(), &focused);
        kivo::bench::runUntilIdle();
        state.ResumeTiming();
        page->setSearchText(QStringLiteral("asha"));
        contractsView(*page)->viewport()->repaint();
        kivo::bench::runUntilIdle();
        state.PauseTiming();
        if (page->shownRowCount() != kContracts / 10)
            state.SkipWithError("the search did not find every Asha");
        page.reset();
        kivo::bench::runUntilIdle();
        app.reset();
        state.ResumeTiming();
    }
}

void contractFilterFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(kContracts);
    QStringList haystacks;
    for (const QString &text : texts)
        haystacks << text.toLower();
    QStringListModel model;
    QListView view;
    view.resize(1100, 760);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    model.setStringList(texts);
    view.show();
    kivo::bench::runUntilIdle();
    int at = 0;
    for (auto _ : state) {
        const QString typed = kKeystrokes.at(at++ % kKeystrokes.size());
        QStringList shown;
        for (int i = 0; i < haystacks.size(); ++i) {
            if (haystacks.at(i).contains(typed))
                shown << texts.at(i);
        }
        model.setStringList(shown);
        view.viewport()->repaint();
        kivo::bench::runUntilIdle();
    }
}

} // namespace

// The first opens at 10,000 contracts, and at 1,000 (the growth).
BENCHMARK(contractsOpenPath)->Name("contracts_answer/path")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer/floor")->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_answer_settled/path")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer_settled/floor")->Args({10000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept/path")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept/floor")->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept_settled/path")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept_settled/floor")->Args({10000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_answer_50000/path")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_answer_1000/path")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer_50000/floor")->Args({50000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer_1000/floor")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_answer_settled_50000/path")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_answer_settled_1000/path")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer_settled_50000/floor")->Args({50000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_answer_settled_1000/floor")->Args({1000, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept_50000/path")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept_1000/path")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept_50000/floor")->Args({50000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept_1000/floor")->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept_settled_50000/path")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenPath)->Name("contracts_kept_settled_1000/path")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept_settled_50000/floor")->Args({50000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractsOpenFloor)->Name("contracts_kept_settled_1000/floor")->Args({1000, 3})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(contractFilterPath)->Name("contract_filter/path")->Unit(benchmark::kMillisecond);
BENCHMARK(contractFilterFloor)->Name("contract_filter/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(contractFirstKeystrokePath)->Name("contract_first_keystroke/path")->Unit(benchmark::kMillisecond);
BENCHMARK(contractFilterFloor)->Name("contract_first_keystroke/floor")->Unit(benchmark::kMillisecond);
