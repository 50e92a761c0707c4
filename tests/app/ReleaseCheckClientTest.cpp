/*
 * Runs the release check through the app's own HTTP client rather than a scripted checker, first
 * over a fake transport and last over the real curl transport against a loopback server. Each test
 * prepares the stores and the scripted answer, then builds the root, because the check starts with
 * it. The tests then read the gate's page and look back at the recorded requests. Time in the fake
 * tests moves only when the test advances its clock, so the five-second wait costs no real time.
 */
#include "app/AppUpdateGate.h"
#include "app/AuthGate.h"
#include "app/TallymoraApp.h"
#include "core/Preferences.h"
#include "net/CurlTransport.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"
#include "server/TestApiServer.h"

#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Both the scripted answer and the lookup of recorded requests use this path, so the two cannot
// drift apart.
const QString kReleasePath = QStringLiteral("/api/v1/app-release");

// Call this before the root is built, so that a complete session is there to leak into the release
// check if the client were to pick it up.
void storeSession(TestApp &app)
{
    await(app.secure.write(QStringLiteral("token"), QStringLiteral("secret-token")));
    app.prefs->setString(QStringLiteral("business_id"), QStringLiteral("b1"));
    app.prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
}

// Leaves releaseChecker unset, so the root makes its own client and the request reaches app.http.
// The root gets a plain pointer to the opener, which the caller must therefore keep alive longer
// than the root.
std::unique_ptr<TallymoraApp> startRoot(TestApp &app, RecordingPlatformServices &opener)
{
    AppServices services;
    services.platform = &opener;
    auto root = std::make_unique<TallymoraApp>(*app.state, services);
    processEvents();
    return root;
}

} // namespace

// The release check goes through a client of its own on the default server.
TEST(ReleaseCheckClient, FirstCheckOutcomesOnTheGatesOwnClient)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        AppUpdateGate::Page page;
    };
    // The running build is 10, so a minimum of 11 blocks and a minimum of 10 passes. The list and
    // the text both carry 99, which would block if it were read; they pass because the answer is
    // not a JSON object.
    const std::vector<Case> cases = {
        {"build too old", FakeAnswer::json(200, QJsonObject{{"minimum_build", 11}, {"message", "Old build"}}),
         AppUpdateGate::Page::updateRequired},
        {"build allowed", FakeAnswer::json(200, QJsonObject{{"minimum_build", 10}}), AppUpdateGate::Page::passed},
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}), AppUpdateGate::Page::passed},
        {"answer is a list", FakeAnswer::json(200, QJsonArray{QJsonObject{{"minimum_build", 99}}}),
         AppUpdateGate::Page::passed},
        {"answer is text", FakeAnswer::text(200, QStringLiteral("minimum_build=99")), AppUpdateGate::Page::passed},
        {"connection refused", FakeAnswer::fail(FakeFailure::refused), AppUpdateGate::Page::passed},
    };
    for (const Case &c : cases) {
        TestApp app;
        storeSession(app);
        app.http->on(QStringLiteral("GET"), kReleasePath, c.answer);
        RecordingPlatformServices opener;
        auto root = startRoot(app, opener);
        EXPECT_EQ(root->updateGate()->page(), c.page) << c.name;

        const auto attempts = app.http->requestsTo(QStringLiteral("GET"), kReleasePath);
        // Stops the test here when no request was made, since front() on an empty list is
        // undefined.
        ASSERT_FALSE(attempts.empty()) << c.name;
        const TransportRequest &first = attempts.front();
        EXPECT_TRUE(first.url.startsWith(kTestApiUrl + kReleasePath)) << c.name << " " << first.url.toStdString();
        EXPECT_EQ(first.connectTimeoutMs, 5000) << c.name;
        EXPECT_EQ(first.receiveTimeoutMs, 5000) << c.name;
        EXPECT_TRUE(first.ipv4First) << c.name;
        // Nothing of the signed-in session travels with the release check.
        EXPECT_TRUE(headerValue(first.headers, "Authorization").isEmpty()) << c.name;
        EXPECT_TRUE(headerValue(first.headers, "X-Business-ID").isEmpty()) << c.name;
    }
}

// A server that stays silent costs the check one wait of 5 s: a request that
// went out, or a connection that timed out, is not sent again; only a
// connection that failed before anything was sent is tried once more.
TEST(ReleaseCheckClient, ASilentServerIsWaitedForOnceAndOnlyAFailedConnectionIsTriedAgain)
{
    struct Case {
        const char *name;
        FakeFailure failure;
        // Number of GET requests expected in all, the first attempt included.
        std::size_t gets;
    };
    const std::vector<Case> cases = {
        {"no answer (receive time-out)", FakeFailure::noAnswer, 1},
        {"connection times out", FakeFailure::connectTimeout, 1},
        {"closed after the request went out", FakeFailure::closed, 1},
        {"connection refused", FakeFailure::refused, 2},
    };
    for (const Case &c : cases) {
        TestApp app;
        app.http->on(QStringLiteral("GET"), kReleasePath, FakeAnswer::fail(c.failure));
        RecordingPlatformServices opener;
        auto root = startRoot(app, opener);
        // Stops 100 ms short of the 5000 ms limit, to show that the gate does not give up early.
        app.clock.advance(4900);
        processEvents();
        // Only these two failures use up the wait. A refused or closed connection fails by itself,
        // so its page at 4.9 s is left open.
        if (c.failure == FakeFailure::noAnswer || c.failure == FakeFailure::connectTimeout) {
            EXPECT_EQ(root->updateGate()->page(), AppUpdateGate::Page::checking) << c.name;
        }
        // 4900 + 100 reaches the 5000 ms limit exactly. A second attempt after a time-out would
        // still be waiting now, and the gate would not have passed.
        app.clock.advance(100);
        processEvents();
        EXPECT_EQ(root->updateGate()->page(), AppUpdateGate::Page::passed) << c.name;
        const auto attempts = app.http->requestsTo(QStringLiteral("GET"), kReleasePath);
        EXPECT_EQ(attempts.size(), c.gets) << c.name;
        for (const TransportRequest &attempt : attempts)
            EXPECT_EQ(attempt.receiveTimeoutMs, 5000) << c.name;
    }
}

TEST(ReleaseCheckClient, BlocksThroughTheRealTransportAgainstTheLoopbackServer)
{
    TestApiServer server;
    // The minimum comes as text and the Windows link has spaces around it, so this one answer also
    // covers number parsing, trimming and the choice of the Windows link over the general one.
    server.on("GET", "/api/v1/app-release",
              TestApiServer::Reply::json(200, R"({"minimum_build": "11", "message": "Build 11 is required.",)"
                                              R"( "windows_update_url": " https://example.test/setup.exe ",)"
                                              R"( "update_url": "https://example.test/store"})"));
    TestApp app(server.url());
    // The transport has to be replaced before the root is built, because the root may start its
    // check from then on.
    app.transport = makeCurlTransport();
    storeSession(app);
    RecordingPlatformServices opener;
    AppServices services;
    services.platform = &opener;
    TallymoraApp root(*app.state, services);
    // Waits for the check itself, however long a busy machine takes to answer.
    if (root.updateGate()->page() == AppUpdateGate::Page::checking) {
        // The spy is needed only while the check still runs; waiting for a check that had already
        // ended would last until the limit.
        QSignalSpy finished(root.updateGate(), &AppUpdateGate::checkFinished);
        ASSERT_TRUE(finished.wait(120000));
    }
    ASSERT_EQ(root.updateGate()->page(), AppUpdateGate::Page::updateRequired);
    QWidget *page = root.updateGate()->currentPage();
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("updateMessage"))->text(), QStringLiteral("Build 11 is required."));
    EXPECT_EQ(root.updateGate()->gateState().updateLink, QStringLiteral("https://example.test/setup.exe"));

    const auto received = server.receivedTo("GET", "/api/v1/app-release");
    // One answered request is enough: a success must not be followed by another attempt.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received.front().hasHeader("authorization"));
    EXPECT_FALSE(received.front().hasHeader("x-business-id"));
}
