#include "support/HeldAnswerTransport.h"

#include "support/FakeTransport.h"

#include <QCoroSignal>

namespace kivo::test {

void HeldAnswerTransport::holdNextAnswer(const QByteArray &method, const QString &path)
{
    m_method = method;
    m_path = path;
    m_armed = true;
}

void HeldAnswerTransport::release()
{
    if (m_holding)
        Q_EMIT m_gate.opened();
}

QCoro::Task<TransportResponse> HeldAnswerTransport::send(TransportRequest request)
{
    const bool held = m_armed && request.method == m_method && requestPath(request) == m_path;
    if (held)
        m_armed = false;
    TransportResponse response = co_await m_inner->send(std::move(request));
    if (held) {
        m_holding = true;
        co_await qCoro(&m_gate, &AnswerGate::opened);
        m_holding = false;
    }
    co_return response;
}

} // namespace kivo::test
