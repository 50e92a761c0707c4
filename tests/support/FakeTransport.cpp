/*
 * Answers requests from a script, without a network. Both send methods go through
 * sendForOutcome(), which records the request, lets next() choose an answer by method and path,
 * and hands it to play(). That coroutine waits on the injected clock where the answer asks for
 * time, then gives either a response or an error. The clock is held by reference and must outlive
 * the transport and the attempts still waiting on it.
 */
#include "support/FakeTransport.h"

#include <QCoroSignal>
#include <QUrl>
#include <QUrlQuery>

namespace kivo::test {

FakeAnswer FakeAnswer::json(int status, const QJsonValue &body)
{
    FakeAnswer a;
    a.status = status;
    a.body = jsonValueToText(body).toUtf8();
    a.headers.emplace_back("Content-Type", "application/json");
    return a;
}

FakeAnswer FakeAnswer::text(int status, const QString &body, const QByteArray &contentType)
{
    FakeAnswer a;
    a.status = status;
    a.body = body.toUtf8();
    a.headers.emplace_back("Content-Type", contentType);
    return a;
}

FakeAnswer FakeAnswer::empty(int status)
{
    FakeAnswer a;
    a.status = status;
    return a;
}

FakeAnswer FakeAnswer::fail(FakeFailure failure)
{
    FakeAnswer a;
    a.failure = failure;
    return a;
}

// Works on a copy, so one answer can be reused with several delays. play() reads the delay only
// when no failure is set: fail(FakeFailure::refused).after(500) still fails at once.
FakeAnswer FakeAnswer::after(qint64 ms) const
{
    FakeAnswer a = *this;
    a.delayMs = ms;
    return a;
}

QString requestPath(const TransportRequest &request) { return QUrl(request.url).path(); }

QueryParams requestQuery(const TransportRequest &request)
{
    QueryParams out;
    // The query is split while still encoded and each part decoded afterwards, so an escaped
    // separator stays inside its value: q=a%26b gives one pair, q and "a&b".
    const QUrlQuery query(QUrl(request.url).query(QUrl::FullyEncoded));
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        out.emplace_back(name, value);
    return out;
}

FakeTransport::FakeTransport(Clock &clock) : m_clock(clock) {}

namespace {
// The method is upper-cased here for storing and for lookup alike, so "get" and "GET" share one
// entry; the path must match exactly.
QString answerKey(const QString &method, const QString &path) { return method.toUpper() + QLatin1Char(' ') + path; }

// Waits on the clock; true when the request was cancelled meanwhile.
QCoro::Task<bool> waitOrCancel(Clock *clock, qint64 ms, std::shared_ptr<CancelToken> cancel)
{
    // A signal emitted before the connect below would be missed, so a token cancelled earlier is
    // answered here without any wait.
    if (cancel && cancel->isCancelled())
        co_return true;
    std::unique_ptr<ClockTimer> timer(clock->createTimer());
    timer->setSingleShot(true);
    ClockTimer *raw = timer.get();
    // Cancelling wakes the coroutine through the same timeout signal it awaits, and the token
    // tells afterwards which of the two happened. With the timer as context object, the connection
    // ends when the timer is destroyed, so a later cancel does not reach a dead pointer.
    if (cancel)
        QObject::connect(cancel.get(), &CancelToken::cancelled, raw, [raw] {
            raw->stop();
            Q_EMIT raw->timeout();
        });
    timer->start(ms);
    co_await qCoro(raw, &ClockTimer::timeout);
    co_return cancel && cancel->isCancelled();
}

TransportError cancelled()
{
    return TransportError(ApiErrorKind::cancel, false, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled"));
}

TransportError receiveTimedOut(const TransportRequest &r)
{
    return TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
                          QStringLiteral("The answer took longer than %1 ms to arrive").arg(r.receiveTimeoutMs));
}

// Cancellation comes first, then a scripted failure, then the delay. The answer and request are
// taken by value because the coroutine's frame must own them across its waits.
QCoro::Task<TransportOutcome> play(Clock *clock, FakeAnswer answer, TransportRequest request)
{
    std::optional<TransportError> error;
    if (request.cancel && request.cancel->isCancelled())
        error = cancelled();
    else if (answer.failure) {
        const QString host = QUrl(request.url).host();
        switch (*answer.failure) {
        case FakeFailure::refused:
            error = TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket,
                                   QStringLiteral("Failed to connect to %1: Couldn't connect to server (OS Error: Connection refused, errno = 111)").arg(host));
            break;
        case FakeFailure::hostLookup:
            error = TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket, QStringLiteral("Failed host lookup: '%1'").arg(host));
            break;
        case FakeFailure::badCertificate:
            error = TransportError(ApiErrorKind::badCertificate, false, ApiErrorCause::other,
                                   QStringLiteral("SSL certificate problem: unable to get local issuer certificate"));
            break;
        case FakeFailure::closed:
            error = TransportError(ApiErrorKind::connectionError, true, ApiErrorCause::socket, QStringLiteral("Connection closed before the answer arrived"));
            break;
        case FakeFailure::connectTimeout:
            // Of the failures, this one and noAnswer take time on the clock, so a test must
            // advance it by the request's own time-out, or cancel, before they end.
            if (co_await waitOrCancel(clock, request.connectTimeoutMs, request.cancel))
                error = cancelled();
            else
                error = TransportError(ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
                                       QStringLiteral("The connection took longer than %1 ms").arg(request.connectTimeoutMs));
            break;
        case FakeFailure::noAnswer:
            if (co_await waitOrCancel(clock, request.receiveTimeoutMs, request.cancel))
                error = cancelled();
            else
                error = receiveTimedOut(request);
            break;
        }
    } else if (answer.delayMs > 0) {
        // Reaching the limit counts as too late: with a time-out of 1000 ms, a delay of 999
        // answers and a delay of 1000 fails after 1000. A time-out of 0 sets no limit here.
        const bool timesOut = request.receiveTimeoutMs > 0 && answer.delayMs >= request.receiveTimeoutMs;
        if (co_await waitOrCancel(clock, timesOut ? request.receiveTimeoutMs : answer.delayMs, request.cancel))
            error = cancelled();
        else if (timesOut)
            error = receiveTimedOut(request);
    }
    if (error) {
        // Set in one place, so that every error above carries the transport of its request, as a
        // response does.
        error->transport = request.transport;
        co_return TransportOutcome{std::nullopt, std::move(error)};
    }
    TransportResponse response;
    response.status = answer.status;
    response.statusMessage = answer.statusMessage;
    response.headers = answer.headers;
    response.body = answer.body;
    response.transport = request.transport;
    co_return TransportOutcome{std::move(response), std::nullopt};
}
} // namespace

// Replaces whatever was scripted for this key, including what is left of a sequence. The single
// entry keeps answering because next() does not remove the last one.
void FakeTransport::on(const QString &method, const QString &path, FakeAnswer answer)
{
    m_answers[answerKey(method, path)] = std::deque<FakeAnswer>{std::move(answer)};
}

void FakeTransport::onSequence(const QString &method, const QString &path, std::vector<FakeAnswer> answers)
{
    // An empty list leaves an empty queue, which next() treats like a path with no script.
    m_answers[answerKey(method, path)] = std::deque<FakeAnswer>(answers.begin(), answers.end());
}

void FakeTransport::clearAnswers() { m_answers.clear(); }

std::vector<TransportRequest> FakeTransport::requestsTo(const QString &method, const QString &path) const
{
    std::vector<TransportRequest> out;
    for (const auto &r : m_requests)
        if (QString::fromLatin1(r.method) == method.toUpper() && requestPath(r) == path)
            out.push_back(r);
    return out;
}

FakeAnswer FakeTransport::next(const QString &method, const QString &path)
{
    auto it = m_answers.find(answerKey(method, path));
    if (it == m_answers.end() || it->empty()) {
        const auto fallback = m_otherwise.constFind(method.toUpper());
        if (fallback != m_otherwise.constEnd())
            return (*fallback)(path);
        return FakeAnswer::json(404, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}});
    }
    // The last entry stays in the queue. Scripted with 500 then 200, the first request gets 500
    // and every later one gets 200.
    FakeAnswer answer = it->front();
    if (it->size() > 1)
        it->pop_front();
    return answer;
}

void FakeTransport::otherwise(const QString &method, std::function<FakeAnswer(const QString &path)> answer)
{
    m_otherwise.insert(method.toUpper(), std::move(answer));
}

QCoro::Task<TransportResponse> FakeTransport::send(TransportRequest request)
{
    return answerOrThrow(sendForOutcome(std::move(request)));
}

QCoro::Task<TransportOutcome> FakeTransport::sendForOutcome(TransportRequest request)
{
    // Recording and choosing happen in the call itself, before play() can wait, so overlapping
    // requests take the entries of a sequence in the order they were sent, not the order they
    // finish. The copy is stored first because the request is moved away below.
    m_requests.push_back(request);
    FakeAnswer answer = next(QString::fromLatin1(request.method), requestPath(request));
    return play(&m_clock, std::move(answer), std::move(request));
}

} // namespace kivo::test
