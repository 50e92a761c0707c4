// The customer debts page opened on answers whose texts are 200,000
// characters long (the customer's name, phone and note of a debt, and the
// user's name in the activity card that the stock page shows too): from the
// page's construction to its laid-out and painted content with the debt's
// card open. The answers come from a transport that hands them over at once.
// Floor: the same page on the same answers with texts of ordinary length,
// so the ratio is what the long texts add.

#include "BenchApp.h"
#include "BenchPaths.h"

#include "features/debts/CustomerDebtsScreen.h"
#include "net/HttpTransport.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool serverTextPageRegistered = kivo::bench::addBenchPath(
    {"server_text_page", "debts page opened on names of 200,000 characters", 3.0, 1000});

// Answers the debts list and the activity card with bodies made once; any
// other read gets an empty object.
class AnswersByPath final : public kivo::HttpTransport {
public:
    explicit AnswersByPath(const QString &text)
    {
        const QJsonObject debt{{"id", "d1"},          {"customer_name", text}, {"customer_phone", text},
                               {"notes", text},       {"balance", 15000},      {"amount_paid", 5000},
                               {"status", "partial"}, {"due_date", "2030-01-01"}};
        m_debts = QJsonDocument(QJsonObject{{"summary", QJsonObject{}}, {"debts", QJsonArray{debt}}})
                      .toJson(QJsonDocument::Compact);
        m_activity = QJsonDocument(QJsonObject{{"user_name", text},
                                               {"start_date", "2030-01-01"},
                                               {"end_date", "2030-01-01"},
                                               {"summary", QJsonObject{{"total", 5000}, {"count", 1}}}})
                         .toJson(QJsonDocument::Compact);
    }
    QCoro::Task<kivo::TransportResponse> send(kivo::TransportRequest request) override
    {
        kivo::TransportResponse response;
        response.status = 200;
        response.statusMessage = QStringLiteral("OK");
        response.headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        if (request.url.contains(QStringLiteral("/api/v1/debts")))
            response.body = m_debts;
        else if (request.url.contains(QStringLiteral("/reports/my-activity")))
            response.body = m_activity;
        else
            response.body = QByteArrayLiteral("{}");
        response.transport = QStringLiteral("bench");
        co_return response;
    }

private:
    QByteArray m_debts;
    QByteArray m_activity;
};

// Opens the debts page over and over on answers whose texts are `text`.
void openDebtsPage(benchmark::State &state, const QString &text)
{
    kivo::bench::BenchApp bench(std::make_shared<AnswersByPath>(text));
    kivo::AppState &app = bench.state();

    for (auto _ : state) {
        auto page = std::make_unique<kivo::CustomerDebtsScreen>(app);
        page->resize(1024, 640);
        page->show();
        const auto shown = [&page] {
            const auto *activity = page->findChild<QLabel *>(QStringLiteral("myActivitySubtitle"));
            return page->view() == kivo::ShellPage::View::Content && !page->isLoading() && page->debts().size() == 1
                && activity && !activity->text().isEmpty();
        };
        for (int spins = 0; !shown(); ++spins) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (spins > 1000000) {
                state.SkipWithError("the debts page never showed its answers");
                return;
            }
        }
        page->selectDebt(QStringLiteral("d1"));
        // Lays out and paints every widget of the page, the long labels too.
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void serverTextPagePath(benchmark::State &state) { openDebtsPage(state, QString(200000, QLatin1Char('A'))); }

void serverTextPageFloor(benchmark::State &state) { openDebtsPage(state, QStringLiteral("Amina Juma")); }

} // namespace

BENCHMARK(serverTextPagePath)->Name("server_text_page/path")->Unit(benchmark::kMillisecond);
BENCHMARK(serverTextPageFloor)->Name("server_text_page/floor")->Unit(benchmark::kMillisecond);
