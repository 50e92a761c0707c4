#pragma once

#include "core/Session.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivo {

class AppState;

// What a successful offline sign-in gives back.
struct OfflineUnlockResult {
    std::optional<QString> currencyCode;
    Session session;
};

// Why an offline sign-in could not be made.
enum class OfflineUnlockRefusal {
    // The reason is not known (the services of a test, a failing store).
    unknown,
    // No account has signed in online on this device yet (or it was forgotten).
    neverSignedIn,
    // The identifier is not one of the remembered account's.
    otherAccount,
    // The device holds no usable copy of the session (no keychain service and
    // no sealed copy, for example after an older version of the program).
    sessionNotKept,
    // The password does not match the one of the last sign-in.
    wrongPassword,
};

// The device's memory of the last online sign-in, so that the same person can
// sign in again while the server cannot be reached: the identifiers they may
// type, a slow salted verifier of their password (Argon2id, random salt), a
// copy of their session, their currency and a compact copy of their business
// profile. One account at a time.
//
// The token copy lives in the keychain. When the device has no keychain
// service, it is sealed with a key derived from the password and kept in the
// preferences instead, so that offline sign-in still works after a restart;
// nothing there can be read without the password. A sign-out forgets the
// copy (forgetServerToken); the offline sign-in then works without it. A verifier of the older
// form (one salted SHA-256 round) is accepted once and replaced by the new form.
//
// The store's failures (StorageError from the preferences, the secure store's
// own) reach the callers of rememberSuccessfulLogin, tryUnlock,
// updateRememberedPassword and clear; the profile operations swallow them.
class OfflineAuthStore {
public:
    OfflineAuthStore() = delete;

    // An e-mail address trimmed and in lower case; anything else with digits
    // becomes "+" and its digits; a text without digits stays trimmed and lower case.
    static QString normalizeIdentifier(const QString &text);

    // The forms of a typed identifier worth comparing, in order and without
    // repeats or empty texts: the trimmed text, its lower case, its normal
    // form, and for a phone-like text its digits and "+" with its digits.
    static QStringList identifierCandidates(const QString &text);

    // Remembers an online sign-in. Nothing is stored (and the earlier memory
    // stays) when the identifier normalises to nothing or the password is
    // empty. The aliases of the earlier memory are kept only for the same user.
    // signedInAs is the identifier the server accepted (a retried phone form
    // of what was typed); it is what the sign-in screen offers next time.
    // Empty means the identifier itself.
    static QCoro::Task<void> rememberSuccessfulLogin(AppState &state, QStringList aliases, std::optional<QString> currencyCode,
                                                     QString identifier, QString password, Session session,
                                                     QString signedInAs = {});

    // The remembered session and currency when the identifier is one of the
    // remembered ones and the password matches; absent otherwise.
    static QCoro::Task<std::optional<OfflineUnlockResult>> tryUnlock(AppState &state, QString identifier, QString password);

    // The remembered identifiers that look like phone numbers (no "@" and at
    // least nine digits), in order.
    static QStringList rememberedPhoneAliases(AppState &state);

    // The identifier of the last online sign-in (normalised); absent when missing or empty.
    static std::optional<QString> lastIdentifier(AppState &state);

    // The identifier to offer on the sign-in screen: the one the server
    // accepted at the last sign-in, else the normalised one; absent when none.
    static std::optional<QString> lastSignInIdentifier(AppState &state);

    // After tryUnlock gave nothing: why, without the password (and so without
    // another slow derivation).
    static QCoro::Task<OfflineUnlockRefusal> unlockRefusal(AppState &state, QString identifier);

    // After a change of password: remembers the new password for the stored
    // identifier and aliases. Nothing happens without a remembered sign-in or
    // with an empty password. Without a currency code the stored one is kept.
    static QCoro::Task<void> updateRememberedPassword(AppState &state, std::optional<QString> currencyCode, QString password,
                                                      Session session);

    // Keeps {id, name, business_type, role, permissions} of the profile (missing
    // ones as null) and its user_id when it has one. Failures are ignored.
    static void rememberBusinessProfile(AppState &state, const QJsonObject &profile);

    // The remembered profile; absent when missing, not a JSON object, or unreadable.
    static std::optional<QJsonObject> lastBusinessProfile(AppState &state);

    // Forgets everything but the installation's salt (of the older verifier
    // form), leaving no bytes of it in the preferences' files.
    static QCoro::Task<void> clear(AppState &state);

    // Forgets the copy of the server token (keychain entry and sealed copy,
    // leaving no bytes of it in the preferences' files) and keeps what opens this user's local data offline: the identifiers,
    // the verifier, the user and business, the currency and the profile. An
    // offline sign-in after it gives a session without a token; what is done
    // in it waits for the next online sign-in of the same user.
    static QCoro::Task<void> forgetServerToken(AppState &state);

    // The older verifier form: lower-case hexadecimal SHA-256 of
    // "<salt>::<password>" (UTF-8). Only read, never written any more.
    static QString hashPassword(const QString &salt, const QString &password);
};

} // namespace kivo
