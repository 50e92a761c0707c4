#pragma once

#include "core/Countries.h"
#include "core/Session.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "sync/OfflineAuthStore.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kivo {

// The e-mail domain the server gives to accounts that have only a phone
// number. Such an address is never offered as a sign-in alias.
inline const QString kSyntheticLoginDomain = QStringLiteral("phone.kivorevaz.local");

// Time limits of a sign-in. Tests shorten them.
struct LoginTimeouts {
    // Connect, send and receive time-outs of each sign-in request.
    int requestMs = 25000;
    // The whole attempt (first request and every retry).
    int attemptMs = 32000;
    // Send and receive time-outs of the two requests that follow a sign-in.
    int followUpMs = 8000;
    // Without an answer after this long, the device's own copy is tried: a
    // user it unlocks is signed in offline at once (the server's attempt is
    // dropped); otherwise the server is awaited as before.
    int offlineUnlockAfterMs = 4000;
};

// The whole sign-in attempt ran out of time.
class LoginTimedOut : public std::runtime_error {
public:
    LoginTimedOut() : std::runtime_error("Login timed out") {}
};

// A sign-in, registration or enrolment answer without the three texts a session needs.
class InvalidAuthAnswer : public std::runtime_error {
public:
    InvalidAuthAnswer() : std::runtime_error("The sign-in answer has no session") {}
};

// {identifier, password} of a sign-in request.
QJsonObject loginRequestBody(const QString &identifier, const QString &password);

// The session of an answer: access_token, business_id and user_id, each a
// text. Throws InvalidAuthAnswer when one is missing, not a text or blank.
Session sessionFromAuthAnswer(const QJsonValue &answer);

// The server's reason in a failed answer: the text form of "detail" when the
// body is an object, else the text form of the whole body.
QString failureDetailText(const ApiError &error);

// A 422 answer whose reason asks for the number in international form.
bool missingCountryCode(const std::exception_ptr &error);

// Whether a failed first sign-in is retried with the phone forms of the
// identifier: the server asked for a country code and the identifier is a
// local number with a leading 0.
bool shouldRetryWithPhoneForms(const std::exception_ptr &error, const QString &identifier);

// The identifiers to try after that: the phone forms of the identifier, in
// order, without the identifier itself.
QStringList phoneRetryCandidates(const QString &identifier, const QStringList &rememberedPhones);

// Whether a failure stops the phone retries at once: a connection failure or
// a time-out.
bool stopsPhoneRetries(const std::exception_ptr &error);

// Whether a failed sign-in falls back to the offline unlock: a connection
// failure, a time-out, or a request cancelled or timed out in the client.
bool fallsBackToOfflineUnlock(const std::exception_ptr &error);

// The failure to describe after the offline unlock found nothing: the client's
// failure itself, or any other error (a time-out) as a connect time-out of the
// sign-in request.
ApiError asSignInClientFailure(const std::exception_ptr &error, const QString &baseUrl);

// The identifier forms under which the offline sign-in will accept this
// account, in order and without repeats: the identifier, the answer's e-mail
// (unless at the synthetic domain), its phone as written and the phone's
// shorter forms, and for a phone-like identifier its digits and "+".
QStringList aliasesFromAuthPayload(const QJsonValue &payload, const QString &identifier);

// Appends the texts that are not in the list yet.
void appendAliases(QStringList &aliases, const QStringList &more);

// The invitation token of a scanned text: the "token" parameter of a
// "tallymora" link, else the whole text trimmed. Absent when there is none or
// it is shorter than 20 characters.
std::optional<QString> invitationTokenFromScan(const QString &scanned);

// The line shown when an enrolment request failed with the client.
QString enrollmentFailureText(const ApiError &error);

// The profile to remember from an enrolment answer: only when it names a role
// and its permissions are a list. Not yet normalised.
std::optional<QJsonObject> enrolledProfile(const QJsonObject &answer);

// The owner registration form.
struct RegistrationForm {
    QString fullName;
    QString businessName;
    QString email;
    QString phone;
    QString password;
    Country country;
    QString timeZone;
    QString currency;
    bool currencyChosenByHand = false;
    QString businessType = QStringLiteral("retail_shop");

    // Empty, for Tanzania: its first zone and currency.
    static RegistrationForm initial();

    // A picked country: its first zone (else the zone stays) and, unless the
    // currency was picked by hand, its first currency.
    void pickCountry(const Country &picked);
    void pickCurrency(const QString &code);
    void pickBusinessType(const QString &type);

    // The phone in international form with the country's dial code ("" for none).
    QString internationalPhoneNumber() const;
    // The first check that fails, as the text to show; empty when all pass.
    QString checkError() const;
    // The body of the registration request.
    QJsonObject requestBody() const;
    // The identifier remembered for offline sign-in: the e-mail, else the phone.
    QString offlineIdentifier() const;
};

// Why a registration was not made: the text to show, and whether the server
// refused an email or phone already used (told beside those fields).
struct RegistrationRefusal {
    QString text;
    bool contactInUse = false;
};

// A sign-in line in the given language: the program's own English lines (the
// failure texts of the connection layer, the offline-unlock sentence) are
// looked up by their keys; a server's own reason is shown as it came.
QString signInMessageIn(const QString &language, const QString &english);

// The line shown when the server could not be used and the offline sign-in
// found nothing: what happened to the connection, then, when the reason is
// known, why offline sign-in could not help, in plain words.
QString offlineUnlockFailureText(const QString &language, bool deviceReportsNetwork, const ApiError &failure,
                                 OfflineUnlockRefusal why);

} // namespace kivo
