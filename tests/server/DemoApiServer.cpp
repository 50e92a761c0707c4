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

    State()
    {
        demo::addDemoAreas(router);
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

DemoApiServer::DemoApiServer(std::string host, int port)
    : m_state(std::make_unique<State>()), m_server(std::move(host), port)
{
    m_server.setRecording(false);
    State *state = m_state.get();
    m_server.setFallback([state](const TestApiServer::Received &request) -> std::optional<TestApiServer::Reply> {
        std::lock_guard lock(state->mutex);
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

void DemoApiServer::cutNextAnswer(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_state->mutex);
    m_state->cuts.emplace_back(method, path);
}

} // namespace kivo::test
