#pragma once

#include "net/HttpTransport.h"

#include <memory>

namespace kivo::test {

// The loopback server while `down` is false; the other transport (one that
// refuses every connection, say) while it is true: a device that loses and
// regains its connection in the middle of a test.
class SwitchableTransport final : public HttpTransport {
public:
    SwitchableTransport(std::shared_ptr<HttpTransport> live, std::shared_ptr<HttpTransport> unreachable)
        : m_live(std::move(live)), m_unreachable(std::move(unreachable))
    {
    }
    QCoro::Task<TransportResponse> send(TransportRequest request) override
    {
        return down ? m_unreachable->send(std::move(request)) : m_live->send(std::move(request));
    }
    QCoro::Task<TransportOutcome> sendForOutcome(TransportRequest request) override
    {
        return down ? m_unreachable->sendForOutcome(std::move(request)) : m_live->sendForOutcome(std::move(request));
    }
    bool down = false;

private:
    std::shared_ptr<HttpTransport> m_live;
    std::shared_ptr<HttpTransport> m_unreachable;
};

} // namespace kivo::test
