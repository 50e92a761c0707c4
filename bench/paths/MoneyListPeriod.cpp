// Purchases and expenses (the period list): a period change filters the whole
// loaded list by the local date of each row, collects and sums the period's
// figures and repaints the list, over 10,000 rows of the last year. Floor:
// reading each row's figure once and repainting a QListView whose model is
// reset to the same number of prepared strings.

#include "BenchPaths.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/PeriodRows.h"

#include "core/Money.h"
#include "ui/RecordList.h"

#include <QJsonObject>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool moneyListPeriodRegistered =
    kivo::bench::addBenchPath({"money_list_period", "period switch over 10,000 rows, repainted", 0, 20});

QList<QJsonObject> purchases()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> rows;
    rows.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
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

void moneyListPeriodPath(benchmark::State &state)
{
    const QList<QJsonObject> rows = purchases();
    kivo::SystemClock clock;
    // As the period list holds them: every loaded row in the model, the
    // period a filter over it whose bounds are worked out once per choice.
    kivo::RecordListModel model([](const QJsonObject &row) {
        kivo::RecordTile tile;
        tile.title = kivo::jsonText(row, QStringLiteral("invoice_number"));
        tile.subtitle = kivo::jsonText(row, QStringLiteral("created_at"));
        tile.trailing = kivo::formatMoney(QStringLiteral("TZS"), kivo::decimalFigure(row.value(QStringLiteral("total"))));
        tile.iconName = QStringLiteral("inventory_2");
        return tile;
    });
    model.setRows(rows);
    kivo::PeriodBounds bounds;
    kivo::RecordFilterModel shown;
    shown.setPredicate([&bounds](const QJsonObject &row) { return kivo::rowInPeriod(row, bounds); });
    shown.setSourceModel(&model);
    QWidget page;
    page.resize(1100, 760);
    QListView *view = kivo::makeRecordTileView(&shown, QStringLiteral("purchasesList"), &page);
    view->resize(1100, 760);
    page.show();
    const QString keys[] = {QStringLiteral("month"), QStringLiteral("year")};
    int turn = 0;
    for (auto _ : state) {
        // Each run switches to the other period, as a tap on the period bar does.
        kivo::ListPeriod period;
        period.key = keys[turn++ % 2];
        bounds = period.bounds(clock);
        shown.refilter();
        QList<QJsonObject> inPeriod;
        inPeriod.reserve(shown.rowCount());
        for (int i = 0; i < shown.rowCount(); ++i)
            inPeriod.append(rows.at(shown.mapToSource(shown.index(i, 0)).row()));
        const double total = kivo::sumOfFigure(inPeriod, QStringLiteral("total"));
        view->viewport()->repaint();
        benchmark::DoNotOptimize(total);
    }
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
