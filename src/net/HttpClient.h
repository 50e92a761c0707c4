#pragma once

#include "net/ApiError.h"
#include "net/ApiTypes.h"
#include "net/HttpTransport.h"

#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

// Hooks around every request of a client.
class ApiInterceptor {
public:
    virtual ~ApiInterceptor() = default;
    // Before the request is sent; may change its headers and extras.
    virtual QCoro::Task<void> onRequest(ApiRequest &request);
    // After a successful answer, before the caller receives it.
    virtual void onResponse(const ApiRequest &request, ApiResponse &response);
    // After a failure; an answer returned here reaches the caller instead of the failure.
    virtual std::optional<ApiResponse> onError(const ApiError &error);
};

// The header that names one write, so that a server which de-duplicates
// applies it once however often it arrives: the same version 4 UUID on the
// first attempt, on every retry of the same confirmed action, and as the
// operation id of the queued operation when the write falls back to the
// sync queue. Never sent with GET (the client drops it there).
inline const QByteArray kIdempotencyKeyHeader = QByteArrayLiteral("Idempotency-Key");

// Request extra written by the client when a request failed without an
// answer: whether the request had gone out on an open connection.
inline const QString kExtraRequestSent = QStringLiteral("kivo_request_sent");

// The options with the "Idempotency-Key" header set to key (an empty key
// leaves them unchanged). Extra headers travel in RequestOptions::headers,
// the same path as every other request.
RequestOptions withIdempotencyKey(RequestOptions options, const QString &key);

// Whether a failed request may have reached the server, so that the change
// it carried may already be applied there: the request had gone out when
// the connection dropped or the answer timed out, or an answer came back (a
// gateway's 502, 503 or 504 included: the server behind it may have got the
// request). False when it cannot have: no connection (host not found,
// refused, connection or TLS never opened), cancelled before it was sent,
// or plain HTTP that an HTTPS port could not read. Other errors: false.
bool mayHaveReachedServer(const ApiError &error);

// The send time-out of a request whose own options set none: the client's
// for a body of up to 1 MiB; a larger body (document uploads, a sync push
// carrying files) gets one more second for every 128 KiB beyond that, so a
// link of about 1 Mbit/s still sends it whole (a 25 MB push: about 3 min).
int sendTimeoutForBody(int configuredMs, qint64 bodyBytes);

struct HttpClientConfig {
    QString baseUrl;
    int connectTimeoutMs = 12000;
    int sendTimeoutMs = 12000;
    int receiveTimeoutMs = 12000;
    // Sent with every request.
    HttpHeaders headers;
    // Carries the requests (see net/HttpTransport.h and net/CurlTransport.h).
    std::shared_ptr<HttpTransport> transport;
};

// An HTTP client bound to one server address, with fixed headers and
// time-outs. The application's shared client is AppState::api(), rebuilt
// whenever the session or the server address changes; a request keeps the
// client it started on until it completes.
//
// Usage (inside a coroutine; build brace-initialised arguments as named locals first):
//     QueryParams query{{"limit", "500"}};
//     ApiResponse r = co_await state.api().get("/api/v1/products", query);
//     QJsonObject body{{"name", name}};
//     co_await state.api().post("/api/v1/businesses", body);
//
// A call completes with an ApiResponse for every status 200-299 (and for an
// answer the interceptors make up, such as one served from the offline API
// cache); anything else throws ApiError. Answers are decoded as JSON when
// they parse, else kept as text; ApiResponse::raw always holds the bytes.
//
// A write that must not be doubled names itself with an Idempotency-Key:
//     const RequestOptions once = withIdempotencyKey(RequestOptions(), operationId);
//     co_await state.api().post("/api/v1/sales", body, once);
// What one request came to, its failure told as a value: the answer, or the
// ApiError that send() would throw.
struct ApiOutcome {
    std::optional<ApiResponse> response;
    std::optional<ApiError> failure;
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(HttpClientConfig config);

    const QString &baseUrl() const { return m_config.baseUrl; }
    const HttpHeaders &headers() const { return m_config.headers; }
    QByteArray header(const QByteArray &name) const { return headerValue(m_config.headers, name); }
    const HttpClientConfig &config() const { return m_config; }

    void addInterceptor(std::shared_ptr<ApiInterceptor> interceptor);
    // A client of the same server, transport and interceptors whose fixed
    // header name carries value instead (another business of the same
    // session, for one).
    std::shared_ptr<HttpClient> withHeader(const QByteArray &name, const QByteArray &value) const;

    QCoro::Task<ApiResponse> get(QString path);
    QCoro::Task<ApiResponse> get(QString path, QueryParams query);
    QCoro::Task<ApiResponse> get(QString path, QueryParams query, RequestOptions options);
    QCoro::Task<ApiResponse> post(QString path);
    QCoro::Task<ApiResponse> post(QString path, ApiBody body);
    QCoro::Task<ApiResponse> post(QString path, ApiBody body, RequestOptions options);
    QCoro::Task<ApiResponse> put(QString path, ApiBody body);
    QCoro::Task<ApiResponse> put(QString path, ApiBody body, RequestOptions options);
    QCoro::Task<ApiResponse> patch(QString path, ApiBody body);
    QCoro::Task<ApiResponse> patch(QString path, ApiBody body, RequestOptions options);
    QCoro::Task<ApiResponse> del(QString path);
    QCoro::Task<ApiResponse> del(QString path, ApiBody body, RequestOptions options);

    // Any method. For GET, options.query is the query.
    QCoro::Task<ApiResponse> send(QString method, QString path, ApiBody body, RequestOptions options);
    // The same request, its failure in the outcome instead of thrown, for a
    // caller that only reads it (a failure thrown at every level it passes
    // costs far more than the request when the server is out of reach).
    QCoro::Task<ApiOutcome> sendForOutcome(QString method, QString path, ApiBody body, RequestOptions options);

private:
    explicit HttpClient(HttpClientConfig config);
    ApiRequest request(QString method, QString path, ApiBody body, RequestOptions options) const;
    static QCoro::Task<ApiResponse> run(std::shared_ptr<HttpClient> client, ApiRequest request);
    static QCoro::Task<ApiOutcome> runForOutcome(std::shared_ptr<HttpClient> client, ApiRequest request);

    HttpClientConfig m_config;
    std::vector<std::shared_ptr<ApiInterceptor>> m_interceptors;
};

} // namespace kivo
