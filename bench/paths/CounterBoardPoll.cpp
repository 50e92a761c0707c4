// The counter board's poll when nothing changed: the counter board page
// shows 1,000 tables (six lines each) on its Waiting board, in its painted
// list, and the poll's answer holds the same tables. The path is the page's
// poll (ServiceTabsCounterScreen::pollWaitingRequests) from the request to
// the list having handled whatever it was told, the answer coming from a
// transport that answers at once with bytes received anew (the client, the
// page's reading of the answer, the new-request count and the board model
// all in the path); nothing may be repainted. Floor: one pass comparing the
// answer's tables, decoded, with those shown.

#include "BenchApp.h"
#include "BenchPaths.h"
#include "PageBench.h"

#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/ServiceTabsCounterScreen.h"
#include "ui/RecordList.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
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

// The counter board's server: the Waiting board's answer, each time as bytes
// received anew (as from a socket), and empty Paid and Unpaid boards.
class BoardTransport final : public kivo::HttpTransport {
public:
    explicit BoardTransport(QByteArray waiting) : m_waiting(std::move(waiting)) {}

    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest request) override
    {
        const QUrl url(request.url);
        kivo::TransportResponse response;
        response.status = 200;
        response.statusMessage = QStringLiteral("OK");
        response.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        if (QUrlQuery(url).queryItemValue(QStringLiteral("board")) == QLatin1String("waiting"))
            response.body = QByteArray(m_waiting.constData(), m_waiting.size());
        else
            response.body = QByteArrayLiteral("{\"groups\":[],\"waiters\":[]}");
        response.transport = QStringLiteral("bench");
        co_return response;
    }

private:
    QByteArray m_waiting;
};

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
    auto transport = std::make_shared<BoardTransport>(waitingAnswer());
    kivo::bench::BenchApp bench(transport);
    kivo::ServiceTabsCounterScreen page(bench.state());
    page.resize(1024, 640);
    page.show();
    kivo::CounterBoardModel *model = page.boardModel(kivo::kWaitingBoard);
    if (!kivo::bench::runUntil([&] { return model->rowCount() == kTables; }, state, "the board never showed its tables"))
        return;
    // The board is laid out (every batch of its rows) and painted before the polls.
    kivo::bench::runUntilIdle();
    kivo::RecordTileView *list = page.boardList(kivo::kWaitingBoard);
    list->viewport()->repaint();
    const PaintCount count(list->viewport());
    for (auto _ : state) {
        QCoro::waitFor(page.pollWaitingRequests());
        QCoreApplication::processEvents();
    }
    if (model->rowCount() != kTables || page.waitingCount() != kTables * 6)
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
