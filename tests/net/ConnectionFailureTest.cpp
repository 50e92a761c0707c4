/*
 * Hand-built request failures go through the functions that classify them and put them into words,
 * and each result is compared with a fixed answer. The errors come from the small builders below,
 * so no request is made. Most tests walk a table of cases and name the failing row. The language
 * test alone needs a running app state, which it registers on the application object and removes
 * at the end. Technical text meant for the log and sentences meant for the screen are checked
 * apart.
 */
#include "net/NetTestSupport.h"

#include "net/ConnectionFailure.h"
#include "core/ShownError.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivo;
using namespace kivo::test;

namespace {

// Compared in full by the sign-in and offline-unlock tests, so a change of wording must be made
// here too.
const QString kCouldNotConnect = "Kivo Revaz could not connect to the server. Check your internet connection and try again.";
const QString kUnavailable = "Kivo Revaz server is temporarily unavailable. Please try again shortly.";
const QString kInvalid = "Invalid email/phone or password";

// The base address stays the same whatever the url, so a test can pass an empty url and see the
// host taken from the base. An empty transport leaves the extra out altogether, which removes the
// "via" part from the diagnostic.
ApiRequest requestTo(const QString &url, const QString &transport = "ipv4")
{
    ApiRequest r;
    r.method = "GET";
    r.url = url;
    r.baseUrl = "https://api.example.com";
    if (!transport.isEmpty())
        r.extras.insert("kivo_http_transport", transport);
    return r;
}

// An error for a server that did answer. The status message is given both as the error's message
// and as its status message.
ApiError answered(int status, const QJsonValue &body, const QString &url = "https://api.example.com/api/v1/x", const QString &statusMessage = {})
{
    ApiError e(ApiErrorKind::badResponse, requestTo(url), statusMessage);
    e.status = status;
    e.statusMessage = statusMessage;
    e.body = body;
    return e;
}

// An error for a request that got no answer: status and body stay unset. The cause text and the
// message are separate inputs because the diagnostic may draw on either one.
ApiError unanswered(ApiErrorKind kind, ApiErrorCause cause, const QString &causeText, const QString &message,
                    const QString &url = "https://api.example.com/api/v1/x", const QString &transport = "ipv4")
{
    ApiError e(kind, requestTo(url, transport), message);
    e.cause = cause;
    e.causeText = causeText;
    return e;
}

// JSON null stands for an answer that came without a body.
const QJsonValue kNoBody(QJsonValue::Null);

} // namespace

// Two questions are asked of each error. In this table a plain-HTTP error also counts as a
// connection failure, but not the other way round: a 503 is a connection failure only.
TEST(ConnectionFailure, WhatCountsAsNeverReachingAWorkingServer)
{
    struct Case {
        const char *name;
        ApiError error;
        bool connection;
        bool plainHttp;
    };
    const QString http = "http://api.example.com/api/v1/x";
    // A 400 counts when its text or list holds one of the two known sentences, in any letter case;
    // inside an object it does not. A blank 400 is judged by the address: from https it counts,
    // from http it is an ordinary refusal. The sentence means nothing with status 500. Of the 5xx
    // rows, 502, 503 and 504 count as no connection, while 500 and 501 do not.
    const Case cases[] = {
        {"the HTTPS server's sentence", answered(400, QJsonValue("Client sent an HTTP request to an HTTPS server.\n")), true, true},
        {"the sentence in capitals", answered(400, QJsonValue("CLIENT SENT AN HTTP REQUEST TO AN HTTPS SERVER")), true, true},
        {"the proxy's sentence", answered(400, QJsonValue("<html>The plain HTTP request was sent to HTTPS port</html>")), true, true},
        {"the sentence inside a JSON object", answered(400, QJsonObject{{"detail", "client sent an http request to an https server"}}), false, false},
        {"the sentence inside a list", answered(400, QJsonArray{"client sent an http request to an https server"}), true, true},
        {"another 400 text", answered(400, QJsonValue("Bad Request")), false, false},
        {"empty 400 from an https address", answered(400, kNoBody), true, true},
        {"empty 400 from an http address", answered(400, kNoBody, http), false, false},
        {"blank 400 from an https address", answered(400, QJsonValue("  \n")), true, true},
        {"blank 400 from an http address", answered(400, QJsonValue("  \n"), http), false, false},
        {"the sentence with another status", answered(500, QJsonValue("Client sent an HTTP request to an HTTPS server.")), false, false},
        {"401", answered(401, QJsonObject{{"detail", "x"}}), false, false},
        {"500", answered(500, kNoBody), false, false},
        {"501", answered(501, kNoBody), false, false},
        {"502", answered(502, kNoBody), true, false},
        {"503", answered(503, QJsonObject{{"detail", "maintenance"}}), true, false},
        {"504", answered(504, kNoBody), true, false},
        {"connect time-out", unanswered(ApiErrorKind::connectionTimeout, ApiErrorCause::none, {}, "slow"), true, false},
        {"send time-out", unanswered(ApiErrorKind::sendTimeout, ApiErrorCause::none, {}, "slow"), true, false},
        {"receive time-out", unanswered(ApiErrorKind::receiveTimeout, ApiErrorCause::none, {}, "slow"), true, false},
        {"certificate", unanswered(ApiErrorKind::badCertificate, ApiErrorCause::other, "bad cert", {}), true, false},
        {"cancelled", unanswered(ApiErrorKind::cancel, ApiErrorCause::none, {}, "cancelled"), true, false},
        {"refused", unanswered(ApiErrorKind::connectionError, ApiErrorCause::socket, "refused", {}), true, false},
        {"unknown", unanswered(ApiErrorKind::unknown, ApiErrorCause::other, "odd", {}), true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isConnectionFailure(c.error), c.connection) << c.name;
        EXPECT_EQ(isPlainHttpToHttpsError(c.error), c.plainHttp) << c.name;
        // Wrapping the error in an exception pointer must not change the verdict.
        EXPECT_EQ(isConnectionFailure(std::make_exception_ptr(c.error)), c.connection) << c.name;
    }
    // Failures of other types are not connection failures. The thrown int is not even a
    // std::exception, so unpacking the pointer has to cope with that as well.
    EXPECT_FALSE(isConnectionFailure(std::runtime_error("disk full")));
    EXPECT_FALSE(isConnectionFailure(std::make_exception_ptr(42)));
}

// The server's own reason comes first; where it gives none, the expected text is the technical
// diagnostic.
TEST(ConnectionFailure, FailureDetailPrefersTheServersReason)
{
    // One entry of each kind: "msg" is trimmed, "message" is accepted too, bare text is kept and
    // the number becomes "7". The object with only "loc" adds nothing, not even a separator, so
    // the result has four parts joined by "; ".
    const QJsonArray mixed{QJsonObject{{"msg", " field required "}}, QJsonObject{{"message", "too short"}}, "bare text",
                           QJsonObject{{"loc", "body"}}, 7};
    struct Case {
        const char *name;
        ApiError error;
        QString text;
    };
    // The diagnostic reads: kind, host without port, transport, reason, then the HTTP status if
    // there was an answer. Long reasons are clipped with the dots counted in: the refused row
    // keeps 45 characters plus "..." for 48, the certificate row 61 plus "..." for 64. Known
    // look-up and certificate texts shrink to one word, even when they stand only in the message.
    const Case cases[] = {
        {"detail text, trimmed", answered(409, QJsonObject{{"detail", "  Out of stock \n"}}), "Out of stock"},
        {"detail list", answered(422, QJsonObject{{"detail", mixed}}), "field required; too short; bare text; 7"},
        {"blank detail falls through", answered(409, QJsonObject{{"detail", "   "}}, "https://api.example.com/x", "Conflict"),
         "badResponse to api.example.com | via ipv4 | Conflict (HTTP 409)"},
        {"detail list of blanks falls through", answered(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", " "}}, QJsonObject()}}}),
         "badResponse to api.example.com | via ipv4 (HTTP 422)"},
        {"empty detail list", answered(422, QJsonObject{{"detail", QJsonArray()}}), "badResponse to api.example.com | via ipv4 (HTTP 422)"},
        {"detail of another type", answered(400, QJsonObject{{"detail", 5}}), "badResponse to api.example.com | via ipv4 (HTTP 400)"},
        {"text body", answered(500, QJsonValue("Internal Server Error"), "https://api.example.com/x", "Internal Server Error"),
         "badResponse to api.example.com | via ipv4 | Internal Server Error (HTTP 500)"},
        {"failed host lookup",
         unanswered(ApiErrorKind::connectionError, ApiErrorCause::socket, "Failed host lookup: 'api.example.com'", "lookup", "https://api.example.com/x",
                    "io-default"),
         "connectionError to api.example.com | via io-default | failedHostLookup"},
        {"refused, with the socket layer's error",
         unanswered(ApiErrorKind::connectionError, ApiErrorCause::socket,
                    "Failed to connect to 127.0.0.1 port 5: Couldn't connect to server (OS Error: Connection refused, errno = 111)", {},
                    "http://127.0.0.1:5/x"),
         "connectionError to 127.0.0.1 | via ipv4 | os=Connection refused(111) | Failed to connect to 127.0.0.1 port 5: Couldn..."},
        {"time-out without an underlying error",
         unanswered(ApiErrorKind::receiveTimeout, ApiErrorCause::none, {}, "The answer took longer than 12000 ms to arrive"),
         "receiveTimeout to api.example.com | via ipv4 | The answer took longer than 12000 ms to arrive"},
        {"certificate error text",
         unanswered(ApiErrorKind::badCertificate, ApiErrorCause::other, "SSL certificate problem: self-signed certificate in certificate chain", {}),
         "badCertificate to api.example.com | via ipv4 | SSL certificate problem: self-signed certificate in certifica..."},
        {"certificate kind, message only", unanswered(ApiErrorKind::badCertificate, ApiErrorCause::none, {}, "handshake refused"),
         "badCertificate to api.example.com | via ipv4 | badCertificate"},
        {"certificate in the message", unanswered(ApiErrorKind::unknown, ApiErrorCause::none, {}, "CERTIFICATE_VERIFY_FAILED"),
         "unknown to api.example.com | via ipv4 | badCertificate"},
        {"look-up in the message", unanswered(ApiErrorKind::connectionError, ApiErrorCause::none, {}, "nodename nor servname provided"),
         "connectionError to api.example.com | via ipv4 | failedHostLookup"},
        {"no message, no transport, host from the server address", unanswered(ApiErrorKind::cancel, ApiErrorCause::none, {}, " ", "", ""),
         "cancel to api.example.com"},
    };
    for (const auto &c : cases) {
        // The server's words are shown; without them the technical text is
        // the log's, and the screen reads what happened in its language.
        const bool serverWords = !serverRefusalDetail(c.error.body).isEmpty();
        const QString shown = apiFailureDetail(c.error);
        // The expected text belongs to the detail function for rows with server words and to the
        // diagnostic for the rest. The second check repeats this through an exception pointer.
        EXPECT_EQ(serverWords ? shown : apiFailureDiagnostic(c.error), c.text) << c.name;
        EXPECT_EQ(serverWords ? apiFailureDetail(std::make_exception_ptr(c.error))
                              : apiFailureDiagnostic(std::make_exception_ptr(c.error)),
                  c.text)
            << c.name;
        if (!serverWords) {
            // Without server words, neither the error kind nor the host may show up in the
            // sentence on the screen.
            EXPECT_FALSE(shown.contains(apiErrorKindName(c.error.kind))) << c.name << ": " << shown.toStdString();
            EXPECT_FALSE(shown.contains("api.example.com")) << c.name << ": " << shown.toStdString();
        }
    }

    ApiError hostless = unanswered(ApiErrorKind::connectionError, ApiErrorCause::none, {}, {}, "", "");
    // The builder fills in a base address, so it must be cleared to leave no host at all; the
    // diagnostic then says "api".
    hostless.request.baseUrl.clear();
    EXPECT_EQ(apiFailureDiagnostic(hostless), "connectionError to api");
    // Another failure's own English goes to the log; the screen reads a
    // general failure in the language, or the text a page gave in it.
    EXPECT_EQ(apiFailureDetail(std::runtime_error("Disk full")), "Something went wrong.");
    EXPECT_EQ(apiFailureDetail(ShownText(QString::fromUtf8("Meza haikufunguka"))), QString::fromUtf8("Meza haikufunguka"));
}

// Each failure maps to one text key, and the shown sentence must be that key's translation in the
// language currently set.
TEST(ConnectionFailure, AFailureWithoutTheServersWordsIsToldInTheUsersLanguage)
{
    TestApp app;
    // apiFailureDetail takes no language argument, so it can only follow the provider through this
    // registered state.
    setAppStateContext(QCoreApplication::instance(), app.state.get());
    struct Case {
        const char *name;
        ApiError error;
        const char *key;
        const char *status;
    };
    // A null status marks sentences that carry no number. The 409 with a blank detail counts as
    // having no words, and the HTML page of the 500 is not shown; both give their status instead.
    // A 503 has its own sentence without a number, and plain HTTP sent to HTTPS reads like a
    // refused connection.
    const Case cases[] = {
        {"refused connection",
         unanswered(ApiErrorKind::connectionError, ApiErrorCause::socket, "Connection refused (OS Error: Connection refused, errno = 111)", {}),
         "could_not_connect_to_server", nullptr},
        {"connect time-out", unanswered(ApiErrorKind::connectionTimeout, ApiErrorCause::none, {}, "slow"), "could_not_connect_to_server", nullptr},
        {"receive time-out",
         unanswered(ApiErrorKind::receiveTimeout, ApiErrorCause::none, {}, "The answer took longer than 10000 ms to arrive"),
         "server_took_too_long_to_answer", nullptr},
        {"send time-out", unanswered(ApiErrorKind::sendTimeout, ApiErrorCause::none, {}, "slow"), "server_took_too_long_to_answer", nullptr},
        {"certificate", unanswered(ApiErrorKind::badCertificate, ApiErrorCause::other, "SSL certificate problem", {}),
         "server_certificate_not_trusted", nullptr},
        {"cancelled", unanswered(ApiErrorKind::cancel, ApiErrorCause::none, {}, "cancelled"), "request_stopped_before_it_finished", nullptr},
        {"refusal without words", answered(409, QJsonObject{{"detail", "  "}}, "http://127.0.0.2/x"), "server_did_not_accept_the_request", "409"},
        {"server error page", answered(500, QJsonValue("<html>Internal Server Error</html>")), "server_could_not_complete_the_request", "500"},
        {"gateway", answered(503, kNoBody), "server_temporarily_unavailable", nullptr},
        {"plain HTTP to HTTPS", answered(400, QJsonValue("Client sent an HTTP request to an HTTPS server.")),
         "could_not_connect_to_server", nullptr},
    };
    for (const char *language : {"sw", "fr", "ar", "en"}) {
        app.state->languageProvider().set(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            // The key depends on the error alone, so it stays the same in all four languages.
            EXPECT_EQ(requestFailureKey(c.error), QString::fromLatin1(c.key));
            TrParams params;
            if (c.status)
                params.emplace_back(QStringLiteral("status"), QString::fromLatin1(c.status));
            const QString shown = apiFailureDetail(c.error);
            EXPECT_EQ(shown, tr(QString::fromLatin1(language), QString::fromLatin1(c.key), params));
            if (c.status) {
                // If a translation lacked its status placeholder, both sides of the comparison
                // above would lack the number and still be equal. This check catches that.
                EXPECT_TRUE(shown.contains(QString::fromLatin1(c.status))) << shown.toStdString();
            }
            // Fragments of the causes, messages, addresses and bodies used in the table; none may
            // leak into a sentence.
            for (const char *technical : {"to 127", "ms to arrive", "HTTP", "<html>", "OS Error", "SSL", "errno"})
                EXPECT_FALSE(shown.contains(QString::fromLatin1(technical))) << technical << " in " << shown.toStdString();
        }
    }
    // The registered pointer must go before `app` is destroyed at the end of the test, or it would
    // point to a state that no longer exists.
    setAppStateContext(QCoreApplication::instance(), nullptr);
}

// The limit includes the dots: 100 characters clipped to 48 become 45 plus "...". A text of
// exactly 48 stays whole, and runs of white space become one space, with none left at the ends.
TEST(ConnectionFailure, ClipDiag)
{
    const QString hundred = QString("x").repeated(100);
    EXPECT_EQ(clipDiag(hundred, 48), QString("x").repeated(45) + "...");
    EXPECT_EQ(clipDiag(hundred, 48).size(), 48);
    const QString exact = QString("y").repeated(48);
    EXPECT_EQ(clipDiag(exact, 48), exact);
    EXPECT_EQ(clipDiag("  a \n\t b  ", 48), "a b");
}

TEST(ConnectionFailure, OnlineSignInTexts)
{
    struct Case {
        const char *name;
        ApiError error;
        QString text;
    };
    // A 400 whose reason mentions the password, credentials, e-mail, phone or "invalid", in any
    // letter case, gives the one general sentence, as does a 400 without a reason. A 401 gives it
    // even when the reason is "Account suspended", which a 400 would show. The gateway statuses
    // ignore their detail, while 403 and 500 show theirs if there is one.
    const Case cases[] = {
        {"400 with a reason about something else", answered(400, QJsonObject{{"detail", "Account suspended"}}), "Account suspended"},
        {"400 about the password", answered(400, QJsonObject{{"detail", "Wrong PASSWORD"}}), kInvalid},
        {"400 invalid", answered(400, QJsonObject{{"detail", "Invalid data"}}), kInvalid},
        {"400 credentials", answered(400, QJsonObject{{"detail", "Bad credentials"}}), kInvalid},
        {"400 e-mail", answered(400, QJsonObject{{"detail", "Email not verified"}}), kInvalid},
        {"400 phone", answered(400, QJsonObject{{"detail", "Phone missing"}}), kInvalid},
        {"400 without a reason", answered(400, QJsonValue("oops")), kInvalid},
        {"401", answered(401, QJsonObject{{"detail", "Account suspended"}}), kInvalid},
        {"403 with a reason", answered(403, QJsonObject{{"detail", "Membership pending"}}), "Membership pending"},
        {"403 without", answered(403, QJsonObject()), "This account has no active business."},
        {"502", answered(502, kNoBody), kUnavailable},
        {"503", answered(503, QJsonObject{{"detail", "maintenance"}}), kUnavailable},
        {"504", answered(504, kNoBody), kUnavailable},
        {"no answer", unanswered(ApiErrorKind::connectionTimeout, ApiErrorCause::none, {}, "slow"), kCouldNotConnect},
        {"500 with a reason", answered(500, QJsonObject{{"detail", "Database down"}}), "Database down"},
        {"500 without",
         answered(500, QJsonValue("Internal Server Error")), "We could not sign you in right now. Please check your details and try again."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(onlineLoginFailureMessage(c.error), c.text) << c.name;
    // Failures that are not an ApiError share one sentence, whether or not they derive from
    // std::exception.
    EXPECT_EQ(onlineLoginFailureMessage(std::runtime_error("bad json")), "Could not sign in. Check your details and connection.");
    EXPECT_EQ(onlineLoginFailureMessage(std::make_exception_ptr(42)), "Could not sign in. Check your details and connection.");
}

// A gateway status decides the text by itself. For the other failures the hint about signing in
// online first is added only when the device has no network, even if the failure is a 500.
TEST(ConnectionFailure, OfflineUnlockUnavailableTexts)
{
    const ApiError noAnswer = unanswered(ApiErrorKind::connectionTimeout, ApiErrorCause::none, {}, "slow");
    const ApiError gateway = answered(503, kNoBody);
    const ApiError refused = answered(500, kNoBody);
    const QString withoutNetwork = kCouldNotConnect + " Offline unlock unavailable — sign in once online first.";
    struct Case {
        // Only a reference is held, so the errors above must be declared before the table and
        // outlive it.
        const ApiError &failure;
        bool network;
        QString text;
    };
    const Case cases[] = {
        {gateway, true, kUnavailable},
        {gateway, false, kUnavailable},
        {noAnswer, true, kCouldNotConnect},
        {noAnswer, false, withoutNetwork},
        {refused, false, withoutNetwork},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offlineUnlockUnavailableMessage(c.network, c.failure), c.text);
}
