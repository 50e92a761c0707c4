/*
 * Counts support replies newer than the stored last-read time and publishes the number through
 * supportUnreadCountProvider. A refresh goes through a tracker attached to the application state,
 * which spaces refreshes out and lets concurrent callers share one run. That run fetches and
 * counts the messages and stores the count, or falls back to the stored one. Marking the inbox
 * read rewrites the stored time and count but does not touch the provider.
 */
#include "sync/SupportUnreadCount.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"

#include <QJsonObject>
#include <QPointer>
#include <stdexcept>

namespace kivo {

namespace {

const QString kLastReadKey = QStringLiteral("kivo_support_last_read_at");
const QString kCountKey = QStringLiteral("kivo_support_unread_count");
const QString kTrackerName = QStringLiteral("kivo_support_unread_refresh");
constexpr qint64 kRefreshIntervalMs = 120'000;
constexpr int kRequestTimeoutMs = 8'000;

// The refresh bookkeeping of one application state: the time of the last
// completed refresh and the refresh in progress.
class RefreshTracker : public QObject {
public:
    using QObject::QObject;
    std::optional<QDateTime> lastCompleted;
    SingleFlight<void> flight;
};

// The tracker is found by object name among the state's direct children and created on first use;
// as a child it is deleted with the state. The cast relies on no other direct child carrying this
// name.
RefreshTracker &trackerOf(AppState &state)
{
    if (auto *found = state.findChild<QObject *>(kTrackerName, Qt::FindDirectChildrenOnly))
        return *static_cast<RefreshTracker *>(found);
    auto *tracker = new RefreshTracker(&state);
    tracker->setObjectName(kTrackerName);
    return *tracker;
}

// The text form of a message field: texts as they are, numbers and booleans
// written out, lists and objects as JSON, null and missing as nothing.
QString fieldText(const QJsonValue &value)
{
    if (value.isArray())
        return jsonToText(value.toArray());
    if (value.isObject())
        return jsonToText(value.toObject());
    return valueText(value);
}

QCoro::Task<void> runRefresh(AppState *state)
{
    // The state can be destroyed during the wait; the pointer then reads null and neither provider
    // nor tracker is touched.
    QPointer<AppState> alive(state);
    const int count = co_await fetchSupportUnreadCount(*state);
    if (!alive)
        co_return;
    state->supportUnreadCountProvider.set(count);
    // Reached also when the fetch fell back to the stored count, so a failed request starts the
    // 120 s pause too.
    trackerOf(*state).lastCompleted = state->clock().now();
}

} // namespace

int countUnreadSupportReplies(const QJsonArray &messages, const std::optional<QDateTime> &lastReadAt)
{
    int count = 0;
    for (const QJsonValue &item : messages) {
        const QJsonObject message = item.toObject();
        if (fieldText(message.value(QStringLiteral("reply"))).trimmed().isEmpty())
            continue;
        if (!lastReadAt) {
            ++count;
            continue;
        }
        const QDateTime repliedAt = parseIsoDateTime(fieldText(message.value(QStringLiteral("replied_at"))));
        // A reply at exactly the last-read time counts as read: with last read at 10:00, replies
        // at 09:59, 10:00 and 10:01 give 1.
        if (!repliedAt.isValid() || *lastReadAt < repliedAt)
            ++count;
    }
    return count;
}

int loadCachedSupportUnreadCount(AppState &state)
{
    try {
        return static_cast<int>(state.prefs().getInt(kCountKey).value_or(0));
    } catch (...) {
        qCWarning(lcSync, "stored support count unreadable: %s", qPrintable(failureText(std::current_exception())));
        return 0;
    }
}

void cacheSupportUnreadCount(AppState &state, int count)
{
    try {
        state.prefs().setInt(kCountKey, count);
    } catch (...) {
        // The badge still shows the counted number; only the stored copy is stale.
        qCWarning(lcSync, "support count not stored: %s", qPrintable(failureText(std::current_exception())));
    }
}

std::optional<QDateTime> loadSupportLastReadAt(AppState &state)
{
    return storedLocalTime(state.prefs(), kLastReadKey);
}

void markSupportMessagesRead(AppState &state)
{
    try {
        // The time is written first: if that throws, the stored count is not reset either.
        state.prefs().setString(kLastReadKey, toIsoUtc(state.clock().nowUtc()));
        state.prefs().setInt(kCountKey, 0);
    } catch (...) {
        // The inbox was read; a failed write only leaves an old badge behind.
        qCWarning(lcSync, "support read mark not stored: %s", qPrintable(failureText(std::current_exception())));
    }
}

QCoro::Task<int> fetchSupportUnreadCount(AppState &state)
{
    QPointer<AppState> alive(&state);
    const std::optional<QDateTime> lastReadAt = loadSupportLastReadAt(state);
    try {
        RequestOptions options;
        options.sendTimeoutMs = kRequestTimeoutMs;
        options.receiveTimeoutMs = kRequestTimeoutMs;
        QueryParams query;
        const ApiResponse response = co_await state.api().get(kSupportMessagesPath, query, options);
        if (!alive)
            co_return 0;
        // Without this check a malformed answer would convert to an empty array and store 0;
        // throwing leads to the catch below, which leaves the stored count alone.
        if (!response.data.isArray())
            throw std::runtime_error("support messages are not a list");
        const QJsonArray messages = response.data.toArray();
        for (const QJsonValue &message : messages) {
            if (!message.isObject())
                throw std::runtime_error("a support message is not an object");
        }
        const int count = countUnreadSupportReplies(messages, lastReadAt);
        cacheSupportUnreadCount(state, count);
        co_return count;
    } catch (...) {
        // The stored count stands in for the server's.
        qCInfo(lcSync, "support messages not counted: %s", qPrintable(failureText(std::current_exception())));
    }
    // A request can also fail after the state is gone, and the stored count is read through the
    // state.
    if (!alive)
        co_return 0;
    co_return loadCachedSupportUnreadCount(state);
}

QCoro::Task<void> refreshSupportUnreadCount(AppState &state, bool force)
{
    RefreshTracker &tracker = trackerOf(state);
    // At 119,999 ms after the last completed refresh the call returns; at 120,000 ms it goes on.
    // Forcing skips only this check, not the shared run below.
    if (!force && tracker.lastCompleted && tracker.lastCompleted->msecsTo(state.clock().now()) < kRefreshIntervalMs)
        co_return;
    AppState *target = &state;
    try {
        // The pointer is passed by value, so the refresh coroutine does not depend on the lambda
        // that started it.
        co_await tracker.flight.run([target]() { return runRefresh(target); });
    } catch (...) {
        // The count stays as it was.
        qCInfo(lcSync, "support count not refreshed: %s", qPrintable(failureText(std::current_exception())));
    }
}

} // namespace kivo
