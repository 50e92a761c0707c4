/*
 * Turns request parts into bytes and addresses on the way out, and answer bytes into JSON values
 * on the way back. Body factories fill an ApiBody once, with its content type, so a sender needs
 * only its bytes. Decoding runs from decodeResponseBody through jsonAnswerFromUtf8 to
 * jsonValueFromUtf8, which falls back to jsonValueFromText for whatever it can't parse directly.
 * Parse failures are reported through the ok flag and an undefined value, so a valid JSON null
 * stays distinct from bad text.
 */
#include "net/ApiTypes.h"

#include "core/JsonKeyOrder.h"

#include "core/Async.h"

#include <QJsonDocument>
#include <QUrl>

namespace kivo {

// The first match wins when a name occurs more than once.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The new entry goes to the end, even when it replaces an earlier one. Don't pass references into
// the same list: the erase runs before name and value are copied.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    std::erase_if(headers, [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.emplace_back(name, value);
}

void CancelToken::cancel()
{
    // The exchange lets just one call see false, so the signal is emitted once even if calls race.
    if (m_cancelled.exchange(true))
        return;
    Q_EMIT cancelled();
}

ApiBody::ApiBody(const QJsonObject &object) : ApiBody(json(object)) {}
ApiBody::ApiBody(const QJsonArray &array) : ApiBody(json(array)) {}

ApiBody ApiBody::json(const QJsonValue &value)
{
    ApiBody body;
    body.m_present = true;
    body.m_json = value;
    // An undefined value is sent as the text null, and the body still counts as present.
    body.m_data = jsonValueToText(value).toUtf8();
    body.m_contentType = QByteArrayLiteral("application/json");
    return body;
}

namespace {
// Quotes a multipart parameter, keeping the header on one line.
QByteArray quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Backslashes must be doubled first; otherwise those added before quotes would be doubled too.
    // A name a"b becomes a\"b.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}
} // namespace

ApiBody ApiBody::multipart(const MultipartForm &form)
{
    const QByteArray boundary = "kivo-form-" + newUuidV4().remove(QLatin1Char('-')).toLatin1();
    QByteArray data;
    for (const auto &[name, value] : form.fields) {
        data += "--" + boundary + "\r\n";
        data += "Content-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n";
        data += value.toUtf8() + "\r\n";
    }
    for (const auto &file : form.files) {
        data += "--" + boundary + "\r\n";
        data += "Content-Disposition: form-data; name=" + quoted(file.field) + "; filename=" + quoted(file.fileName) + "\r\n";
        data += "Content-Type: " + (file.contentType.isEmpty() ? QByteArray("application/octet-stream") : file.contentType) + "\r\n\r\n";
        data += file.data + "\r\n";
    }
    // The closing boundary carries two extra dashes and is written even for a form with no parts.
    data += "--" + boundary + "--\r\n";
    return bytes(data, "multipart/form-data; boundary=" + boundary);
}

ApiBody ApiBody::bytes(QByteArray data, QByteArray contentType)
{
    ApiBody body;
    body.m_present = true;
    body.m_data = std::move(data);
    body.m_contentType = std::move(contentType);
    return body;
}

QString ApiRequest::urlPath() const { return QUrl(url).path(QUrl::FullyEncoded); }

QString buildRequestUrl(const QString &baseUrl, const QString &path, const QueryParams &query)
{
    QString url;
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
        url = path;
    } else {
        QString base = baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = base + (path.startsWith(QLatin1Char('/')) || path.isEmpty() ? path : QLatin1Char('/') + path);
    }
    if (query.empty())
        return url;
    QString encoded;
    for (const auto &[name, value] : query) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        // Encoding keeps a & or = inside a value from splitting the pair: name q with value 1&2
        // becomes q=1%262.
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // A path may already carry a query, which is then extended with &.
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded;
}

QString jsonValueToText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined())
        return QStringLiteral("null");
    // A scalar: write it inside a list and take the list's brackets off.
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    // The number 5 is written as [5], and dropping the first and last characters leaves 5.
    return text.mid(1, text.size() - 2);
}

QJsonValue jsonValueFromUtf8(const QByteArray &utf8, bool *ok)
{
    // A list or an object (every answer of a list, every kept copy) is a
    // document of its own: parsed as it lies. A scalar, or bytes the parser
    // refuses (other text, or bad UTF-8 that the text form mends), take the
    // path of the text form.
    qsizetype first = 0;
    while (first < utf8.size() && (utf8.at(first) == ' ' || utf8.at(first) == '\n' || utf8.at(first) == '\r' || utf8.at(first) == '\t'))
        ++first;
    if (first < utf8.size() && (utf8.at(first) == '[' || utf8.at(first) == '{')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error == QJsonParseError::NoError) {
            if (ok)
                *ok = true;
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
    }
    return jsonValueFromText(QString::fromUtf8(utf8), ok);
}

QJsonValue jsonAnswerFromUtf8(const QByteArray &utf8, bool *ok)
{
    bool parsed = false;
    const QJsonValue value = jsonValueFromUtf8(utf8, &parsed);
    if (ok)
        *ok = parsed;
    // The labelled values of a request ("display") are shown in the order
    // the server wrote them, which decoding alone would lose.
    return parsed ? withKeyOrder(utf8, value, QStringLiteral("display")) : value;
}

QJsonValue jsonValueFromText(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    QJsonParseError error;
    // Wrapping lets a bare scalar parse as a document. The size check then refuses empty text,
    // which gives no elements, and 1,2, which gives two.
    const QByteArray wrapped = '[' + text.toUtf8() + ']';
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    if (ok)
        *ok = true;
    return doc.array().at(0);
}

QJsonValue decodeResponseBody(const QByteArray &body, const QByteArray &contentType)
{
    // An empty body gives null, but one of only whitespace is kept as text.
    if (body.trimmed().isEmpty())
        return body.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(body));
    const QByteArray type = contentType.toLower();
    // A type naming json is never treated as text, so text/json is still parsed. A missing type is
    // parsed as well, while a text/plain body of 123 stays the text 123.
    const bool saysText = !type.isEmpty() && !type.contains("json") && (type.startsWith("text/") || type.contains("html") || type.contains("xml"));
    if (!saysText) {
        bool ok = false;
        const QJsonValue value = jsonAnswerFromUtf8(body, &ok);
        if (ok)
            return value;
    }
    return QJsonValue(QString::fromUtf8(body));
}

QString bodyTextForm(const QJsonValue &value)
{
    // Returned directly because jsonValueToText would add quotes and escapes.
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    return jsonValueToText(value);
}

} // namespace kivo
