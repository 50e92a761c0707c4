// Sign-in through the device's own sign-in services (the offline memory as the
// application keeps it), against the demo server over libcurl and against a
// scripted server.

#include "features/signin/LoginScreen.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "net/CurlTransport.h"
#include "server/DemoApiServer.h"
#include "support/TestApp.h"
#include "support/Loopback.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Shared by both tests that sign in against the demo server; the disk check further down also
// searches for these exact characters.
const QString kStaffPassword = QString::fromLatin1(kDemoStaffLogin.password);

// Every byte the preferences keep on disk (the database and its journal files).
QByteArray preferenceFiles(const TestApp &app)
{
    QByteArray all;
    const QDir dir(app.dir.path());
    // The trailing star also picks up files that SQLite keeps beside the database under the same
    // name, such as a write-ahead log, where a fresh value may sit before it reaches the main
    // file.
    for (const QString &name : dir.entryList({QStringLiteral("preferences.sqlite*")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened adds nothing and raises no error, so a caller has to check
        // that the result is not empty before it trusts a search that found nothing.
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Types into the screen's fields and presses "Sign in"; waits until the
// sign-in and its follow-ups are over.
void signInOnScreen(LoginScreen &screen, const QString &password, const QString &identifier = QString())
{
    auto *field = screen.findChild<QLineEdit *>("identifierField");
    // Null and empty differ here: the default argument is null and leaves the prefilled text
    // alone, while an empty but non-null string would clear the field.
    if (!identifier.isNull())
        field->setText(identifier);
    screen.findChild<QLineEdit *>("passwordField")->setText(password);
    QTest::mouseClick(screen.findChild<QPushButton *>("signInButton"), Qt::LeftButton);
    // A failed ASSERT returns from this helper only, not from the test, so the callers check the
    // session themselves afterwards.
    ASSERT_TRUE(waitUntil([&] { return !screen.flow().isBusy(); }));
}

} // namespace

// The first screen is destroyed before the restart, and the second one is given only the password.
// Its sign-in can therefore succeed only with the identifier that was kept across the restart.
TEST(DeviceSignIn, TheAcceptedFormOfALocalPhoneIsOfferedAfterARestartAndSignsIn)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    app.transport = makeCurlTransport();
    std::vector<std::string> log;
    std::mutex logLock;
    // The callback and the readers below share the log, so each access takes logLock.
    server.setRequestLog([&](const std::string &line) {
        std::lock_guard<std::mutex> lock(logLock);
        log.push_back(line);
    });
    const auto loginLines = [&] {
        std::lock_guard<std::mutex> lock(logLock);
        std::vector<std::string> out;
        for (const std::string &line : log) {
            // Finding the text at position 0 is a prefix test; the status code that follows the
            // path stays in the line for the checks to compare.
            if (line.rfind("POST /api/v1/auth/login", 0) == 0)
                out.push_back(line);
        }
        return out;
    };

    {
        LoginScreen screen(*app.state);
        screen.show();
        signInOnScreen(screen, kStaffPassword, QStringLiteral("0712000002"));
        ASSERT_TRUE(app.state->sessionProvider.state()) << screen.flow().errorText().toStdString();
        EXPECT_EQ(app.state->sessionProvider.state()->userId, QString::fromLatin1(kDemoStaffUserId));
    }
    // The server asked for the country code; the international form was accepted.
    ASSERT_GE(loginLines().size(), 2u);
    // Taking the front and the back needs a list that is not empty, and the size check above also
    // makes them two separate requests.
    EXPECT_EQ(loginLines().front(), "POST /api/v1/auth/login 422");
    EXPECT_EQ(loginLines().back(), "POST /api/v1/auth/login 200");

    // A new start over the same stores, signed out.
    await(app.state->sessionProvider.clear());
    app.restart();
    app.transport = makeCurlTransport();
    {
        std::lock_guard<std::mutex> lock(logLock);
        // Emptied so that the comparison at the end counts only requests made after the restart.
        log.clear();
    }
    LoginScreen screen(*app.state);
    screen.show();
    const QString prefilled = screen.findChild<QLineEdit *>("identifierField")->text();
    // The typed 0712000002 comes back with its leading 0 replaced by +255: the form the server
    // accepted is remembered, not the one typed.
    EXPECT_EQ(prefilled, "+255712000002");
    signInOnScreen(screen, kStaffPassword);
    ASSERT_TRUE(app.state->sessionProvider.state()) << screen.flow().errorText().toStdString();
    EXPECT_EQ(app.state->sessionProvider.state()->userId, QString::fromLatin1(kDemoStaffUserId));
    // Comparing the whole list proves there was exactly one request, so the 422 round of the first
    // start is not repeated.
    EXPECT_EQ(loginLines(), std::vector<std::string>{"POST /api/v1/auth/login 200"});
}

// One online sign-in fills the offline memory, then the keychain contents, the session and the
// server are all taken away. What is left to sign in from is the preferences file, which is why
// its bytes are searched at the end.
TEST(DeviceSignIn, OfflineAfterARestartWithoutAKeychainService)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    app.transport = makeCurlTransport();
    app.secure.setReportsNoKeychainService(true);

    auto flow = std::make_unique<SignInFlow>(*app.state, deviceSignInServices(*app.state));
    await(flow->login(QString::fromLatin1(kDemoStaffLogin.identifier), kStaffPassword));
    ASSERT_TRUE(app.state->sessionProvider.state()) << flow->errorText().toStdString();
    // Copied by value, because the session is cleared below and the offline one is compared with
    // it.
    const Session online = *app.state->sessionProvider.state();

    // A new process: nothing in the keychain stand-in, the same preferences
    // file, and the server out of reach.
    flow.reset();
    await(app.state->sessionProvider.clear());
    app.secure.forgetAll();
    app.restart();
    app.transport = makeCurlTransport();
    // Stopped only after the online sign-in, which needs the server; from here each login meets a
    // connection failure and has to be decided on the device.
    server.stop();
    flow = std::make_unique<SignInFlow>(*app.state, deviceSignInServices(*app.state));

    // The wrong password goes first, which also shows that a failed offline attempt does not spoil
    // the memory for the right one that follows.
    await(flow->login(QStringLiteral("STAFF@demo.test"), QStringLiteral("not-the-password")));
    EXPECT_FALSE(app.state->sessionProvider.state());
    EXPECT_TRUE(flow->errorText().endsWith("The password does not match the one last used to sign in on this device.")) << flow->errorText().toStdString();

    await(flow->login(QStringLiteral("STAFF@demo.test"), kStaffPassword));
    ASSERT_TRUE(app.state->sessionProvider.state()) << flow->errorText().toStdString();
    EXPECT_EQ(*app.state->sessionProvider.state(), online);
    EXPECT_TRUE(flow->errorText().isEmpty());

    // Neither the token nor the password is anywhere in the preferences in clear.
    const QByteArray onDisk = preferenceFiles(app);
    // Without this check an empty read would let both searches below pass without proving
    // anything.
    ASSERT_FALSE(onDisk.isEmpty());
    EXPECT_FALSE(onDisk.contains(online.token.toUtf8()));
    EXPECT_FALSE(onDisk.contains(kStaffPassword.toUtf8()));
}

TEST(DeviceSignIn, SaysInPlainWordsWhyOfflineSignInCannotWork)
{
    struct Case {
        const char *name;
        const char *language;
        bool rememberFirst;
        QString identifier;
        const char *shown; // the connection failure, then why no offline sign-in
    };
    const Case cases[] = {
        {"never signed in on this device", "en", false, "ann@shop.co",
         "Kivo Revaz could not connect to the server. Check your internet connection and try again. Offline sign-in is "
         "not ready on this device yet: sign in once while connected to the internet."},
        {"another account", "en", true, "zawadi@shop.co",
         "Kivo Revaz could not connect to the server. Check your internet connection and try again. Offline sign-in "
         "works only for the account that last signed in on this device. Connect to the internet to sign in with "
         "another account."},
        {"another account, in Kiswahili", "sw", true, "zawadi@shop.co",
         "Kivo Revaz haikuweza kuunganishwa na seva. Angalia muunganisho wako wa intaneti kisha ujaribu tena. Kuingia "
         "bila mtandao kunafanya kazi kwa akaunti iliyoingia mwisho kwenye kifaa hiki tu. Unganisha intaneti ili "
         "kuingia kwa akaunti nyingine."},
        {"never signed in, in Arabic", "ar", false, "ann@shop.co",
         "تعذّر على Kivo Revaz الاتصال بالخادم. تحقّق من اتصالك بالإنترنت ثم حاول مرة أخرى. تسجيل الدخول دون اتصال "
         "غير جاهز بعد على هذا الجهاز: سجّل الدخول مرة واحدة وأنت متصل بالإنترنت."},
    };
    for (const Case &c : cases) {
        // A fresh application for each case keeps an account remembered in one from changing the
        // reason given in the next.
        TestApp app;
        app.state->languageProvider().set(QString::fromLatin1(c.language));
        SignInFlow flow(*app.state, deviceSignInServices(*app.state));
        if (c.rememberFirst) {
            app.http->on("POST", kLoginPath,
                         FakeAnswer::json(200, QJsonObject{{"access_token", "tok-1"}, {"business_id", "b1"}, {"user_id", "u1"}}));
            await(flow.login("ann@shop.co", "secret123"));
            ASSERT_TRUE(app.state->sessionProvider.state()) << c.name;
            // The session is ended but the offline memory stays, so the check after the second
            // login sees only what that login did.
            await(app.state->sessionProvider.clear());
            app.http->clearAnswers();
        }
        app.http->on("POST", kLoginPath, FakeAnswer::fail(FakeFailure::refused));
        // The password is the same as in the remembered sign-in, so in the other-account cases
        // only the identifier can be the reason for the refusal.
        await(flow.login(c.identifier, "secret123"));
        EXPECT_FALSE(app.state->sessionProvider.state()) << c.name;
        EXPECT_EQ(flow.errorText(), QString::fromUtf8(c.shown)) << c.name;
    }
}
