#include "sync/OfflineAuthStore.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/PasswordHash.h"
#include "core/PasswordVault.h"
#include "core/Phone.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

namespace kivo {

namespace {

const QString kIdentifierKey = QStringLiteral("offline_auth_identifier");
const QString kAliasesKey = QStringLiteral("offline_auth_aliases");
const QString kPasswordHashKey = QStringLiteral("offline_auth_password_hash");
const QString kSaltKey = QStringLiteral("offline_auth_salt");
const QString kTokenEntry = QStringLiteral("offline_auth_token");
const QString kBusinessIdKey = QStringLiteral("offline_auth_business_id");
const QString kUserIdKey = QStringLiteral("offline_auth_user_id");
const QString kCurrencyKey = QStringLiteral("offline_auth_currency");
const QString kBusinessProfileKey = QStringLiteral("offline_auth_business_profile");
// The identifier the server accepted at the last sign-in, as it was sent.
const QString kSignInIdentifierKey = QStringLiteral("offline_auth_signin_identifier");
// The token copy sealed with the password, only while the device has no keychain service.
const QString kSealedTokenKey = QStringLiteral("offline_auth_token_sealed");

void addUnique(QStringList &set, const QString &value)
{
    if (!value.isEmpty() && !set.contains(value))
        set.append(value);
}

void addCandidates(QStringList &set, const QString &text)
{
    for (const QString &candidate : OfflineAuthStore::identifierCandidates(text))
        addUnique(set, candidate);
}

// What the sealed token copy is bound to: it opens only for the remembered
// user and business.
QByteArray sealContext(const QString &userId, const QString &businessId)
{
    return (QStringLiteral("offline_auth_token|") + userId + QLatin1Char('|') + businessId).toUtf8();
}

// Every identifier the remembered person may type: the forms of the stored
// identifier, then those of each stored alias.
QStringList readAliases(AppState &state)
{
    QStringList set;
    const QString identifier = state.prefs().getString(kIdentifierKey).value_or(QString());
    if (!identifier.isEmpty())
        addCandidates(set, identifier);
    const auto stored = state.prefs().getString(kAliasesKey);
    if (!stored)
        return set;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return set;
    for (const QJsonValue &alias : doc.array())
        addCandidates(set, valueText(alias));
    return set;
}


} // namespace

QString OfflineAuthStore::normalizeIdentifier(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return {};
    if (!t.contains(QLatin1Char('@'))) {
        const QString digits = phoneDigits(t);
        if (!digits.isEmpty())
            return QStringLiteral("+") + digits;
    }
    return t;
}

QStringList OfflineAuthStore::identifierCandidates(const QString &text)
{
    QStringList set;
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    addUnique(set, trimmed);
    addUnique(set, lower);
    addUnique(set, normalizeIdentifier(text));
    const QString digits = phoneDigits(lower);
    if (!digits.isEmpty() && !lower.contains(QLatin1Char('@'))) {
        addUnique(set, digits);
        addUnique(set, QStringLiteral("+") + digits);
    }
    return set;
}

QString OfflineAuthStore::hashPassword(const QString &salt, const QString &password)
{
    return saltedPasswordHash(salt, password);
}

QCoro::Task<void> OfflineAuthStore::rememberSuccessfulLogin(AppState &state, QStringList aliases, std::optional<QString> currencyCode,
                                                            QString identifier, QString password, Session session,
                                                            QString signedInAs)
{
    const QString normalized = normalizeIdentifier(identifier);
    if (normalized.isEmpty() || password.isEmpty())
        co_return;

    const QString verifier = co_await makePasswordVerifierAsync(password);

    QStringList aliasSet;
    addCandidates(aliasSet, identifier);
    for (const QString &alias : aliases)
        addCandidates(aliasSet, alias);
    const auto storedUserId = state.prefs().getString(kUserIdKey);
    if (storedUserId && *storedUserId == session.userId) {
        for (const QString &alias : readAliases(state))
            addUnique(aliasSet, alias);
    }

    QJsonArray aliasList;
    for (const QString &alias : aliasSet)
        aliasList.append(alias);

    // Nothing may unlock while the memory is half replaced (a new token with
    // the old aliases, or the reverse): the verifier goes first and comes
    // back last, with the rest of the values in one transaction.
    Preferences &prefs = state.prefs();
    prefs.remove(kPasswordHashKey);
    co_await state.secureStore().write(kTokenEntry, session.token);
    // The keychain is the first choice; only a device without one keeps the
    // copy sealed with the password.
    std::optional<QString> sealed;
    if (!state.secureStore().keepsSecretsAcrossRestarts()) {
        const QByteArray secret = session.token.toUtf8();
        const QByteArray context = sealContext(session.userId, session.businessId);
        sealed = co_await sealWithPasswordAsync(password, secret, context);
    }
    const QString currency = currencyCode.value_or(QString()).trimmed().toUpper();
    const QString shown = signedInAs.trimmed().isEmpty() ? identifier.trimmed() : signedInAs.trimmed();
    prefs.transaction([&] {
        prefs.setString(kIdentifierKey, normalized);
        prefs.setString(kSignInIdentifierKey, shown);
        prefs.setString(kAliasesKey, jsonToText(aliasList));
        prefs.setString(kBusinessIdKey, session.businessId);
        prefs.setString(kUserIdKey, session.userId);
        if (!currency.isEmpty())
            prefs.setString(kCurrencyKey, currency);
        if (sealed)
            prefs.setString(kSealedTokenKey, *sealed);
        else
            prefs.remove(kSealedTokenKey);
        prefs.setString(kPasswordHashKey, verifier);
    });
}

namespace {

bool knowsAny(const QStringList &aliases, const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (aliases.contains(candidate))
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<std::optional<OfflineUnlockResult>> OfflineAuthStore::tryUnlock(AppState &state, QString identifier, QString password)
{
    Preferences &prefs = state.prefs();
    const auto storedVerifier = prefs.getString(kPasswordHashKey);
    const auto keptToken = co_await state.secureStore().read(kTokenEntry);
    const auto sealedToken = prefs.getString(kSealedTokenKey);
    const auto businessId = prefs.getString(kBusinessIdKey);
    const auto userId = prefs.getString(kUserIdKey);
    const QStringList aliases = readAliases(state);
    const QStringList candidates = identifierCandidates(identifier);

    if (candidates.isEmpty() || aliases.isEmpty() || !storedVerifier || !businessId || !userId)
        co_return std::nullopt;
    if (!knowsAny(aliases, candidates))
        co_return std::nullopt;

    const bool legacy = isLegacyPasswordDigest(*storedVerifier);
    bool matches = false;
    if (legacy) {
        const QString salt = prefs.getString(kSaltKey).value_or(QString());
        matches = !salt.isEmpty() && sameDigest(hashPassword(salt, password), *storedVerifier);
    } else {
        const QString verifier = *storedVerifier;
        matches = co_await checkPasswordVerifierAsync(verifier, password);
    }
    if (!matches)
        co_return std::nullopt;

    // Without a kept copy (after a sign-out) the session has no token: the
    // local data opens, and the server is asked again after an online sign-in.
    QString token;
    if (keptToken) {
        token = *keptToken;
    } else if (sealedToken && !sealedToken->isEmpty()) {
        const QString sealedText = *sealedToken;
        const QByteArray context = sealContext(*userId, *businessId);
        const std::optional<QByteArray> opened = co_await openWithPasswordAsync(password, sealedText, context);
        if (!opened)
            co_return std::nullopt;
        token = QString::fromUtf8(*opened);
    }

    // A verifier of the older form (or a weaker cost) is replaced now that
    // the password is known to be right. The sign-in does not depend on it:
    // when it cannot be replaced now, the next successful sign-in does it.
    if (legacy || !isCurrentPasswordVerifier(*storedVerifier)) {
        std::optional<QString> renewed;
        try {
            renewed = co_await makePasswordVerifierAsync(password);
            prefs.setString(kPasswordHashKey, *renewed);
        } catch (...) {
            qCWarning(lcSync, "the offline sign-in password could not be stored in its new form yet: %s",
                      qPrintable(failureText(std::current_exception())));
        }
    }

    OfflineUnlockResult result;
    // The business the user had open last on this device, when the
    // remembered profile names it for this user; else the one of the last
    // online sign-in. The token is the user's, whichever business is open.
    QString business = *businessId;
    if (const auto remembered = lastBusinessProfile(state)) {
        const QString lastUsed = valueText(remembered->value(QStringLiteral("id"))).trimmed();
        if (!lastUsed.isEmpty() && valueText(remembered->value(QStringLiteral("user_id"))).trimmed() == *userId)
            business = lastUsed;
    }
    // The kept currency belongs to the sign-in's business; another business
    // has its own, when one was ever kept.
    const auto currency = business == *businessId ? prefs.getString(kCurrencyKey)
                                                  : prefs.getString(CurrencyController::businessKey(business));
    if (currency && !currency->isEmpty())
        result.currencyCode = *currency;
    result.session = Session{token, business, *userId};
    co_return result;
}

QCoro::Task<OfflineUnlockRefusal> OfflineAuthStore::unlockRefusal(AppState &state, QString identifier)
{
    Preferences &prefs = state.prefs();
    const auto storedVerifier = prefs.getString(kPasswordHashKey);
    const auto businessId = prefs.getString(kBusinessIdKey);
    const auto userId = prefs.getString(kUserIdKey);
    const QStringList aliases = readAliases(state);
    if (!storedVerifier || storedVerifier->isEmpty() || !businessId || !userId || aliases.isEmpty())
        co_return OfflineUnlockRefusal::neverSignedIn;
    if (!knowsAny(aliases, identifierCandidates(identifier)))
        co_return OfflineUnlockRefusal::otherAccount;
    co_return OfflineUnlockRefusal::wrongPassword;
}

QStringList OfflineAuthStore::rememberedPhoneAliases(AppState &state)
{
    QStringList phones;
    for (const QString &alias : readAliases(state)) {
        if (!alias.contains(QLatin1Char('@')) && phoneDigits(alias).size() >= 9)
            phones.append(alias);
    }
    return phones;
}

std::optional<QString> OfflineAuthStore::lastIdentifier(AppState &state)
{
    const auto stored = state.prefs().getString(kIdentifierKey);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

std::optional<QString> OfflineAuthStore::lastSignInIdentifier(AppState &state)
{
    const auto accepted = state.prefs().getString(kSignInIdentifierKey);
    if (accepted && !accepted->trimmed().isEmpty())
        return accepted->trimmed();
    return lastIdentifier(state);
}

QCoro::Task<void> OfflineAuthStore::updateRememberedPassword(AppState &state, std::optional<QString> currencyCode, QString password,
                                                             Session session)
{
    if (password.isEmpty())
        co_return;
    Preferences &prefs = state.prefs();
    const auto identifier = prefs.getString(kIdentifierKey);
    const auto businessId = prefs.getString(kBusinessIdKey);
    const auto userId = prefs.getString(kUserIdKey);
    if (!identifier || identifier->isEmpty() || !businessId || !userId)
        co_return;
    const std::optional<QString> currency = currencyCode ? currencyCode : prefs.getString(kCurrencyKey);
    const QStringList aliases = readAliases(state);
    const QString signedInAs = prefs.getString(kSignInIdentifierKey).value_or(QString());
    co_await rememberSuccessfulLogin(state, aliases, currency, *identifier, password, session, signedInAs);
}

void OfflineAuthStore::rememberBusinessProfile(AppState &state, const QJsonObject &profile)
{
    QJsonObject compact;
    for (const char *field : {"id", "name", "business_type", "role", "permissions"}) {
        const QString key = QString::fromLatin1(field);
        const QJsonValue value = profile.value(key);
        compact.insert(key, value.isUndefined() ? QJsonValue() : value);
    }
    const QJsonValue userId = profile.value(QStringLiteral("user_id"));
    if (!userId.isUndefined() && !userId.isNull())
        compact.insert(QStringLiteral("user_id"), userId);
    try {
        state.prefs().setString(kBusinessProfileKey, jsonToText(compact));
    } catch (...) {
        // A profile that could not be kept is simply not offered offline.
        qCWarning(lcSync, "business profile not kept for offline sign-in: %s", qPrintable(failureText(std::current_exception())));
    }
}

std::optional<QJsonObject> OfflineAuthStore::lastBusinessProfile(AppState &state)
{
    try {
        const auto stored = state.prefs().getString(kBusinessProfileKey);
        if (!stored || stored->isEmpty())
            return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        return doc.object();
    } catch (...) {
        qCWarning(lcSync, "kept business profile unreadable: %s", qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

QCoro::Task<void> OfflineAuthStore::clear(AppState &state)
{
    Preferences &prefs = state.prefs();
    prefs.remove(kIdentifierKey);
    prefs.remove(kSignInIdentifierKey);
    prefs.remove(kAliasesKey);
    prefs.remove(kPasswordHashKey);
    co_await state.secureStore().remove(kTokenEntry);
    prefs.remove(kSealedTokenKey);
    prefs.remove(kBusinessIdKey);
    prefs.remove(kUserIdKey);
    prefs.remove(kCurrencyKey);
    prefs.remove(kBusinessProfileKey);
    // No older copy of what was forgotten stays in the file or its log.
    prefs.eraseRemovedValues();
}

QCoro::Task<void> OfflineAuthStore::forgetServerToken(AppState &state)
{
    state.prefs().remove(kSealedTokenKey);
    co_await state.secureStore().remove(kTokenEntry);
    // The sealed copy's bytes go from the file and its write-ahead log too.
    state.prefs().eraseRemovedValues();
}

} // namespace kivo
