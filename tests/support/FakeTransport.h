#pragma once

#include "core/Clock.h"
#include "net/HttpTransport.h"

#include <QHash>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

namespace kivo::test {

// A scripted transport: answers per method and path (query ignored), with
// delays on the test's clock, and records every attempt it was given.
//
//     app.http->on("GET", "/api/v1/products", FakeAnswer::json(200, rows));
//     app.http->onSequence("POST", "/api/v1/sales", {FakeAnswer::fail(FakeFailure::refused), FakeAnswer::json(201, sale)});
//
// A request without a scripted answer gets the answer given to otherwise(),
// by default 404 {"detail": "Not Found"}.
enum class FakeFailure {
    refused,        // the connection is refused (nothing was sent)
    hostLookup,     // the host name does not resolve (nothing was sent)
    connectTimeout, // the connection does not open within the connect time-out
    badCertificate, // the TLS certificate is refused (nothing was sent)
    closed,         // the connection closes after the request was written
    noAnswer,       // the request is written and no answer ever arrives (receive time-out)
};

struct FakeAnswer {
    int status = 200;
    QString statusMessage;
    QByteArray body;
    HttpHeaders headers;
    qint64 delayMs = 0;
    std::optional<FakeFailure> failure;

    static FakeAnswer json(int status, const QJsonValue &body);
    static FakeAnswer text(int status, const QString &body, const QByteArray &contentType = "text/plain");
    static FakeAnswer empty(int status);
    static FakeAnswer fail(FakeFailure failure);
    // The same answer, arriving after the given time on the clock. When the
    // delay reaches the request's receive time-out, the attempt fails with
    // receiveTimeout instead.
    FakeAnswer after(qint64 ms) const;
};

class FakeTransport final : public HttpTransport {
public:
    explicit FakeTransport(Clock &clock);

    // Every matching request gets this answer.
    void on(const QString &method, const QString &path, FakeAnswer answer);
    // Matching requests get these answers one after the other; the last repeats.
    void onSequence(const QString &method, const QString &path, std::vector<FakeAnswer> answers);
    // Requests of this method without a scripted answer get one made from
    // their path (a server that fails everything, or answers every list
    // empty).
    void otherwise(const QString &method, std::function<FakeAnswer(const QString &path)> answer);
    void clearAnswers();

    // Every attempt in the order it was made (a replay is a second attempt).
    const std::vector<TransportRequest> &requests() const { return m_requests; }
    std::vector<TransportRequest> requestsTo(const QString &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    QCoro::Task<TransportResponse> send(TransportRequest request) override;
    QCoro::Task<TransportOutcome> sendForOutcome(TransportRequest request) override;

private:
    FakeAnswer next(const QString &method, const QString &path);
    Clock &m_clock;
    QHash<QString, std::deque<FakeAnswer>> m_answers;
    QHash<QString, std::function<FakeAnswer(const QString &)>> m_otherwise;
    std::vector<TransportRequest> m_requests;
};

// The path of a request address (without query).
QString requestPath(const TransportRequest &request);
// The decoded query of a request address, in order.
QueryParams requestQuery(const TransportRequest &request);

} // namespace kivo::test
