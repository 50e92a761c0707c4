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

// The one-line text shown for a failed request: the server's "detail" when
// it gives one, else a diagnostic snippet and " (HTTP <status>)" when there
// was an answer. Any other error gives its own text.
QString apiFailureDetail(const std::exception &error);
QString apiFailureDetail(std::exception_ptr error);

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
