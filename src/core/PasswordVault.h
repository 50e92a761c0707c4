#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <optional>

namespace kivo {

// The cost of the slow password derivation (Argon2id): its number of passes
// and the memory it takes. The application uses at least the library's
// "interactive" level; tests lower it so that the suite stays fast.
struct PasswordCost {
    unsigned long long opsLimit = 0;
    std::size_t memLimit = 0;
};

// The level the application uses: libsodium's interactive limits.
PasswordCost interactivePasswordCost();
// The lowest level the library accepts, for tests.
PasswordCost minimumPasswordCost();
// The level new verifiers and sealed copies are made with.
PasswordCost passwordCost();
// Changes that level for this process (tests only; the application never calls it).
void setPasswordCost(PasswordCost cost);

// A password verifier: Argon2id with a random salt from the system's
// generator, encoded with its salt and cost ("$argon2id$v=19$m=...").
// Throws std::runtime_error when the derivation cannot run (out of memory).
QString makePasswordVerifier(const QString &password);

// Whether the password matches a verifier made by makePasswordVerifier.
// A verifier of any other form never matches.
bool checkPasswordVerifier(const QString &verifier, const QString &password);

// Whether a verifier is in the current form (and not weaker than the current
// cost); a false answer means it should be made again at the next chance.
bool isCurrentPasswordVerifier(const QString &verifier);

// The verifier of the older form: 64 lower-case hexadecimal digits of one
// salted SHA-256 round.
bool isLegacyPasswordDigest(const QString &verifier);

// Seals a secret with a key derived from the password (Argon2id, random salt)
// and an authenticated cipher (XChaCha20-Poly1305); `context` is bound to the
// sealed text, which opens only with the same context. The result is plain
// text: "v1$<ops>$<mem>$<salt>$<nonce>$<ciphertext>" with base64 parts.
QString sealWithPassword(const QString &password, const QByteArray &secret, const QByteArray &context);

// The secret of a sealed text; absent when the password or context is wrong,
// the text was changed, or it is not a sealed text.
std::optional<QByteArray> openWithPassword(const QString &password, const QString &sealed, const QByteArray &context);

// The same operations off the UI thread: the derivation takes a noticeable
// fraction of a second by design.
QCoro::Task<QString> makePasswordVerifierAsync(QString password);
QCoro::Task<bool> checkPasswordVerifierAsync(QString verifier, QString password);
QCoro::Task<QString> sealWithPasswordAsync(QString password, QByteArray secret, QByteArray context);
QCoro::Task<std::optional<QByteArray>> openWithPasswordAsync(QString password, QString sealed, QByteArray context);

} // namespace kivo
