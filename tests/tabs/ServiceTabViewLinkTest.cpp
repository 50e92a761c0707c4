// The order link a waiter shows: how the server's answer becomes one link,
// and what the page says when there is none.

#include "features/tabs/ServiceTabViewLink.h"

#include "core/JsonTypeError.h"
#include "net/ApiError.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Calls the order link's helper functions directly, with no page and no network. An answer object
// goes into resolveUrl, a tab id into serviceTabViewLinkPath and a stored exception into
// viewLinkFailureText, and the returned text is compared. The default server below differs in host
// and port from the loopback urls in the answers, so a link that wrongly kept the answer's own
// server cannot compare equal.
const QString kDefault = QStringLiteral("http://127.0.0.2:9");

TEST(ServiceTabViewLink, ResolvesTheAnswerToOneLink)
{
    struct Case {
        const char *what;
        QJsonObject answer;
        QString link;
    };
    // The rows fix the order of choice. An http(s) url without a loopback host wins even over a
    // path; otherwise a path starting with "/" goes onto the default server. A loopback url
    // survives when the path is unusable, as "p/1" is, and a token serves when url and path are
    // blank.
    const std::vector<Case> cases = {
        {"public url as given", {{"url", "https://orders.example/v/abc"}, {"path", "/ignored"}}, "https://orders.example/v/abc"},
        {"loopback url with a path: default server and path",
         {{"url", "http://127.0.0.1:8000/v/abc"}, {"path", "/api/v1/public/service-tabs/view/abc"}},
         kDefault + "/api/v1/public/service-tabs/view/abc"},
        {"localhost anywhere in the url", {{"url", "https://orders.example/?from=localhost"}, {"path", "/p/1"}}, kDefault + "/p/1"},
        {"loopback url without a usable path is kept", {{"url", "http://localhost/v/abc"}, {"path", "p/1"}}, "http://localhost/v/abc"},
        {"other scheme with a path", {{"url", "ftp://orders.example/v"}, {"path", "/p/2"}}, kDefault + "/p/2"},
        {"bare token", {{"url", ""}, {"path", ""}, {"token", "T9"}}, kDefault + "/api/v1/public/service-tabs/view/T9"},
        {"blanks around values ignored",
         {{"url", "  https://orders.example/v/1  "}}, "https://orders.example/v/1"},
        {"blanks around path and token ignored", {{"path", " /p/3 "}}, kDefault + "/p/3"},
        {"blank token", {{"token", "  T4 "}}, kDefault + "/api/v1/public/service-tabs/view/T4"},
        {"nothing usable", {{"url", "orders.example/v"}, {"path", "p"}, {"token", "  "}}, ""},
        {"empty answer", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveUrl(c.answer, kDefault), c.link) << c.what;
}

TEST(ServiceTabViewLink, TabIdIsOneEncodedPathSegment)
{
    EXPECT_EQ(serviceTabViewLinkPath("tab_1"), "/api/v1/service-tabs/tab_1/view-link");
    // The space becomes %20 and both slashes %2F, so ".." stays inside the segment and cannot lead
    // to another endpoint.
    EXPECT_EQ(serviceTabViewLinkPath("t 1/../2"), "/api/v1/service-tabs/t%201%2F..%2F2/view-link");
}

ApiError answered(int status, const QJsonValue &body)
{
    ApiError error(ApiErrorKind::badResponse, ApiRequest());
    error.status = status;
    error.body = body;
    return error;
}

TEST(ServiceTabViewLink, FailureTexts)
{
    struct Case {
        const char *what;
        // Held as exception_ptr so that unrelated exception types fit into one table.
        std::exception_ptr error;
        QString text;
    };
    // A 404 gets its own text and its detail is dropped, while the 403's detail follows on a
    // second line.
    const std::vector<Case> cases = {
        {"server without the endpoint", std::make_exception_ptr(answered(404, QJsonObject{{"detail", "Not Found"}})),
         "Server needs update — deploy the latest API so table QR links work."},
        {"server refusal with its detail", std::make_exception_ptr(answered(403, QJsonObject{{"detail", "Not your tab"}})),
         "Could not create order link.\nNot your tab"},
        {"answer that is a list",
         std::make_exception_ptr(JsonTypeError("List<dynamic>", "Map<String, dynamic>")),
         "Could not create order link.\nThe server sent an answer this page cannot read."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(viewLinkFailureText("en", c.error), c.text) << c.what;
}

} // namespace
