// Purchases and expenses (the period list): a tap on the period bar of a page
// holding 10,000 loaded rows of the last year. The page filters the rows by
// their instant against the period's bounds, sums the period's figure into
// its header and the whole page is repainted (header, bar and the list's
// visible tiles). Floor: reading each row's figure once and repainting a
// QListView whose model is reset to the same number of prepared strings.

#include "BenchApp.h"
#include "BenchPaths.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/PeriodRows.h"
#include "net/HttpTransport.h"
#include "ui/PeriodListPage.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QListView>
#include <QLocale>
#include <QStringListModel>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool moneyListPeriodRegistered =
    kivo::bench::addBenchPath({"money_list_period", "period switch over 10,000 rows, repainted", 0, 20});

constexpr int kPeriodRows = 10000;

QList<QJsonObject> purchases()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> rows;
    rows.reserve(kPeriodRows);
    for (int i = 0; i < kPeriodRows; ++i) {
        QJsonObject row;
        row.insert(QStringLiteral("id"), QStringLiteral("pu-%1").arg(i));
        row.insert(QStringLiteral("invoice_number"), QStringLiteral("INV-%1").arg(i));
        // Figures as servers send them: numbers, and now and then a text.
        if (i % 10 == 0)
            row.insert(QStringLiteral("total"), QString::number(2500.5 * (i % 17)));
        else
            row.insert(QStringLiteral("total"), 2500.0 * (i % 17));
        row.insert(QStringLiteral("created_at"), kivo::toIsoUtc(now.addSecs(-static_cast<qint64>(i) * 3131)));
        rows.append(row);
    }
    return rows;
}

// Sends nothing: the page below loads its rows itself.
class NoTransport final : public kivo::HttpTransport {
public:
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest) override
    {
        kivo::TransportResponse response;
        response.status = 503;
        co_return response;
    }
};

// A period list as the purchases page builds it: its rows loaded at once,
// each tile with the row's local time and its money figure.
class PurchasesLikePage final : public kivo::PeriodListPage {
public:
    PurchasesLikePage(kivo::AppState &state, QList<QJsonObject> rows)
        : PeriodListPage(state, fields()), m_rows(std::move(rows))
    {
    }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override { co_return m_rows; }
    kivo::RecordTile present(const QJsonObject &row) const override
    {
        kivo::RecordTile tile;
        tile.title = kivo::jsonText(row, QStringLiteral("invoice_number"));
        const QDateTime at = kivo::parseIsoDateTime(kivo::jsonText(row, QStringLiteral("created_at")));
        tile.subtitle = QLocale(QLocale::English, QLocale::UnitedStates)
                            .toString(at.toLocalTime(), QStringLiteral("d MMM yyyy \u2022 HH:mm"));
        tile.trailing = kivo::formatMoney(QStringLiteral("TZS"), kivo::decimalFigure(row.value(QStringLiteral("total"))));
        tile.iconName = QStringLiteral("inventory_2");
        return tile;
    }

private:
    static Fields fields()
    {
        Fields f;
        f.name = QStringLiteral("purchases");
        f.titleKey = QStringLiteral("purchases");
        f.subtitleKey = QStringLiteral("rezor_bought_from_suppliers");
        f.iconName = QStringLiteral("shopping_cart");
        f.figure = QStringLiteral("total");
        f.emptyIcon = QStringLiteral("shopping_cart");
        f.emptyTitleKey = QStringLiteral("no_purchases_yet");
        f.emptyTextKey = QStringLiteral("record_a_purchase_to_increase_rezor_and_create_a_receipt");
        return f;
    }

    QList<QJsonObject> m_rows;
};

void moneyListPeriodPath(benchmark::State &state)
{
    kivo::bench::BenchApp bench(std::make_shared<NoTransport>());
    PurchasesLikePage page(bench.state(), purchases());
    page.resize(1100, 760);
    page.show();
    for (int spins = 0; page.loadedRows().size() != kPeriodRows; ++spins) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (spins > 1000000) {
            state.SkipWithError("the rows never arrived");
            return;
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const QString keys[] = {QStringLiteral("month"), QStringLiteral("year")};
    int turn = 0;
    for (auto _ : state) {
        // Each run switches to the other period, as a tap on the period bar does.
        page.choosePeriod(keys[turn++ % 2]);
        page.repaint();
        benchmark::DoNotOptimize(page.periodTotal());
    }
    if (page.periodRows().isEmpty() || page.periodRows().size() == kPeriodRows)
        state.SkipWithError("the periods did not cut the list");
}

void moneyListPeriodFloor(benchmark::State &state)
{
    const QList<QJsonObject> rows = purchases();
    QStringList texts;
    for (const QJsonObject &row : rows)
        texts << row.value(QStringLiteral("invoice_number")).toString();
    QStringListModel model;
    QListView view;
    view.resize(1100, 760);
    view.setModel(&model);
    view.show();
    for (auto _ : state) {
        double total = 0;
        for (const QJsonObject &row : rows)
            total += row.value(QStringLiteral("total")).toDouble();
        model.setStringList(texts);
        view.viewport()->repaint();
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(moneyListPeriodPath)->Name("money_list_period/path")->Unit(benchmark::kMillisecond);
BENCHMARK(moneyListPeriodFloor)->Name("money_list_period/floor")->Unit(benchmark::kMillisecond);
