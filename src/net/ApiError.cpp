/*
 * Puts a failed request into words: what() builds on text(), which in turn starts with the kind's
 * name.
 */
#include "net/ApiError.h"

namespace kivo {

QString apiErrorKindName(ApiErrorKind kind)
{
    switch (kind) {
    case ApiErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case ApiErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case ApiErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case ApiErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case ApiErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case ApiErrorKind::cancel:
        return QStringLiteral("cancel");
    case ApiErrorKind::connectionError:
        return QStringLiteral("connectionError");
    // Without a default case a compiler that checks enum switches can point out a new kind; a
    // value outside the list also ends as "unknown".
    case ApiErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

ApiError::ApiError(ApiErrorKind k, ApiRequest r, QString m) : kind(k), request(std::move(r)), message(std::move(m)) {}

QString ApiError::text() const
{
    QString out = apiErrorKindName(kind) + QLatin1Char(' ') + request.method + QLatin1Char(' ') + request.url;
    if (status)
        out += QStringLiteral(" (HTTP %1)").arg(*status);
    // The underlying cause wins over the message, and just one of them is added: a 404 with the
    // message "gone" and no cause ends in " (HTTP 404): gone".
    if (!causeText.isEmpty())
        out += QStringLiteral(": ") + causeText;
    else if (!message.isEmpty())
        out += QStringLiteral(": ") + message;
    return out;
}

const char *ApiError::what() const noexcept
{
    try {
        // The text is kept in a member so that the returned pointer outlives this call; it holds
        // until the next what() on the same object or its destruction.
        m_what = text().toStdString();
    } catch (const std::exception &) {
        // The text could not be built (no memory left): a fixed text names
        // the failure; what() must not throw nor log.
        return "HTTP request failed";
    }
    return m_what.c_str();
}

} // namespace kivo
