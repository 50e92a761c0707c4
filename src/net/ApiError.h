#pragma once

#include "net/ApiTypes.h"

#include <exception>
#include <optional>
#include <string>

namespace kivo {

// What went wrong with a request. Every kind but badResponse means that no
// answer arrived.
enum class ApiErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse, // the server answered with a status other than 2xx
    cancel,
    connectionError,
    unknown,
};

// The kind's name as shown in failure texts ("connectionTimeout", …).
QString apiErrorKindName(ApiErrorKind kind);

// The underlying error behind a failure without an answer.
enum class ApiErrorCause {
    none,
    socket, // the socket layer: look-up, refused, reset or closed connection
    other,  // anything else, such as a TLS failure
};

// The failure of a request made through the HTTP client; thrown by every
// server call. Screens catch it and tell connection failures apart with
// isConnectionFailure().
class ApiError : public std::exception {
public:
    ApiError() = default;
    ApiError(ApiErrorKind kind, ApiRequest request, QString message = {});

    ApiErrorKind kind = ApiErrorKind::unknown;
    // The request: method, full address, server address, path and extras
    // (among them "kivo_http_transport").
    ApiRequest request;

    // The answer, when one arrived.
    std::optional<int> status;
    QString statusMessage;
    QJsonValue body = QJsonValue(QJsonValue::Undefined); // decoded JSON, or text
    QByteArray rawBody;
    HttpHeaders responseHeaders;

    // The underlying error (host-lookup failures read "Failed host lookup: '<host>'").
    ApiErrorCause cause = ApiErrorCause::none;
    QString causeText;
    // The failure's own message.
    QString message;

    bool hasResponse() const { return status.has_value(); }
    const QVariantMap &extras() const { return request.extras; }
    QString text() const;
    const char *what() const noexcept override;

private:
    mutable std::string m_what;
};

} // namespace kivo
