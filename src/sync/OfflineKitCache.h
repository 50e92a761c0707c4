#pragma once

// What the two halves of the offline kit (sync/OfflineKit.h) share: the
// field names it writes into rows and the device's kept copies of list
// answers. Private to src/sync/OfflineKit*.cpp.

#include "net/ApiTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

class AppState;
struct SessionScope;

namespace kit {

inline const QString kId = QStringLiteral("id");
inline const QString kPendingOffline = QStringLiteral("pending_offline");
inline const QString kPendingDelete = QStringLiteral("pending_delete");
inline const QString kQueuePending = QStringLiteral("pending");

// The kept copy of a list answer for (path, query) in the scope's session;
// an unreadable copy counts as none.
std::optional<QJsonValue> readCache(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query);
// The JSON text of that copy as kept; none when there is none.
std::optional<QString> readCacheText(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query);
// The same as UTF-8 bytes, as the store holds them (no text made of them).
std::optional<QByteArray> readCacheBytes(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query);
// Keeps the rows as the copy of the list answer for (path, query).
void writeCache(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query,
                const QList<QJsonObject> &rows);

} // namespace kit

} // namespace kivo
