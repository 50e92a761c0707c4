/*
 * Builds API requests from a client's configuration and the options of a call, sends them through
 * the configured transport, and turns the result into an ApiResponse or an ApiError. The methods
 * for the HTTP verbs lead to send(), which throws a failure, while sendForOutcome() returns it as
 * a value; both end in runForOutcome(). Interceptors see the request before it goes out, then
 * either the decoded success or the error, and the first one to give a response for an error turns
 * it into a success. Running requests share ownership of the client, so clients are made through
 * create().
 */
#include "net/HttpClient.h"

#include "net/ConnectionFailure.h"

#include <algorithm>
#include <limits>

namespace kivo {

// An empty key leaves the options unchanged. On a GET the header has no effect, because request()
// removes it again.
RequestOptions withIdempotencyKey(RequestOptions options, const QString &key)
{
    if (!key.isEmpty())
        setHeader(options.headers, kIdempotencyKeyHeader, key.toLatin1());
    return options;
}

bool mayHaveReachedServer(const ApiError &error)
{
    // Comes before the test for an answer: this failure has one, but it came from the port's
    // refusal of plain HTTP and not from the API.
    if (isPlainHttpToHttpsError(error))
        return false;
    if (error.hasResponse())
        return true;
    // Without an answer the transport's word counts, stored by runForOutcome(). When the entry is
    // missing this reads as false.
    return error.extras().value(kExtraRequestSent).toBool();
}

QCoro::Task<void> ApiInterceptor::onRequest(ApiRequest &)
{
    co_return;
}

void ApiInterceptor::onResponse(const ApiRequest &, ApiResponse &) {}

std::optional<ApiResponse> ApiInterceptor::onError(const ApiError &)
{
    // No value means that the error stays as it is and the next interceptor is asked.
    return std::nullopt;
}

HttpClient::HttpClient(HttpClientConfig config) : m_config(std::move(config)) {}

std::shared_ptr<HttpClient> HttpClient::create(HttpClientConfig config)
{
    // Sending calls shared_from_this(), which needs an object already owned by a shared_ptr.
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(config)));
}

// The original client stays unchanged. The copy gets its own list of the same interceptor objects,
// so one added later to either client is not seen by the other.
std::shared_ptr<HttpClient> HttpClient::withHeader(const QByteArray &name, const QByteArray &value) const
{
    HttpClientConfig config = m_config;
    setHeader(config.headers, name, value);
    std::shared_ptr<HttpClient> copy = create(std::move(config));
    copy->m_interceptors = m_interceptors;
    return copy;
}

void HttpClient::addInterceptor(std::shared_ptr<ApiInterceptor> interceptor)
{
    // Null is dropped here because the loops over the list call each entry without a check. The
    // order of adding is the order of calling.
    if (interceptor)
        m_interceptors.push_back(std::move(interceptor));
}

QCoro::Task<ApiResponse> HttpClient::get(QString path)
{
    return send(QStringLiteral("GET"), std::move(path), ApiBody(), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::get(QString path, QueryParams query)
{
    return get(std::move(path), std::move(query), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::get(QString path, QueryParams query, RequestOptions options)
{
    // Replaces a query already present in the options.
    options.query = std::move(query);
    return send(QStringLiteral("GET"), std::move(path), ApiBody(), std::move(options));
}

QCoro::Task<ApiResponse> HttpClient::post(QString path)
{
    return send(QStringLiteral("POST"), std::move(path), ApiBody(), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::post(QString path, ApiBody body)
{
    return send(QStringLiteral("POST"), std::move(path), std::move(body), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::post(QString path, ApiBody body, RequestOptions options)
{
    return send(QStringLiteral("POST"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<ApiResponse> HttpClient::put(QString path, ApiBody body)
{
    return send(QStringLiteral("PUT"), std::move(path), std::move(body), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::put(QString path, ApiBody body, RequestOptions options)
{
    return send(QStringLiteral("PUT"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<ApiResponse> HttpClient::patch(QString path, ApiBody body)
{
    return send(QStringLiteral("PATCH"), std::move(path), std::move(body), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::patch(QString path, ApiBody body, RequestOptions options)
{
    return send(QStringLiteral("PATCH"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<ApiResponse> HttpClient::del(QString path)
{
    return send(QStringLiteral("DELETE"), std::move(path), ApiBody(), RequestOptions());
}

QCoro::Task<ApiResponse> HttpClient::del(QString path, ApiBody body, RequestOptions options)
{
    return send(QStringLiteral("DELETE"), std::move(path), std::move(body), std::move(options));
}

QCoro::Task<ApiResponse> HttpClient::send(QString method, QString path, ApiBody body, RequestOptions options)
{
    // The request is fully built before the coroutine runs, and the coroutine receives an owning
    // pointer, so the caller may let go of the client while it waits.
    return run(shared_from_this(), request(std::move(method), std::move(path), std::move(body), std::move(options)));
}

QCoro::Task<ApiOutcome> HttpClient::sendForOutcome(QString method, QString path, ApiBody body, RequestOptions options)
{
    return runForOutcome(shared_from_this(),
                         request(std::move(method), std::move(path), std::move(body), std::move(options)));
}

ApiRequest HttpClient::request(QString method, QString path, ApiBody body, RequestOptions options) const
{
    ApiRequest request;
    request.method = method.toUpper();
    request.baseUrl = m_config.baseUrl;
    request.path = std::move(path);
    request.query = std::move(options.query);
    request.url = buildRequestUrl(request.baseUrl, request.path, request.query);
    request.headers = m_config.headers;
    // Applied after the client's headers, so that the options of a single call take precedence.
    for (const auto &[name, value] : options.headers)
        setHeader(request.headers, name, value);
    // A read changes nothing, so it names no write.
    if (request.method == QLatin1String("GET")) {
        // Header names do not depend on case, and the key may come from the client's configuration
        // as well as from the options.
        std::erase_if(request.headers, [](const auto &header) {
            return header.first.compare(kIdempotencyKeyHeader, Qt::CaseInsensitive) == 0;
        });
    }
    // The body's own type is only a default: a Content-Type set by the client or the call is kept.
    if (!body.isNone() && !body.contentType().isEmpty() && headerValue(request.headers, "Content-Type").isEmpty())
        setHeader(request.headers, "Content-Type", body.contentType());
    // Read now because the body is moved away on the next line.
    const qint64 bodyBytes = body.data().size();
    request.body = std::move(body);
    request.extras = std::move(options.extras);
    request.connectTimeoutMs = options.connectTimeoutMs.value_or(m_config.connectTimeoutMs);
    // A time-out given with the call is taken literally; only the configured one grows with the
    // body.
    request.sendTimeoutMs = options.sendTimeoutMs.value_or(sendTimeoutForBody(m_config.sendTimeoutMs, bodyBytes));
    request.receiveTimeoutMs = options.receiveTimeoutMs.value_or(m_config.receiveTimeoutMs);
    request.rawBytes = options.rawBytes;
    request.cancel = std::move(options.cancel);
    return request;
}

// Allows one more second for each started 128 KiB beyond the first 1 MiB. With 30000 ms
// configured, a body of 3 MiB has 2 MiB extra, which is 16 steps, and gets 46000 ms. A configured
// value of zero or less is returned unchanged, and the sum is held to the largest int.
int sendTimeoutForBody(int configuredMs, qint64 bodyBytes)
{
    constexpr qint64 kPlainBody = qint64(1) << 20;
    constexpr qint64 kBytesPerSecond = qint64(128) << 10;
    if (configuredMs <= 0 || bodyBytes <= kPlainBody)
        return configuredMs;
    // Adding the step size less one rounds up, so a single byte over 1 MiB already brings 1000 ms.
    const qint64 extraMs = (bodyBytes - kPlainBody + kBytesPerSecond - 1) / kBytesPerSecond * 1000;
    return int(std::min<qint64>(qint64(configuredMs) + extraMs, std::numeric_limits<int>::max()));
}

namespace {
void noteTransport(ApiRequest &request, const QString &transport)
{
    if (!transport.isEmpty())
        request.extras.insert(kExtraHttpTransport, transport);
}
} // namespace

QCoro::Task<ApiResponse> HttpClient::run(std::shared_ptr<HttpClient> client, ApiRequest request)
{
    ApiOutcome outcome = co_await runForOutcome(std::move(client), std::move(request));
    // An outcome holds either a failure or a response, so the response is present once this test
    // has passed.
    if (outcome.failure)
        throw std::move(*outcome.failure);
    co_return std::move(*outcome.response);
}

QCoro::Task<ApiOutcome> HttpClient::runForOutcome(std::shared_ptr<HttpClient> client, ApiRequest request)
{
    // One after another, and before the request is copied into the attempt, so that what an
    // interceptor changes is really sent.
    for (const auto &interceptor : client->m_interceptors)
        co_await interceptor->onRequest(request);

    TransportRequest attempt;
    attempt.method = request.method.toLatin1();
    attempt.url = request.url;
    attempt.headers = request.headers;
    attempt.body = request.body.data();
    attempt.connectTimeoutMs = request.connectTimeoutMs;
    attempt.sendTimeoutMs = request.sendTimeoutMs;
    attempt.receiveTimeoutMs = request.receiveTimeoutMs;
    attempt.cancel = request.cancel;

    TransportOutcome sent;
    // The interceptors may have waited, so a request cancelled by now never reaches the transport
    // and is reported as not sent.
    if (request.cancel && request.cancel->isCancelled()) {
        sent.failure = TransportError(ApiErrorKind::cancel, false, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled"));
    } else {
        QCoro::Task<TransportOutcome> sending = client->m_config.transport->sendForOutcome(std::move(attempt));
        sent = co_await sending;
    }
    const std::optional<TransportResponse> &answer = sent.response;
    const std::optional<TransportError> &failure = sent.failure;

    ApiError error;
    if (answer) {
        noteTransport(request, answer->transport);
        const QByteArray contentType = headerValue(answer->headers, "Content-Type");
        // A caller that asked for raw bytes gets no decoded data and reads them from raw.
        const QJsonValue data = request.rawBytes ? QJsonValue() : decodeResponseBody(answer->body, contentType);
        // A redirect that was not followed also falls outside this range and becomes a badResponse
        // error.
        if (answer->status >= 200 && answer->status < 300) {
            ApiResponse response;
            response.status = answer->status;
            response.statusMessage = answer->statusMessage;
            response.data = data;
            response.raw = answer->body;
            response.headers = answer->headers;
            response.extras = request.extras;
            for (const auto &interceptor : client->m_interceptors)
                interceptor->onResponse(request, response);
            co_return ApiOutcome{std::move(response), std::nullopt};
        }
        error = ApiError(ApiErrorKind::badResponse, request, answer->statusMessage);
        error.status = answer->status;
        error.statusMessage = answer->statusMessage;
        // An error body is decoded even for a raw request, so that the server's "detail" can still
        // be found in it.
        error.body = request.rawBytes ? decodeResponseBody(answer->body, contentType) : data;
        error.rawBody = answer->body;
        error.responseHeaders = answer->headers;
    } else {
        noteTransport(request, failure->transport);
        // Must be stored before the error is built from the request, since mayHaveReachedServer()
        // reads it from the error's extras.
        request.extras.insert(kExtraRequestSent, failure->requestSent);
        error = ApiError(failure->kind, request, failure->message);
        error.cause = failure->cause;
        error.causeText = failure->causeText;
    }

    for (const auto &interceptor : client->m_interceptors) {
        // The first response made ends the loop: later interceptors are not asked, and
        // onResponse() is not called for it.
        if (auto made = interceptor->onError(error))
            co_return ApiOutcome{std::move(*made), std::nullopt};
    }
    co_return ApiOutcome{std::nullopt, std::move(error)};
}

} // namespace kivo
