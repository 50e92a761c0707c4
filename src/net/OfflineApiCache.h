#pragma once

#include "net/ApiTypes.h"

#include <QJsonValue>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>

namespace kivo {

class AppState;
class Preferences;

// The cache rule of an API path; the index of each mode is its position.
enum class KivoCacheMode {
    networkFirst = 0,         // the server first; the cache only when it cannot be reached
    staleWhileRevalidate = 1, // the cached copy first, refreshed when older than 30 s
    offlineFirst = 2,         // the cached copy first, refreshed when older than 300 s
};

// The preference key of a cache entry: "offline_api_cache_" and the URL-safe
// Base64 (with padding) of "<user id>|<business id>|<full address>", where an
// absent user id is "anon" and an absent business id "public".
QString offlineApiCacheKey(const std::optional<QString> &userId, const std::optional<QString> &businessId, const QString &fullUrl);

// The keys of the kept answers of a business (any user, any server) whose
// text holds these bytes; the answers that do not hold them are searched
// where they are kept, not read.
QStringList offlineApiCacheKeysHolding(const Preferences &prefs, const QString &businessId, const QByteArray &bytes);

// Stores the JSON text of a body under a key, whatever its size (an answer
// is bounded by the transport's limit on what it takes; a list of years of
// records is kept as a short one is). A failing write throws as
// Preferences::setString does.
void storeOfflineApiCacheEntry(Preferences &prefs, const QString &key, const QJsonValue &data);

// Keeps an answer's JSON text as it arrived (its bytes, not written anew from
// the decoded value) under a key, whatever its size. Reads see it at once;
// the file is written on a worker thread, and a newer copy of the same key
// replaces one still waiting (Preferences::setStringInBackground). A
// companion (the index of a list's records, JsonRows::savedIndex), made on
// the worker, is kept beside a long answer's bytes and read back with them.
void storeOfflineApiCacheBytes(Preferences &prefs, const QString &key, const QByteArray &json,
                               std::function<QByteArray()> companion = {});

// Keeps a read's answer as the client keeps every GET answer: a JSON object
// or list as the bytes that came (storeOfflineApiCacheBytes), anything else
// as its value (storeOfflineApiCacheEntry). Throws as those do.
void storeOfflineApiAnswer(Preferences &prefs, const QString &key, const QByteArray &raw, const QJsonValue &data);

// The JSON value of a kept text (an entry of the preferences store),
// absent when it is not JSON. A large text read again (the same shared text,
// not written since) gives the value decoded before instead of decoding
// megabytes again.
std::optional<QJsonValue> decodeKeptText(const QString &text);

// Remembers the value a kept text was written from (a large one), so that
// decodeKeptText of that same text gives it without decoding.
void rememberDecodedText(const QString &text, const QJsonValue &value);

// The decoded entry stored under a key; absent when missing, empty or not JSON.
std::optional<QJsonValue> readOfflineApiCacheEntry(const Preferences &prefs, const QString &key);

// The cached body of a path for the current session and server address;
// absent when there is none or it cannot be read.
std::optional<QJsonValue> readOfflineApiCache(AppState &state, const QString &path, const QueryParams &query = {});

// Stores a body and its saved-at time (key + "_saved_at", ISO-8601 UTC).
// Failures are ignored.
void writeOfflineApiCache(AppState &state, const QString &baseUrl, const std::optional<QString> &businessId, const QJsonValue &data,
                          const QString &path, const std::optional<QString> &userId, const QueryParams &query = {});

// Stores only the saved-at time of an entry whose body the client kept as it
// arrived (storeOfflineApiCacheBytes). Failures are ignored.
void writeOfflineApiCacheTime(AppState &state, const QString &baseUrl, const std::optional<QString> &businessId,
                              const QString &path, const std::optional<QString> &userId, const QueryParams &query = {});

// Now minus the saved-at time of the current session's entry, in
// milliseconds (negative when the stored time is in the future); absent when
// there is no valid saved-at time.
std::optional<qint64> offlineApiCacheAge(AppState &state, const QString &path, const QueryParams &query = {});

// The rule of a request path (without base address and query).
KivoCacheMode cacheModeForPath(const QString &path);
// How long a cached copy of the path counts as fresh, in milliseconds.
qint64 cacheFreshnessForPath(const QString &path);
// Whether a cached copy of the given age (milliseconds) should be refreshed.
bool cacheNeedsRefresh(const QString &path, std::optional<qint64> ageMs);

} // namespace kivo
