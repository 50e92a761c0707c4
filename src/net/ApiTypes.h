#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

// Query parameters in the order they are sent. The order is part of the
// request address (and so of the offline cache key): never sort them.
using QueryParams = std::vector<std::pair<QString, QString>>;

// Header names and values in the order they are sent.
using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// The value of a header (names compared without regard to case); empty when absent.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);
// Replaces every header of that name (any case) by one with the given value.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

// Request extras written by the client and its transport.
inline const QString kExtraServedFromOfflineCache = QStringLiteral("served_from_offline_cache");
inline const QString kExtraHttpTransport = QStringLiteral("kivo_http_transport");
// A read that needs no answer made up from the kept copy when the server
// cannot be reached (a background refresh of a copy the page already shows).
inline const QString kExtraNoKeptAnswer = QStringLiteral("kivo_no_kept_answer");

// Cancels a request in flight. Create one, hand it to the request's options and
// call cancel() (from the UI thread) to stop the request; the caller then
// receives a failure of kind cancel (or a cached answer for a GET).
class CancelToken : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic_bool m_cancelled{false};
};

// A file inside a multipart body.
struct MultipartFile {
    QString field;
    QString fileName;
    QByteArray contentType = QByteArrayLiteral("application/octet-stream");
    QByteArray data;
};

// A "multipart/form-data" body: text fields then files, each in the given order.
struct MultipartForm {
    std::vector<std::pair<QString, QString>> fields;
    std::vector<MultipartFile> files;
};

// The body of a request, already encoded: JSON (the usual case), a multipart
// form, raw bytes, or nothing.
class ApiBody {
public:
    ApiBody() = default;
    ApiBody(const QJsonObject &object);
    ApiBody(const QJsonArray &array);
    static ApiBody json(const QJsonValue &value);
    static ApiBody multipart(const MultipartForm &form);
    static ApiBody bytes(QByteArray data, QByteArray contentType);

    bool isNone() const { return !m_present; }
    const QByteArray &data() const { return m_data; }
    const QByteArray &contentType() const { return m_contentType; }
    // The JSON value the body was made from (undefined for other bodies).
    const QJsonValue &jsonValue() const { return m_json; }

private:
    bool m_present = false;
    QByteArray m_data;
    QByteArray m_contentType;
    QJsonValue m_json = QJsonValue(QJsonValue::Undefined);
};

// Per-request options. Time-outs left unset are the client's.
struct RequestOptions {
    std::optional<int> connectTimeoutMs;
    std::optional<int> sendTimeoutMs;
    std::optional<int> receiveTimeoutMs;
    // Query parameters of a request other than GET (GET takes them as an argument).
    QueryParams query;
    // Headers added to (or replacing) the client's headers for this request.
    HttpHeaders headers;
    QVariantMap extras;
    // Keep the answer as bytes only (files, PDFs): data stays null.
    bool rawBytes = false;
    std::shared_ptr<CancelToken> cancel;
};

// A request as the client and its interceptors see it.
struct ApiRequest {
    QString method;   // upper case: "GET", "POST", …
    QString baseUrl;  // the server address the client was built on
    QString path;     // as the caller gave it ("/api/v1/products")
    QueryParams query;
    QString url;      // the full address: base address, path and encoded query
    HttpHeaders headers;
    ApiBody body;
    QVariantMap extras;
    int connectTimeoutMs = 12000;
    int sendTimeoutMs = 12000;
    int receiveTimeoutMs = 12000;
    bool rawBytes = false;
    std::shared_ptr<CancelToken> cancel;

    // The path of the full address (base address path included), as sent.
    QString urlPath() const;
};

// A successful answer (status 2xx), or one made up from the offline cache.
struct ApiResponse {
    int status = 0;
    QString statusMessage;
    // The decoded body: a JSON value when the body is JSON, else its text;
    // null for an empty body or a raw-bytes request.
    QJsonValue data;
    QByteArray raw;
    HttpHeaders headers;
    // The request's extras ("served_from_offline_cache", "kivo_http_transport", …).
    QVariantMap extras;

    bool servedFromOfflineCache() const { return extras.value(kExtraServedFromOfflineCache).toBool(); }
    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
};

// The full address of a request: the base address, the path (absolute
// addresses are kept as given) and the query, each name and value
// percent-encoded, in the given order.
QString buildRequestUrl(const QString &baseUrl, const QString &path, const QueryParams &query);

// Decodes an answer body: JSON when it parses (and the content type does not
// say otherwise), else the text; null when empty.
QJsonValue decodeResponseBody(const QByteArray &body, const QByteArray &contentType);

// The JSON text of any JSON value (objects, arrays, texts, numbers, …).
QString jsonValueToText(const QJsonValue &value);
// Parses the JSON text of any value; ok is false when the text is not JSON.
QJsonValue jsonValueFromText(const QString &text, bool *ok = nullptr);
// The same from UTF-8 bytes. A list or an object is parsed where it lies,
// without a copy of the text; bytes that are not valid UTF-8 are read as
// jsonValueFromText reads them (each bad sequence a replacement character).
QJsonValue jsonValueFromUtf8(const QByteArray &utf8, bool *ok = nullptr);
// The value of a JSON text of the server (an answer, or the copy the device
// kept of it) as every reader of one takes it: jsonValueFromUtf8, with the
// labelled values of a request ("display") kept in the order they are
// written (withKeyOrder, core/JsonKeyOrder.h).
QJsonValue jsonAnswerFromUtf8(const QByteArray &utf8, bool *ok = nullptr);
// The text form of a body value: a text as itself, other JSON as its JSON
// text, null and undefined as the empty text.
QString bodyTextForm(const QJsonValue &value);

} // namespace kivo
