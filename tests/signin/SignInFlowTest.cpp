// The sign-in, registration, invitation and reset flows against a scripted server.

#include "features/signin/SignInFlow.h"
#include "signin/SignInTestSupport.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "support/TestApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kCouldNotConnect =
    "Kivo Revaz could not connect to the server. Check your internet connection and try again.";
const QString kUnavailable = "Kivo Revaz server is temporarily unavailable. Please try again shortly.";
// Built from kCouldNotConnect, so it must stay below it: constants in one source file are
// initialised from top to bottom.
const QString kNoOfflineUnlock = kCouldNotConnect + " Offline unlock unavailable — sign in once online first.";

// The business and user ids are fixed at "b1" and "u1", the values that the session checks below
// expect. Only the token varies, to tell one flow's session from another's.
QJsonObject authAnswer(const QString &token = "tok-1")
{
    return QJsonObject{{"access_token", token}, {"business_id", "b1"}, {"user_id", "u1"}};
}

QJsonObject bodyOf(const TransportRequest &r) { return QJsonDocument::fromJson(r.body).object(); }

// Lists the identifiers of the login requests in the order they were sent, so one comparison
// checks how many tries were made, in which form and in what order.
QStringList loginIdentifiers(FakeTransport &http)
{
    QStringList out;
    for (const auto &r : http.requestsTo("POST", kLoginPath))
        out << bodyOf(r).value("identifier").toString();
    return out;
}

// The flow works on app's state and on the services, so it is declared last and destroyed first.
// The tests run against a scripted transport and a clock that moves only when a test advances it.
struct Fixture {
    Fixture()
    {
        services = std::make_shared<TestSignInServices>();
        flow = std::make_unique<SignInFlow>(*app.state, services);
    }
    AppState &state() { return *app.state; }
    TestApp app;
    std::shared_ptr<TestSignInServices> services;
    std::unique_ptr<SignInFlow> flow;
};

} // namespace

// Shows how the reason for a failure chooses the text: a 401 gets fixed wording, the detail of a
// 400 is shown as it came, and a lost connection is worded by whether the device is online.
TEST(SignInFlow, FailedSignInTexts)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        // What the network monitor reports. With nullopt it cannot tell, and the connectivity
        // provider decides instead.
        std::optional<bool> network;
        QString shown;
    };
    const std::vector<Case> cases{
        {"wrong password", FakeAnswer::json(401, QJsonObject{{"detail", "Invalid credentials"}}), true,
         "Invalid email/phone or password"},
        {"locked account", FakeAnswer::json(400, QJsonObject{{"detail", "Account locked"}}), true, "Account locked"},
        {"server down, device online", FakeAnswer::empty(502), true, kUnavailable},
        {"no connection, device offline", FakeAnswer::fail(FakeFailure::refused), false, kNoOfflineUnlock},
        {"no connection, device online", FakeAnswer::fail(FakeFailure::refused), true, kCouldNotConnect},
        {"no connection, monitor unsure and provider offline", FakeAnswer::fail(FakeFailure::refused), std::nullopt,
         kNoOfflineUnlock},
    };
    for (const Case &c : cases) {
        Fixture f;
        // The provider says offline in every case. The rows with a network value of true therefore
        // show that the monitor's answer comes before the provider's.
        f.state().connectivityOnlineProvider.set(false);
        f.services->network = c.network;
        f.app.http->on("POST", kLoginPath, c.answer);
        await(f.flow->login(" ann@shop.co ", " pw "));
        EXPECT_EQ(f.flow->errorText(), c.shown) << c.name;
        EXPECT_FALSE(f.flow->isBusy()) << c.name;
        EXPECT_FALSE(f.state().sessionProvider.state()) << c.name;
        const auto sent = f.app.http->requestsTo("POST", kLoginPath);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{"identifier", "ann@shop.co"}, {"password", " pw "}})) << c.name;
    }
}

TEST(SignInFlow, LocalPhoneIsRetriedInInternationalFormThenFollowUpsCarryTheToken)
{
    Fixture f;
    // The currency held now belongs to another business.
    f.state().currencyProvider.setForBusiness("KES", "other");
    // The wording of this 422 differs from the one in the screen test, but it also names the
    // country code, and the second try follows.
    f.app.http->onSequence("POST", kLoginPath,
                           {FakeAnswer::json(422, QJsonObject{{"detail", "Phone must include the country code"}}),
                            FakeAnswer::json(200, authAnswer())});
    f.app.http->on("GET", kMePath, FakeAnswer::json(200, QJsonObject{{"email", "ann@shop.co"}, {"phone", "+255712345678"}}));
    // Sent in small letters on purpose: the currency in use becomes "TZS", while the remembered
    // record keeps "tzs" as received.
    f.app.http->on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"currency_code", "tzs"}}));

    await(f.flow->login("0712345678", "secret123"));

    EXPECT_EQ(loginIdentifiers(*f.app.http), (QStringList{"0712345678", "+255712345678"}));
    ASSERT_TRUE(f.state().sessionProvider.state());
    EXPECT_EQ(*f.state().sessionProvider.state(), (Session{"tok-1", "b1", "u1"}));
    // Both follow-ups carry the token and the business of the new session. Their receive limit is
    // 8 s, against 25 s for the login itself, so a slow follow-up holds the user up for less time.
    for (const QString &path : {kMePath, kBusinessSettingsPath}) {
        const auto sent = f.app.http->requestsTo("GET", path);
        ASSERT_EQ(sent.size(), 1u) << path.toStdString();
        EXPECT_EQ(headerValue(sent.front().headers, "Authorization"), "Bearer tok-1");
        EXPECT_EQ(headerValue(sent.front().headers, "X-Business-ID"), "b1");
        EXPECT_EQ(sent.front().receiveTimeoutMs, 8000);
    }
    EXPECT_EQ(f.app.http->requestsTo("POST", kLoginPath).front().receiveTimeoutMs, 25000);
    EXPECT_EQ(f.app.http->requestsTo("POST", kLoginPath).front().connectTimeoutMs, 25000);
    EXPECT_EQ(f.state().currencyProvider.code(), "TZS");
    EXPECT_FALSE(f.flow->isBusy());
    EXPECT_TRUE(f.flow->errorText().isEmpty());

    // Remembered under the typed text, never with the other business's currency.
    ASSERT_EQ(f.services->remembered.size(), 3u);
    // The account is remembered under the form the user typed, not under the +255 form that the
    // server accepted, so the same typing works offline later.
    for (const auto &r : f.services->remembered) {
        EXPECT_EQ(r.identifier, "0712345678");
        EXPECT_EQ(r.password, "secret123");
        EXPECT_NE(r.currencyCode, QString("KES"));
    }
    // The record is written in three steps as more becomes known: first without a currency, then
    // with the email from the profile as an alias, and last with the currency from the settings. A
    // follow-up that fails would leave the earlier record in place.
    EXPECT_EQ(f.services->remembered[0].currencyCode, std::nullopt);
    EXPECT_TRUE(f.services->remembered[1].aliases.contains("ann@shop.co"));
    EXPECT_EQ(f.services->remembered[2].currencyCode, QString("tzs"));
}

// A phone typed with spaces gives three forms to try: as typed, without spaces, and international.
// The 401 to the second does not stop the third, but the 503 ends the attempt. The last scripted
// answer would sign in, so the missing session shows that no fourth request was made.
TEST(SignInFlow, RetriesMoveOnAfterARefusalAndStopAtAnOutage)
{
    Fixture f;
    f.services->network = true;
    f.app.http->onSequence("POST", kLoginPath,
                           {FakeAnswer::json(422, QJsonObject{{"detail", "Use the international format"}}),
                            FakeAnswer::json(401, QJsonObject{{"detail", "Invalid credentials"}}), FakeAnswer::empty(503),
                            FakeAnswer::json(200, authAnswer())});
    await(f.flow->login("0712 345 678", "pw"));
    EXPECT_EQ(loginIdentifiers(*f.app.http), (QStringList{"0712 345 678", "0712345678", "+255712345678"}));
    EXPECT_FALSE(f.state().sessionProvider.state());
    EXPECT_EQ(f.flow->errorText(), kUnavailable);
}

// The detail asks for a country code, as it does for the phones above, but an email has no
// international form. One request is sent and the server's own text is shown.
TEST(SignInFlow, CountryCodeRefusalForAnEmailIsNotRetried)
{
    Fixture f;
    f.app.http->on("POST", kLoginPath, FakeAnswer::json(422, QJsonObject{{"detail", "country code required"}}));
    await(f.flow->login("ann@shop.co", "pw"));
    EXPECT_EQ(loginIdentifiers(*f.app.http), QStringList{"ann@shop.co"});
    EXPECT_EQ(f.flow->errorText(), "country code required");
}

TEST(SignInFlow, OfflineSignInAfterOneOnlineSignIn)
{
    // Through the device's own offline memory, not the stand-in.
    Fixture f;
    // Replaced before the first sign-in, so that the online success is stored in the same memory
    // that the offline tries read later.
    f.services->device = deviceSignInServices(f.state());
    f.services->network = false;
    f.app.http->on("POST", kLoginPath, FakeAnswer::json(200, authAnswer()));
    f.app.http->on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"currency_code", "TZS"}}));
    await(f.flow->login("0712345678", "secret123"));
    ASSERT_TRUE(f.state().sessionProvider.state());

    // Ends the session but leaves the device's memory of the sign-in. The currency is then set to
    // another business's USD, so a TZS seen at the end must have been restored by the offline
    // sign-in.
    await(f.state().sessionProvider.clear());
    f.state().currencyProvider.setForBusiness("USD", "other");
    // Removes the successful answer first, so that nothing but the device can sign the user in
    // from here on.
    f.app.http->clearAnswers();
    f.app.http->on("POST", kLoginPath, FakeAnswer::fail(FakeFailure::refused));

    // Being offline does not loosen the password check: a known identifier with another password
    // is refused, with a text that says why.
    await(f.flow->login("0712345678", "wrong-one"));
    EXPECT_FALSE(f.state().sessionProvider.state());
    EXPECT_EQ(f.flow->errorText(),
              kCouldNotConnect + " The password does not match the one last used to sign in on this device.");

    await(f.flow->login("0712345678", "secret123"));
    ASSERT_TRUE(f.state().sessionProvider.state());
    EXPECT_EQ(*f.state().sessionProvider.state(), (Session{"tok-1", "b1", "u1"}));
    EXPECT_EQ(f.state().currencyProvider.code(), "TZS");
    EXPECT_TRUE(f.flow->errorText().isEmpty());
    EXPECT_FALSE(f.flow->isBusy());
}

// First an online sign-in teaches the device about the user. Then the same credentials are sent to
// a server that stays silent, and the device takes over after 4 s.
TEST(SignInFlow, ASilentServerSignsAKnownUserInOfflineWithinFiveSeconds)
{
    Fixture f;
    f.services->device = deviceSignInServices(f.state());
    f.app.http->on("POST", kLoginPath, FakeAnswer::json(200, authAnswer()));
    f.app.http->on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"currency_code", "TZS"}}));
    await(f.flow->login("0712345678", "secret123"));
    ASSERT_TRUE(f.state().sessionProvider.state());
    await(f.state().sessionProvider.clear());

    // The network is up; the server takes the sign-in and never answers.
    f.app.http->clearAnswers();
    f.app.http->on("POST", kLoginPath, FakeAnswer::fail(FakeFailure::noAnswer));
    // The task is kept and not awaited here, because no time passes until the clock is advanced
    // below. Processing the events lets the request get under way first.
    auto task = f.flow->login("0712345678", "secret123");
    processEvents();
    EXPECT_TRUE(f.flow->isBusy());
    // Checks both sides of the limit: at 3999 ms there is no session yet, and one millisecond
    // later the offline sign-in may go ahead.
    f.app.clock.advance(3999);
    EXPECT_FALSE(f.state().sessionProvider.state()) << "the server is given its chance first";
    f.app.clock.advance(1);
    await(std::move(task));
    ASSERT_TRUE(f.state().sessionProvider.state());
    EXPECT_EQ(*f.state().sessionProvider.state(), (Session{"tok-1", "b1", "u1"}));
    EXPECT_FALSE(f.flow->isBusy());
    EXPECT_TRUE(f.flow->errorText().isEmpty());
}

TEST(SignInFlow, ASilentServerKeepsAnUnknownUserWaitingForItsAnswer)
{
    // Nothing on the device unlocks this user: the server is awaited as before.
    Fixture f;
    f.services->device = deviceSignInServices(f.state());
    // The answer comes at 7000 ms, which the three steps below add up to: 3999 + 1001 + 2000.
    f.app.http->on("POST", kLoginPath, FakeAnswer::json(200, authAnswer()).after(7000));
    f.app.http->on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"currency_code", "TZS"}}));
    auto task = f.flow->login("new@shop.test", "secret123");
    processEvents();
    f.app.clock.advance(3999);
    processEvents();
    EXPECT_TRUE(f.flow->errorText().isEmpty()) << "the server is given its chance first";
    // Brings the clock to 5000 ms. The 4 s limit has passed, but with no record of this user the
    // flow stays busy and shows a notice in place of a failure.
    f.app.clock.advance(1001);
    processEvents();
    EXPECT_FALSE(f.state().sessionProvider.state());
    EXPECT_TRUE(f.flow->isBusy());
    // Within about 5 s the screen says that the server has not answered.
    EXPECT_EQ(f.flow->errorText(), "The server is not answering yet. Still trying…");
    f.app.clock.advance(2000);
    await(std::move(task));
    ASSERT_TRUE(f.state().sessionProvider.state());
    EXPECT_FALSE(f.flow->isBusy());
    // The notice about the silent server must go once the answer has come, or it would stay on the
    // screen after a successful sign-in.
    EXPECT_TRUE(f.flow->errorText().isEmpty());
}

// In both cases the first try is refused after 200 ms and the second is cut off, by a different
// limit each time. With no earlier sign-in on the device, the fallback ends in the text about
// offline unlock.
TEST(SignInFlow, TimeLimitsEndTheAttemptAndFallBackOffline)
{
    struct Case {
        const char *name;
        LoginTimeouts limits;
        FakeAnswer answer;
        qint64 advanceMs;
    };
    // In the first case the second try starts at 200 ms and ends after its own 300 ms, at 500, far
    // below the limit of 5000. In the second its answer is due after 280 ms, within the 300
    // allowed, but that is 480 in all, and the attempt ends at 450.
    const std::vector<Case> cases{
        // The server takes the connection and never answers: the receive time-out ends it.
        {"receive time-out", LoginTimeouts{300, 5000, 100}, FakeAnswer::fail(FakeFailure::noAnswer), 300},
        // An answer that would sign in, but arrives after the whole attempt's limit.
        {"whole attempt", LoginTimeouts{300, 450, 100}, FakeAnswer::json(200, authAnswer()).after(280), 250},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.services->network = false;
        f.flow->setTimeouts(c.limits);
        f.app.http->onSequence("POST", kLoginPath,
                               {FakeAnswer::json(422, QJsonObject{{"detail", "country code"}}).after(200), c.answer});
        auto task = f.flow->login("0712345678", "pw");
        processEvents();
        EXPECT_TRUE(f.flow->isBusy()) << c.name;
        // Two steps are needed: the first delivers the 422 and starts the second request, whose
        // time then counts from 200 ms. In the second case 200 + 250 reaches the limit of 450
        // exactly.
        f.app.clock.advance(200);
        f.app.clock.advance(c.advanceMs);
        await(std::move(task));
        EXPECT_FALSE(f.flow->isBusy()) << c.name;
        EXPECT_FALSE(f.state().sessionProvider.state()) << c.name;
        EXPECT_EQ(f.flow->errorText(), kNoOfflineUnlock) << c.name;
        // Both forms were sent, so the time limit struck the second try and not the first.
        EXPECT_EQ(loginIdentifiers(*f.app.http), (QStringList{"0712345678", "+255712345678"})) << c.name;
    }
}

TEST(Registration, ShortPasswordSendsNothingAndAValidFormSignsIn)
{
    Fixture f;
    RegistrationForm form = RegistrationForm::initial();
    form.fullName = "Ann Mushi";
    form.businessName = "Duka La Ann";
    form.phone = "0712345678";
    // Seven characters, one below the minimum. The check comes before any request, so no answer
    // has to be scripted yet.
    form.password = "1234567";
    await(f.flow->createAccount(form));
    EXPECT_EQ(f.flow->errorText(), "Password must have at least 8 characters.");
    EXPECT_TRUE(f.app.http->requests().empty());

    f.app.http->on("POST", kRegisterPath, FakeAnswer::json(201, authAnswer("tok-new")));
    form.password = "12345678";
    // The same flow is used again after the refusal, so the old error must be cleared for the
    // check at the end to hold.
    await(f.flow->createAccount(form));
    const auto sent = f.app.http->requestsTo("POST", kRegisterPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent.front()), form.requestBody());
    EXPECT_EQ(bodyOf(sent.front()).value("email"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(bodyOf(sent.front()).value("phone"), "+255712345678");
    EXPECT_EQ(*f.state().sessionProvider.state(), (Session{"tok-new", "b1", "u1"}));
    EXPECT_EQ(f.state().currencyProvider.code(), "TZS");
    // Written once, with the currency already in it, whereas a login fills its record in steps.
    // The identifier is the international phone, since that is what the form sent.
    ASSERT_EQ(f.services->remembered.size(), 1u);
    EXPECT_EQ(f.services->remembered[0].identifier, "+255712345678");
    EXPECT_EQ(f.services->remembered[0].currencyCode, QString("TZS"));
    EXPECT_TRUE(f.services->remembered[0].aliases.contains("+255712345678"));
    EXPECT_TRUE(f.flow->errorText().isEmpty());
    EXPECT_FALSE(f.flow->isBusy());
}

// An empty 504 gives the same text as a refused connection here, while the login reports an empty
// 502 or 503 as a server that is unavailable. A 409 shows the detail from the server.
TEST(Registration, RefusalTexts)
{
    struct Case {
        FakeAnswer answer;
        QString shown;
    };
    const std::vector<Case> cases{
        {FakeAnswer::fail(FakeFailure::refused), kCouldNotConnect},
        {FakeAnswer::empty(504), kCouldNotConnect},
        {FakeAnswer::json(409, QJsonObject{{"detail", "Email already registered"}}), "Email already registered"},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.app.http->on("POST", kRegisterPath, c.answer);
        RegistrationForm form = RegistrationForm::initial();
        form.fullName = "Ann";
        form.businessName = "Duka";
        form.email = "ann@shop.co";
        form.password = "12345678";
        await(f.flow->createAccount(form));
        EXPECT_EQ(f.flow->errorText(), c.shown);
        EXPECT_FALSE(f.state().sessionProvider.state());
        EXPECT_FALSE(f.flow->isBusy());
    }
}

TEST(Invitation, ScannedLinkEnrolsTheMember)
{
    Fixture f;
    QJsonObject answer = authAnswer("tok-m");
    // These extra fields of the answer go into the saved profile, where the business id is stored
    // under "id".
    answer["role"] = "cashier";
    answer["permissions"] = QJsonArray{"sales"};
    answer["business_type"] = "bar";
    f.app.http->on("POST", kEnrollPath, FakeAnswer::json(200, answer));
    f.app.http->on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"currency_code", "KES"}}));
    // Read beforehand so that the check can ask for exactly one step more, whatever the starting
    // value is.
    const int revision = f.state().businessProfileRevisionProvider.get();

    await(f.flow->joinWithScan(QString("tallymora://join?token=ABCDEFGHIJKLMNOPQRST")));

    const auto sent = f.app.http->requestsTo("POST", kEnrollPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{"invitation_token", "ABCDEFGHIJKLMNOPQRST"}}));
    EXPECT_EQ(*f.state().sessionProvider.state(), (Session{"tok-m", "b1", "u1"}));
    // The profile is saved once and loaded once, and the revision goes up by one.
    ASSERT_EQ(f.services->profiles.size(), 1u);
    EXPECT_EQ(f.services->profiles[0].value("id"), "b1");
    EXPECT_EQ(f.services->profiles[0].value("role"), "cashier");
    EXPECT_EQ(f.services->profileLoads, 1);
    EXPECT_EQ(f.state().businessProfileRevisionProvider.get(), revision + 1);
    EXPECT_EQ(headerValue(f.app.http->requestsTo("GET", kBusinessSettingsPath).front().headers, "Authorization"),
              "Bearer tok-m");
    EXPECT_EQ(f.state().currencyProvider.code(), "KES");
    // A remembered record holds an identifier and a password, and joining by invitation supplies
    // neither, so nothing is stored for offline use.
    EXPECT_TRUE(f.services->remembered.empty());
    EXPECT_FALSE(f.flow->isBusy());
}

// Covers the ways a scan can end without a session, from leaving the scanner to a refusal by the
// server.
TEST(Invitation, RefusedScansAndAnswers)
{
    struct Case {
        const char *name;
        // nullopt means that the user left the scanner without a code. That is not an error, so
        // the expected text is empty.
        std::optional<QString> scanned;
        std::optional<FakeAnswer> answer;
        QString shown;
        bool sent;
    };
    // The 19 characters are one short of the 20 that are accepted, and are refused without a
    // request. The last two rows show that a bare token works without the link around it. A
    // server's detail is kept and followed by advice, while a lost connection gets a general text.
    const std::vector<Case> cases{
        {"scanner left", std::nullopt, std::nullopt, "", false},
        {"link without token", QString("tallymora://join"), std::nullopt, "This is not a valid Kivo Revaz team invitation.", false},
        {"19 characters", QString("ABCDEFGHIJKLMNOPQRS"), std::nullopt, "This is not a valid Kivo Revaz team invitation.", false},
        {"expired", QString("ABCDEFGHIJKLMNOPQRST"), FakeAnswer::json(400, QJsonObject{{"detail", "Invitation expired"}}),
         "Invitation expired. Ask the owner to create a fresh QR code if needed.", true},
        {"no connection", QString("ABCDEFGHIJKLMNOPQRST"), FakeAnswer::fail(FakeFailure::refused),
         "This invitation could not be used. Ask the owner to create a fresh QR code.", true},
    };
    for (const Case &c : cases) {
        Fixture f;
        // An answer is scripted only for the cases that are expected to reach the server. The sent
        // flag then checks both directions: a request where one is due, and none where the code
        // was refused on the device.
        if (c.answer)
            f.app.http->on("POST", kEnrollPath, *c.answer);
        await(f.flow->joinWithScan(c.scanned));
        EXPECT_EQ(f.flow->errorText(), c.shown) << c.name;
        EXPECT_EQ(!f.app.http->requestsTo("POST", kEnrollPath).empty(), c.sent) << c.name;
        EXPECT_FALSE(f.state().sessionProvider.state()) << c.name;
        EXPECT_FALSE(f.flow->isBusy()) << c.name;
    }
}

TEST(ForgotPassword, SendsTheTrimmedIdentifierAndGivesTheText)
{
    Fixture f;
    // Three spaces are trimmed to nothing, so the call returns an empty text and asks the server
    // nothing.
    EXPECT_EQ(await(f.flow->forgotPassword("   ")), "");
    EXPECT_TRUE(f.app.http->requests().empty());

    f.app.http->on("POST", kForgotPasswordPath, FakeAnswer::json(200, QJsonObject{{"message", "Check your email"}}));
    // The text is the result of the call itself, so the caller shows it where it likes. The body
    // checked below proves that the spaces were removed before sending.
    EXPECT_EQ(await(f.flow->forgotPassword(" ann@shop.co ")), "Check your email");
    EXPECT_EQ(bodyOf(f.app.http->requestsTo("POST", kForgotPasswordPath).front()),
              (QJsonObject{{"identifier", "ann@shop.co"}}));

    // Takes the place of the earlier answer. A refusal comes back as a text in the same way as a
    // success, not as an exception.
    f.app.http->on("POST", kForgotPasswordPath, FakeAnswer::json(404, QJsonObject{{"detail", "No such account"}}));
    EXPECT_EQ(await(f.flow->forgotPassword("x@y.co")), "No such account");
}
