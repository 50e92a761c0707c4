#include "net/HttpTransport.h"

namespace kivo {

TransportError::TransportError(ApiErrorKind k, bool sent, ApiErrorCause c, QString ct, QString m)
    : kind(k), requestSent(sent), cause(c), causeText(std::move(ct)), message(std::move(m))
{
}

const char *TransportError::what() const noexcept
{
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
    return kind == ApiErrorKind::connectionTimeout || kind == ApiErrorKind::sendTimeout
        || kind == ApiErrorKind::receiveTimeout;
}

QCoro::Task<TransportResponse> sendWithReplay(std::shared_ptr<HttpTransport> inner, TransportRequest request,
                                              ResilientHttpTransport::Replay rule)
{
    request.transport = QStringLiteral("ipv4");
    request.ipv4First = true;
    request.freshConnection = false;
    std::optional<TransportError> first;
    try {
        co_return co_await inner->send(request);
    } catch (const TransportError &error) {
        first = error;
    }
    first->transport = request.transport;
    if (first->kind == ApiErrorKind::cancel)
        throw *first;
    // A request that may have reached the server is replayed only when it is a GET.
    if (request.method != "GET" && first->requestSent)
        throw *first;
    if (rule == ResilientHttpTransport::Replay::onlyWhenNothingSent && (first->requestSent || isTimeOut(first->kind)))
        throw *first;

    TransportRequest replay = request;
    replay.transport = QStringLiteral("io-default");
    replay.ipv4First = false;
    replay.freshConnection = true;
    bool replaySent = false;
    try {
        co_return co_await inner->send(replay);
    } catch (const TransportError &second) {
        // The caller sees the first attempt's failure, but when the replay
        // went out, the request may have reached the server after all.
        replaySent = second.requestSent;
    }
    first->transport = replay.transport;
    first->requestSent = first->requestSent || replaySent;
    throw *first;
}
} // namespace

QCoro::Task<TransportResponse> ResilientHttpTransport::send(TransportRequest request)
{
    return sendWithReplay(m_inner, std::move(request), m_replay);
}

std::shared_ptr<HttpTransport> makeResilientTransport(std::shared_ptr<HttpTransport> inner,
                                                      ResilientHttpTransport::Replay replay)
{
    return std::make_shared<ResilientHttpTransport>(std::move(inner), replay);
}

} // namespace kivo
