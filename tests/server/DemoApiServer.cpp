#include "server/DemoApiServer.h"

#include "server/DemoRouter.h"
#include "server/DemoStore.h"

#include <mutex>
#include <vector>

namespace kivo::test {

struct DemoApiServer::State {
    std::mutex mutex;
    std::function<void(const std::string &)> log;
    demo::DemoRouter router;
    demo::DemoStore store;
    // Method and path of requests whose answer is to be lost, in turn.
    std::vector<std::pair<std::string, std::string>> cuts;
    // The server's time when a test gave it one.
    std::optional<QDateTime> now;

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
        std::lock_guard lock(state->mutex);
        const demo::ServerTimeScope time(state->now);
        TestApiServer::Reply reply = state->router.handle(request, state->store);
        if (state->takeCut(request.method, request.path))
            reply.cut = true;
        if (state->log)
            state->log(request.method + ' ' + request.path + ' ' + std::to_string(reply.status));
        return reply;
    });
}

DemoApiServer::~DemoApiServer() { m_server.stop(); }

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
