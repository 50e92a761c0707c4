/*
 * Passes each request to the inner transport and parks the one that matches the armed method and
 * path on a gate once its response is in. release() opens the gate, lose() does so with a flag
 * that turns the response into a time-out, and kill() swaps the gate for a new one.
 */
#include "support/HeldAnswerTransport.h"

#include "support/FakeTransport.h"

#include <QCoroSignal>

#include <utility>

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
        Q_EMIT m_gate->opened();
}

void HeldAnswerTransport::lose()
{
    m_lose = true;
    release();
}

void HeldAnswerTransport::kill()
{
    // The gate the answer waits on is never opened nor destroyed.
    (void)m_gate.release();
    m_gate = std::make_unique<AnswerGate>();
    m_holding = false;
}

QCoro::Task<TransportResponse> HeldAnswerTransport::send(TransportRequest request)
{
    const bool held = m_armed && request.method == m_method && requestPath(request) == m_path;
    // Disarmed before the send, so an identical request made meanwhile passes straight through.
    if (held)
        m_armed = false;
    TransportResponse response = co_await m_inner->send(std::move(request));
    if (held) {
        m_holding = true;
        co_await qCoro(m_gate.get(), &AnswerGate::opened);
        m_holding = false;
        // Reading the flag also clears it, so one lose() costs one answer.
        if (std::exchange(m_lose, false))
            throw TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {}, QStringLiteral("no answer"));
    }
    co_return response;
}

} // namespace kivo::test
