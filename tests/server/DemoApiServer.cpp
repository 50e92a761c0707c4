#include "server/DemoApiServer.h"

#include "server/DemoRouter.h"
#include "server/DemoStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kivo::test {

namespace {

// The request log's line: method, path and status; a write also names its
// business and its idempotency key, and a sync push each operation it
// carried with the server's answer ("type/action:id=status"), so that one
// can follow from the log when each write of the device reached the server.
std::string logLine(const TestApiServer::Received &request, const TestApiServer::Reply &reply)
{
    std::string line = request.method + ' ' + request.path + ' ' + std::to_string(reply.status);
    if (request.method == "GET")
        return line;
    if (const std::string business = request.header("x-business-id"); !business.empty())
        line += " business=" + business;
    if (const std::string key = request.header("idempotency-key"); !key.empty())
        line += " key=" + key;
    if (request.path != "/api/v1/sync/push")
        return line;
    QHash<QString, QString> answered;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    for (const QJsonValue &result : answer.value(QStringLiteral("results")).toArray()) {
        const QJsonObject r = result.toObject();
        answered.insert(r.value(QStringLiteral("operation_id")).toString(), r.value(QStringLiteral("status")).toString());
    }
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    QStringList operations;
    for (const QJsonValue &item : body.value(QStringLiteral("operations")).toArray()) {
        const QJsonObject op = item.toObject();
        const QString id = op.value(QStringLiteral("operation_id")).toString();
        operations << op.value(QStringLiteral("entity_type")).toString() + QLatin1Char('/')
                + op.value(QStringLiteral("action")).toString() + QLatin1Char(':') + id + QLatin1Char('=')
                + answered.value(id, QStringLiteral("-"));
    }
    return line + " ops=" + operations.join(QLatin1Char(',')).toStdString();
}

} // namespace

struct DemoApiServer::State {
    std::mutex mutex;
    std::function<void(const std::string &)> log;
    demo::DemoRouter router;
    demo::DemoStore store;
    // Method and path of requests whose answer is to be lost, in turn.
    std::vector<std::pair<std::string, std::string>> cuts;
    // The server's time when a test gave it one.
    std::optional<QDateTime> now;
    // Writes whose answers are held back, and for how long (negative: until
    // released). Each release starts a new round; a held answer waits for
    // its time or for the end of its round.
    std::string holdPrefix;
    int holdMs = 0;
    unsigned holdRound = 0;
    std::condition_variable released;

    explicit State(std::optional<QDateTime> fixedNow) : now(std::move(fixedNow))
    {
        demo::addDemoAreas(router);
        const demo::ServerTimeScope time(now);
        router.seedStore(store);
    }

    bool takeCut(const std::string &method, const std::string &path)
    {
        for (auto it = cuts.begin(); it != cuts.end(); ++it) {
            if (it->first == method && it->second == path) {
                cuts.erase(it);
                return true;
            }
        }
        return false;
    }
};

DemoApiServer::DemoApiServer(std::string host, int port) : DemoApiServer(std::move(host), port, std::nullopt) {}

DemoApiServer::DemoApiServer(const QDateTime &now) : DemoApiServer("127.0.0.1", 0, now) {}

DemoApiServer::DemoApiServer(std::string host, int port, std::optional<QDateTime> now)
    : m_state(std::make_unique<State>(std::move(now))), m_server(std::move(host), port)
{
    m_server.setRecording(false);
    State *state = m_state.get();
    m_server.setFallback([state](const TestApiServer::Received &request) -> std::optional<TestApiServer::Reply> {
        std::unique_lock lock(state->mutex);
        TestApiServer::Reply reply;
        {
            const demo::ServerTimeScope time(state->now);
            reply = state->router.handle(request, state->store);
        }
        if (state->takeCut(request.method, request.path))
            reply.cut = true;
        if (state->log)
            state->log(logLine(request, reply));
        // The write is applied; its answer may be held back (outside the
        // lock: other requests go on meanwhile).
        if (request.method != "GET" && state->holdMs != 0 && !state->holdPrefix.empty()
            && request.path.rfind(state->holdPrefix, 0) == 0) {
            const unsigned round = state->holdRound;
            const auto over = [state, round] { return state->holdRound != round; };
            if (state->holdMs < 0)
                state->released.wait(lock, over);
            else
                state->released.wait_for(lock, std::chrono::milliseconds(state->holdMs), over);
        }
        return reply;
    });
}

DemoApiServer::~DemoApiServer() { stop(); }

void DemoApiServer::stop()
{
    releaseHeldAnswers();
    m_server.stop();
}

void DemoApiServer::holdWriteAnswers(const std::string &pathPrefix, int holdMs)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdPrefix = pathPrefix;
    m_state->holdMs = holdMs;
}

void DemoApiServer::releaseHeldAnswers()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->holdMs = 0;
        ++m_state->holdRound;
    }
    m_state->released.notify_all();
}

void DemoApiServer::withStore(const std::function<void(demo::DemoStore &)> &read)
{
    std::lock_guard lock(m_state->mutex);
    read(m_state->store);
}

void DemoApiServer::setRequestLog(std::function<void(const std::string &)> log)
{
    std::lock_guard lock(m_state->mutex);
    m_state->log = std::move(log);
}

QDateTime DemoApiServer::now() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->now.value_or(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> DemoApiServer::fixedNow() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

void DemoApiServer::setNow(const QDateTime &now)
{
    std::lock_guard lock(m_state->mutex);
    m_state->now = now;
}

void DemoApiServer::cutNextAnswer(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_state->mutex);
    m_state->cuts.emplace_back(method, path);
}

} // namespace kivo::test
