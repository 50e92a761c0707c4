// The real libcurl path, against the loopback API server.

#include "net/NetTestSupport.h"

#include "core/Preferences.h"
#include "net/ConnectionFailure.h"
#include "net/CurlTransport.h"
#include "core/ServerAddress.h"
#include "server/TestApiServer.h"

#include <QJsonDocument>
#include <QTimer>
#include <curl/curl.h>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

using Reply = TestApiServer::Reply;

// A test application whose client talks to the given server through libcurl.
struct LoopbackApp {
    // Tests create the TestApiServer before this object, because the URL holds the server's port.
    // Locals are destroyed in reverse order, so the client is gone before the server it talks to.
    explicit LoopbackApp(const QString &url) : app(url)
    {
        // Loopback traffic never goes through a proxy of the environment.
        qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
        // libcurl looks for this variable in lower and in upper case, so both are set and neither
        // spelling inherited from the environment decides.
        qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
        // Replaces the transport that TestApp came with. It happens in the constructor, before a
        // test can send its first request.
        app.transport = makeCurlTransport();
    }
    AppState &state() { return *app.state; }
    TestApp app;
};

} // namespace

// Checks a request from both ends: what the caller gets back from await, then what the server
// recorded. Each await finishes before the next request starts, so received() holds the POST first
// and the GET second.
TEST(LoopbackHttp, RequestsCarryHeadersBodyAndQuery)
{
    TestApiServer server;
    LoopbackApp loop(server.url());
    // These values come back below as the bearer token and the X-Business-ID header.
    signIn(loop.app, "tok-1", "b1", "u1");
    server.on("POST", "/api/v1/sales", Reply::json(201, R"({"id":"s1","total":12.5})"));
    server.on("GET", "/api/v1/products", Reply::json(200, R"([{"id":"p1"}])"));

    RequestOptions options;
    // The pairs must arrive in the order given here, and the space in "cash sale" must arrive as
    // %20 rather than as a plus sign.
    options.query = {{"branch", "2"}, {"as", "cash sale"}};
    const QJsonObject sale{{"total", 12.5}, {"note", "Jumla ya bei"}};
    const ApiResponse created = await(loop.state().api().post(QStringLiteral("/api/v1/sales"), sale, options));
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.statusMessage, QStringLiteral("Created"));
    EXPECT_EQ(created.data, QJsonValue(QJsonObject{{"id", "s1"}, {"total", 12.5}}));
    // The label tells which attempt produced the answer. "ipv4" stands for the first one; the
    // tests below see "io-default" once a request has been replayed.
    EXPECT_EQ(created.extras.value("kivo_http_transport").toString(), QStringLiteral("ipv4"));

    const QueryParams query{{"limit", "500"}, {"after", "p0"}};
    const ApiResponse listed = await(loop.state().api().get(QStringLiteral("/api/v1/products"), query));
    EXPECT_EQ(listed.data, QJsonValue(QJsonArray{QJsonObject{{"id", "p1"}}}));

    const auto received = server.received();
    // Must be an ASSERT: the indexing below would read past the end if a request were missing.
    ASSERT_EQ(received.size(), 2u);
    const auto &post = received[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.query, "branch=2&as=cash%20sale");
    EXPECT_EQ(post.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(post.header("X-Business-ID"), "b1");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_FALSE(post.hasHeader("X-Lan-Token"));
    // Compared as parsed JSON, so spacing and key order in the sent text do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(post.body)).object(), sale);
    EXPECT_EQ(received[1].query, "limit=500&after=p0");
    EXPECT_EQ(received[1].header("Authorization"), "Bearer tok-1");
}

// Two answers with an error status are told apart by their body. The 404 carries a JSON detail and
// counts as the API's own refusal, while the 400 with this plain text counts as a connection
// failure although a status did arrive.
TEST(LoopbackHttp, RefusalsAndStatusesReachTheCallerAsFailures)
{
    TestApiServer server;
    LoopbackApp loop(server.url());
    server.on("GET", "/api/v1/missing", Reply::json(404, R"({"detail":"No such product"})"));
    server.on("GET", "/api/v1/plain", Reply::text(400, "Client sent an HTTP request to an HTTPS server."));

    const auto missing = failureOf(loop.state().api().get(QStringLiteral("/api/v1/missing")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, ApiErrorKind::badResponse);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->statusMessage, QStringLiteral("Not Found"));
    EXPECT_EQ(apiFailureDetail(*missing), QStringLiteral("No such product"));
    EXPECT_FALSE(isConnectionFailure(*missing));

    const auto plain = failureOf(loop.state().api().get(QStringLiteral("/api/v1/plain")));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->body.isString());
    EXPECT_TRUE(isConnectionFailure(*plain));
}

// The default address and the saved one differ, so a request that arrives at lanServer proves that
// the saved address was used.
TEST(LoopbackHttp, LocalNetworkServerGetsTheTokenOnThePlatformTransport)
{
    TestApiServer lanServer("127.0.0.1");
    LoopbackApp loop(QStringLiteral("http://127.0.0.2:9"));
    await(saveLanToken(loop.app.secure, QStringLiteral("lan-secret")));
    saveApiBaseUrl(*loop.app.prefs, lanServer.url(), loop.app.defaultApiUrl);
    // Has to follow saveApiBaseUrl, since it takes up the address from the preferences.
    loop.state().apiBaseUrlProvider.restore();
    lanServer.on("GET", "/api/v1/products", Reply::json(200, "[]"));

    const ApiResponse r = await(loop.state().api().get(QStringLiteral("/api/v1/products")));
    // Answers that came through libcurl carry this label, so its absence shows that the request
    // took the other transport.
    EXPECT_FALSE(r.extras.contains("kivo_http_transport"));
    const auto received = lanServer.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("X-Lan-Token"), "lan-secret");
    EXPECT_FALSE(received[0].hasHeader("Authorization"));
}

// After a receive time-out the client cannot know whether the server acted on the request.
// Repeating a GET changes nothing, but repeating a POST could record the same amount twice, so
// only the GET is sent again.
TEST(LoopbackHttp, SlowAnswerIsReplayedForGetButNotForPost)
{
    TestApiServer server;
    LoopbackApp loop(server.url());
    // The slow answers are held until the server stops: only the receive
    // time-out can end these requests, however busy the machine is.
    server.on("GET", "/api/v1/slow", Reply::json(200, "{}").after(600000));
    server.on("POST", "/api/v1/slow", Reply::json(200, "{}").after(600000));
    RequestOptions quick;
    // Far below the 600000 ms for which the answers are held, so the time-out comes first.
    quick.receiveTimeoutMs = 250;

    const auto get = failureOf(loop.state().api().get(QStringLiteral("/api/v1/slow"), QueryParams(), quick));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->kind, ApiErrorKind::receiveTimeout);
    EXPECT_EQ(get->extras().value("kivo_http_transport").toString(), QStringLiteral("io-default"));
    // One arrival for the first attempt and one for the replay. The failure reported is that of
    // the replay, hence the "io-default" label above.
    EXPECT_EQ(server.receivedTo("GET", "/api/v1/slow").size(), 2u);

    const QJsonObject body{{"amount", 3}};
    const auto post = failureOf(loop.state().api().post(QStringLiteral("/api/v1/slow"), body, quick));
    ASSERT_TRUE(post);
    EXPECT_EQ(post->kind, ApiErrorKind::receiveTimeout);
    EXPECT_EQ(post->extras().value("kivo_http_transport").toString(), QStringLiteral("ipv4"));
    EXPECT_EQ(server.receivedTo("POST", "/api/v1/slow").size(), 1u);

    // The replay gets its own answer when the server is quick the second time.
    server.onSequence("GET", "/api/v1/flaky", {Reply::json(200, R"({"try":1})").after(600000), Reply::json(200, R"({"try":2})")});
    // The first attempt runs into the 250 ms limit and the replay takes the second answer of the
    // sequence, so the caller sees try 2 and no failure.
    const ApiResponse r = await(loop.state().api().get(QStringLiteral("/api/v1/flaky"), QueryParams(), quick));
    EXPECT_EQ(r.data, QJsonValue(QJsonObject{{"try", 2}}));
    EXPECT_EQ(r.extras.value("kivo_http_transport").toString(), QStringLiteral("io-default"));
}

// A refused connection means that no byte of the request left the device, so even a POST can be
// repeated without being carried out twice. The "io-default" label shows that the second attempt
// was made.
TEST(LoopbackHttp, RefusedConnectionIsReplayedEvenForPost)
{
    const int port = unusedLoopbackPort();
    ASSERT_GT(port, 0);
    LoopbackApp loop(QStringLiteral("http://127.0.0.2:%1").arg(port));
    const QJsonObject body{{"amount", 3}};
    const auto error = failureOf(loop.state().api().post(QStringLiteral("/api/v1/sales"), body));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ApiErrorKind::connectionError);
    EXPECT_FALSE(error->hasResponse());
    EXPECT_EQ(error->cause, ApiErrorCause::socket);
    EXPECT_EQ(error->extras().value("kivo_http_transport").toString(), QStringLiteral("io-default"));
    EXPECT_TRUE(isConnectionFailure(*error));
    // The number 111 is Linux's errno for a refused connection, so this text is specific to that
    // platform.
    EXPECT_TRUE(apiFailureDiagnostic(*error).startsWith("connectionError to 127.0.0.2 | via io-default | os=Connection refused(111) | "))
        << apiFailureDiagnostic(*error).toStdString();
}

TEST(LoopbackHttp, HostWithoutIpv4AddressIsReachedThroughAllFamilies)
{
    TestApiServer server("::1");
    ASSERT_GT(server.port(), 0);
    LoopbackApp loop(server.url());
    server.on("GET", "/api/v1/ping", Reply::json(200, R"({"pong":true})"));
    const ApiResponse r = await(loop.state().api().get(QStringLiteral("/api/v1/ping")));
    EXPECT_EQ(r.data, QJsonValue(QJsonObject{{"pong", true}}));
    // Found on the first attempt, after the IPv4-only look-up found nothing.
    EXPECT_EQ(r.extras.value("kivo_http_transport").toString(), QStringLiteral("ipv4"));
    // A single arrival shows that the wider look-up belongs to the first attempt and is not a
    // replay.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(LoopbackHttp, CancelledRequestStopsAtOnce)
{
    TestApiServer server;
    LoopbackApp loop(server.url());
    // The answer is held until the server stops; a cancel that did not stop
    // the request would end it with the receive time-out instead.
    server.on("GET", "/api/v1/slow", Reply::json(200, "{}").after(600000));
    RequestOptions options;
    options.cancel = std::make_shared<CancelToken>();
    // Cancels once the server has the request, whenever that is.
    QTimer poll;
    // The lambda holds its own share of the token and refers to server and poll, which both
    // outlive the connection. Cancelling only after the server has recorded the request ensures
    // that a running transfer is stopped, not one still waiting to start.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&server, &poll, token = options.cancel] {
        if (server.received().empty())
            return;
        poll.stop();
        token->cancel();
    });
    // The timer can fire only because failureOf keeps the event loop running while it waits.
    poll.start(5);
    const auto error = failureOf(loop.state().api().get(QStringLiteral("/api/v1/slow"), QueryParams(), options));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ApiErrorKind::cancel);
    // A cancelled GET is not replayed, unlike one that timed out.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(LoopbackHttp, MultipartUploadAndRawDownload)
{
    TestApiServer server;
    LoopbackApp loop(server.url());
    server.on("POST", "/api/v1/uploads", Reply::json(201, R"({"ok":true})"));
    Reply pdf;
    // The length is given because the data holds a NUL: 8 characters of "%PDF-1.4" and 3 bytes
    // after them make 11. Without it the string would end at the NUL.
    pdf.body = std::string("%PDF-1.4\0\x01\x02", 11);
    pdf.contentType = "application/pdf";
    server.on("GET", "/api/v1/documents/7/pdf", pdf);

    MultipartForm form;
    form.fields = {{"kind", "logo"}};
    form.files.push_back(MultipartFile{"file", "logo.png", "image/png", QByteArray("\x89PNG\r\n\0\x1a", 8)});
    await(loop.state().api().post(QStringLiteral("/api/v1/uploads"), ApiBody::multipart(form)));
    const auto upload = server.receivedTo("POST", "/api/v1/uploads");
    ASSERT_EQ(upload.size(), 1u);
    ASSERT_EQ(upload[0].parts.size(), 2u);
    // The parts are picked by name, so the test does not depend on the order in which the form
    // writes them.
    const auto &file = upload[0].parts[0].name == "file" ? upload[0].parts[0] : upload[0].parts[1];
    const auto &field = upload[0].parts[0].name == "file" ? upload[0].parts[1] : upload[0].parts[0];
    EXPECT_EQ(field.name, "kind");
    EXPECT_EQ(field.content, "logo");
    EXPECT_EQ(file.fileName, "logo.png");
    EXPECT_EQ(file.contentType, "image/png");
    EXPECT_EQ(file.content, std::string("\x89PNG\r\n\0\x1a", 8));

    RequestOptions raw;
    // With rawBytes the body is read from raw, byte for byte, instead of from the decoded data.
    raw.rawBytes = true;
    const ApiResponse document = await(loop.state().api().get(QStringLiteral("/api/v1/documents/7/pdf"), QueryParams(), raw));
    EXPECT_EQ(document.raw, QByteArray("%PDF-1.4\0\x01\x02", 11));
    EXPECT_EQ(document.header("Content-Type"), "application/pdf");
}

// The server is up and has an answer ready, so the failure can only come from the module. The
// second round checks that a later request fails in the same way as the first.
TEST(CurlTransport, MissingModuleFailsEachRequestWithAConnectionErrorNamingIt)
{
    TestApiServer server;
    server.on("GET", "/api/v1/products", Reply::json(200, "[]"));
    TestApp app(server.url());
    app.transport = makeCurlTransport(QStringLiteral("kivo-http-missing.so"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = failureOf(app.state->api().get(QStringLiteral("/api/v1/products")));
        ASSERT_TRUE(failure) << attempt;
        EXPECT_EQ(failure->kind, ApiErrorKind::connectionError) << attempt;
        EXPECT_TRUE(failure->message.contains(QStringLiteral("kivo-http-missing.so"))) << failure->message.toStdString();
        EXPECT_TRUE(isConnectionFailure(*failure)) << attempt;
    }
    EXPECT_TRUE(server.received().empty());
}

// Feeds curlFailure made-up facts, so no network is involved. The phase reached decides the kind:
// CURLE_OPERATION_TIMEDOUT becomes a connection, send or receive time-out depending on connected
// and sent.
TEST(CurlTransport, FailuresByPhase)
{
    struct Case {
        int code;
        bool connected;
        bool sent;
        ApiErrorKind kind;
        // In each row this equals connected, not sent. A send time-out has sent false but
        // requestSent true, because part of the request may already have reached the server.
        bool requestSent;
        ApiErrorCause cause;
    };
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, false, false, ApiErrorKind::connectionError, false, ApiErrorCause::socket},
        {CURLE_COULDNT_CONNECT, false, false, ApiErrorKind::connectionError, false, ApiErrorCause::socket},
        {CURLE_OPERATION_TIMEDOUT, false, false, ApiErrorKind::connectionTimeout, false, ApiErrorCause::none},
        {CURLE_OPERATION_TIMEDOUT, true, false, ApiErrorKind::sendTimeout, true, ApiErrorCause::none},
        {CURLE_OPERATION_TIMEDOUT, true, true, ApiErrorKind::receiveTimeout, true, ApiErrorCause::none},
        {CURLE_PEER_FAILED_VERIFICATION, false, false, ApiErrorKind::badCertificate, false, ApiErrorCause::other},
        {CURLE_SSL_CONNECT_ERROR, false, false, ApiErrorKind::connectionError, false, ApiErrorCause::other},
        {CURLE_GOT_NOTHING, true, true, ApiErrorKind::connectionError, true, ApiErrorCause::socket},
        {CURLE_RECV_ERROR, true, true, ApiErrorKind::connectionError, true, ApiErrorCause::socket},
    };
    for (const auto &c : cases) {
        CurlFailureFacts facts;
        facts.code = c.code;
        facts.host = "shop.invalid";
        facts.connected = c.connected;
        facts.sent = c.sent;
        const TransportError e = curlFailure(facts);
        EXPECT_EQ(e.kind, c.kind) << c.code;
        EXPECT_EQ(e.requestSent, c.requestSent) << c.code;
        EXPECT_EQ(e.cause, c.cause) << c.code;
    }
    CurlFailureFacts lookup;
    lookup.code = CURLE_COULDNT_RESOLVE_HOST;
    lookup.host = "shop.invalid";
    EXPECT_EQ(curlFailure(lookup).causeText, QStringLiteral("Failed host lookup: 'shop.invalid'"));
    // With an errno the cause text is curl's own message followed by the system's wording and the
    // number; the look-up failure above is worded from the host alone.
    CurlFailureFacts refused;
    refused.code = CURLE_COULDNT_CONNECT;
    refused.errorText = "Failed to connect to 127.0.0.2 port 5";
    refused.osErrno = 111;
    EXPECT_EQ(curlFailure(refused).causeText, QStringLiteral("Failed to connect to 127.0.0.2 port 5 (OS Error: Connection refused, errno = 111)"));
}
