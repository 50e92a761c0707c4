#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <optional>

namespace kivo {

class AppState;

// The number of support replies that arrived after the user last opened the
// support inbox. It is kept in supportUnreadCountProvider for the badges and
// stored so that it shows at once at the next start and while offline.

// Brings the count up to date. Unforced calls within 120 s of the last
// completed refresh return at once; a caller that arrives while a refresh
// runs waits for that same refresh. Never fails.
QCoro::Task<void> refreshSupportUnreadCount(AppState &state, bool force = false);

// Counts the unread replies on the server and stores the count; when the
// messages cannot be read, the stored count. Never fails.
QCoro::Task<int> fetchSupportUnreadCount(AppState &state);

// Messages with a non-blank reply that came after the last-read time (all of
// them when the inbox was never opened; a reply without a valid time counts).
int countUnreadSupportReplies(const QJsonArray &messages, const std::optional<QDateTime> &lastReadAt);

// The stored count; 0 when nothing is stored.
int loadCachedSupportUnreadCount(AppState &state);
// Stores the count; failures are ignored.
void cacheSupportUnreadCount(AppState &state, int count);

// When the inbox was last opened (local time); absent when unknown.
std::optional<QDateTime> loadSupportLastReadAt(AppState &state);
// Records now as the last-read time and 0 as the stored count; failures are ignored.
void markSupportMessagesRead(AppState &state);

} // namespace kivo
