// The counter board's poll when nothing changed: the Waiting board shows
// 1,000 tables (six lines each) in its painted list, and the poll's answer
// holds the same tables, decoded anew. The path is the board taking that
// answer (its groups taken as the board's, counterGroupsOf, then
// CounterBoardModel::setGroups) and the shown list handling whatever it was
// told; nothing may be repainted. Floor: one pass comparing the
// answer's tables with those shown.

#include "BenchPaths.h"
#include "PageBench.h"

#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/CounterBoardRules.h"
#include "ui/RecordList.h"

#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool counterBoardPollRegistered = kivo::bench::addBenchPath(
    {"counter_board_poll", "counter board of 1,000 tables, a poll that changed nothing", 0, 5});

constexpr int kTables = 1000;

// The Waiting board's answer as the server sends it.
QByteArray waitingAnswer()
{
    QJsonArray groups;
    for (int i = 0; i < kTables; ++i) {
        QJsonArray lines;
        for (int j = 0; j < 6; ++j) {
            lines.append(QJsonObject{{"id", QStringLiteral("line_%1_%2").arg(i).arg(j)},
                                     {"product_name", "Safari Lager 500 ml"},
                                     {"quantity", 1 + j % 3},
                                     {"line_total", 1000 + 500 * j},
                                     {"line_status", "pending"},
                                     {"target_counter_name", j % 2 ? "Kitchen" : "Main Bar"}});
        }
        groups.append(QJsonObject{{"tab_id", QStringLiteral("tab_%1").arg(i)},
                                  {"label", QStringLiteral("Table %1").arg(i)},
                                  {"payment_intent", i % 3 ? "pay_later" : "cash"},
                                  {"balance", 10500},
                                  {"attendant_name", QStringLiteral("Waiter %1").arg(i % 12)},
                                  {"lines", lines}});
    }
    return QJsonDocument(QJsonObject{{"groups", groups}}).toJson(QJsonDocument::Compact);
}

QList<QJsonObject> groupsOf(const QByteArray &answer)
{
    QList<QJsonObject> groups;
    for (const QJsonValue &group : QJsonDocument::fromJson(answer).object().value(QStringLiteral("groups")).toArray())
        groups.append(group.toObject());
    return groups;
}

// Counts the paints of a view's rows.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget *viewport) { viewport->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void counterBoardPollPath(benchmark::State &state)
{
    const QByteArray answer = waitingAnswer();
    kivo::CounterBoardModel model(kivo::kWaitingBoard);
    model.setTexts({QStringLiteral("TZS"), QStringLiteral("Open"), QStringLiteral("Saving…"), QStringLiteral("en")});
    model.setGroups(kivo::counterGroupsOf(groupsOf(answer)));
    QWidget page;
    page.resize(1024, 640);
    auto *layout = new QVBoxLayout(&page);
    kivo::RecordTileView *list = kivo::makeRecordTileView(&model, QStringLiteral("waitingList"), &page);
    list->setVaryingHeights();
    layout->addWidget(list);
    page.show();
    // The board is laid out (every batch of its rows) and painted before the polls.
    kivo::bench::runUntilIdle();
    list->viewport()->repaint();
    const PaintCount count(list->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QJsonObject> polled = groupsOf(answer);
        state.ResumeTiming();
        model.setGroups(kivo::counterGroupsOf(polled));
        QCoreApplication::processEvents();
    }
    if (model.rowCount() != kTables)
        state.SkipWithError("the board lost tables");
    if (count.paints > 0)
        state.SkipWithError("a poll that changed nothing repainted the board");
}

void counterBoardPollFloor(benchmark::State &state)
{
    const QByteArray answer = waitingAnswer();
    const QList<QJsonObject> shown = groupsOf(answer);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QJsonObject> polled = groupsOf(answer);
        state.ResumeTiming();
        bool same = polled.size() == shown.size();
        for (qsizetype i = 0; same && i < polled.size(); ++i)
            same = polled.at(i) == shown.at(i);
        benchmark::DoNotOptimize(same);
    }
}

} // namespace

BENCHMARK(counterBoardPollPath)->Name("counter_board_poll/path")->Unit(benchmark::kMillisecond);
BENCHMARK(counterBoardPollFloor)->Name("counter_board_poll/floor")->Unit(benchmark::kMillisecond);
