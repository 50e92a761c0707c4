/*
 * Gives the offline tests one fixed identity, small JSON row builders and direct access to cached
 * response bodies. Keys are built from user, business, server address, path and query, so
 * cachedBody finds what cacheBody wrote only while those five agree. cacheBody takes its ids from
 * the constants and not from the session, so a test that signs in under other ids must read with a
 * key of its own.
 */
#pragma once

#include "core/AppState.h"
#include "core/Preferences.h"
#include "net/ApiTypes.h"
#include "net/OfflineApiCache.h"
#include "support/TestApp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QJsonDocument>
#include <QStringList>
#include <ostream>

namespace kivo::test {

inline const QString kUser = QStringLiteral("u1");
inline const QString kBusiness = QStringLiteral("b1");

inline void signInAs(TestApp &app, const QString &businessId = kBusiness, const QString &userId = kUser)
{
    const Session session{QStringLiteral("tok-1"), businessId, userId};
    await(app.state->sessionProvider.set(session));
}

inline QJsonObject row(const QString &id, const QString &name = QString())
{
    QJsonObject out{{"id", id}};
    // An empty name leaves the field out: row("a") is {"id":"a"}, not a row with a blank name.
    if (!name.isEmpty())
        out.insert("name", name);
    return out;
}

inline QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &r : rows)
        out.append(r);
    return out;
}

inline QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList out;
    // Going through QVariant turns a numeric id into text: {"id":2} gives "2", where
    // QJsonValue::toString() would give an empty string. A row without an id still adds an empty
    // entry.
    for (const QJsonObject &r : rows)
        out << r.value("id").toVariant().toString();
    return out;
}

inline QStringList idsOf(const QJsonValue &array)
{
    QStringList out;
    // A value that is not an array counts as an empty one.
    for (const QJsonValue &v : array.toArray())
        out << v.toObject().value("id").toVariant().toString();
    return out;
}

// The cache key of a path for the session of the test (user u1, business b1
// unless given), under the state's current server address.
inline QString cacheKeyFor(TestApp &app, const QString &path, const QueryParams &query = {},
                           const QString &businessId = kBusiness, const QString &userId = kUser)
{
    return offlineApiCacheKey(userId, businessId, buildRequestUrl(app.state->apiBaseUrlProvider.url(), path, query));
}

// Puts a body into the offline API cache for the signed-in test session, saved now.
inline void cacheBody(TestApp &app, const QString &path, const QJsonValue &body, const QueryParams &query = {})
{
    writeOfflineApiCache(*app.state, app.state->apiBaseUrlProvider.url(), kBusiness, body, path, kUser, query);
}

inline std::optional<QJsonValue> cachedBody(TestApp &app, const QString &path, const QueryParams &query = {},
                                            const QString &businessId = kBusiness)
{
    return readOfflineApiCacheEntry(*app.prefs, cacheKeyFor(app, path, query, businessId));
}

} // namespace kivo::test
