#pragma once

#include "net/HttpTransport.h"

#include <memory>

namespace kivo::test {

// Counts the requests of an inner transport that have not come back yet, so a
// fixture can wait for them before the application they answer goes away.
// A loopback answer that arrives after the test's state is gone would resume
// the page or client that asked for it inside the next test.
class DrainingTransport final : public HttpTransport {
public:
    explicit DrainingTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<TransportResponse> send(TransportRequest request) override;

    int inFlight() const { return *m_inFlight; }
    // Runs the event loop until every request has come back and what its
    // answer resumed has run (at most `limitMs` of real time); false when
    // some request is still out then.
    bool drain(int limitMs = 10000);
    // A request whose sender stopped (a program killed while it waited)
    // never comes back: it no longer counts as out.
    void forgetOne() { --*m_inFlight; }

private:
    std::shared_ptr<HttpTransport> m_inner;
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
};

// Drains a transport when the scope it stands in ends (declare it after what
// the requests' answers resume, so that it runs first).
struct DrainOnExit {
    std::shared_ptr<DrainingTransport> transport;
    ~DrainOnExit() { transport->drain(); }
};

} // namespace kivo::test
