/*
 * Turns passwords into Argon2id verifiers, and seals small secrets under keys derived from a
 * password. Both paths start libsodium first and take the cost for new texts from two process-wide
 * atomics. The finished text carries its own cost, so checking and opening follow the text and not
 * the current setting. Sealing joins six fields with "$", and opening checks these fields before
 * it spends time on a derivation. The coroutine versions run the same plain functions on the
 * thread pool and carry a thrown failure back to the awaiting caller.
 */
#include "core/PasswordVault.h"

#include <QCoroFuture>
#include <QFuture>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <functional>
#include <sodium.h>
#include <stdexcept>

namespace kivo {

namespace {

constexpr auto kSealVersion = "v1";

// Atomic because work on pool threads reads the cost while another thread may set it.
std::atomic<unsigned long long> g_opsLimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<std::size_t> g_memLimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

void ensureSodium()
{
    // Safe to call from any thread and more than once.
    if (sodium_init() < 0)
        throw std::runtime_error("the cryptography library could not start");
}

QByteArray b64(const QByteArray &bytes)
{
    // The URL alphabet without padding holds letters, digits, "-" and "_", so an encoded part can
    // never contain the "$" that separates the fields of a sealed text.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromB64(const QByteArray &text)
{
    // Without the abort option Qt skips characters outside the alphabet, and a damaged part would
    // still decode to some bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// Argon2id key of `size` bytes for the password and salt; false when the
// derivation could not run.
bool deriveKey(unsigned char *key, std::size_t size, const QByteArray &password, const QByteArray &salt,
               unsigned long long ops, std::size_t mem)
{
    return crypto_pwhash(key, size, password.constData(), static_cast<unsigned long long>(password.size()),
                         reinterpret_cast<const unsigned char *>(salt.constData()), ops, mem, crypto_pwhash_ALG_ARGON2ID13)
        == 0;
}

// Plausible limits only: a stored text must not make the device derive with
// absurd memory or passes.
bool sensibleCost(unsigned long long ops, std::size_t mem)
{
    // The upper bounds are 64 passes and 1 << 30 bytes (1 GiB). A sealed text asking for
    // 2147483648 bytes is refused here, before memory is requested.
    return ops >= crypto_pwhash_OPSLIMIT_MIN && ops <= 64 && mem >= crypto_pwhash_MEMLIMIT_MIN
        && mem <= static_cast<std::size_t>(1) << 30;
}

// Runs the work on the thread pool and gives its result (or throws its
// failure again) on the awaiting thread.
template<typename T>
QCoro::Task<T> offThread(std::function<T()> work)
{
    // Carries either the result or the exception as an ordinary value, so both cross the thread
    // boundary the same way. The optional also spares T from needing a default constructor.
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    QFuture<Outcome> future = QtConcurrent::run([work]() -> Outcome {
        try {
            return Outcome{work(), nullptr};
        } catch (...) {
            return Outcome{std::nullopt, std::current_exception()};
        }
    });
    Outcome outcome = co_await future;
    // The failure is tested first because value is empty whenever one was caught.
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

} // namespace

PasswordCost interactivePasswordCost()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost minimumPasswordCost()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

PasswordCost passwordCost()
{
    return {g_opsLimit.load(), g_memLimit.load()};
}

void setPasswordCost(PasswordCost cost)
{
    g_opsLimit = cost.opsLimit;
    g_memLimit = cost.memLimit;
}

QString makePasswordVerifier(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    const PasswordCost cost = passwordCost();
    // The buffer size counts the terminating zero, and libsodium fills the rest with ASCII, so the
    // text can be read back up to that zero.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), cost.opsLimit,
                              cost.memLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("the password could not be protected (not enough memory)");
    return QString::fromLatin1(out);
}

bool checkPasswordVerifier(const QString &verifier, const QString &password)
{
    // A text of STRBYTES characters would leave no room for the terminating zero, hence ">=". The
    // prefix test turns away the older hexadecimal digests without running a derivation.
    if (!verifier.startsWith(QLatin1String("$argon2id$")) || verifier.size() >= crypto_pwhash_STRBYTES)
        return false;
    ensureSodium();
    const QByteArray stored = verifier.toLatin1();
    const QByteArray bytes = password.toUtf8();
    // Salt, passes and memory are read from the stored text, so a verifier made under an earlier
    // cost still matches after setPasswordCost.
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
}

bool isCurrentPasswordVerifier(const QString &verifier)
{
    if (!verifier.startsWith(QLatin1String("$argon2id$")))
        return false;
    ensureSodium();
    const PasswordCost cost = passwordCost();
    // Only the parameters written in the verifier are compared with the current cost; no password
    // is needed and no derivation runs.
    const QByteArray stored = verifier.toLatin1();
    // 0: as strong as the current cost; 1: weaker or other; -1: unreadable.
    return crypto_pwhash_str_needs_rehash(stored.constData(), cost.opsLimit, cost.memLimit) == 0;
}

bool isLegacyPasswordDigest(const QString &verifier)
{
    if (verifier.size() != 64)
        return false;
    // Upper-case digits fail, since saltedPasswordHash produces lower-case ones and the digests
    // are compared character by character.
    for (const QChar c : verifier) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString sealWithPassword(const QString &password, const QByteArray &secret, const QByteArray &context)
{
    ensureSodium();
    const PasswordCost cost = passwordCost();
    // A fresh salt for each call gives each sealed text its own key, so sealing the same secret
    // twice with one password gives different texts.
    QByteArray salt(crypto_pwhash_SALTBYTES, Qt::Uninitialized);
    randombytes_buf(salt.data(), static_cast<std::size_t>(salt.size()));
    QByteArray nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), static_cast<std::size_t>(nonce.size()));

    // The derived key stays in this stack buffer and is wiped on both ways out: after a failed
    // derivation and right after encryption.
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    const bool derived = deriveKey(key, sizeof key, password.toUtf8(), salt, cost.opsLimit, cost.memLimit);
    if (!derived) {
        sodium_memzero(key, sizeof key);
        throw std::runtime_error("the password could not be protected (not enough memory)");
    }
    // The cipher appends its 16-byte authentication tag, so a 5-byte secret needs 21 bytes.
    QByteArray cipher(secret.size() + static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long cipherSize = 0;
    // The context goes in as additional data: the tag covers it, but it is not stored in the
    // result, so whoever opens the text must supply the same bytes again. The null argument is a
    // secret nonce this cipher does not use.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(cipher.data()), &cipherSize,
        reinterpret_cast<const unsigned char *>(secret.constData()), static_cast<unsigned long long>(secret.size()),
        reinterpret_cast<const unsigned char *>(context.constData()), static_cast<unsigned long long>(context.size()),
        nullptr, reinterpret_cast<const unsigned char *>(nonce.constData()), key);
    sodium_memzero(key, sizeof key);
    cipher.resize(static_cast<qsizetype>(cipherSize));
    // openWithPassword reads these fields by position, so their order and number belong to the
    // version mark. The cost is written along because the key can be derived again only with the
    // same passes and memory.
    const QList<QByteArray> parts{kSealVersion, QByteArray::number(cost.opsLimit),
                                  QByteArray::number(static_cast<qulonglong>(cost.memLimit)), b64(salt), b64(nonce),
                                  b64(cipher)};
    return QString::fromLatin1(parts.join('$'));
}

std::optional<QByteArray> openWithPassword(const QString &password, const QString &sealed, const QByteArray &context)
{
    const QList<QByteArray> parts = sealed.toLatin1().split('$');
    if (parts.size() != 6 || parts[0] != kSealVersion)
        return std::nullopt;
    bool opsOk = false;
    bool memOk = false;
    const unsigned long long ops = parts[1].toULongLong(&opsOk);
    const std::size_t mem = static_cast<std::size_t>(parts[2].toULongLong(&memOk));
    const auto salt = fromB64(parts[3]);
    const auto nonce = fromB64(parts[4]);
    const auto cipher = fromB64(parts[5]);
    // These checks must come before the derivation and decryption: libsodium takes salt and nonce
    // as bare pointers of fixed length and would read past the end of shorter ones. A ciphertext
    // shorter than the tag cannot be genuine. An empty secret is allowed and gives exactly the
    // tag's length.
    if (!opsOk || !memOk || !sensibleCost(ops, mem) || !salt || !nonce || !cipher
        || salt->size() != static_cast<qsizetype>(crypto_pwhash_SALTBYTES)
        || nonce->size() != static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES)
        || cipher->size() < static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_ABYTES))
        return std::nullopt;
    ensureSodium();
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!deriveKey(key, sizeof key, password.toUtf8(), *salt, ops, mem)) {
        sodium_memzero(key, sizeof key);
        return std::nullopt;
    }
    // As long as the ciphertext, which is more than needed; the resize below drops the tag's share
    // once the real length is known.
    QByteArray plain(cipher->size(), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char *>(plain.data()), &plainSize, nullptr,
        reinterpret_cast<const unsigned char *>(cipher->constData()), static_cast<unsigned long long>(cipher->size()),
        reinterpret_cast<const unsigned char *>(context.constData()), static_cast<unsigned long long>(context.size()),
        reinterpret_cast<const unsigned char *>(nonce->constData()), key);
    sodium_memzero(key, sizeof key);
    // A wrong password, another context and altered bytes all fail the same tag check, so the
    // caller cannot tell them apart.
    if (opened != 0)
        return std::nullopt;
    plain.resize(static_cast<qsizetype>(plainSize));
    return plain;
}

// Each work item is built as a named local before it is awaited: a temporary
// inside a co_await expression may be destroyed twice by the compiler.
QCoro::Task<QString> makePasswordVerifierAsync(QString password)
{
    // The lambda holds its own copies, so the work on the pool thread does not depend on the
    // caller's strings.
    const std::function<QString()> work = [password] { return makePasswordVerifier(password); };
    const QString verifier = co_await offThread<QString>(work);
    co_return verifier;
}

QCoro::Task<bool> checkPasswordVerifierAsync(QString verifier, QString password)
{
    const std::function<bool()> work = [verifier, password] { return checkPasswordVerifier(verifier, password); };
    const bool matches = co_await offThread<bool>(work);
    co_return matches;
}

QCoro::Task<QString> sealWithPasswordAsync(QString password, QByteArray secret, QByteArray context)
{
    const std::function<QString()> work = [password, secret, context] { return sealWithPassword(password, secret, context); };
    const QString sealed = co_await offThread<QString>(work);
    co_return sealed;
}

QCoro::Task<std::optional<QByteArray>> openWithPasswordAsync(QString password, QString sealed, QByteArray context)
{
    const std::function<std::optional<QByteArray>()> work = [password, sealed, context] {
        return openWithPassword(password, sealed, context);
    };
    // Two optionals are nested inside offThread: the outer one tells whether the work returned,
    // the inner one whether the text opened. A text that does not open is therefore an ordinary
    // empty result, not an exception.
    const std::optional<QByteArray> opened = co_await offThread<std::optional<QByteArray>>(work);
    co_return opened;
}

} // namespace kivo
