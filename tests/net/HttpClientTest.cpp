/*
 * The app's HTTP client runs here against a scripted transport, to check what it sends, when it
 * replays, what it caches and what it reports. A test scripts an answer for a method and path,
 * makes the call through the app state, then looks at the recorded requests, the preferences or
 * the providers. Scripting the same path again replaces the answer. Time comes from the app's
 * clock, so a call that has to time out is started first, the clock is advanced, and only then is
 * the result awaited. Provider values changed by an answer are read after processEvents.
 */
#include "net/NetTestSupport.h"

#include "core/Json.h"
#include "core/Preferences.h"
#include "net/ConnectionFailure.h"
#include "net/OfflineApiCache.h"
#include "core/ServerAddress.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kProducts = QStringLiteral("/api/v1/products");

// Built anew on each call with the same content, so a test can script it as an answer and later
// compare the cached data with a fresh copy.
QJsonArray productRows()
{
    return QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Soap"}}, QJsonObject{{"id", "p2"}, {"name", "Rice"}}};
}

// Filtering by prefix keeps the session and other preferences out of the counts.
QStringList offlineCacheKeys(const Preferences &prefs)
{
    QStringList keys;
    for (const QString &k : prefs.keys())
        if (k.startsWith(QLatin1String("offline_api_cache_")))
            keys << k;
    return keys;
}

// The address is saved first and the provider restored after it, so that the provider picks up the
// saved value; later requests then go to the new address.
void useLanAddress(TestApp &app, const QString &url)
{
    saveApiBaseUrl(*app.prefs, url, app.defaultApiUrl);
    app.state->apiBaseUrlProvider.restore();
}

} // namespace

// The session headers depend on being signed in and the local-network token on the address, so the
// table crosses the two.
TEST(HttpClient, HeadersFollowSessionAndLocalNetworkToken)
{
    // Addresses are only parsed here: the fake transport never connects.
    struct Case {
        const char *name;
        bool signedIn;
        bool lan;
        bool tokenStored;
        QByteArray authorization;
        QByteArray business;
        QByteArray lanToken;
    };
    // Signed out on the local network, the token still travels alone. A stored token is not sent
    // to an address outside the local network, and a missing one gives no header value.
    const Case cases[] = {
        {"signed in", true, false, true, "Bearer tok-1", "b1", ""},
        {"signed in on the local network", true, true, true, "Bearer tok-1", "b1", "lan-secret"},
        {"signed in on the local network without a token", true, true, false, "Bearer tok-1", "b1", ""},
        {"signed out", false, false, true, "", "", ""},
        {"signed out on the local network", false, true, true, "", "", "lan-secret"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        if (c.signedIn)
            signIn(app, "tok-1", "b1", "u1");
        // Stored with spaces around it, while the table expects "lan-secret": the token is trimmed
        // before it is sent.
        if (c.tokenStored)
            await(saveLanToken(app.secure, QStringLiteral("  lan-secret ")));
        if (c.lan)
            useLanAddress(app, QStringLiteral("http://127.0.0.1:8000"));
        app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));

        await(app.state->api().get(kProducts));

        // The size is asserted first because front() on an empty list is undefined.
        ASSERT_EQ(app.http->requests().size(), 1u);
        const TransportRequest &sent = app.http->requests().front();
        EXPECT_EQ(headerValue(sent.headers, "Authorization"), c.authorization);
        EXPECT_EQ(headerValue(sent.headers, "X-Business-ID"), c.business);
        EXPECT_EQ(headerValue(sent.headers, "X-Lan-Token"), c.lanToken);
        // A local-network server keeps the platform's own connections; any other goes IPv4 first.
        EXPECT_EQ(sent.ipv4First, !c.lan);
        EXPECT_EQ(sent.transport, c.lan ? QString() : QStringLiteral("ipv4"));
    }
}

// A change of business or address must show in the very next use of the client, without a new
// sign-in.
TEST(HttpClient, ClientIsRebuiltForEachSessionAndAddress)
{
    TestApp app;
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    signIn(app, "tok-1", "b1", "u1");
    // Used only until the business changes. After that the client is asked for again each time,
    // since one obtained earlier belongs to the old session.
    HttpClient *first = &app.state->api();
    EXPECT_EQ(first->header("X-Business-ID"), "b1");

    await(app.state->sessionProvider.switchBusiness(QStringLiteral("b2")));
    EXPECT_EQ(app.state->api().header("X-Business-ID"), "b2");

    useLanAddress(app, QStringLiteral("http://127.0.0.1:8000"));
    await(app.state->api().get(kProducts));
    EXPECT_EQ(app.http->requests().back().url, QStringLiteral("http://127.0.0.1:8000/api/v1/products"));
}

// Failures that mean no working server was reached are hidden behind the saved answer. An answer
// from a working server, such as 404 or 500, must reach the caller even though a saved copy
// exists.
TEST(HttpClient, FailedGetIsAnsweredFromTheOfflineCacheOnlyForLackOfConnection)
{
    struct Case {
        const char *name;
        FakeAnswer failure;
        bool served;
        std::optional<int> status; // the status the caller sees when not served
    };
    const Case cases[] = {
        {"503", FakeAnswer::json(503, QJsonObject{{"detail", "down"}}), true, {}},
        {"502", FakeAnswer::empty(502), true, {}},
        {"504", FakeAnswer::empty(504), true, {}},
        {"refused connection", FakeAnswer::fail(FakeFailure::refused), true, {}},
        {"failed host lookup", FakeAnswer::fail(FakeFailure::hostLookup), true, {}},
        {"bad certificate", FakeAnswer::fail(FakeFailure::badCertificate), true, {}},
        {"plain HTTP to an HTTPS port", FakeAnswer::text(400, "Client sent an HTTP request to an HTTPS server."), true, {}},
        // The client's own test is narrower than isPlainHttpToHttpsError: it matches the exact case only.
        {"plain HTTP, lower case", FakeAnswer::text(400, "client sent an http request to an https server."), false, 400},
        {"500", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}), false, 500},
        {"404", FakeAnswer::json(404, QJsonObject{{"detail", "gone"}}), false, 404},
        {"422", FakeAnswer::json(422, QJsonObject{{"detail", "bad"}}), false, 422},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signIn(app, "tok-1", "b1", "u1");
        // The same query serves both calls, because the query is part of what identifies a saved
        // answer.
        const QueryParams query{{"limit", "500"}};
        app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
        // This live answer fills the cache; the next scripted answer for the path then replaces
        // it.
        await(app.state->api().get(kProducts, query));
        processEvents();
        ASSERT_TRUE(app.state->connectivityOnlineProvider.get());

        app.http->on("GET", kProducts, c.failure);
        if (c.served) {
            // A saved answer looks like a success with status 200, so callers can tell it apart
            // only by the status message or the extras marker, both checked here.
            const ApiResponse r = await(app.state->api().get(kProducts, query));
            processEvents();
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.statusMessage, QStringLiteral("Saved offline data"));
            EXPECT_EQ(r.data, QJsonValue(productRows()));
            EXPECT_TRUE(r.servedFromOfflineCache());
            EXPECT_EQ(r.extras.value("served_from_offline_cache"), QVariant(true));
            // A server that does not answer is not a device without a network.
            EXPECT_TRUE(app.state->connectivityOnlineProvider.get());
        } else {
            // The caller gets the original status, not one changed by the look-up in the cache.
            const auto error = failureOf(app.state->api().get(kProducts, query));
            processEvents();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->status, c.status);
            EXPECT_TRUE(app.state->connectivityOnlineProvider.get());
        }
    }
}

// The server stays silent in both halves, so first the time-out and then the cancel is what ends
// the call. In both cases a GET with a saved copy succeeds instead of failing.
TEST(HttpClient, TimedOutOrCancelledGetIsAnsweredFromTheCache)
{
    TestApp app;
    signIn(app, "tok-1", "b1", "u1");
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    await(app.state->api().get(kProducts));

    app.http->on("GET", kProducts, FakeAnswer::fail(FakeFailure::noAnswer));
    // Started but not awaited: the clock has to move while the request is under way. Two attempts
    // of 12 s make 24 s, and 25 s covers them.
    auto timedOut = app.state->api().get(kProducts);
    app.clock.advance(25'000); // both attempts time out after 12 s each
    const ApiResponse fromCache = await(std::move(timedOut));
    EXPECT_EQ(fromCache.statusMessage, QStringLiteral("Saved offline data"));
    EXPECT_EQ(fromCache.data, QJsonValue(productRows()));

    RequestOptions options;
    options.cancel = std::make_shared<CancelToken>();
    auto cancelled = app.state->api().get(kProducts, QueryParams(), options);
    // One second is well below the 12 s limit, so the cancel arrives while the first attempt is
    // still waiting.
    app.clock.advance(1000);
    options.cancel->cancel();
    const ApiResponse afterCancel = await(std::move(cancelled));
    EXPECT_TRUE(afterCancel.servedFromOfflineCache());
}

// One answer is saved, for user u1, business b1 and limit=500. The server then gives only 503, so
// a call succeeds just when it finds that entry.
TEST(HttpClient, CacheBelongsToUserBusinessAndQuery)
{
    TestApp app;
    const QueryParams limit{{"limit", "500"}};
    const QueryParams noQuery;
    signIn(app, "tok-1", "b1", "u1");
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    await(app.state->api().get(kProducts, limit));
    app.http->on("GET", kProducts, FakeAnswer::empty(503));

    // Another query, another business or another user finds nothing.
    EXPECT_EQ(failureOf(app.state->api().get(kProducts, noQuery))->status, 503);
    await(app.state->sessionProvider.switchBusiness(QStringLiteral("b2")));
    EXPECT_EQ(failureOf(app.state->api().get(kProducts, limit))->status, 503);
    // Back in business b1, so that only the user differs from the saved entry.
    signIn(app, "tok-2", "b1", "u2");
    EXPECT_EQ(failureOf(app.state->api().get(kProducts, limit))->status, 503);

    // The entry has survived the other sessions and the failed calls, and is found again once
    // user, business and query all match.
    signIn(app, "tok-1", "b1", "u1");
    EXPECT_TRUE(await(app.state->api().get(kProducts, limit)).servedFromOfflineCache());
    // The entry is the one the cache reads give for the same session and address.
    EXPECT_EQ(readOfflineApiCache(*app.state, kProducts, limit), std::optional<QJsonValue>(productRows()));
}

TEST(HttpClient, TheOfflineCopyIsTheAnswerAsItCameAndTheNewestReachesTheFile)
{
    TestApp app;
    signIn(app, "tok-1", "b1", "u1");
    FakeAnswer first;
    // The odd spacing is the point: decoding this text and writing it out again would lose it.
    first.body = R"({ "items" : [ 1, 2 ] })";
    first.headers = {{"Content-Type", "application/json"}};
    FakeAnswer second = first;
    // The two bytes are the UTF-8 form of U+00E9, so this body also shows that text outside ASCII
    // comes through the cache and the file unharmed.
    second.body = "[\n  {\"name\": \"Caf\xc3\xa9\"}\n]";

    app.http->on("GET", kProducts, first);
    await(app.state->api().get(kProducts));
    const QStringList keys = offlineCacheKeys(*app.prefs);
    // One key for the path, which the second answer then overwrites; the later checks rely on that
    // key staying the same.
    ASSERT_EQ(keys.size(), 1);
    // Kept as the bytes that came, not written anew from the decoded answer.
    EXPECT_EQ(app.prefs->getString(keys.first()), QString(R"({ "items" : [ 1, 2 ] })"));

    app.http->on("GET", kProducts, second);
    await(app.state->api().get(kProducts));
    // The newest answer can be read at once, before waiting for the file to be written.
    EXPECT_EQ(readOfflineApiCache(*app.state, kProducts), std::optional<QJsonValue>(QJsonArray{QJsonObject{{"name", "Caf\u00e9"}}}));
    // The file is written in the background. Without this wait the new Preferences object below,
    // which reads the same file, could still find the older answer.
    app.prefs->waitForBackgroundWrites();
    EXPECT_EQ(Preferences(app.prefs->filePath()).getString(keys.first()), QString::fromUtf8(second.body));

    // An answer that is not a JSON object or list is kept as before.
    app.http->on("GET", kProducts, FakeAnswer::text(200, "plain words"));
    await(app.state->api().get(kProducts));
    // Text that is not JSON comes back as a JSON string.
    EXPECT_EQ(readOfflineApiCache(*app.state, kProducts), std::optional<QJsonValue>(QJsonValue(QStringLiteral("plain words"))));
}

TEST(HttpClient, HealthIsNeverCachedAndPostsAreNeverAnsweredFromTheCache)
{
    TestApp app;
    signIn(app, "tok-1", "b1", "u1");
    app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"status", "ok"}}));
    await(app.state->api().get(QStringLiteral("/health")));
    processEvents();
    EXPECT_TRUE(offlineCacheKeys(*app.prefs).isEmpty());
    EXPECT_FALSE(app.state->lastSyncedAtProvider.get().has_value()); // /health is no sync
    // Set by hand, so that the next answer has something to change.
    app.state->connectivityOnlineProvider.set(false);
    await(app.state->api().get(QStringLiteral("/health")));
    processEvents();
    EXPECT_TRUE(app.state->connectivityOnlineProvider.get()); // but it shows the server is there

    app.http->on("GET", "/health", FakeAnswer::empty(503));
    // Nothing was saved for this path, so the 503 reaches the caller despite the earlier good
    // answers.
    EXPECT_EQ(failureOf(app.state->api().get(QStringLiteral("/health")))->status, 503);

    // A POST to a path whose GET is cached still fails, and its answer is not cached.
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    await(app.state->api().get(kProducts));
    // Taken after the GET, so an entry added by the POST would show as a difference.
    const QStringList keysAfterGet = offlineCacheKeys(*app.prefs);
    app.http->on("POST", kProducts, FakeAnswer::json(201, QJsonObject{{"id", "p3"}}));
    const QJsonObject body{{"name", "Oil"}};
    await(app.state->api().post(kProducts, body));
    EXPECT_EQ(offlineCacheKeys(*app.prefs), keysAfterGet);

    // One failure with an answer and one without. A GET on this path would be served from the
    // cache for both, so the errors here show that the method makes the difference.
    for (const FakeAnswer &failure : {FakeAnswer::empty(503), FakeAnswer::fail(FakeFailure::refused)}) {
        app.http->on("POST", kProducts, failure);
        const auto error = failureOf(app.state->api().post(kProducts, body));
        ASSERT_TRUE(error);
        EXPECT_TRUE(isConnectionFailure(*error));
    }
}

// An answer while signed out sets no sync time. Once signed in, the same request sets it and also
// turns the online flag back on.
TEST(HttpClient, LiveAnswersMarkTheServerReachableAndSynced)
{
    TestApp app;
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    await(app.state->api().get(kProducts));
    processEvents();
    EXPECT_FALSE(app.state->lastSyncedAtProvider.get().has_value()); // signed out: no sync time

    signIn(app, "tok-1", "b1", "u1");
    app.state->connectivityOnlineProvider.set(false);
    await(app.state->api().get(kProducts));
    processEvents();
    EXPECT_TRUE(app.state->connectivityOnlineProvider.get());
    // Exact equality holds because the time is the app clock's, which this test does not advance.
    EXPECT_EQ(app.state->lastSyncedAtProvider.get(), std::optional<QDateTime>(app.clock.now()));
}

// A 401 ends the session, except on the sign-in, registration, enrolment and forgotten-password
// paths, where it is an answer about the data entered.
TEST(HttpClient, UnauthorisedAnswerSignsOutExceptOnAuthenticationPaths)
{
    struct Case {
        const char *method;
        const char *path;
        bool signsOut;
    };
    const Case cases[] = {
        {"GET", "/api/v1/products", true},
        {"POST", "/api/v1/sales", true},
        {"POST", "/api/v1/auth/login", false},
        {"POST", "/api/v1/auth/register", false},
        {"POST", "/api/v1/auth/enroll", false},
        {"POST", "/api/v1/auth/forgot-password", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TestApp app;
        signIn(app, "tok-1", "b1", "u1");
        // Even a cached GET is not answered from the cache on 401.
        app.http->on(c.method, c.path, FakeAnswer::json(200, QJsonObject{{"ok", true}}));
        // The first call succeeds; for the GET row it also leaves a saved copy that the 401 must
        // not fall back on.
        await(app.state->api().send(c.method, c.path, ApiBody(), RequestOptions()));
        app.http->on(c.method, c.path, FakeAnswer::json(401, QJsonObject{{"detail", "Not authenticated"}}));

        const auto error = failureOf(app.state->api().send(c.method, c.path, ApiBody(), RequestOptions()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status, 401);
        processEvents();
        // Both the session in memory and the stored business id must go, or both must stay.
        EXPECT_EQ(app.state->sessionProvider.state().has_value(), !c.signsOut);
        EXPECT_EQ(app.prefs->getString("business_id").has_value(), !c.signsOut);

        // The next request shows the effect on the wire: it carries no Authorization header after
        // a sign-out and still has one otherwise.
        app.http->on("GET", "/api/v1/me", FakeAnswer::json(200, QJsonObject()));
        await(app.state->api().get(QStringLiteral("/api/v1/me")));
        EXPECT_EQ(headerValue(app.http->requests().back().headers, "Authorization").isEmpty(), c.signsOut);
    }
}

// A GET is sent again over the default transport after any failure without an answer. A write is
// sent again only if the connection never opened, since otherwise the server may already have
// acted on it. An HTTP status, even 503, is an answer and ends the matter.
TEST(HttpClient, ReplayOnTheDefaultTransport)
{
    struct Case {
        const char *name;
        const char *method;
        std::vector<FakeAnswer> answers;
        QStringList attempts;
        std::optional<ApiErrorKind> failure; // absent: the replay's answer arrives
    };
    // A row with a single scripted answer uses it for both attempts. The late answer comes after
    // 13 s, past the 12 s limit, so it counts as none.
    const Case cases[] = {
        {"GET without answer", "GET", {FakeAnswer::fail(FakeFailure::noAnswer)}, {"ipv4", "io-default"}, ApiErrorKind::receiveTimeout},
        {"GET answered too late", "GET", {FakeAnswer::json(200, QJsonObject()).after(13'000)}, {"ipv4", "io-default"}, ApiErrorKind::receiveTimeout},
        {"POST without answer", "POST", {FakeAnswer::fail(FakeFailure::noAnswer)}, {"ipv4"}, ApiErrorKind::receiveTimeout},
        {"POST closed after sending", "POST", {FakeAnswer::fail(FakeFailure::closed)}, {"ipv4"}, ApiErrorKind::connectionError},
        {"POST refused", "POST", {FakeAnswer::fail(FakeFailure::refused)}, {"ipv4", "io-default"}, ApiErrorKind::connectionError},
        {"PUT connect time-out", "PUT", {FakeAnswer::fail(FakeFailure::connectTimeout)}, {"ipv4", "io-default"}, ApiErrorKind::connectionTimeout},
        {"POST host lookup, then answered", "POST", {FakeAnswer::fail(FakeFailure::hostLookup), FakeAnswer::json(201, QJsonObject())},
         {"ipv4", "io-default"}, std::nullopt},
        {"GET refused, then answered", "GET", {FakeAnswer::fail(FakeFailure::refused), FakeAnswer::json(200, QJsonObject())},
         {"ipv4", "io-default"}, std::nullopt},
        {"an HTTP status is an answer", "GET", {FakeAnswer::empty(503)}, {"ipv4"}, ApiErrorKind::badResponse},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.http->onSequence(c.method, "/api/v1/sales", c.answers);
        auto task = app.state->api().send(c.method, "/api/v1/sales", ApiBody(QJsonObject{{"total", 5}}), RequestOptions());
        // Enough for two time-outs of 12 s each, 24 s together.
        app.clock.advance(30'000);
        std::optional<ApiError> error;
        std::optional<ApiResponse> response;
        // Some rows end in an answer and others in an error, so both outcomes are kept and checked
        // below.
        try {
            response = await(std::move(task));
        } catch (const ApiError &e) {
            error = e;
        }
        EXPECT_EQ(transportsOf(app.http->requests()), c.attempts);
        // The replay must carry the same body, byte for byte, as the first attempt.
        for (const auto &sent : app.http->requests())
            EXPECT_EQ(sent.body, QByteArray(R"({"total":5})"));
        // The transport extra names the last attempt made, on success and on failure alike.
        const QString lastTransport = c.attempts.back();
        if (c.failure) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, *c.failure);
            EXPECT_EQ(error->extras().value("kivo_http_transport").toString(), lastTransport);
        } else {
            ASSERT_TRUE(response);
            EXPECT_EQ(response->extras.value("kivo_http_transport").toString(), lastTransport);
        }
    }
}

// The two attempts fail in different ways to tell them apart. The cause comes from the first, the
// failed look-up, while the transport extra names the second.
TEST(HttpClient, WhenBothAttemptsFailTheFirstFailureIsReported)
{
    TestApp app;
    app.http->onSequence("GET", kProducts, {FakeAnswer::fail(FakeFailure::hostLookup), FakeAnswer::fail(FakeFailure::refused)});
    const auto error = failureOf(app.state->api().get(kProducts));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->causeText, QStringLiteral("Failed host lookup: '127.0.0.2'"));
    EXPECT_EQ(error->extras().value("kivo_http_transport").toString(), QStringLiteral("io-default"));
    EXPECT_EQ(error->request.method, QStringLiteral("GET"));
    EXPECT_EQ(error->request.url, QStringLiteral("http://127.0.0.2:9/api/v1/products"));
}

TEST(HttpClient, CancelledRequestIsNotReplayed)
{
    TestApp app;
    app.http->on("POST", "/api/v1/sales", FakeAnswer::fail(FakeFailure::noAnswer));
    RequestOptions options;
    options.cancel = std::make_shared<CancelToken>();
    auto task = app.state->api().post(QStringLiteral("/api/v1/sales"), ApiBody(), options);
    // Half a second in, the request is still waiting, so it ends by the cancel and not by a
    // time-out.
    app.clock.advance(500);
    options.cancel->cancel();
    const auto error = failureOf(std::move(task));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ApiErrorKind::cancel);
    // A cancelled request has no response, and the single recorded attempt shows that no replay
    // followed.
    EXPECT_FALSE(error->hasResponse());
    EXPECT_EQ(app.http->requests().size(), 1u);
}

// A request may shorten the send and receive limits. The connect limit stays the client's 12 s
// even then.
TEST(HttpClient, TimeoutsAreTheClientsUnlessTheRequestSetsItsOwn)
{
    TestApp app;
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()));
    await(app.state->api().get(kProducts));
    RequestOptions fast;
    fast.sendTimeoutMs = 8000;
    fast.receiveTimeoutMs = 10'000;
    await(app.state->api().get(kProducts, QueryParams(), fast));

    const auto &sent = app.http->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::make_tuple(sent[0].connectTimeoutMs, sent[0].sendTimeoutMs, sent[0].receiveTimeoutMs), std::make_tuple(12'000, 12'000, 12'000));
    EXPECT_EQ(std::make_tuple(sent[1].connectTimeoutMs, sent[1].sendTimeoutMs, sent[1].receiveTimeoutMs), std::make_tuple(12'000, 8000, 10'000));

    // An answer slower than the request's own receive time-out fails (and is replayed once).
    app.http->on("GET", kProducts, FakeAnswer::json(200, productRows()).after(9000));
    auto slow = app.state->api().get(kProducts, QueryParams(), fast);
    // The answer arrives at 9 s, inside the 10 s limit, so this call gets it live.
    app.clock.advance(9500);
    const ApiResponse r = await(std::move(slow));
    EXPECT_EQ(r.status, 200);
    RequestOptions tight = fast;
    tight.receiveTimeoutMs = 5000;
    auto tooSlow = app.state->api().get(kProducts, QueryParams(), tight);
    // With a limit of 5 s the same 9 s answer is too late twice: 5 + 5 = 10 s, which 11 s covers.
    app.clock.advance(11'000);
    // Both attempts time out; the answer cached by the earlier GETs is served.
    EXPECT_TRUE(await(std::move(tooSlow)).servedFromOfflineCache());
}

// One preference holds the profile of whoever fetched it last, with the user id added so that it
// can be told whose it is.
TEST(HttpClient, BusinessProfileIsRememberedForItsUser)
{
    TestApp app;
    // The address is there to be left out: only the fields in the expected object below are kept.
    const QJsonObject profile{{"id", "b1"},           {"name", "Duka"},       {"business_type", "retail_shop"},
                              {"role", "owner"},      {"permissions", QJsonArray{"*"}}, {"address", "Main St"}};
    app.http->on("GET", "/api/v1/business/profile", FakeAnswer::json(200, profile));

    signIn(app, "tok-1", "b1", "u1");
    await(app.state->api().get(QStringLiteral("/api/v1/business/profile")));
    const QJsonObject remembered = jsonObjectFromText(app.prefs->getString("offline_auth_business_profile").value_or(QString()));
    const QJsonObject expected{{"id", "b1"}, {"name", "Duka"}, {"business_type", "retail_shop"},
                               {"role", "owner"}, {"permissions", QJsonArray{"*"}}, {"user_id", "u1"}};
    EXPECT_EQ(remembered, expected);

    // Another user of the same business replaces it with a copy of their own.
    const QJsonObject cashier{{"id", "b1"}, {"name", "Duka"}, {"role", "cashier"}};
    app.http->on("GET", "/api/v1/business/profile", FakeAnswer::json(200, cashier));
    signIn(app, "tok-2", "b1", "u2");
    await(app.state->api().get(QStringLiteral("/api/v1/business/profile")));
    const QJsonObject second = jsonObjectFromText(app.prefs->getString("offline_auth_business_profile").value_or(QString()));
    // Fields missing from the answer are stored as null rather than left out or carried over from
    // the previous user's copy.
    const QJsonObject expectedSecond{{"id", "b1"}, {"name", "Duka"}, {"business_type", QJsonValue()},
                                     {"role", "cashier"}, {"permissions", QJsonValue()}, {"user_id", "u2"}};
    EXPECT_EQ(second, expectedSecond);

    // A body that is not an object leaves it alone.
    app.http->on("GET", "/api/v1/business/profile", FakeAnswer::json(200, QJsonArray{1, 2}));
    await(app.state->api().get(QStringLiteral("/api/v1/business/profile")));
    EXPECT_EQ(jsonObjectFromText(app.prefs->getString("offline_auth_business_profile").value_or(QString())), expectedSecond);
}

TEST(HttpClient, BodiesAndAnswersOfEveryShape)
{
    TestApp app;
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    const QByteArray pdf("%PDF-1.4\0\x01\x02binary", 17);
    FakeAnswer bytes = FakeAnswer::empty(200);
    bytes.body = pdf;
    bytes.headers.emplace_back("Content-Type", "application/pdf");
    app.http->on("GET", "/api/v1/documents/7/pdf", bytes);
    RequestOptions raw;
    // With raw bytes asked for, the body stays in `raw` and no JSON value is made from it.
    raw.rawBytes = true;
    const ApiResponse file = await(app.state->api().get(QStringLiteral("/api/v1/documents/7/pdf"), QueryParams(), raw));
    EXPECT_EQ(file.raw, pdf);
    EXPECT_TRUE(file.data.isNull());
    // Header names are matched without regard to letter case.
    EXPECT_EQ(file.header("content-type"), "application/pdf");

    app.http->on("GET", "/api/v1/note", FakeAnswer::text(200, "plain words"));
    EXPECT_EQ(await(app.state->api().get(QStringLiteral("/api/v1/note"))).data, QJsonValue("plain words"));
    app.http->on("GET", "/api/v1/count", FakeAnswer::json(200, 42));
    EXPECT_EQ(await(app.state->api().get(QStringLiteral("/api/v1/count"))).data, QJsonValue(42));

    MultipartForm form;
    // The quotes in the note are sent unchanged, as the expected body shows.
    form.fields = {{"kind", "logo"}, {"note", "shop \"front\""}};
    form.files.push_back(MultipartFile{"file", "logo.png", "image/png", QByteArray("\x89PNG\r\n", 6)});
    app.http->on("POST", "/api/v1/uploads", FakeAnswer::json(201, QJsonObject{{"url", "/u/1"}}));
    await(app.state->api().post(QStringLiteral("/api/v1/uploads"), ApiBody::multipart(form)));
    const TransportRequest &upload = app.http->requests().back();
    const QByteArray type = headerValue(upload.headers, "Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    // The client picks the boundary itself, so it is read from the sent header before the expected
    // body can be built.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    // Fields come before files and lines end in CRLF. Only the file part has a file name and a
    // content type, and the last boundary is closed with two more dashes.
    const QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nlogo\r\n"
                                + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nshop \"front\"\r\n"
                                + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"logo.png\"\r\n"
                                + "Content-Type: image/png\r\n\r\n" + QByteArray("\x89PNG\r\n", 6) + "\r\n"
                                + "--" + boundary + "--\r\n";
    EXPECT_EQ(upload.body, expected);

    // Query parameters keep their order and are encoded.
    const QueryParams query{{"to", "2024-03-06"}, {"from", "2024-03-01"}, {"q", "rice & beans"}};
    app.http->on("GET", kProducts, FakeAnswer::json(200, QJsonArray()));
    await(app.state->api().get(kProducts, query));
    EXPECT_EQ(app.http->requests().back().url, QStringLiteral("http://127.0.0.2:9/api/v1/products?to=2024-03-06&from=2024-03-01&q=rice%20%26%20beans"));
}

// A success status is not enough: 204 counts as unreachable, just like 503 or a refused
// connection.
TEST(HttpClient, ReachabilityProbe)
{
    struct Case {
        FakeAnswer answer;
        bool reachable;
    };
    const Case cases[] = {
        {FakeAnswer::json(200, QJsonObject{{"status", "ok"}}), true},
        {FakeAnswer::empty(204), false},
        {FakeAnswer::empty(503), false},
        {FakeAnswer::fail(FakeFailure::refused), false},
    };
    for (const auto &c : cases) {
        TestApp app;
        app.http->on("GET", "/health", c.answer);
        EXPECT_EQ(await(isApiReachable(*app.state)), c.reachable);
        // Only the first request is looked at, because a refused GET is replayed and leaves more
        // than one.
        ASSERT_FALSE(app.http->requests().empty());
        // The probe sets its own limit of 8 s instead of the client's 12 s.
        EXPECT_EQ(app.http->requests().front().receiveTimeoutMs, 8000);
        EXPECT_EQ(app.http->requests().front().sendTimeoutMs, 8000);
    }
}

TEST(HttpClient, IdempotencyKeyTravelsWithWritesOnly)
{
    TestApp app;
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        app.http->on(method, "/api/v1/sales", FakeAnswer::json(200, QJsonObject()));
    // The same options go to each method, so dropping the key for a read is the client's work and
    // not the caller's.
    RequestOptions options = withIdempotencyKey(RequestOptions(), "3b9e1c7a-5d2f-4a8b-9c6e-0f1a2b3c4d5e");
    // Set by hand in another letter case, it is still dropped from a read.
    setHeader(options.headers, "idempotency-key", "3b9e1c7a-5d2f-4a8b-9c6e-0f1a2b3c4d5e");
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        // Cleared for each method, so that the request looked at is the one just sent.
        app.http->clearRequests();
        await(app.state->api().send(method, "/api/v1/sales", ApiBody(), options));
        ASSERT_EQ(app.http->requests().size(), 1u);
        const QByteArray key = headerValue(app.http->requests()[0].headers, "Idempotency-Key");
        EXPECT_EQ(key, QByteArray(method) == "GET" ? QByteArray() : QByteArray("3b9e1c7a-5d2f-4a8b-9c6e-0f1a2b3c4d5e"));
    }
    // An empty key adds nothing.
    EXPECT_TRUE(withIdempotencyKey(RequestOptions(), QString()).headers.empty());
}

// This is a different question from isConnectionFailure: a 503 counts as a connection failure, yet
// the request may have been acted on. Only failures from before the request could be handled give
// false.
TEST(HttpClient, FailureTellsWhetherTheRequestMayHaveReachedTheServer)
{
    struct Case {
        const char *name;
        std::vector<FakeAnswer> answers; // first attempt, replay
        bool mayHaveReached;
    };
    // A single answer is used again if there is a replay, so "refused" means that neither attempt
    // got through. The plain-HTTP row gives false although a status came back.
    const Case cases[] = {
        {"refused", {FakeAnswer::fail(FakeFailure::refused)}, false},
        {"host not found", {FakeAnswer::fail(FakeFailure::hostLookup)}, false},
        {"connection never opened", {FakeAnswer::fail(FakeFailure::connectTimeout)}, false},
        {"certificate refused", {FakeAnswer::fail(FakeFailure::badCertificate)}, false},
        {"dropped after sending", {FakeAnswer::fail(FakeFailure::closed)}, true},
        {"answer timed out", {FakeAnswer::fail(FakeFailure::noAnswer)}, true},
        {"gateway unavailable", {FakeAnswer::empty(503)}, true},
        {"refused answer", {FakeAnswer::json(422, QJsonObject{{"detail", "Invalid"}})}, true},
        {"plain HTTP to an HTTPS port", {FakeAnswer::text(400, "The plain HTTP request was sent to HTTPS port")}, false},
        // The first attempt never left, but its replay did before the connection dropped.
        {"refused, replay dropped after sending", {FakeAnswer::fail(FakeFailure::refused), FakeAnswer::fail(FakeFailure::closed)}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.http->onSequence("POST", "/api/v1/sales", c.answers);
        auto task = app.state->api().post("/api/v1/sales", ApiBody(QJsonObject{{"total", 5}}));
        app.clock.advance(30'000);
        const auto error = failureOf(std::move(task));
        ASSERT_TRUE(error);
        // The last row depends on both attempts. The first was refused, but the replay was sent
        // before its connection closed, so the result is true.
        EXPECT_EQ(mayHaveReachedServer(*error), c.mayHaveReached);
    }
}
