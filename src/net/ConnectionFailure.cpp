/*
 * Judges failed requests and puts them into words: whether a working server answered at all, which
 * text a person reads, and which technical line goes to the log. The judgements rest on the
 * status, kind, cause and body held in an ApiError, and the overloads for a stored exception
 * rethrow it and hand it to the overload for a reference. Texts for the user prefer the server's
 * own detail and otherwise fall back to a translation key or a fixed sentence. The diagnostic line
 * is put together from host, transport and cause. A short health request at the end tells whether
 * the API answers.
 */
#include "net/ConnectionFailure.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "core/JsonTypeError.h"
#include "core/ShownError.h"

#include <QRegularExpression>
#include <QUrl>

namespace kivo {

namespace {
// Also used as the first half of the offline unlock message, so it must remain a complete sentence
// to which another can be added.
const QString kCouldNotConnect =
    QStringLiteral("Kivo Revaz could not connect to the server. Check your internet connection and try again.");
const QString kTemporarilyUnavailable = QStringLiteral("Kivo Revaz server is temporarily unavailable. Please try again shortly.");
const QString kInvalidCredentials = QStringLiteral("Invalid email/phone or password");

// A missing status gives false, so a request that got no answer has to be recognised separately,
// as isConnectionFailure does through hasResponse().
bool isGatewayStatus(const std::optional<int> &status)
{
    return status && (*status == 502 || *status == 503 || *status == 504);
}

bool isHttpsAddress(const ApiError &error)
{
    return QUrl(error.request.url).scheme() == QLatin1String("https");
}

// The body's "detail" when it is a non-empty text, else empty.
QString detailText(const ApiError &error)
{
    if (!error.body.isObject())
        return {};
    const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
    return detail.isString() ? detail.toString() : QString();
}

// A JSON value as text: a text as itself, null as empty, anything else as JSON.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    return jsonValueToText(value);
}

// An exception_ptr cannot be inspected directly, so the error is rethrown to reach its type. A
// null pointer skips the throw and ends in the fallback, as does a thrown value that is not a
// std::exception. What fn itself throws leaves this function, because the handlers beside it do
// not catch it.
template<typename F>
auto withError(std::exception_ptr error, F &&fn, decltype(fn(std::declval<const std::exception &>())) fallback)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return fn(e);
    } catch (...) {
        // Not a std::exception: the fallback text stands for it.
    }
    return fallback;
}
} // namespace

// Only status 400 can qualify. With no body or a blank one, the https address of the request
// decides; a JSON object counts as a real refusal; other text counts only when it holds one of the
// two known phrases. So a 400 with an empty body from an https address gives true, and one with
// {"detail": "x"} gives false.
bool isPlainHttpToHttpsError(const ApiError &error)
{
    if (!error.status || *error.status != 400)
        return false;
    const QJsonValue &body = error.body;
    if (body.isUndefined() || body.isNull())
        return isHttpsAddress(error);
    if (body.isObject())
        return false;
    const QString text = bodyTextForm(body);
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("client sent an http request to an https server"))
        || lower.contains(QLatin1String("plain http request was sent to https port")))
        return true;
    // Text without either phrase means that a server answered in words of its own, so this remains
    // an ordinary 400.
    if (!text.trimmed().isEmpty())
        return false;
    return isHttpsAddress(error);
}

bool isConnectionFailure(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiError *>(&error);
    if (!api)
        return false;
    // Tested first because this failure does carry an answer: its status 400 would pass both tests
    // below and come out as false.
    if (isPlainHttpToHttpsError(*api))
        return true;
    if (!api->hasResponse())
        return true;
    return isGatewayStatus(api->status);
}

bool isConnectionFailure(std::exception_ptr error)
{
    return withError(error, [](const std::exception &e) { return isConnectionFailure(e); }, false);
}

// White space is collapsed before measuring, so line breaks cannot split a log line and the limit
// counts only what is kept. With max 48, a text of 60 characters becomes its first 45 and three
// dots.
QString clipDiag(const QString &text, int max)
{
    const QString simple = text.simplified();
    if (simple.size() > max)
        return simple.left(std::max(0, max - 3)) + QStringLiteral("...");
    return simple;
}

// Collects the parts in a fixed order and joins them with " | ". For a refused connection whose
// cause text ends in "(OS Error: Connection refused, errno = 111)", the parts after host and
// transport are "os=Connection refused(111)" and then the cause text clipped to 48 characters.
QString requestFailureSnippet(const ApiError &error)
{
    QStringList parts;
    QString host = QUrl(error.request.url).host().trimmed();
    // The base address stands in when the full one yields no host, and the word "api" when neither
    // does, so there is always a name after "to".
    if (host.isEmpty())
        host = QUrl(error.request.baseUrl).host().trimmed();
    if (host.isEmpty())
        host = QStringLiteral("api");
    parts << apiErrorKindName(error.kind) + QStringLiteral(" to ") + host;

    const QString transport = error.extras().value(kExtraHttpTransport).toString();
    if (!transport.isEmpty())
        parts << QStringLiteral("via ") + transport;

    // The first phrase is the wording curlFailure() gives a failed look-up. The argument must
    // already be in lower case, as the comparison is exact.
    const auto lookupFailed = [](const QString &lower) {
        return lower.contains(QLatin1String("failed host lookup")) || lower.contains(QLatin1String("nodename"));
    };
    switch (error.cause) {
    case ApiErrorCause::socket: {
        // Reads back the ending that socketText in curlFailure() adds to a cause, so the two
        // wordings must change together. Being static, the pattern is built once.
        static const QRegularExpression osError(QStringLiteral(R"(OS Error: ([^,]+), errno = (-?\d+))"));
        const auto match = osError.match(error.causeText);
        if (match.hasMatch())
            parts << QStringLiteral("os=") + clipDiag(match.captured(1), 40) + QLatin1Char('(') + match.captured(2) + QLatin1Char(')');
        if (lookupFailed(error.causeText.toLower()))
            parts << QStringLiteral("failedHostLookup");
        else
            parts << clipDiag(error.causeText, 48);
        break;
    }
    case ApiErrorCause::other:
        parts << clipDiag(error.causeText, 64);
        break;
    // Without a recorded cause the message is the only text left to describe the failure. A blank
    // one adds nothing, and the line ends with the host or transport.
    case ApiErrorCause::none: {
        if (error.message.trimmed().isEmpty())
            break;
        const QString lower = error.message.toLower();
        if (lookupFailed(lower))
            parts << QStringLiteral("failedHostLookup");
        else if (lower.contains(QLatin1String("certificate")) || error.kind == ApiErrorKind::badCertificate)
            parts << QStringLiteral("badCertificate");
        else
            parts << clipDiag(error.message, 48);
        break;
    }
    }
    return parts.join(QStringLiteral(" | "));
}

// Entries of a list that yield no text are dropped, so [{"msg": "field required"}, "too long",
// {"loc": 1}] gives "field required; too long".
QString serverRefusalDetail(const QJsonValue &body)
{
    if (!body.isObject())
        return QString();
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    if (detail.isString())
        return detail.toString().trimmed();
    if (!detail.isArray())
        return QString();
    QStringList texts;
    for (const QJsonValue &item : detail.toArray()) {
        QString text;
        if (item.isObject()) {
            const QJsonObject o = item.toObject();
            const QJsonValue msg = o.value(QStringLiteral("msg"));
            const QJsonValue message = o.value(QStringLiteral("message"));
            // The choice depends on the field being present, not on its content: an empty "msg"
            // still wins over "message", and the entry is then dropped.
            if (!msg.isNull() && !msg.isUndefined())
                text = textForm(msg);
            else if (!message.isNull() && !message.isUndefined())
                text = textForm(message);
        } else {
            text = textForm(item);
        }
        text = text.trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

QString apiFailureDiagnostic(const ApiError &error)
{
    QString text = requestFailureSnippet(error);
    if (error.status)
        text += QStringLiteral(" (HTTP %1)").arg(*error.status);
    return text;
}

QString apiFailureDiagnostic(const std::exception &error)
{
    // The cast picks the richer overload by the error's real type; the call with *api resolves to
    // the ApiError overload and does not come back here.
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return apiFailureDiagnostic(*api);
    return QString::fromUtf8(error.what());
}

QString apiFailureDiagnostic(std::exception_ptr error)
{
    return withError(error, [](const std::exception &e) { return apiFailureDiagnostic(e); }, QStringLiteral("Unknown error"));
}

// The status decides whenever there is one, and the kind only when no answer came. For example 503
// is temporarily unavailable, 500 could not complete the request and 404 did not accept it.
QString requestFailureKey(const ApiError &error)
{
    if (error.status) {
        const int status = *error.status;
        // Has to precede the split at 500 below, which would otherwise give 502, 503 and 504 the
        // general server error.
        if (isGatewayStatus(error.status))
            return QStringLiteral("server_temporarily_unavailable");
        if (isPlainHttpToHttpsError(error))
            return QStringLiteral("could_not_connect_to_server");
        return status >= 500 ? QStringLiteral("server_could_not_complete_the_request")
                             : QStringLiteral("server_did_not_accept_the_request");
    }
    switch (error.kind) {
    case ApiErrorKind::connectionTimeout:
    case ApiErrorKind::connectionError:
        return QStringLiteral("could_not_connect_to_server");
    case ApiErrorKind::sendTimeout:
    case ApiErrorKind::receiveTimeout:
        return QStringLiteral("server_took_too_long_to_answer");
    case ApiErrorKind::badCertificate:
        return QStringLiteral("server_certificate_not_trusted");
    case ApiErrorKind::cancel:
        return QStringLiteral("request_stopped_before_it_finished");
    // Named one by one instead of under a default, so that a compiler can warn when a new kind has
    // no case.
    case ApiErrorKind::badResponse:
    case ApiErrorKind::unknown:
        break;
    }
    return QStringLiteral("could_not_connect_to_server");
}

QString apiFailureDetail(const std::exception &error)
{
    // A failure of the application's own words reads in the user's language.
    if (const auto *shown = dynamic_cast<const ShownError *>(&error))
        return trContext(nullptr, shown->key(), shown->params());
    // This text is already finished and is returned as it is, with no look-up by key.
    if (const auto *shown = dynamic_cast<const ShownText *>(&error))
        return shown->text();
    const auto *api = dynamic_cast<const ApiError *>(&error);
    if (!api) {
        // A library's or the program's own English is for the log.
        qCWarning(lcNet).noquote() << "failure shown as a general one:" << error.what();
        // An answer of an unexpected shape gets a text of its own; what remains shares the general
        // one.
        return trContext(nullptr, dynamic_cast<const JsonTypeError *>(&error)
                                      ? QStringLiteral("the_server_sent_an_answer_this_page_cannot_read")
                                      : QStringLiteral("something_went_wrong"));
    }
    const QString detail = serverRefusalDetail(api->body);
    if (!detail.isEmpty())
        return detail;
    // What the transport said is for the log; the user reads what happened
    // in their language.
    qCInfo(lcNet).noquote() << "request failed:" << apiFailureDiagnostic(*api);
    // Filled only when an answer came, so keys chosen by kind alone get no "status" value.
    TrParams params;
    if (api->status)
        params.emplace_back(QStringLiteral("status"), QString::number(*api->status));
    return trContext(nullptr, requestFailureKey(*api), params);
}

QString apiFailureDetail(std::exception_ptr error)
{
    // The fallback is an argument, so it is translated before the error is examined, even when it
    // is not used.
    return withError(error, [](const std::exception &e) { return apiFailureDetail(e); },
                     trContext(nullptr, QStringLiteral("something_went_wrong")));
}

// Uses detailText(), which accepts only a "detail" that is text. A refusal whose detail is a list
// therefore ends in one of the fixed sentences, unlike in apiFailureDetail().
QString onlineLoginFailureMessage(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiError *>(&error);
    if (!api)
        return QStringLiteral("Could not sign in. Check your details and connection.");
    const QString detail = detailText(*api);
    if (api->status) {
        switch (*api->status) {
        // A detail that touches on credentials is replaced by the fixed sentence, and so is an
        // empty one. "Business suspended" is shown as it is, while "Invalid phone number" becomes
        // the credentials text.
        case 400: {
            const QString lower = detail.toLower();
            static const char *const credentialWords[] = {"password", "invalid", "credential", "email", "phone"};
            bool mentionsCredentials = false;
            for (const char *word : credentialWords)
                mentionsCredentials = mentionsCredentials || lower.contains(QLatin1String(word));
            if (!detail.isEmpty() && !mentionsCredentials)
                return detail;
            return kInvalidCredentials;
        }
        case 401:
            return kInvalidCredentials;
        case 403:
            return detail.isEmpty() ? QStringLiteral("This account has no active business.") : detail;
        case 502:
        case 503:
        case 504:
            return kTemporarilyUnavailable;
        // Other statuses, such as 404 or 500, go on to the detail below and then to the general
        // sentence.
        default:
            break;
        }
    } else {
        return kCouldNotConnect;
    }
    if (!detail.isEmpty())
        return detail;
    return QStringLiteral("We could not sign you in right now. Please check your details and try again.");
}

QString onlineLoginFailureMessage(std::exception_ptr error)
{
    return withError(error, [](const std::exception &e) { return onlineLoginFailureMessage(e); },
                     QStringLiteral("Could not sign in. Check your details and connection."));
}

// A gateway answer shows that the network works, so it is tested before the device's own report.
// The hint about signing in online first is added only when the device reports no network.
QString offlineUnlockUnavailableMessage(bool deviceReportsNetwork, const ApiError &failure)
{
    if (isGatewayStatus(failure.status))
        return kTemporarilyUnavailable;
    if (deviceReportsNetwork)
        return kCouldNotConnect;
    return kCouldNotConnect + QStringLiteral(" Offline unlock unavailable — sign in once online first.");
}

QCoro::Task<bool> isApiReachable(AppState &state)
{
    try {
        // The connect time-out is left unset, so the client's configured one still applies besides
        // these two.
        RequestOptions options;
        options.sendTimeoutMs = 8000;
        options.receiveTimeoutMs = 8000;
        QueryParams query;
        const ApiResponse response = co_await state.api().get(kHealthPath, query, options);
        // A status outside 200 to 299 arrives as an exception and is handled below; this
        // comparison also turns down other successes such as 204.
        co_return response.status == 200;
    } catch (...) {
        // Any failure of the health check counts as a server not reachable.
        qCDebug(lcNet, "health check failed: %s", qPrintable(failureText(std::current_exception())));
        co_return false;
    }
}

} // namespace kivo
