/*
 * Turns one request into at most two attempts on an inner transport and carries failures as values
 * until a caller wants them thrown. The replay coroutine does the work for both entry points of
 * the resilient transport: one returns its outcome directly, the other passes it through a step
 * that throws the failure. The base class converts the opposite way, catching what an attempt
 * throws. An outcome is expected to hold either an answer or a failure, since both are
 * dereferenced without a further check.
 */
#include "net/HttpTransport.h"

namespace kivo {

TransportError::TransportError(ApiErrorKind k, bool sent, ApiErrorCause c, QString ct, QString m)
    : kind(k), requestSent(sent), cause(c), causeText(std::move(ct)), message(std::move(m))
{
}

const char *TransportError::what() const noexcept
{
    // The text is rebuilt on each call and kept in the object, so the returned pointer lasts until
    // the next call or the object's end. The cause text wins over the message when both are set.
    try {
        m_what = (apiErrorKindName(kind) + QStringLiteral(": ") + (causeText.isEmpty() ? message : causeText)).toStdString();
    } catch (const std::exception &) {
        // The text could not be built (no memory left): a fixed text names
        // the failure; what() must not throw nor log.
        return "transport failure";
    }
    return m_what.c_str();
}

ResilientHttpTransport::ResilientHttpTransport(std::shared_ptr<HttpTransport> inner, Replay replay)
    : m_inner(std::move(inner)), m_replay(replay)
{
}

namespace {
bool isTimeOut(ApiErrorKind kind)
{
    // A connection time-out counts here although nothing was sent, so the narrow rule does not
    // replay it.
    return kind == ApiErrorKind::connectionTimeout || kind == ApiErrorKind::sendTimeout
        || kind == ApiErrorKind::receiveTimeout;
}

// Takes its arguments by value so the coroutine frame owns them: the inner transport stays alive
// even if the wrapper is destroyed while an attempt is pending.
QCoro::Task<TransportOutcome> sendWithReplay(std::shared_ptr<HttpTransport> inner, TransportRequest request,
                                             ResilientHttpTransport::Replay rule)
{
    request.transport = QStringLiteral("ipv4");
    request.ipv4First = true;
    request.freshConnection = false;
    // Passes a copy, because the replay below is built from the same request.
    QCoro::Task<TransportOutcome> firstAttempt = inner->sendForOutcome(request);
    TransportOutcome first = co_await firstAttempt;
    if (first.response)
        co_return first;
    // A reference into first, so the edits made through it are part of what co_return first hands
    // back.
    TransportError &failure = *first.failure;
    failure.transport = request.transport;
    if (failure.kind == ApiErrorKind::cancel)
        co_return first;
    // A request that may have reached the server is replayed only when it is a GET.
    if (request.method != "GET" && failure.requestSent)
        co_return first;
    if (rule == ResilientHttpTransport::Replay::onlyWhenNothingSent && (failure.requestSent || isTimeOut(failure.kind)))
        co_return first;

    TransportRequest replay = request;
    replay.transport = QStringLiteral("io-default");
    replay.ipv4First = false;
    replay.freshConnection = true;
    QCoro::Task<TransportOutcome> secondAttempt = inner->sendForOutcome(std::move(replay));
    TransportOutcome second = co_await secondAttempt;
    if (second.response)
        co_return second;
    // The caller sees the first attempt's failure, but when the replay
    // went out, the request may have reached the server after all.
    failure.transport = QStringLiteral("io-default");
    // A POST refused on the first attempt has requestSent false; if its replay goes out and then
    // times out, the caller gets the refusal with requestSent true, and must treat the write as
    // possibly applied.
    failure.requestSent = failure.requestSent || second.failure->requestSent;
    co_return first;
}
} // namespace

// Catches TransportError alone; an exception of another type still reaches whoever awaits the
// task.
QCoro::Task<TransportOutcome> HttpTransport::sendForOutcome(TransportRequest request)
{
    TransportOutcome outcome;
    try {
        QCoro::Task<TransportResponse> sending = send(std::move(request));
        outcome.response = co_await sending;
    } catch (const TransportError &error) {
        outcome.failure = error;
    }
    co_return outcome;
}

QCoro::Task<TransportResponse> answerOrThrow(QCoro::Task<TransportOutcome> outcome)
{
    TransportOutcome done = co_await outcome;
    if (done.failure)
        throw std::move(*done.failure);
    co_return std::move(*done.response);
}

QCoro::Task<TransportResponse> ResilientHttpTransport::send(TransportRequest request)
{
    return answerOrThrow(sendWithReplay(m_inner, std::move(request), m_replay));
}

QCoro::Task<TransportOutcome> ResilientHttpTransport::sendForOutcome(TransportRequest request)
{
    return sendWithReplay(m_inner, std::move(request), m_replay);
}

std::shared_ptr<HttpTransport> makeResilientTransport(std::shared_ptr<HttpTransport> inner,
                                                      ResilientHttpTransport::Replay replay)
{
    return std::make_shared<ResilientHttpTransport>(std::move(inner), replay);
}

} // namespace kivo
