#pragma once

#include "net/ApiError.h"

#include <QCoroTask>
#include <QString>
#include <exception>

namespace kivo {

class AppState;

// Whether an HTTP client failure is the server's answer to plain HTTP sent
// to an HTTPS port.
bool isPlainHttpToHttpsError(const ApiError &error);

// Whether a failed request never reached a working server: no answer at all,
// an answer 502, 503 or 504, or plain HTTP sent to an HTTPS port. Only such a
// failure sends a screen down its offline path. Any other error: false.
bool isConnectionFailure(const std::exception &error);
bool isConnectionFailure(std::exception_ptr error);

// The server's own words in a refusal body: "detail" as text, or the "msg"
// (else "message") of each entry of a "detail" list joined by "; ". Empty
// when the body says nothing.
QString serverRefusalDetail(const QJsonValue &body);

// The text shown for a failed request: the server's own words ("detail")
// when it gives some, whole and as plain text; else what happened in the
// application's language (no connection, no answer in time, the server's
// error with its status), the transport's text going to the log. A failure
// in the application's own words (ShownError) reads in the language; any
// other error gives its own text.
QString apiFailureDetail(const std::exception &error);
QString apiFailureDetail(std::exception_ptr error);

// The text key apiFailureDetail shows for a request failure without the
// server's words (its "status" value is the HTTP status, when there was one).
QString requestFailureKey(const ApiError &error);

// The technical text of a failure, for logs and diagnostics only: kind, host,
// transport, cause and " (HTTP <status>)"; another error's own text.
QString apiFailureDiagnostic(const ApiError &error);
QString apiFailureDiagnostic(const std::exception &error);
QString apiFailureDiagnostic(std::exception_ptr error);

// The diagnostic text of a failure: kind and host, transport, cause.
QString requestFailureSnippet(const ApiError &error);

// White space collapsed and trimmed, cut to at most max characters (ending in "...").
QString clipDiag(const QString &text, int max);

// The text shown when an online sign-in fails.
QString onlineLoginFailureMessage(const std::exception &error);
QString onlineLoginFailureMessage(std::exception_ptr error);

// The text shown when a sign-in failed online and no offline sign-in matched.
QString offlineUnlockUnavailableMessage(bool deviceReportsNetwork, const ApiError &failure);

// GET "/health" through the shared client (8 s send and receive time-outs):
// true exactly when the answer's status is 200.
QCoro::Task<bool> isApiReachable(AppState &state);

} // namespace kivo
