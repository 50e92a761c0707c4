// Sign-in rules that need no screen: aliases, retries, fall-backs, invitation
// tokens and the registration form.

#include "features/signin/SignInLogic.h"

#include "net/ConnectionFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Builds the failure of a request the server did answer: kind badResponse plus a status and a
// body, the two things the retry and fall-back rules look at. Nothing is sent; the address only
// fills the request fields.
ApiError answered(int status, const QJsonValue &body)
{
    ApiRequest request;
    request.method = QStringLiteral("POST");
    request.baseUrl = QStringLiteral("http://127.0.0.2:9");
    request.path = kLoginPath;
    request.url = request.baseUrl + kLoginPath;
    ApiError e(ApiErrorKind::badResponse, request);
    e.status = status;
    e.body = body;
    return e;
}

// Counterpart of answered() for failures without a server reply: status and body keep their
// defaults, so a rule can go only by the kind.
ApiError unanswered(ApiErrorKind kind)
{
    ApiRequest request;
    request.method = QStringLiteral("POST");
    request.url = QStringLiteral("http://127.0.0.2:9/api/v1/auth/login");
    return ApiError(kind, request);
}

// The rules under test take a std::exception_ptr. E is deduced from the argument, so the stored
// exception keeps its exact type, which is what lets a rule tell ApiError, LoginTimedOut and
// InvalidAuthAnswer apart.
template<typename E>
std::exception_ptr ptr(E e)
{
    return std::make_exception_ptr(std::move(e));
}

QJsonObject detailBody(const QString &text) { return QJsonObject{{QStringLiteral("detail"), text}}; }

} // namespace

// The phone has 12 digits once trimmed and stripped. Its last 11, 10, 9 and 8 digits each appear
// twice, first with a 0 in front and then bare: the last 9 give 0712345678 and 712345678. The list
// is compared in order, with the identifier first and the phone as the server wrote it second.
TEST(SignInAliases, PhoneAnswerGivesShorterFormsAndSkipsSyntheticEmail)
{
    const QJsonObject answer{{"email", "255712345678@" + kSyntheticLoginDomain}, {"phone", " +255 712 345 678 "}};
    const QStringList expected{"owner-id",     "+255 712 345 678", "055712345678", "55712345678", "05712345678",
                               "5712345678",   "0712345678",       "712345678",    "012345678",   "12345678"};
    EXPECT_EQ(aliasesFromAuthPayload(answer, "owner-id"), expected);
}

// Covers the limits of the alias list. No shortened form here has fewer than 7 digits before the
// added 0, so a 9-digit phone yields two lengths and a 7-digit one yields none.
TEST(SignInAliases, Table)
{
    struct Case {
        const char *name;
        QJsonValue payload;
        QString identifier;
        QStringList expected;
    };
    // In the repeats row the last 9 digits with a 0 in front are 0712345678 again, equal to the
    // identifier, so only the bare 712345678 is added for that length. In the e-mail row the
    // address is trimmed but keeps its capitals, and the identifier's stripped form comes after
    // it.
    const std::vector<Case> cases{
        {"nine-digit phone gives the last 8 and 7 digits only", QJsonObject{{"phone", "712345678"}}, "a@b.co",
         {"a@b.co", "712345678", "012345678", "12345678", "02345678", "2345678"}},
        {"seven digits give nothing more", QJsonObject{{"phone", "1234567"}}, "a@b.co", {"a@b.co", "1234567"}},
        {"real e-mail kept, phone identifier adds its + and digits form", QJsonObject{{"email", " Ann@Shop.co "}},
         "0712-345 678", {"0712-345 678", "Ann@Shop.co", "0712345678"}},
        {"synthetic domain in other case is skipped", QJsonObject{{"email", "x@" + kSyntheticLoginDomain.toUpper()}},
         "x", {"x"}},
        {"not a map: only the identifier forms", QJsonValue(QJsonArray{1, 2}), "+255 712 345 678",
         {"+255 712 345 678", "+255712345678"}},
        {"repeats are dropped", QJsonObject{{"phone", "0712345678"}}, "0712345678",
         {"0712345678", "712345678", "012345678", "12345678", "02345678", "2345678"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(aliasesFromAuthPayload(c.payload, c.identifier), c.expected) << c.name;
}

// A retry needs three things at once: status 422, a reason that mentions a country code or an
// international format in any letter case, and a typed phone that starts with 0. Each refused row
// with an answer breaks just one of them.
TEST(SignInRetry, OnlyLocalPhonesAskedForACountryCodeAreRetried)
{
    struct Case {
        const char *name;
        ApiError error;
        QString identifier;
        bool retried;
    };
    const std::vector<Case> cases{
        {"422 country code, local phone", answered(422, detailBody("Please include the Country Code")), "0712345678", true},
        {"422 international in a text body", answered(422, QJsonValue("use INTERNATIONAL format")), "0712 345 678", true},
        {"422 for an e-mail", answered(422, detailBody("country code required")), "ann@shop.co", false},
        {"422 for a phone without leading 0", answered(422, detailBody("country code required")), "712345678", false},
        {"422 with another reason", answered(422, detailBody("password too short")), "0712345678", false},
        {"400 mentioning a country code", answered(400, detailBody("country code required")), "0712345678", false},
        {"no answer", unanswered(ApiErrorKind::connectionError), "0712345678", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldRetryWithPhoneForms(ptr(c.error), c.identifier), c.retried) << c.name;
    // The right words in another exception type do not count, because the rule needs an ApiError
    // with its status.
    EXPECT_FALSE(shouldRetryWithPhoneForms(ptr(std::runtime_error("country code")), "0712345678"));
}

// Candidates are other spellings of the typed phone. For 0712345678 the digits-only form equals
// the typed text and is left out, so only the form with +255 in place of the leading 0 remains.
TEST(SignInRetry, CandidatesNeverRepeatTheTypedText)
{
    EXPECT_EQ(phoneRetryCandidates("0712345678", {}), QStringList{"+255712345678"});
    // With spaces typed, the digits-only form is new and comes first. The remembered + number
    // follows, ahead of the +255 guess, and the remembered e-mail is dropped because it is no
    // phone.
    EXPECT_EQ(phoneRetryCandidates("0712 345 678", {"+254712345678", "ann@shop.co"}),
              (QStringList{"0712345678", "+254712345678", "+255712345678"}));
}

// Two separate rules are checked on the same failures. They agree in each row: when the server
// cannot be reached, more spellings of the phone would not help, and the offline unlock is the way
// on.
TEST(SignInFailures, WhichFailuresStopRetriesAndWhichFallBackOffline)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool stopsRetries;
        bool offline;
    };
    // 503 counts as an unreachable service, while 500 counts as an answer and so neither stops the
    // retries nor opens the offline path.
    const std::vector<Case> cases{
        {"401", ptr(answered(401, detailBody("Invalid credentials"))), false, false},
        {"500", ptr(answered(500, QJsonValue())), false, false},
        {"503", ptr(answered(503, QJsonValue())), true, true},
        {"refused", ptr(unanswered(ApiErrorKind::connectionError)), true, true},
        {"receive time-out", ptr(unanswered(ApiErrorKind::receiveTimeout)), true, true},
        {"cancelled", ptr(unanswered(ApiErrorKind::cancel)), true, true},
        {"whole attempt ran out", ptr(LoginTimedOut()), true, true},
        {"bad answer", ptr(InvalidAuthAnswer()), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stopsPhoneRetries(c.error), c.stopsRetries) << c.name;
        EXPECT_EQ(fallsBackToOfflineUnlock(c.error), c.offline) << c.name;
    }
}

// LoginTimedOut is no ApiError, so it is wrapped in one that carries the login path and no
// response. That makes isConnectionFailure() true and selects the connection wording in the
// message.
TEST(SignInFailures, TimeOutIsDescribedAsAConnectTimeOutOfTheSignIn)
{
    const ApiError wrapped = asSignInClientFailure(ptr(LoginTimedOut()), "http://127.0.0.2:9");
    EXPECT_EQ(wrapped.kind, ApiErrorKind::connectionTimeout);
    EXPECT_EQ(wrapped.request.path, kLoginPath);
    EXPECT_FALSE(wrapped.hasResponse());
    EXPECT_TRUE(isConnectionFailure(wrapped));
    EXPECT_EQ(offlineUnlockUnavailableMessage(false, wrapped),
              "Kivo Revaz could not connect to the server. Check your internet connection and try again. "
              "Offline unlock unavailable — sign in once online first.");
    // A failure that already is an ApiError keeps its own status instead of being turned into a
    // time-out.
    const ApiError kept = asSignInClientFailure(ptr(answered(502, QJsonValue())), "http://127.0.0.2:9");
    EXPECT_EQ(kept.status, 502);
}

TEST(SignInAnswer, SessionNeedsThreeTexts)
{
    const Session s = sessionFromAuthAnswer(QJsonObject{{"access_token", "t"}, {"business_id", "b"}, {"user_id", "u"}});
    EXPECT_EQ(s, (Session{"t", "b", "u"}));
    // One missing field, one number where text is needed, and one answer that is no object. The 7
    // is refused, not converted to "7".
    const std::vector<QJsonValue> bad{
        QJsonObject{{"access_token", "t"}, {"business_id", "b"}},
        QJsonObject{{"access_token", "t"}, {"business_id", 7}, {"user_id", "u"}},
        QJsonValue("t"),
    };
    for (const QJsonValue &answer : bad) {
        EXPECT_THROW(sessionFromAuthAnswer(answer), InvalidAuthAnswer);
        // The answer is parsed a second time because std::current_exception() yields the exception
        // only inside a handler, and EXPECT_THROW does not hand it over.
        try {
            sessionFromAuthAnswer(answer);
        } catch (...) {
            EXPECT_EQ(onlineLoginFailureMessage(std::current_exception()),
                      "Could not sign in. Check your details and connection.");
        }
    }
}

// A token needs at least 20 characters, counted after trimming. A to T is 20 and passes; A to S is
// 19 and fails even when the spaces around it bring the scanned text to 25.
TEST(Invitation, TokenFromScannedText)
{
    struct Case {
        QString scanned;
        std::optional<QString> token;
    };
    // The app's own link is recognised in any letter case, and its token is found behind other
    // parameters. Without a token the link gives nothing, though the link text has 17 characters
    // of its own. The https link is not taken apart: its whole text is returned like a bare code.
    const std::vector<Case> cases{
        {"tallymora://join?token=ABCDEFGHIJKLMNOPQRST", QString("ABCDEFGHIJKLMNOPQRST")},
        {"TALLYMORA://join?x=1&token=abcdefghijklmnopqrstuvwxyz", QString("abcdefghijklmnopqrstuvwxyz")},
        {"tallymora://join", std::nullopt},
        {"tallymora://join?token=SHORT", std::nullopt},
        {"ABCDEFGHIJKLMNOPQRST", QString("ABCDEFGHIJKLMNOPQRST")},
        {"ABCDEFGHIJKLMNOPQRS", std::nullopt},
        {"   ABCDEFGHIJKLMNOPQRS   ", std::nullopt},
        {"  ABCDEFGHIJKLMNOPQRST  ", QString("ABCDEFGHIJKLMNOPQRST")},
        {"https://example.invalid/join?token=ABCDEFGHIJKLMNOPQRST", QString("https://example.invalid/join?token=ABCDEFGHIJKLMNOPQRST")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(invitationTokenFromScan(c.scanned), c.token) << c.scanned.toStdString();
}

TEST(Invitation, FailureTextsAndRememberedProfile)
{
    EXPECT_EQ(enrollmentFailureText(answered(400, detailBody("Invitation expired"))),
              "Invitation expired. Ask the owner to create a fresh QR code if needed.");
    // The server's words are used only when they come in a "detail" field. The plain text "gone"
    // is therefore not shown, and a failure without an answer gets the same general sentence.
    for (const ApiError &e : {answered(400, detailBody("")), answered(404, QJsonValue("gone")), unanswered(ApiErrorKind::connectionError)})
        EXPECT_EQ(enrollmentFailureText(e), "This invitation could not be used. Ask the owner to create a fresh QR code.");

    // The answer has no business type and no modules, so the profile must fill in retail_shop and
    // an empty list, while business_id becomes the profile's id and the permissions are carried
    // over.
    const QJsonObject full{{"business_id", "b1"}, {"user_id", "u1"}, {"role", "cashier"}, {"permissions", QJsonArray{"sales"}}};
    const auto profile = enrolledProfile(full);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->value("id"), "b1");
    EXPECT_EQ(profile->value("business_type"), "retail_shop");
    EXPECT_EQ(profile->value("modules"), QJsonArray());
    EXPECT_EQ(profile->value("permissions"), QJsonArray{"sales"});
    // Role and permissions have no default: a missing role, or permissions given as text instead
    // of a list, yields no profile at all.
    QJsonObject noRole = full;
    noRole.remove("role");
    QJsonObject textPermissions = full;
    textPermissions["permissions"] = "sales";
    EXPECT_FALSE(enrolledProfile(noRole));
    EXPECT_FALSE(enrolledProfile(textPermissions));
}

TEST(Registration, ChecksInOrder)
{
    struct Case {
        const char *name;
        QString fullName, businessName, email, phone, password;
        QString error;
    };
    // One blank name is enough for the first message, since "Duka" is filled in there. A phone of
    // "000" does not count as a contact. The last two rows show that a phone alone or an e-mail
    // alone is enough.
    const std::vector<Case> cases{
        {"blank names", " ", "Duka", "a@b.co", "", "12345678", "Enter the owner name and business name."},
        {"no contact", "Ann", "Duka", "  ", "000", "12345678", "Enter an email address, phone number, or both."},
        {"7-character password", "Ann", "Duka", "", "0712345678", "1234567", "Password must have at least 8 characters."},
        {"8 characters pass", "Ann", "Duka", "a@b.co", "", "12345678", ""},
    };
    for (const Case &c : cases) {
        RegistrationForm form = RegistrationForm::initial();
        form.fullName = c.fullName;
        form.businessName = c.businessName;
        form.email = c.email;
        form.phone = c.phone;
        form.password = c.password;
        EXPECT_EQ(form.checkError(), c.error) << c.name;
    }
}

// Only four fields are set, so country, time zone, currency and business type in the body come
// from initial().
TEST(Registration, BodyForALocalPhone)
{
    RegistrationForm form = RegistrationForm::initial();
    form.fullName = "Ann Mushi";
    form.businessName = "Duka La Ann";
    form.phone = "0712345678";
    form.password = "secret123";
    // The missing e-mail is sent as null, not left out, and the leading 0 of the phone becomes
    // +255.
    const QJsonObject expected{{"email", QJsonValue::Null},   {"phone", "+255712345678"},
                               {"country_code", "TZ"},       {"timezone", "Africa/Dar_es_Salaam"},
                               {"password", "secret123"},    {"full_name", "Ann Mushi"},
                               {"business_name", "Duka La Ann"}, {"currency", "TZS"},
                               {"business_type", "retail_shop"}};
    EXPECT_EQ(form.requestBody(), expected);
    // The offline identifier is the phone in the form sent to the server, not as typed, so both
    // sides know the account by the same text.
    EXPECT_EQ(form.offlineIdentifier(), "+255712345678");
}

// The currency follows the country until the user picks one. After pickCurrency("USD"), choosing
// UG still moves the time zone but leaves the currency alone.
TEST(Registration, CountryAndCurrencyChoices)
{
    RegistrationForm form = RegistrationForm::initial();
    form.pickCountry(*countryByCode("KE"));
    EXPECT_EQ(form.timeZone, "Africa/Nairobi");
    EXPECT_EQ(form.currency, "KES");
    form.pickCurrency("USD");
    form.pickCountry(*countryByCode("UG"));
    EXPECT_EQ(form.timeZone, "Africa/Kampala");
    EXPECT_EQ(form.currency, "USD");

    // A country without zones leaves the form's time zone as it was, here Kampala from the UG
    // choice, although the country itself then recommends UTC.
    Country noZones = *countryByCode("RW");
    noZones.timeZones.clear();
    form.pickCountry(noZones);
    EXPECT_EQ(form.timeZone, "Africa/Kampala");
    EXPECT_EQ(form.country.recommendedTimeZone(), "UTC");

    form.pickBusinessType("");
    EXPECT_EQ(form.businessType, "retail_shop");
}
