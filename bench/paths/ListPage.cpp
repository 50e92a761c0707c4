// A list page of 10,000 rows (customers), from the answer's bytes arriving to
// the painted list: the HTTP client decodes the answer, the offline copy is
// kept, the page takes the rows and the list view paints its first screen.
// The answer comes from a transport that hands over the same bytes at once.
// Floor: the least the same work can cost: the same bytes decoded with
// QJsonDocument::fromJson, each row's name taken into a QStringListModel and
// a QListView in rows of one height built, shown and painted over it.

#include "BenchApp.h"
#include "BenchPaths.h"

#include "features/contacts/ContactsScreen.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>

#include <optional>

namespace {

[[maybe_unused]] const bool listPageRegistered =
    kivo::bench::addBenchPath({"list_page", "list page of 10,000 rows to its first paint", 5.0, 0});

constexpr int kRows = 10000;

QByteArray customersBody()
{
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                {"name", QStringLiteral("Customer number %1").arg(i)},
                                {"phone", QStringLiteral("+255 712 %1").arg(i, 6, 10, QLatin1Char('0'))},
                                {"email", QStringLiteral("customer%1@example.com").arg(i)},
                                {"kind", "customer"},
                                {"created_at", "2026-03-04T10:15:00.000Z"}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Hands every request the same answer at once.
class ReadyTransport final : public kivo::HttpTransport {
public:
    explicit ReadyTransport(QByteArray body) : m_body(std::move(body)) {}
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest) override
    {
        kivo::TransportResponse response;
        response.status = 200;
        response.statusMessage = QStringLiteral("OK");
        response.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        response.body = m_body;
        response.transport = QStringLiteral("bench");
        co_return response;
    }

private:
    QByteArray m_body;
};

// Notes the first paint of a view's rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractItemView *view) : m_view(view) { view->viewport()->installEventFilter(this); }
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

void waitForPaint(const PaintWatch &watch, benchmark::State &state)
{
    for (int spins = 0; !watch.painted; ++spins) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (spins > 1000000) {
            state.SkipWithError("the list was never painted");
            return;
        }
    }
}

void listPagePath(benchmark::State &state)
{
    kivo::bench::BenchApp bench(std::make_shared<ReadyTransport>(customersBody()));
    kivo::AppState &app = bench.state();

    for (auto _ : state) {
        auto page = std::make_unique<kivo::ContactsScreen>(app, QStringLiteral("customer"));
        page->resize(1100, 760);
        PaintWatch watch(page->listView());
        page->show();
        waitForPaint(watch, state);
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void listPageFloor(benchmark::State &state)
{
    const QByteArray body = customersBody();
    for (auto _ : state) {
        const QJsonArray rows = QJsonDocument::fromJson(body).array();
        QStringList texts;
        texts.reserve(rows.size());
        for (const QJsonValue &row : rows)
            texts << row.toObject().value(QLatin1String("name")).toString();
        if (texts.size() != kRows)
            state.SkipWithError("the answer did not decode");
        auto view = std::make_unique<QListView>();
        view->resize(1100, 760);
        // Rows of one height, as the record tiles are: no row is measured.
        view->setUniformItemSizes(true);
        auto *model = new QStringListModel(texts, view.get());
        view->setModel(model);
        PaintWatch watch(view.get());
        view->show();
        waitForPaint(watch, state);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(listPagePath)->Name("list_page/path")->Unit(benchmark::kMillisecond);
BENCHMARK(listPageFloor)->Name("list_page/floor")->Unit(benchmark::kMillisecond);
