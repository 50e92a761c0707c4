#include "support/DrainingTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kivo::test {

namespace {

// Holds the count while one request is out, whatever way it ends.
struct InFlight {
    explicit InFlight(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
    ~InFlight() { --*count; }
    std::shared_ptr<int> count;
};

QCoro::Task<TransportResponse> sendCounted(std::shared_ptr<HttpTransport> inner, std::shared_ptr<int> count,
                                           TransportRequest request)
{
    InFlight held(std::move(count));
    co_return co_await inner->send(std::move(request));
}

} // namespace

QCoro::Task<TransportResponse> DrainingTransport::send(TransportRequest request)
{
    return sendCounted(m_inner, m_inFlight, std::move(request));
}

bool DrainingTransport::drain(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    // A finished request may resume work that sends the next one: the count
    // must stay at zero across a full turn of the event loop.
    int quietTurns = 0;
    while (quietTurns < 2) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        quietTurns = *m_inFlight == 0 ? quietTurns + 1 : 0;
    }
    return true;
}

} // namespace kivo::test
