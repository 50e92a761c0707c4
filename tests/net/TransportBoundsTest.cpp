// What the libcurl transport refuses to do on its own: send a write twice,
// carry the session's headers to another host, or hold an endless answer.

#include "net/NetTestSupport.h"
#include "net/RawHttpServer.h"

#include "core/Preferences.h"
#include "net/ConnectionFailure.h"
#include "net/CurlTransport.h"
#include "net/OfflineApiCache.h"
#include "core/ServerAddress.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

using Raw = RawHttpServer;

// A TestApp whose transport is exchanged for the real libcurl one, so that its requests go over
// sockets to a RawHttpServer.
struct CurlApp {
    explicit CurlApp(const std::string &url) : app(QString::fromStdString(url))
    {
        // Both spellings are set, before the transport is made, so that a proxy configured on the
        // machine does not take the loopback requests.
        qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
        qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
        app.transport = makeCurlTransport();
    }
    AppState &state() { return *app.state; }
    TestApp app;
};

// The bytes of the preferences file and its companions (journal, log).
qint64 prefsBytes(const Preferences &prefs)
{
    const QFileInfo file(prefs.filePath());
    qint64 total = 0;
    // Companions are found by name: whatever starts with the full name of the preferences file is
    // counted, and other files in the folder are not.
    for (const QFileInfo &each : file.dir().entryInfoList({file.fileName() + "*"}, QDir::Files))
        total += each.size();
    return total;
}

} // namespace

TEST(TransportBounds, WriteClosedWithoutAnswerIsSentOnceAndFails)
{
    // The server takes every POST and drops the connection without answering,
    // as a server does that applies the write and then fails.
    Raw server("127.0.0.2", [](const Raw::Request &r, Raw::Connection &c) {
        // False closes the connection with nothing written, while the GET below gets a normal
        // answer and its connection stays open.
        if (r.method == "POST")
            return false;
        return c.reply(200, "{}");
    });
    CurlApp loop(server.url());
    signIn(loop.app, "tok-1", "b1", "u1");

    // A GET first leaves a kept-alive connection that the POST could reuse.
    await(loop.state().api().get("/api/v1/products"));
    const QJsonObject sale{{"total", 2500}};
    const auto error = failureOf(loop.state().api().post("/api/v1/sales", sale));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ApiErrorKind::connectionError);
    EXPECT_TRUE(isConnectionFailure(*error));
    // The server records a request before dropping it, so a second attempt would show up here as a
    // second entry.
    const auto posts = server.receivedTo("POST", "/api/v1/sales");
    ASSERT_EQ(posts.size(), 1u);
    // The write went out on a connection of its own.
    EXPECT_EQ(posts[0].indexOnConnection, 0);
}

TEST(TransportBounds, RedirectIsFollowedOnlyWithinItsOrigin)
{
    // A second server on its own loopback address stands for the other host; it answers normally,
    // so a redirect wrongly followed would succeed and be noticed.
    Raw elsewhere("127.0.0.3", [](const Raw::Request &, Raw::Connection &c) { return c.reply(200, R"({"from":"elsewhere"})"); });
    const std::string away = elsewhere.url() + "/api/v1/products";
    // A local-network server, so that the request carries the network token as well.
    Raw server("127.0.0.1", [&](const Raw::Request &r, Raw::Connection &c) {
        // Three redirects: to another host, to a path on the same server, and to another scheme.
        // Other targets answer as "home".
        if (r.target == "/api/v1/away")
            return c.reply(302, "", {{"Location", away}});
        if (r.target == "/api/v1/moved")
            return c.reply(301, "", {{"Location", "/api/v1/products?page=2"}});
        if (r.target == "/api/v1/downgrade")
            return c.reply(307, "", {{"Location", "https://127.0.0.1:1/api/v1/products"}});
        return c.reply(200, R"({"from":"home"})");
    });
    // The app starts with a different address; the server's own is saved as a setting and takes
    // effect with restore(), so the save has to come first.
    CurlApp loop("http://127.0.0.2:9");
    await(saveLanToken(loop.app.secure, QStringLiteral("lan-secret")));
    saveApiBaseUrl(*loop.app.prefs, QString::fromStdString(server.url()), loop.app.defaultApiUrl);
    loop.state().apiBaseUrlProvider.restore();
    signIn(loop.app, "tok-1", "b1", "u1");

    // Within the origin: followed, with every header.
    const ApiResponse moved = await(loop.state().api().get("/api/v1/moved"));
    EXPECT_EQ(moved.data, QJsonValue(QJsonObject{{"from", "home"}}));
    const auto followed = server.receivedTo("GET", "/api/v1/products");
    ASSERT_EQ(followed.size(), 1u);
    // The query of the Location header has to survive, and the headers checked next show that the
    // second request still carries the session's values.
    EXPECT_EQ(followed[0].target, "/api/v1/products?page=2");
    EXPECT_EQ(followed[0].header("x-lan-token"), "lan-secret");
    EXPECT_EQ(followed[0].header("x-business-id"), "b1");

    // To another host, or to another scheme: the redirect itself is the answer.
    for (const char *path : {"/api/v1/away", "/api/v1/downgrade"}) {
        SCOPED_TRACE(path);
        // The redirect is not followed, so its 302 or 307 reaches the caller as a failed answer
        // with that status.
        const auto error = failureOf(loop.state().api().get(path));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ApiErrorKind::badResponse);
        EXPECT_TRUE(error->status == 302 || error->status == 307);
    }
    // No request at all reached the other host, so no token or business id did either.
    EXPECT_TRUE(elsewhere.received().empty());
    // Still the single request that /moved led to; the refused redirects added none.
    EXPECT_EQ(server.receivedTo("GET", "/api/v1/products").size(), 1u);
}

// Scheme, host and port must all agree. The host is compared without regard to case, and a missing
// port counts as the scheme's default, so https with :443 equals https without a port. A change
// from http to https is refused as well, and so is a target with a user name in it or one that is
// only a path.
TEST(TransportBounds, RedirectOriginRule)
{
    struct Case {
        const char *from;
        const char *to;
        bool follows;
    };
    const Case cases[] = {
        {"http://127.0.0.2:8000/a", "http://127.0.0.2:8000/b?x=1", true},
        {"https://api.example.test/a", "https://API.example.test:443/b", true},
        {"http://api.example.test/a", "http://api.example.test:80/b", true},
        {"http://127.0.0.2:8000/a", "http://127.0.0.3:8000/a", false},
        {"http://127.0.0.2:8000/a", "http://127.0.0.2:8001/a", false},
        {"https://api.example.test/a", "http://api.example.test/a", false},
        {"https://api.example.test/a", "https://api.example.test:8443/a", false},
        {"http://api.example.test/a", "https://api.example.test/a", false},
        {"http://api.example.test/a", "ftp://api.example.test/a", false},
        {"http://api.example.test/a", "http://user:pw@api.example.test/a", false},
        {"http://api.example.test/a", "/b", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redirectStaysInOrigin(c.from, c.to), c.follows) << c.from << " -> " << c.to;
}

TEST(TransportBounds, AnswerAboveTheLimitFailsWithoutFillingTheCache)
{
    // 100 MiB of a JSON text, with its length announced or not.
    constexpr qint64 kHuge = qint64(100) * 1024 * 1024;
    const std::string chunk(1024 * 1024, 'x');
    // Sends the head, then one JSON string in chunks. It gives up as soon as a send fails, which
    // is what happens when the client breaks off.
    const auto stream = [&](Raw::Connection &c, const std::string &head) {
        if (!c.send(head + "\r\n\"") )
            return false;
        // Counting starts at 2 for the two quotes, so 99 whole chunks of 1 MiB fit below kHuge,
        // still far above the 64 MiB limit.
        for (qint64 sent = 2; sent + qint64(chunk.size()) <= kHuge; sent += qint64(chunk.size()))
            if (!c.send(chunk))
                return false;
        c.send("\"");
        // Closing the connection is also what marks the end of the body in the answer that
        // announces no length.
        return false;
    };
    Raw server("127.0.0.2", [&](const Raw::Request &r, Raw::Connection &c) {
        if (r.target == "/api/v1/announced")
            return stream(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kHuge) + "\r\n");
        return stream(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n");
    });
    CurlApp loop(server.url());
    signIn(loop.app, "tok-1", "b1", "u1");
    // Measured after signing in, so that what the session stores is not counted as growth.
    const qint64 before = prefsBytes(*loop.app.prefs);

    for (const char *path : {"/api/v1/announced", "/api/v1/unannounced"}) {
        SCOPED_TRACE(path);
        const auto error = failureOf(loop.state().api().get(path));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->causeText, QStringLiteral("The answer is larger than 64 MiB"));
        EXPECT_TRUE(apiFailureDiagnostic(*error).contains("The answer is larger than 64 MiB")) << apiFailureDiagnostic(*error).toStdString();
        // The key the answer would have been kept under, built from the same user, business and
        // address as the request.
        const QString key = offlineApiCacheKey(QString("u1"), QString("b1"), QString::fromStdString(server.url()) + path);
        EXPECT_FALSE(loop.app.prefs->contains(key));
    }
    // The sum of the files may grow a little from ordinary writes, but less than 1 MiB shows that
    // the huge body did not go into them, under this key or another.
    EXPECT_LT(prefsBytes(*loop.app.prefs) - before, 1024 * 1024);
}
