// The sign-in page driven with keyboard and mouse against the loopback API server.

#include "ui/CodeScanSource.h"
#include "features/signin/LoginScreen.h"
#include "support/DrainingTransport.h"
#include "support/Loopback.h"
#include "support/FakeCodeScanSource.h"
#include "support/PlatformInput.h"
#include "features/signin/RegistrationDialog.h"
#include "signin/SignInTestSupport.h"

#include "core/AppState.h"
#include "net/CurlTransport.h"
#include "server/TestApiServer.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

using Reply = TestApiServer::Reply;

// Reads the recorded request body as a JSON object. Text that is not a JSON object gives an empty
// one, so a malformed request shows up as a failed comparison with the expected fields and not as
// a crash in the test.
QJsonObject bodyOf(const TestApiServer::Received &r)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
}

// Joins a real page to a real HTTP round trip through the loopback server. The order of the
// members matters: the server comes first because app is built from its address, and the screen
// comes after app because it works on app's state. Members are destroyed in the reverse order, so
// the state outlives the screen.
struct ScreenFixture {
    explicit ScreenFixture(std::optional<QString> last = QString("ann@shop.co")) : app(server.url())
    {
        // libcurl takes proxy settings from the environment. Both spellings are set, so that a
        // proxy configured on the machine does not take the requests meant for the loopback
        // server.
        qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
        qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
        app.transport = live;
        services = std::make_shared<TestSignInServices>();
        // Set before the page is built, because the page fills its first field from this value and
        // chooses the starting focus by it. Passing nullopt gives the page of a first sign-in.
        services->last = last;
        screen = std::make_unique<LoginScreen>(*app.state, services);
        screen->resize(480, 900);
        screen->show();
        // Keyboard focus moves only inside the active window.
        screen->activateWindow();
        // The window system may not grant activation, so Qt is also told directly which window is
        // active. The result of the wait below is dropped: a window that is not active after two
        // seconds does not end the test here.
        QApplication::setActiveWindow(screen.get());
        (void)QTest::qWaitForWindowActive(screen.get(), 2000);
        // findChild gives null when no child has that name. The names are therefore a contract
        // with the page, and renaming a widget there breaks these lookups at run time, not at
        // compile time.
        identifier = screen->findChild<QLineEdit *>("identifierField");
        password = screen->findChild<QLineEdit *>("passwordField");
        signIn = screen->findChild<QPushButton *>("signInButton");
        error = screen->findChild<QLabel *>("errorText");
    }
    // The order is needed. Draining first lets running requests finish while the screen and the
    // state they report to still exist. Then the screen goes, while app's state is still there,
    // and the server stops last, when nobody waits for it any more.
    ~ScreenFixture()
    {
        live->drain();
        screen.reset();
        server.stop();
    }

    void typeCredentials(const QString &id, const QString &pw)
    {
        QTest::mouseClick(identifier, Qt::LeftButton);
        identifier->selectAll();
        QTest::keyClick(identifier, Qt::Key_Backspace);
        QTest::keyClicks(identifier, id);
        QTest::keyClick(identifier, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), pw);
    }

    TestApiServer server;
    // Set before the page is made: the screen's requests are counted, so the
    // fixture waits for their answers before the screen and the state go.
    std::shared_ptr<DrainingTransport> live = std::make_shared<DrainingTransport>(makeCurlTransport());
    TestApp app;
    std::shared_ptr<TestSignInServices> services;
    std::unique_ptr<LoginScreen> screen;
    QLineEdit *identifier = nullptr;
    QLineEdit *password = nullptr;
    QPushButton *signIn = nullptr;
    QLabel *error = nullptr;
};

} // namespace

// Follows one sign-in from the keys to the stored session: a refused first try, a second one in
// international form, then two GETs with the new token.
TEST(LoginScreen, SignsInWithALocalPhoneTypedAndClicked)
{
    ScreenFixture f;
    ASSERT_TRUE(f.identifier && f.password && f.signIn && f.error);
    EXPECT_EQ(f.identifier->text(), "ann@shop.co"); // the last identifier is filled in
    EXPECT_EQ(f.signIn->text(), "Sign in");
    // The 422 that asks for a country code makes the flow try again: the leading 0 of 0712345678
    // gives way to +255, which makes +255712345678. The 300 ms delay keeps the first try open long
    // enough for the checks of the busy buttons below.
    f.server.onSequence("POST", "/api/v1/auth/login",
                        {Reply::json(422, R"({"detail":"Add the country code"})").after(300),
                         Reply::json(200, R"({"access_token":"tok-9","business_id":"b9","user_id":"u9"})")});
    f.server.on("GET", "/api/v1/me", Reply::json(200, R"({"phone":"+255712345678"})"));
    f.server.on("GET", "/api/v1/business/settings", Reply::json(200, R"({"currency_code":"TZS"})"));

    f.typeCredentials("0712345678", "secret 123");
    EXPECT_EQ(f.password->text(), "secret 123");
    EXPECT_EQ(f.password->echoMode(), QLineEdit::Password);
    // The toggle changes how the password is shown. The text itself stays, as the request bodies
    // checked further down prove.
    QTest::mouseClick(f.screen->findChild<QPushButton *>("passwordToggle"), Qt::LeftButton);
    EXPECT_EQ(f.password->echoMode(), QLineEdit::Normal);

    QTest::mouseClick(f.signIn, Qt::LeftButton);
    // Read straight after the click, while the first answer is still held back. The scan button is
    // disabled as well, so an invitation cannot start in the middle of a sign-in.
    EXPECT_EQ(f.signIn->text(), "Signing in…");
    EXPECT_FALSE(f.signIn->isEnabled());
    EXPECT_FALSE(f.screen->findChild<QPushButton *>("scanInvitationButton")->isEnabled());

    // Waits for the whole flow and not just for the session, because the checks below also need
    // the answers of both follow-up GETs.
    ASSERT_TRUE(waitUntil([&] { return !f.screen->flow().isBusy(); }));
    ASSERT_TRUE(f.app.state->sessionProvider.state());
    EXPECT_EQ(*f.app.state->sessionProvider.state(), (Session{"tok-9", "b9", "u9"}));
    const auto logins = f.server.receivedTo("POST", "/api/v1/auth/login");
    ASSERT_EQ(logins.size(), 2u);
    // The first try sends the phone exactly as typed, and the second changes the identifier but
    // not the password.
    EXPECT_EQ(bodyOf(logins[0]), (QJsonObject{{"identifier", "0712345678"}, {"password", "secret 123"}}));
    EXPECT_EQ(bodyOf(logins[1]), (QJsonObject{{"identifier", "+255712345678"}, {"password", "secret 123"}}));
    // One request to each path, carrying the token from the login answer, shows that the
    // follow-ups run after the session is known and are not repeated.
    for (const char *path : {"/api/v1/me", "/api/v1/business/settings"}) {
        const auto got = f.server.receivedTo("GET", path);
        ASSERT_EQ(got.size(), 1u) << path;
        EXPECT_EQ(got[0].header("authorization"), "Bearer tok-9") << path;
    }
    EXPECT_EQ(f.app.state->currencyProvider.code(), "TZS");
    EXPECT_EQ(f.signIn->text(), "Sign in");
}

// A wrong password is final for an email: one request, no second try. The server's "Invalid
// credentials" is replaced by the page's own wording.
TEST(LoginScreen, RefusedSignInShowsTheReasonAndFreesTheButtons)
{
    ScreenFixture f;
    f.server.on("POST", "/api/v1/auth/login", Reply::json(401, R"({"detail":"Invalid credentials"})"));
    f.typeCredentials("ann@shop.co", "nope");
    QTest::keyClick(f.password, Qt::Key_Return); // Enter in the password field signs in
    // The error text is the sign that the answer has been handled, since a refused sign-in leaves
    // no session to wait for.
    ASSERT_TRUE(waitUntil([&] { return !f.error->text().isEmpty(); }));
    EXPECT_EQ(f.server.receivedTo("POST", "/api/v1/auth/login").size(), 1u);
    EXPECT_EQ(f.error->text(), "Invalid email/phone or password");
    EXPECT_TRUE(f.signIn->isEnabled());
    EXPECT_FALSE(f.app.state->sessionProvider.state());
}

// Enter in the phone/email field signs in as well as Enter in the password
// field does, and with the Enter key of the keypad.
// The page opens with the keyboard in its first field still to fill: text
// typed at once, as the platform delivers keys to the window, goes there.
TEST(LoginScreen, TakesTextTypedAtOnce)
{
    // identifier and password are the whole expected contents of the two fields after typing, not
    // the text to type.
    struct Case {
        const char *name;
        std::optional<QString> last;
        QString identifier;
        QString password;
    };
    const Case cases[] = {
        {"a first sign-in", std::nullopt, "0712345678", ""},
        {"the last identifier known", QString("ann@shop.co"), "ann@shop.co", "0712345678"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f(c.last);
        // The keys go to the window and not to a named field, so the text lands where the focus
        // really is.
        typeKeys(f.screen.get(), "0712345678");
        EXPECT_EQ(f.identifier->text(), c.identifier);
        EXPECT_EQ(f.password->text(), c.password);
    }
}

TEST(LoginScreen, EnterInEitherFieldSignsIn)
{
    struct Case {
        bool inIdentifier;
        Qt::Key key;
    };
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    // Return in the password field is left out here because the refused sign-in test above uses
    // it.
    for (const Case c : {Case{true, Qt::Key_Return}, Case{true, Qt::Key_Enter}, Case{false, Qt::Key_Enter}}) {
        ScreenFixture f;
        f.server.on("POST", "/api/v1/auth/login", Reply::json(401, R"({"detail":"Invalid credentials"})"));
        f.typeCredentials("ann@shop.co", "nope");
        // The focus is in the password field by now, but keyClick delivers the key to the widget
        // it is given, so the identifier field can be tested without moving back. The count of one
        // request below shows that a key press does not submit twice.
        QTest::keyClick(c.inIdentifier ? f.identifier : f.password, c.key);
        ASSERT_TRUE(waitUntil([&] { return !f.error->text().isEmpty(); })) << c.inIdentifier;
        EXPECT_EQ(f.server.receivedTo("POST", "/api/v1/auth/login").size(), 1u);
    }
}

TEST(LoginScreen, ScannedInvitationEnrolsAndRegistrationFormIsSent)
{
    ScreenFixture f;
    f.server.on("POST", "/api/v1/auth/enroll", Reply::json(200, R"({"access_token":"tok-m","business_id":"b2","user_id":"u2"})"));
    f.server.on("GET", "/api/v1/business/settings", Reply::json(200, R"({"currency_code":"KES"})"));
    // The first code is a link without a token and must be refused. The second carries a token of
    // 20 characters, the shortest length that the flow tests show to be accepted.
    std::vector<QString> codes{"tallymora://join", "tallymora://join?token=ABCDEFGHIJKLMNOPQRST"};
    // Stands in for the scanner: each scan takes the next code off the list. The list must hold a
    // code for every scan that is started, because front() on an empty vector is undefined.
    f.screen->setCodeSource([&codes](QWidget *) -> QCoro::Task<std::optional<QString>> {
        const QString next = codes.front();
        codes.erase(codes.begin());
        co_return next;
    });
    auto *scan = f.screen->findChild<QPushButton *>("scanInvitationButton");
    QTest::mouseClick(scan, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !f.error->text().isEmpty(); }));
    EXPECT_EQ(f.error->text(), "This is not a valid Kivo Revaz team invitation.");
    QTest::mouseClick(scan, Qt::LeftButton);
    // Both conditions are needed. The session can be there while the currency is still being
    // fetched, and an idle flow alone could also mean that the scan has not begun.
    ASSERT_TRUE(waitUntil([&] { return f.app.state->sessionProvider.state().has_value() && !f.screen->flow().isBusy(); }));
    const auto enrolled = f.server.receivedTo("POST", "/api/v1/auth/enroll");
    // Two scans but one request: the link without a token was refused on the device and never
    // reached the server.
    ASSERT_EQ(enrolled.size(), 1u);
    EXPECT_EQ(bodyOf(enrolled[0]), (QJsonObject{{"invitation_token", "ABCDEFGHIJKLMNOPQRST"}}));
    EXPECT_TRUE(f.error->text().isEmpty());
    EXPECT_EQ(f.app.state->currencyProvider.code(), "KES");

}

// Here the scanner page itself is opened, unlike in the test above, where setCodeSource hands over
// a finished code.
TEST(LoginScreen, InvitationScanOpensTheScannerWhereTheCodeCanBeTyped)
{
    ScreenFixture f;
    f.server.on("POST", "/api/v1/auth/enroll", Reply::json(200, R"({"access_token":"tok-m","business_id":"b2","user_id":"u2"})"));
    f.server.on("GET", "/api/v1/business/settings", Reply::json(200, R"({"currency_code":"KES"})"));
    // No camera here: the scanner page offers its field.
    installCodeScanSourceMaker(f.screen.get(), []() -> CodeScanSource * {
        auto *source = new FakeCodeScanSource;
        source->camera = false;
        return source;
    });
    QTest::mouseClick(f.screen->findChild<QPushButton *>("scanInvitationButton"), Qt::LeftButton);
    QLineEdit *field = nullptr;
    // The field does not exist until the scanner page has been built, and it must also be visible
    // before keys are sent to it. The pointer is looked up again on each turn of the wait.
    ASSERT_TRUE(waitUntil([&] {
        field = f.screen->findChild<QLineEdit *>("scannerManualField");
        return field && field->isVisible();
    }));
    QTest::keyClicks(field, "tallymora://join?token=ABCDEFGHIJKLMNOPQRST");
    QTest::mouseClick(f.screen->findChild<QPushButton *>("scannerManualButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.app.state->sessionProvider.state().has_value() && !f.screen->flow().isBusy(); }));
    const auto enrolled = f.server.receivedTo("POST", "/api/v1/auth/enroll");
    ASSERT_EQ(enrolled.size(), 1u);
    // The typed link is reduced to its token, just as a scanned one is.
    EXPECT_EQ(bodyOf(enrolled[0]), (QJsonObject{{"invitation_token", "ABCDEFGHIJKLMNOPQRST"}}));
}

// Sends one form three times: stopped on the device, refused by the server, then accepted. Between
// the tries only the password is touched, so the later requests depend on the dialog keeping what
// was typed.
TEST(LoginScreen, ARefusedRegistrationStaysOpenWithEverythingTyped)
{
    ScreenFixture f;
    f.server.on("POST", "/api/v1/auth/register", Reply::json(409, R"({"detail":"Email already registered"})"));
    QTest::mouseClick(f.screen->findChild<QPushButton *>("createAccountButton"), Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, so the waits below can look at it even if
    // the form has already gone.
    QPointer<RegistrationDialog> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = f.screen->findChild<RegistrationDialog *>()) != nullptr; }));
    // Looks the field up through the dialog at each call, so it may be used only while the dialog
    // exists.
    const auto field = [&dialog](const char *name) { return dialog->findChild<QLineEdit *>(name); };
    QTest::keyClicks(field("fullNameField"), "Ann Mushi");
    QTest::keyClicks(field("businessNameField"), "Duka la Ann");
    QTest::keyClicks(field("emailField"), "ann@shop.co");
    QTest::keyClicks(field("registrationPasswordField"), "12345");
    // The events are processed after the click so that the result of a check made on the device
    // can be read at once. An answer from the server still needs waitUntil.
    const auto create = [&] {
        QTest::mouseClick(dialog->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
        processEvents();
    };
    // A failed ASSERT leaves only this lambda and not the test around it. The password is not
    // checked here because it changes between the tries.
    const auto keptEverything = [&] {
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(field("fullNameField")->text(), "Ann Mushi");
        EXPECT_EQ(field("businessNameField")->text(), "Duka la Ann");
        EXPECT_EQ(field("emailField")->text(), "ann@shop.co");
    };

    // A password too short: told beside the password, nothing sent.
    create();
    keptEverything();
    EXPECT_EQ(field("registrationPasswordField")->text(), "12345");
    auto *passwordError = dialog->findChild<QLabel *>("registrationPasswordError");
    ASSERT_NE(passwordError, nullptr);
    EXPECT_TRUE(passwordError->isVisible());
    EXPECT_EQ(passwordError->text(), "Password must have at least 8 characters.");
    // The focus moves to the field at fault, so the user can go on typing there.
    EXPECT_EQ(QApplication::focusWidget(), field("registrationPasswordField"));
    EXPECT_TRUE(f.server.receivedTo("POST", "/api/v1/auth/register").empty());

    // An email already used: the server's refusal shows beside the email.
    QTest::keyClicks(field("registrationPasswordField"), "678");
    create();
    // A received request shows that the form passed the check on the device, and the text shows
    // that the refusal came back. The dialog is tested before it is used.
    ASSERT_TRUE(waitUntil([&] { return !f.server.receivedTo("POST", "/api/v1/auth/register").empty() && dialog
                                      && !dialog->errorText().isEmpty(); }));
    keptEverything();
    EXPECT_FALSE(passwordError->isVisible());
    auto *contactError = dialog->findChild<QLabel *>("registrationContactError");
    ASSERT_NE(contactError, nullptr);
    EXPECT_TRUE(contactError->isVisible());
    EXPECT_EQ(contactError->text(), "Email already registered");
    // The refusal is placed at the contact field alone and is not repeated as an error of the
    // whole form.
    EXPECT_FALSE(dialog->findChild<QLabel *>("registrationFormError")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field("emailField"));
    EXPECT_FALSE(f.app.state->sessionProvider.state().has_value());

    // Accepted at last: the form closes and the owner is signed in.
    f.server.on("POST", "/api/v1/auth/register", Reply::json(201, R"({"access_token":"tok-o","business_id":"b3","user_id":"u3"})"));
    create();
    ASSERT_TRUE(waitUntil([&] { return f.app.state->sessionProvider.state().has_value(); }));
    // Closing may hide the dialog or delete it, and either one counts.
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST(LoginScreen, RegistrationFormIsFilledAndSent)
{
    ScreenFixture f;
    f.server.on("POST", "/api/v1/auth/register", Reply::json(201, R"({"access_token":"tok-o","business_id":"b3","user_id":"u3"})"));
    QTest::mouseClick(f.screen->findChild<QPushButton *>("createAccountButton"), Qt::LeftButton);
    RegistrationDialog *dialog = nullptr;
    // The dialog opens after the click has been handled, so it is waited for. This plain pointer
    // is not used again after the confirm click, when an accepted form closes.
    ASSERT_TRUE(waitUntil([&] { return (dialog = f.screen->findChild<RegistrationDialog *>()) != nullptr; }));
    QTest::keyClicks(dialog->findChild<QLineEdit *>("fullNameField"), "Ann Mushi");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("businessNameField"), "Duka la Ann");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("phoneField"), "0712345678");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("registrationPasswordField"), "12345678");
    // What is typed stays as typed (no word is given a capital).
    EXPECT_EQ(dialog->findChild<QLineEdit *>("businessNameField")->text(), "Duka la Ann");
    QTest::mouseClick(dialog->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    // This shows only that the request has arrived. Its answer may still be on the way, so the
    // session is read after the later wait for an idle flow.
    ASSERT_TRUE(waitUntil([&] { return !f.server.receivedTo("POST", "/api/v1/auth/register").empty(); }));
    const QJsonObject sent = bodyOf(f.server.receivedTo("POST", "/api/v1/auth/register")[0]);
    // The phone was typed as 0712345678, so the form converts it before the first request and does
    // not wait for a refusal as the sign-in does.
    EXPECT_EQ(sent.value("phone"), "+255712345678");
    // The empty email must be sent as an explicit null. A missing key would read as Undefined,
    // which is not equal to Null.
    EXPECT_EQ(sent.value("email"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(sent.value("full_name"), "Ann Mushi");
    EXPECT_EQ(sent.value("business_name"), "Duka la Ann");
    // The country, the time zone and the currency are not typed in this test, so the form supplies
    // them itself.
    EXPECT_EQ(sent.value("country_code"), "TZ");
    EXPECT_EQ(sent.value("timezone"), "Africa/Dar_es_Salaam");
    EXPECT_EQ(sent.value("currency"), "TZS");
    ASSERT_TRUE(waitUntil([&] { return !f.screen->flow().isBusy(); }));
    EXPECT_EQ(f.app.state->sessionProvider.state()->token, "tok-o");
}
