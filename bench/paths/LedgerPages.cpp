// The finance ledger (every money entry of the month) with 10,000 entries of
// the month kept on the device, and the rental payments page with 10,000
// payments kept: each page opened, from show to the first paint of its
// list (and both with 1,000, for the growth); and a period switch on the
// open ledger (month to week and back), from the tap to the list laid out
// again and repainted. The server cannot
// be reached: the pages show what the device keeps. Floors: a list in rows
// of one height over as many prepared two-line texts, from creation to
// first paint; for the period switch, that list's model reset to as many
// prepared texts and repainted.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "PageBench.h"

#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "net/ApiPaths.h"
#include "ui/PeriodChooser.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool financeLedgerRegistered =
    kivo::bench::addBenchPath({"finance_ledger", "finance ledger, 10,000 of the month, to its first paint", 5.0, 0});
[[maybe_unused]] const bool ledgerPeriodRegistered =
    kivo::bench::addBenchPath({"ledger_period", "finance ledger period switch over 10,000, repainted", 5.0, 20});
[[maybe_unused]] const bool rentalPaymentsRegistered =
    kivo::bench::addBenchPath({"rental_payments", "rental payments, 10,000 kept, to its first paint", 5.0, 0});
[[maybe_unused]] const bool financeLedger1000Registered =
    kivo::bench::addBenchPath({"finance_ledger_1000", "finance ledger, 1,000 of the month, to its first paint", 5.0, 0});
[[maybe_unused]] const bool rentalPayments1000Registered =
    kivo::bench::addBenchPath({"rental_payments_1000", "rental payments, 1,000 kept, to its first paint", 5.0, 0});

constexpr int kLedgerRows = 10000;

QByteArray monthEntries(int count = kLedgerRows)
{
    const char *types[] = {"contribution", "loan_repayment", "expense", "income", "contribution"};
    const QDate today = QDate::currentDate();
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("fe_%1").arg(i)},
                                {"entry_type", types[i % 5]},
                                {"category", QStringLiteral("Category %1").arg(i % 40)},
                                {"description", QStringLiteral("Entry number %1").arg(i)},
                                {"amount", 1000 + i},
                                {"entry_date", QDate(today.year(), today.month(), 1 + i % today.day()).toString(Qt::ISODate)}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

QByteArray rentalPayments(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("pay_%1").arg(i)},
                                {"contract_id", QStringLiteral("c%1").arg(i % 500)},
                                {"occupant_name", QStringLiteral("Tenant number %1").arg(i % 500)},
                                {"unit_name", QStringLiteral("Unit %1").arg(i % 200)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"payment_type", "rent"},
                                {"method", "cash"},
                                {"payment_date", "2026-03-01"},
                                {"created_at", "2026-03-01T09:30:00Z"},
                                {"amount", 400000}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}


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

template <typename Kept>
void openPageToFirstPaint(Kept &kept, benchmark::State &state, int rows)
{
    for (auto _ : state) {
        auto page = kept.makePage(kept.app.state());
        page->resize(1100, 760);
        kivo::bench::RowsPaintWatch watch(page->listView());
        page->show();
        if (!kivo::bench::runUntilPainted(watch, state))
            break;
        state.PauseTiming();
        if (page->shownRowCount() != rows)
            state.SkipWithError("the page did not show every kept row");
        page.reset();
        kivo::bench::runUntilIdle();
        state.ResumeTiming();
    }
}

void financeLedgerPath(benchmark::State &state)
{
    const int rows = int(state.range(0));
    KeptList kept(kivo::kFinanceEntriesPath, monthEntries(rows), makeLedger);
    openPageToFirstPaint(kept, state, rows);
}

void rentalPaymentsPath(benchmark::State &state)
{
    const int rows = int(state.range(0));
    KeptList kept(kivo::kAccommodationPaymentsPath, rentalPayments(rows), makePayments);
    openPageToFirstPaint(kept, state, rows);
}

void ledgerListFloor(benchmark::State &state)
{
    const QStringList texts = kivo::bench::preparedTwoLineTexts(int(state.range(0)));
    for (auto _ : state)
        kivo::bench::paintPreparedList(texts, state);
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

BENCHMARK(financeLedgerPath)->Name("finance_ledger/path")->Arg(kLedgerRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger/floor")->Arg(kLedgerRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerPeriodPath)->Name("ledger_period/path")->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerPeriodFloor)->Name("ledger_period/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsPath)->Name("rental_payments/path")->Arg(kLedgerRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments/floor")->Arg(kLedgerRows)->Unit(benchmark::kMillisecond);
// The same pages with 1,000 rows: the growth from 1,000 to 10,000.
BENCHMARK(financeLedgerPath)->Name("finance_ledger_1000/path")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("finance_ledger_1000/floor")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(rentalPaymentsPath)->Name("rental_payments_1000/path")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ledgerListFloor)->Name("rental_payments_1000/floor")->Arg(1000)->Unit(benchmark::kMillisecond);
