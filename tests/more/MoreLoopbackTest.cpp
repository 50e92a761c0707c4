// The More tab and the installer download through the real HTTP client,
// against the demo server and a scripted server on loopback addresses.

#include "core/Async.h"
#include "core/TextLookup.h"
#include "net/WindowsUpdaterIo.h"
#include "features/more/MoreScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "server/TestApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Runs the More tab and the installer download over loopback connections and checks both ends:
// snack bar text and files on this side, recorded requests on the server's. DemoMore signs in
// first, then starts recording and opens the tab, so a test counts requests from that point on.
// The tab's tests change MoreServices before they build DemoMore, while the InstallerDownload
// tests call the download functions directly against a TestApiServer. Installer failures arrive
// there as InstallerError, whose kind tells them apart.
const char *const kInstallerPath = "/downloads/Kivo-Revaz-Windows-Setup.exe";

// The demo owner signed in through the real client, with the More tab in a window.
struct DemoMore {
    explicit DemoMore(MoreServices services = MoreServices::defaults())
        : signIn(server, DemoSignInOptions{.businessId = std::nullopt})
    {
        EXPECT_TRUE(signIn.signedIn) << signIn.signInError.toStdString();
        server.setRecording(true);
        screen = signIn.show(new MoreScreen(*app.state, std::move(services)));
        // moreTilesFor gives one tile, SignOut, while the role is unknown, so a second tile shows
        // that the role has arrived.
        EXPECT_TRUE(waitUntil([this] { return screen->shownTiles().size() > 1; }));
    }
    // This body runs before the members are destroyed, so the server is told to stop while signIn
    // still exists.
    ~DemoMore() { server.stop(); }

    void click(const QString &name)
    {
        // A failed ASSERT returns from click alone; the calling test goes on.
        auto *button = window.findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    DemoApiServer server;
    DemoSignIn signIn;
    // The members from here on are taken from signIn, so signIn has to stay declared above them.
    TestApp &app = signIn.app;
    QWidget &window = signIn.window;
    SnackBarHost *snackBars = signIn.snacks;
    FakeDialogService *dialogs = signIn.dialogs;
    MoreScreen *screen = nullptr;
};

TEST(MoreLoopback, ABugReportReachesTheSupportInbox)
{
    MoreServices services = MoreServices::defaults();
    // Fixes the platform so that the expected message is the same on whichever system runs the
    // tests.
    services.platformName = [] { return QString("Windows"); };
    DemoMore m(services);
    m.dialogs->answerForm(QStringList{"The till froze after a sale", "1. Sell\n2. Print"});
    m.click("moreReportBug");
    ASSERT_TRUE(waitUntil([&] { return !m.snackBars->currentText().isEmpty(); }));
    EXPECT_EQ(m.snackBars->currentText(), "Bug report sent. You can also see it under Contact Kivo Support.");

    const auto sent = m.server.receivedTo("POST", "/api/v1/support/messages");
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(sent[0].body)).object();
    EXPECT_EQ(body.value("subject").toString(), "Bug: Kivo Revaz");
    EXPECT_TRUE(body.value("message").toString().startsWith("Product: Kivo Revaz\nPlatform: Windows\nVersion: 1.0.0 (10)\n"));
    // The report is listed with the owner's earlier messages.
    const QJsonArray inbox = await(m.app.state->api().get("/api/v1/support/messages")).data.toArray();
    // Two earlier messages plus the new one, which is listed last.
    ASSERT_EQ(inbox.size(), 3);
    EXPECT_EQ(inbox.last().toObject().value("subject").toString(), "Bug: Kivo Revaz");
}

// A verifier that checks signatures and trusts none.
class RejectingVerifier final : public InstallerSignatureVerifier {
public:
    bool accepts(const QString &, QString *why) override
    {
        if (why)
            *why = "the signature does not match";
        return false;
    }
};

TEST(MoreLoopback, TheDownloadedInstallerIsNeverStartedWithoutAVerifiedSignature)
{
    QTemporaryDir downloads;
    int starts = 0;
    MoreServices services = MoreServices::defaults();
    // The lambdas hold downloads and starts by reference; both are declared before m, so they
    // outlive the screen that uses them.
    services.installerIo = [&] {
        InstallerIo io;
        io.downloadsFolder = [&] { return downloads.path(); };
        io.verifier = std::make_shared<RejectingVerifier>();
        io.startDetached = [&](const QString &) {
            ++starts;
            return true;
        };
        return io;
    };
    DemoMore m(services);
    m.dialogs->answerConfirm(true); // "Download Update"
    m.click("moreCheckForUpdates");
    ASSERT_TRUE(waitUntil([&] { return m.snackBars->currentText().startsWith("The update was found but not installed:"); }))
        << m.snackBars->currentText().toStdString();
    // The sentence is a general one: the verifier's own reason, "the signature does not match", is
    // not part of it.
    EXPECT_EQ(m.snackBars->currentText(),
              "The update was found but not installed: the installer's signature could not be verified on this system.");
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(QFile::exists(installerPathIn(downloads.path())));

    // The installer came over a client of its own, without the session's headers.
    const auto fetched = m.server.receivedTo("GET", kInstallerPath);
    // One fetch shows that the refusal and the missing file follow a real request for the
    // installer and do not stand for a download that was skipped.
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_FALSE(fetched[0].hasHeader("authorization"));
    EXPECT_FALSE(fetched[0].hasHeader("x-business-id"));
    const auto release = m.server.receivedTo("GET", "/api/v1/app-release");
    ASSERT_EQ(release.size(), 1u);
    EXPECT_TRUE(release[0].hasHeader("authorization"));
}

TEST(InstallerDownload, AFailedDownloadLeavesNoFile)
{
    TestApiServer server;
    server.on("GET", "/setup.exe", TestApiServer::Reply::text(404, "gone"));
    QTemporaryDir dir;
    const QString path = installerPathIn(dir.path());
    {
        QFile earlier(path); // an earlier download of the same name
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // The block closes the file before the download starts. The failed download then has to
        // leave neither these old bytes nor the body of the 404 answer.
        earlier.write("old");
    }
    try {
        await(downloadToFile(loopbackUrl(server.url()) + "/setup.exe", path, 20000, 600000));
        FAIL() << "a 404 must fail the download";
    } catch (const InstallerError &error) {
        EXPECT_EQ(error.kind(), InstallerError::Kind::Download);
        EXPECT_EQ(error.text(), "the download failed (HTTP 404).");
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(InstallerDownload, OnlyOneDownloadRunsAtATime)
{
    TestApiServer server;
    // The answer is held back so that the first download is still running when the second one is
    // tried.
    server.on("GET", "/setup.exe", TestApiServer::Reply::text(200, "MZ").after(800));
    QTemporaryDir dir;
    InstallerIo io;
    io.downloadsFolder = [&] { return dir.path(); };
    io.verifier = platformInstallerVerifier();
    int starts = 0;
    io.startDetached = [&](const QString &) { return ++starts > 0; };
    const QString url = loopbackUrl(server.url()) + "/setup.exe";

    std::optional<InstallerError::Kind> first;
    bool firstDone = false;
    // The values are passed as parameters because a coroutine keeps its parameters in its own
    // frame, while captures would go with this temporary lambda. The two pointers reach into the
    // test's locals, which is why the test waits for firstDone further down.
    runDetached([](InstallerIo io, QString url, std::optional<InstallerError::Kind> *first, bool *done) -> QCoro::Task<void> {
        try {
            co_await downloadAndLaunchWindowsInstaller(io, url);
        } catch (const InstallerError &error) {
            *first = error.kind();
        }
        *done = true;
    }(io, url, &first, &firstDone));
    // The refusal can be tested once the first download counts as running, so wait for that and
    // not for a fixed time.
    ASSERT_TRUE(waitUntil([] { return installerDownloadRunning(); }));
    try {
        await(downloadAndLaunchWindowsInstaller(io, url));
        FAIL() << "a second download must be refused";
    } catch (const InstallerError &error) {
        EXPECT_EQ(error.kind(), InstallerError::Kind::Busy);
    }
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    // The refused second call did not disturb the first, which went on to the signature check and
    // failed there.
    EXPECT_EQ(first, InstallerError::Kind::Unverified);
    EXPECT_EQ(starts, 0);
    // The mark is taken back after a failure too; otherwise each later download would be refused
    // as Busy.
    EXPECT_FALSE(installerDownloadRunning());
}

} // namespace
