#pragma once

#include "net/ApiError.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace kivo {

// One attempt at sending a request, as a transport sees it.
struct TransportRequest {
    QByteArray method; // upper case
    QString url;       // full address
    HttpHeaders headers;
    QByteArray body;   // the whole body, buffered (empty when there is none)
    int connectTimeoutMs = 12000;
    int sendTimeoutMs = 12000;
    // Longest wait for the next piece of the answer once the request is sent.
    int receiveTimeoutMs = 12000;
    // Look the host up for IPv4 addresses first (all families when that finds nothing).
    bool ipv4First = false;
    // Use a connection of its own and close it afterwards.
    bool freshConnection = false;
    // The name of the transport carrying the attempt ("ipv4", "io-default"),
    // copied into the request extra "kivo_http_transport"; empty for none.
    QString transport;
    std::shared_ptr<CancelToken> cancel;
};

// An answer with any HTTP status: statuses are judged above the transport.
struct TransportResponse {
    int status = 0;
    QString statusMessage;
    HttpHeaders headers;
    QByteArray body;
    QString transport;
};

// An attempt that got no answer.
class TransportError : public std::exception {
public:
    TransportError() = default;
    TransportError(ApiErrorKind kind, bool requestSent, ApiErrorCause cause, QString causeText, QString message = {});

    ApiErrorKind kind = ApiErrorKind::unknown;
    // Whether the request had started to go out on an open connection (a
    // failure after that may have reached the server).
    bool requestSent = false;
    ApiErrorCause cause = ApiErrorCause::none;
    QString causeText;
    QString message;
    QString transport;

    const char *what() const noexcept override;

private:
    mutable std::string m_what;
};

// What one attempt came to: the answer, or the failure send() would throw.
struct TransportOutcome {
    std::optional<TransportResponse> response;
    std::optional<TransportError> failure;
};

// Sends one request and returns the answer, whatever its status; throws
// TransportError when no answer arrives. The application uses the libcurl
// transport (net/CurlTransport.h); tests use a scripted fake.
//
// sendForOutcome() is the same attempt with its failure as a value. The
// default waits on send() and catches what it throws; the transports that
// meet failures often (a server out of reach refuses every attempt) give
// them without throwing, since a failure thrown and rethrown at every
// co_await it passes costs far more than the attempt itself.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<TransportResponse> send(TransportRequest request) = 0;
    virtual QCoro::Task<TransportOutcome> sendForOutcome(TransportRequest request);
};

// The answer of an outcome, or its failure thrown: send() of a transport
// whose own work is sendForOutcome().
QCoro::Task<TransportResponse> answerOrThrow(QCoro::Task<TransportOutcome> outcome);

// The transport of the shared client: the first attempt looks the host up
// for IPv4 addresses ("ipv4"); a failure is replayed once on a fresh
// connection with the platform's own host resolution ("io-default"). A
// cancelled request is never replayed, and a request other than GET only
// when the failure happened while opening the connection. When the replay
// fails too, the first failure is raised (its transport reads "io-default"),
// marked requestSent when the replay's request went out.
//
// A caller that waits on a deadline of its own (the release check before
// the sign-in page) asks for the narrow rule: a replay only after a
// connection that failed before anything was sent and before its time ran
// out, so a silent server costs one time-out, never two.
class ResilientHttpTransport final : public HttpTransport {
public:
    enum class Replay {
        afterAnyFailure,    // the rule above
        onlyWhenNothingSent // only a connection refused or not found: no time-out, nothing sent
    };
    explicit ResilientHttpTransport(std::shared_ptr<HttpTransport> inner, Replay replay = Replay::afterAnyFailure);
    QCoro::Task<TransportResponse> send(TransportRequest request) override;
    QCoro::Task<TransportOutcome> sendForOutcome(TransportRequest request) override;

private:
    std::shared_ptr<HttpTransport> m_inner;
    Replay m_replay;
};

std::shared_ptr<HttpTransport> makeResilientTransport(std::shared_ptr<HttpTransport> inner,
                                                      ResilientHttpTransport::Replay replay =
                                                          ResilientHttpTransport::Replay::afterAnyFailure);

} // namespace kivo
