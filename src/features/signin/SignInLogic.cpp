/*
 * Holds the decisions and texts of signing in, enrolling and registering; it sends no request
 * itself. Failures come in as exception pointers, which two small helpers sort into client
 * failures, attempt time-outs and the rest; the retry, offline fall-back and message functions all
 * build on that sorting. Answers that succeed are turned into a session, offline aliases or a
 * profile. The registration form carries its own state, changed by its pick methods and read by
 * its check and request body. Lines to show are made in English first, and that exact English text
 * is what the last functions look up to translate them.
 */
#include "features/signin/SignInLogic.h"

#include "core/Json.h"
#include "core/Logging.h"
#include "core/Phone.h"
#include "core/TextLookup.h"
#include "net/ConnectionFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace kivo {

namespace {

// Finds the type of the stored exception by rethrowing and catching it. Null means there was no
// error or it was of another type, LoginTimedOut included, so callers that care about that one
// test it separately. The result belongs to the exception: don't delete it or use it beyond the
// life of holder.
const ApiError *clientFailure(const std::exception_ptr &error, std::exception_ptr &holder)
{
    holder = error;
    // Rethrowing a null exception pointer is undefined, so an absent error has to leave here.
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return &e;
    } catch (...) {
        // Not a server failure.
    }
    return nullptr;
}

bool isLoginTimeout(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const LoginTimedOut &) {
        return true;
    } catch (...) {
        // Not a time-out of the sign-in.
    }
    return false;
}

// The text form of any JSON value: texts and numbers as written, objects and
// arrays as compact JSON.
QString anyValueText(const QJsonValue &value)
{
    // QJsonValue's own toString gives an empty text for objects and arrays, so these are
    // serialised. A detail such as [{"msg":"country code"}] thus stays searchable for
    // missingCountryCode.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return valueText(value);
}

} // namespace

QJsonObject loginRequestBody(const QString &identifier, const QString &password)
{
    return QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("password"), password}};
}

Session sessionFromAuthAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        throw InvalidAuthAnswer();
    const QJsonObject o = answer.toObject();
    const QJsonValue token = o.value(QStringLiteral("access_token"));
    const QJsonValue business = o.value(QStringLiteral("business_id"));
    const QJsonValue user = o.value(QStringLiteral("user_id"));
    // An empty text would set a session that names no one: every request
    // after it would be refused or land in no business.
    const auto blank = [](const QJsonValue &v) { return !v.isString() || v.toString().trimmed().isEmpty(); };
    // Trimming serves the test only: a token with spaces around it passes and goes into the
    // session unchanged.
    if (blank(token) || blank(business) || blank(user))
        throw InvalidAuthAnswer();
    return Session{token.toString(), business.toString(), user.toString()};
}

QString failureDetailText(const ApiError &error)
{
    if (error.body.isObject())
        return anyValueText(error.body.toObject().value(QStringLiteral("detail")));
    // With no parsed body, the raw bytes are the only reason there is, so they are read as UTF-8
    // text.
    if (error.body.isUndefined() || error.body.isNull())
        return QString::fromUtf8(error.rawBody);
    return anyValueText(error.body);
}

bool missingCountryCode(const std::exception_ptr &error)
{
    std::exception_ptr holder;
    const ApiError *e = clientFailure(error, holder);
    if (!e || e->status != 422)
        return false;
    // Lowered once so that the two searches below match any capitals, for example "Country Code".
    const QString detail = failureDetailText(*e).toLower();
    return detail.contains(QLatin1String("country code")) || detail.contains(QLatin1String("international"));
}

bool shouldRetryWithPhoneForms(const std::exception_ptr &error, const QString &identifier)
{
    return missingCountryCode(error) && isLocalTrunkPhone(identifier);
}

QStringList phoneRetryCandidates(const QString &identifier, const QStringList &rememberedPhones)
{
    // The identifier has just been refused as typed, so it is taken out and not sent a second
    // time. The order of the other forms is kept, and the list may end up empty.
    QStringList out = phoneLoginCandidates(identifier, rememberedPhones);
    out.removeAll(identifier);
    return out;
}

bool stopsPhoneRetries(const std::exception_ptr &error)
{
    // This test must come first: LoginTimedOut is no ApiError, so clientFailure would give null
    // for it and the retries would go on.
    if (isLoginTimeout(error))
        return true;
    std::exception_ptr holder;
    const ApiError *e = clientFailure(error, holder);
    // Any other exception, such as InvalidAuthAnswer, does not stop the retries.
    if (!e)
        return false;
    if (e->kind == ApiErrorKind::connectionTimeout || e->kind == ApiErrorKind::sendTimeout
        || e->kind == ApiErrorKind::receiveTimeout)
        return true;
    return isConnectionFailure(*e);
}

bool fallsBackToOfflineUnlock(const std::exception_ptr &error)
{
    if (isLoginTimeout(error))
        return true;
    std::exception_ptr holder;
    const ApiError *e = clientFailure(error, holder);
    if (!e)
        return false;
    switch (e->kind) {
    // A cancelled request counts here by its kind alone, while stopsPhoneRetries leaves that kind
    // to isConnectionFailure.
    case ApiErrorKind::cancel:
    case ApiErrorKind::connectionTimeout:
    case ApiErrorKind::sendTimeout:
    case ApiErrorKind::receiveTimeout:
        return true;
    default:
        // An answer in which the server refused the details must not unlock the device, so the
        // remaining kinds pass only if isConnectionFailure accepts them.
        return isConnectionFailure(*e);
    }
}

// Gives the message code one type to work with. An ApiError is returned as a copy with its own
// kind and request; anything else gets a made-up login request around its what() text, so
// LoginTimedOut yields the cause and message "Login timed out".
ApiError asSignInClientFailure(const std::exception_ptr &error, const QString &baseUrl)
{
    std::exception_ptr holder;
    if (const ApiError *e = clientFailure(error, holder))
        return *e;
    ApiRequest request;
    request.method = QStringLiteral("POST");
    request.baseUrl = baseUrl;
    request.path = kLoginPath;
    request.url = baseUrl + kLoginPath;
    ApiError wrapped(ApiErrorKind::connectionTimeout, request);
    wrapped.cause = ApiErrorCause::other;
    try {
        // A null error skips the rethrow and leaves the cause text and message empty.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        wrapped.causeText = QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcUi, "sign-in failed with a failure of no known kind");
        wrapped.causeText = QStringLiteral("unknown error");
    }
    wrapped.message = wrapped.causeText;
    return wrapped;
}

void appendAliases(QStringList &aliases, const QStringList &more)
{
    // The comparison is exact, so aliases that differ only in capitals are both kept. Earlier
    // entries keep their place.
    for (const QString &alias : more) {
        if (!aliases.contains(alias))
            aliases.append(alias);
    }
}

QStringList aliasesFromAuthPayload(const QJsonValue &payload, const QString &identifier)
{
    QStringList out;
    const auto add = [&out](const QString &alias) {
        if (!out.contains(alias))
            out.append(alias);
    };
    // Added before the payload is looked at, so the identifier is first and the list has an entry
    // even when the payload is no object.
    add(identifier);
    if (payload.isObject()) {
        const QJsonObject o = payload.toObject();
        const QString email = valueText(o.value(QStringLiteral("email"))).trimmed();
        const QString phone = valueText(o.value(QStringLiteral("phone"))).trimmed();
        if (!email.isEmpty()
            && !email.endsWith(QLatin1Char('@') + kSyntheticLoginDomain, Qt::CaseInsensitive))
            add(email);
        if (!phone.isEmpty()) {
            add(phone);
            const QString digits = phoneDigits(phone);
            // The length of the dial code is not looked up; cuts of one to four digits are all
            // tried, each with and without a leading 0. For the digits 255712345678, a cut of
            // three gives 0712345678 and 712345678.
            for (int drop = 1; drop <= 4; ++drop) {
                // Keeps each suffix at seven digits or more: with eight digits only the cut of one
                // passes, since 8 > 7 but not 8 > 8.
                if (digits.size() > drop + 6) {
                    const QString suffix = digits.mid(drop);
                    add(QLatin1Char('0') + suffix);
                    add(suffix);
                }
            }
        }
    }
    // Covers a number typed with separators: if 0712 345-678 is taken as phone-like, 0712345678 is
    // added too. Only ASCII digits and "+" are kept.
    if (looksLikePhoneIdentifier(identifier)) {
        QString kept;
        for (const QChar c : identifier) {
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
                kept.append(c);
        }
        add(kept);
    }
    return out;
}

std::optional<QString> invitationTokenFromScan(const QString &scanned)
{
    std::optional<QString> token;
    // A bare token parses without the scheme, or not at all in strict mode, and either way reaches
    // the branch that takes the whole text.
    const QUrl url(scanned.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("tallymora"), Qt::CaseInsensitive) == 0) {
        const QUrlQuery query(url);
        // A link without this parameter leaves the token absent; the link text itself is not tried
        // as a token.
        if (query.hasQueryItem(QStringLiteral("token")))
            token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    } else {
        token = scanned.trimmed();
    }
    // The length is counted after percent-decoding: 19 characters are refused, 20 are accepted.
    if (!token || token->size() < 20)
        return std::nullopt;
    return token;
}

QString enrollmentFailureText(const ApiError &error)
{
    QString detail;
    if (error.body.isObject()) {
        const QJsonValue d = error.body.toObject().value(QStringLiteral("detail"));
        // Only a text is fit to show here. A detail that is a list or an object is dropped, and
        // the general line below is used.
        if (d.isString())
            detail = d.toString();
    }
    if (!detail.isEmpty())
        return detail + QStringLiteral(". Ask the owner to create a fresh QR code if needed.");
    return QStringLiteral("This invitation could not be used. Ask the owner to create a fresh QR code.");
}

std::optional<QJsonObject> enrolledProfile(const QJsonObject &answer)
{
    const QJsonValue role = answer.value(QStringLiteral("role"));
    const QJsonValue permissions = answer.value(QStringLiteral("permissions"));
    // Without a role and a permissions list there is nothing to say what the user may do, so no
    // profile is given instead of one with guessed rights.
    if (role.isNull() || role.isUndefined() || !permissions.isArray())
        return std::nullopt;
    const QJsonValue type = answer.value(QStringLiteral("business_type"));
    const QJsonValue modules = answer.value(QStringLiteral("modules"));
    QJsonObject profile;
    // The business id is stored under "id". If the answer lacks it, the value is undefined, and
    // inserting an undefined value leaves the key out.
    profile.insert(QStringLiteral("id"), answer.value(QStringLiteral("business_id")));
    profile.insert(QStringLiteral("user_id"), answer.value(QStringLiteral("user_id")));
    profile.insert(QStringLiteral("business_type"),
                   type.isNull() || type.isUndefined() ? QJsonValue(QStringLiteral("retail_shop")) : type);
    profile.insert(QStringLiteral("modules"), modules.isNull() || modules.isUndefined() ? QJsonValue(QJsonArray()) : modules);
    profile.insert(QStringLiteral("role"), role);
    profile.insert(QStringLiteral("permissions"), permissions);
    return profile;
}

RegistrationForm RegistrationForm::initial()
{
    RegistrationForm form;
    // If the country table has no such entry, the code alone is set, so the request body still
    // carries a country.
    if (auto tz = countryByCode(QStringLiteral("TZ")))
        form.country = *tz;
    else
        form.country.isoCode = QStringLiteral("TZ");
    // Zone and currency are derived from the country, so it must be set before these lines.
    form.timeZone = form.country.recommendedTimeZone();
    form.currency = form.country.firstCurrencyCode();
    if (form.currency.isEmpty())
        form.currency = QStringLiteral("TZS");
    return form;
}

void RegistrationForm::pickCountry(const Country &picked)
{
    country = picked;
    if (!picked.timeZones.isEmpty())
        timeZone = picked.timeZones.first();
    // A currency picked by hand outlives a later change of country, while the time zone follows
    // each country that lists one.
    if (!picked.currencies.empty() && !currencyChosenByHand)
        currency = picked.firstCurrencyCode();
}

void RegistrationForm::pickCurrency(const QString &code)
{
    currency = code;
    // No method of the form clears this again, so from here on pickCountry leaves the currency
    // alone.
    currencyChosenByHand = true;
}

void RegistrationForm::pickBusinessType(const QString &type)
{
    // An empty choice returns to the field's default, which enrolledProfile also uses for an
    // answer without a type.
    businessType = type.isEmpty() ? QStringLiteral("retail_shop") : type;
}

QString RegistrationForm::internationalPhoneNumber() const
{
    return internationalPhone(country.dialCode, phone);
}

// These texts must stay identical to their rows in kKnownLines, or they are shown untranslated.
QString RegistrationForm::checkError() const
{
    if (fullName.trimmed().isEmpty() || businessName.trimmed().isEmpty())
        return QStringLiteral("Enter the owner name and business name.");
    // The converted number is tested, not the typed one: a phone that gives no international form
    // counts as missing.
    if (email.trimmed().isEmpty() && internationalPhoneNumber().isEmpty())
        return QStringLiteral("Enter an email address, phone number, or both.");
    // The password is counted as typed, without trimming, in QString's UTF-16 units.
    if (password.size() < 8)
        return QStringLiteral("Password must have at least 8 characters.");
    return {};
}

QJsonObject RegistrationForm::requestBody() const
{
    const QString mail = email.trimmed();
    const QString intl = internationalPhoneNumber();
    QJsonObject body;
    // A missing contact is sent as JSON null, not as an empty text, and both keys are present
    // either way.
    body.insert(QStringLiteral("email"), mail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(mail));
    body.insert(QStringLiteral("phone"), intl.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(intl));
    body.insert(QStringLiteral("country_code"), country.isoCode);
    body.insert(QStringLiteral("timezone"), timeZone);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("full_name"), fullName);
    body.insert(QStringLiteral("business_name"), businessName);
    body.insert(QStringLiteral("currency"), currency);
    body.insert(QStringLiteral("business_type"), businessType);
    return body;
}

QString RegistrationForm::offlineIdentifier() const
{
    const QString mail = email.trimmed();
    // Empty only if both contacts are, which checkError refuses.
    return mail.isEmpty() ? internationalPhoneNumber() : mail;
}

namespace {

// The sentence the connection layer adds when the device is offline and
// nothing could be unlocked.
const QString kOfflineUnlockSentence = QStringLiteral("Offline unlock unavailable — sign in once online first.");

// The english text is matched whole and read as UTF-8, so a change to a line where it is produced
// needs the same change here.
struct KnownLine {
    const char *english;
    const char *key;
};

// The program's own sign-in lines and their keys. Texts naming the product
// are looked up by key, never by their slug.
const KnownLine kKnownLines[] = {
    {"Kivo Revaz could not connect to the server. Check your internet connection and try again.",
     "could_not_connect_to_server"},
    {"Kivo Revaz server is temporarily unavailable. Please try again shortly.", "server_temporarily_unavailable"},
    {"Invalid email/phone or password", "invalid_email_phone_or_password"},
    {"Could not sign in. Check your details and connection.", "could_not_sign_in_check_details"},
    {"This account has no active business.", "account_has_no_active_business"},
    {"We could not sign you in right now. Please check your details and try again.", "could_not_sign_in_right_now"},
    {"This is not a valid Kivo Revaz team invitation.", "not_a_valid_team_invitation"},
    {"Offline unlock unavailable \u2014 sign in once online first.", "offline_unlock_unavailable_sign_in_online_first"},
    {"Enter the owner name and business name.", "enter_owner_name_and_business_name"},
    {"Enter an email address, phone number, or both.", "enter_email_phone_or_both"},
    {"Password must have at least 8 characters.", "password_must_have_at_least_8_characters"},
};

QString knownLineIn(const QString &language, const QString &english)
{
    // Text without a row, such as a server's own reason, falls through and is returned as it came.
    for (const KnownLine &line : kKnownLines) {
        if (english == QString::fromUtf8(line.english))
            return tr(language, QString::fromLatin1(line.key));
    }
    return english;
}

const char *refusalKey(OfflineUnlockRefusal why)
{
    // Null tells offlineUnlockFailureText that there is no particular reason to add.
    switch (why) {
    case OfflineUnlockRefusal::neverSignedIn:
        return "offline_sign_in_never_signed_in";
    case OfflineUnlockRefusal::otherAccount:
        return "offline_sign_in_other_account";
    case OfflineUnlockRefusal::sessionNotKept:
        return "offline_sign_in_session_not_kept";
    case OfflineUnlockRefusal::wrongPassword:
        return "offline_sign_in_wrong_password";
    case OfflineUnlockRefusal::unknown:
        break;
    }
    return nullptr;
}

} // namespace

QString signInMessageIn(const QString &language, const QString &english)
{
    // A line with the offline sentence added matches no row as a whole, so the two parts are
    // looked up apart and joined again. The leading space is part of the tail: the sentence on its
    // own does not match here and is found by the plain lookup below.
    const QString tail = QLatin1Char(' ') + kOfflineUnlockSentence;
    if (english.endsWith(tail)) {
        const QString head = english.left(english.size() - tail.size());
        return knownLineIn(language, head) + QLatin1Char(' ') + knownLineIn(language, kOfflineUnlockSentence);
    }
    return knownLineIn(language, english);
}

QString offlineUnlockFailureText(const QString &language, bool deviceReportsNetwork, const ApiError &failure,
                                 OfflineUnlockRefusal why)
{
    // With a known reason, deviceReportsNetwork has no effect: the specific reason takes the place
    // of the general offline sentence.
    const char *reason = refusalKey(why);
    if (!reason)
        return signInMessageIn(language, offlineUnlockUnavailableMessage(deviceReportsNetwork, failure));
    // What happened to the connection alone (the form shown when the device
    // reports a network), then the reason.
    const QString head = offlineUnlockUnavailableMessage(true, failure);
    // The head is a single line here, so knownLineIn is enough and no tail needs splitting off.
    return knownLineIn(language, head) + QLatin1Char(' ') + tr(language, QString::fromLatin1(reason));
}

} // namespace kivo
