/*
 * Keeps server answers as JSON text in the preferences, under keys made from user, business and
 * full address, with the time of saving under a sibling key. Reads go from the key to the text and
 * then to a decoded value, which for large texts may come from a small in-memory list shared
 * between threads under one lock. Path rules decide how long a copy counts as fresh, and the
 * stored time supplies the age they are compared with. Reader and writer must agree on user,
 * business, address, path and query, or the copy is not found.
 */
#include "net/OfflineApiCache.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/ProcessCaches.h"
#include "net/ApiPaths.h"

#include <QMutex>


namespace kivo {

namespace {
const QString kKeyPrefix = QStringLiteral("offline_api_cache_");
const QString kSavedAtSuffix = QStringLiteral("_saved_at");

// Takes the identity from the current session, while the write functions take it from their
// arguments. Without a session the key is built from "anon" and "public".
QString sessionKey(AppState &state, const QString &path, const QueryParams &query)
{
    const auto &session = state.sessionProvider.state();
    const QString url = buildRequestUrl(state.apiBaseUrlProvider.url(), path, query);
    return offlineApiCacheKey(session ? std::optional(session->userId) : std::nullopt,
                              session ? std::optional(session->businessId) : std::nullopt, url);
}
} // namespace

QString offlineApiCacheKey(const std::optional<QString> &userId, const std::optional<QString> &businessId, const QString &fullUrl)
{
    // User u1 and business b1 give "u1|b1|" followed by the address. Base64 is reversible, which
    // offlineApiCacheKeysHolding relies on to get the business id back out of a key.
    const QString plain = userId.value_or(QStringLiteral("anon")) + QLatin1Char('|') + businessId.value_or(QStringLiteral("public"))
                          + QLatin1Char('|') + fullUrl;
    return kKeyPrefix + QString::fromLatin1(plain.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QStringList offlineApiCacheKeysHolding(const Preferences &prefs, const QString &businessId, const QByteArray &bytes)
{
    QStringList keys;
    if (businessId.isEmpty())
        return keys;
    for (const QString &key : prefs.keysWithTextContaining(kKeyPrefix, bytes)) {
        // The time entries share the prefix but hold no answer, and their suffix is not part of
        // the encoded text.
        if (key.endsWith(kSavedAtSuffix))
            continue;
        // "<user id>|<business id>|<full address>"
        const QByteArray plain = QByteArray::fromBase64(key.mid(kKeyPrefix.size()).toLatin1(), QByteArray::Base64UrlEncoding);
        // For "u1|b1|address" the bars are at 2 and 5, so the business id is the 2 bytes from
        // position 3. Later bars in the address do no harm. With a bar missing, business is -1 and
        // the comparison below fails.
        const qsizetype user = plain.indexOf('|');
        const qsizetype business = user < 0 ? -1 : plain.indexOf('|', user + 1);
        if (business > user && QString::fromUtf8(plain.mid(user + 1, business - user - 1)) == businessId)
            keys << key;
    }
    return keys;
}

void storeOfflineApiCacheEntry(Preferences &prefs, const QString &key, const QJsonValue &data)
{
    const QString text = jsonValueToText(data);
    prefs.setString(key, text);
    // A page that reads the copy next takes this value, not a new decoding.
    rememberDecodedText(text, data);
}

// Remembers no decoded value, unlike storeOfflineApiCacheEntry, so a later read has to decode the
// text.
void storeOfflineApiCacheBytes(Preferences &prefs, const QString &key, const QByteArray &json,
                               std::function<QByteArray()> companion)
{
    prefs.setStringInBackground(key, json, std::move(companion));
}

void storeOfflineApiAnswer(Preferences &prefs, const QString &key, const QByteArray &raw, const QJsonValue &data)
{
    // The same text decodes to the same value: written off the UI thread.
    if ((data.isObject() || data.isArray()) && !raw.isEmpty())
        storeOfflineApiCacheBytes(prefs, key, raw);
    else
        storeOfflineApiCacheEntry(prefs, key, data);
}

namespace {

// The decoded values of the last large kept answers read, each beside the
// text it was decoded from. A page opened again reads the same text (the
// same shared buffer, which this holds so that it cannot be freed and
// reused) and takes the value decoded before instead of decoding megabytes
// again; a text written since is another buffer and is decoded anew. An
// entry whose text nothing else holds any more (its key was written or
// removed) is dropped.
struct DecodedText {
    QString text;
    QJsonValue value;
};
// Shorter texts are decoded afresh on each read; the limit counts UTF-16 units, so 8192 is the
// first length kept.
constexpr qsizetype kDecodedMinChars = 8 * 1024;
constexpr qsizetype kDecodedKept = 6;

std::optional<QJsonValue> decodedBefore(QList<DecodedText> &kept, const QString &text)
{
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const DecodedText &entry = kept.at(i);
        // Compares the buffer's address and length, not its characters, so the cost does not grow
        // with the text. An equal text in another buffer is a miss.
        if (entry.text.constData() == text.constData() && entry.text.size() == text.size()) {
            // Copied before the move, which shifts the list elements that entry refers to. Moving
            // the hit to the front leaves the least recently used entry last, where keepDecoded
            // trims.
            const QJsonValue value = entry.value;
            kept.move(i, 0);
            return value;
        }
    }
    return std::nullopt;
}

void keepDecoded(QList<DecodedText> &kept, const QString &text, const QJsonValue &value)
{
    // A detached string has no other holder, so no reader can present that buffer again and the
    // entry would just occupy memory.
    kept.removeIf([](const DecodedText &entry) { return entry.text.isDetached(); });
    kept.prepend(DecodedText{text, value});
    while (kept.size() > kDecodedKept)
        kept.removeLast();
}

// Guards decoded; hold it for each access to the list.
QMutex decodedLock;
QList<DecodedText> decoded;

// Keeps a decoded value (the lock held).
void keepDecodedLocked(const QString &text, const QJsonValue &value)
{
    // The static initialiser registers the clearing callback once, when the first value is kept.
    // That happens with decodedLock held, and the callback takes the same non-recursive lock, so
    // registerProcessCache must not invoke it during registration.
    static const bool forgettable = (registerProcessCache([] {
                                         const QMutexLocker locker(&decodedLock);
                                         decoded.clear();
                                     }),
                                     true);
    Q_UNUSED(forgettable);
    keepDecoded(decoded, text, value);
}

} // namespace

void rememberDecodedText(const QString &text, const QJsonValue &value)
{
    if (text.size() < kDecodedMinChars)
        return;
    const QMutexLocker locker(&decodedLock);
    keepDecodedLocked(text, value);
}

// The lock is released while the text is decoded, so a long decoding does not hold up other
// threads. Two threads may therefore decode the same text at once, each getting a valid value.
std::optional<QJsonValue> decodeKeptText(const QString &text)
{
    const bool large = text.size() >= kDecodedMinChars;
    if (large) {
        const QMutexLocker locker(&decodedLock);
        if (auto value = decodedBefore(decoded, text))
            return value;
    }
    bool ok = false;
    // Read as the answer it keeps was read: a request's labelled values in
    // the order the server wrote them.
    const QJsonValue value = jsonAnswerFromUtf8(text.toUtf8(), &ok);
    // A text that does not parse is not remembered, and the caller sees the same result as for a
    // missing copy.
    if (!ok)
        return std::nullopt;
    if (large) {
        const QMutexLocker locker(&decodedLock);
        keepDecodedLocked(text, value);
    }
    return value;
}

std::optional<QJsonValue> readOfflineApiCacheEntry(const Preferences &prefs, const QString &key)
{
    const auto text = prefs.getString(key);
    // A missing key and an empty text both count as no copy.
    if (!text || text->isEmpty())
        return std::nullopt;
    return decodeKeptText(*text);
}

std::optional<QJsonValue> readOfflineApiCache(AppState &state, const QString &path, const QueryParams &query)
{
    try {
        return readOfflineApiCacheEntry(state.prefs(), sessionKey(state, path, query));
    } catch (...) {
        // An unreadable kept copy counts as none.
        qCWarning(lcNet, "kept copy of %s unreadable: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

void writeOfflineApiCache(AppState &state, const QString &baseUrl, const std::optional<QString> &businessId, const QJsonValue &data,
                          const QString &path, const std::optional<QString> &userId, const QueryParams &query)
{
    try {
        const QString key = offlineApiCacheKey(userId, businessId, buildRequestUrl(baseUrl, path, query));
        storeOfflineApiCacheEntry(state.prefs(), key, data);
        // Written after the data: if storing the data throws, the time is not advanced and the
        // older copy does not pass for a fresh one.
        state.prefs().setString(key + kSavedAtSuffix, toIsoUtc(state.clock().nowUtc()));
    } catch (...) {
        // The previous entry stays.
        qCWarning(lcNet, "copy of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

// Records the time alone, for an answer stored by a function that writes none, such as
// storeOfflineApiAnswer. Without it offlineApiCacheAge finds no age and the copy counts as due for
// refresh.
void writeOfflineApiCacheTime(AppState &state, const QString &baseUrl, const std::optional<QString> &businessId,
                              const QString &path, const std::optional<QString> &userId, const QueryParams &query)
{
    try {
        const QString key = offlineApiCacheKey(userId, businessId, buildRequestUrl(baseUrl, path, query));
        state.prefs().setString(key + kSavedAtSuffix, toIsoUtc(state.clock().nowUtc()));
    } catch (...) {
        qCWarning(lcNet, "time of the copy of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

std::optional<qint64> offlineApiCacheAge(AppState &state, const QString &path, const QueryParams &query)
{
    try {
        const auto stored = state.prefs().getString(sessionKey(state, path, query) + kSavedAtSuffix);
        if (!stored)
            return std::nullopt;
        const QDateTime savedAt = parseIsoDateTime(*stored);
        if (!savedAt.isValid())
            return std::nullopt;
        // Negative when the clock now reads earlier than the saved time; cacheNeedsRefresh treats
        // that as stale.
        return savedAt.msecsTo(state.clock().nowUtc());
    } catch (...) {
        // Of unknown age: the copy counts as old.
        qCWarning(lcNet, "age of the kept copy of %s unreadable: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

KivoCacheMode cacheModeForPath(const QString &path)
{
    // These match the whole path, so a longer path beneath one of them falls through to the tests
    // below. The first match wins: a finance path containing "/reports/" is networkFirst, not
    // offlineFirst.
    static const QStringList networkFirstPaths = {kMembersPath, kBusinessesPath, kBusinessProfilePath, kBusinessSettingsPath};
    if (networkFirstPaths.contains(path))
        return KivoCacheMode::networkFirst;
    if (path.startsWith(kPasswordResetPath))
        return KivoCacheMode::networkFirst;
    if (path.contains(QLatin1String("/dashboard")))
        return KivoCacheMode::networkFirst;
    if (path.contains(QLatin1String("/reports/")))
        return KivoCacheMode::networkFirst;
    if (path.startsWith(kFinancePathPrefix))
        return KivoCacheMode::offlineFirst;
    return KivoCacheMode::staleWhileRevalidate;
}

// In milliseconds: five minutes for offlineFirst, 30 seconds for staleWhileRevalidate, and zero
// for networkFirst.
qint64 cacheFreshnessForPath(const QString &path)
{
    switch (cacheModeForPath(path)) {
    case KivoCacheMode::offlineFirst:
        return 300'000;
    case KivoCacheMode::staleWhileRevalidate:
        return 30'000;
    case KivoCacheMode::networkFirst:
        break;
    }
    return 0;
}

bool cacheNeedsRefresh(const QString &path, std::optional<qint64> ageMs)
{
    if (cacheModeForPath(path) == KivoCacheMode::networkFirst)
        return true;
    if (!ageMs || *ageMs < 0)
        return true;
    // The limit itself is already stale: on a staleWhileRevalidate path an age of 29,999 is fresh
    // and 30,000 needs a refresh, while an offlineFirst path stays fresh up to 299,999.
    return *ageMs >= cacheFreshnessForPath(path);
}

} // namespace kivo
