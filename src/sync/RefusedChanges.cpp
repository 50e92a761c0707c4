/*
 * Builds the list of refused operations from the database on each call and counts the unseen ones
 * by comparing their operation ids with a list kept in the preferences. Both depend on the
 * session's user and business, so without a session the results are empty or zero and nothing is
 * stored.
 */
#include "sync/RefusedChanges.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Preferences.h"
#include "core/SyncRefusal.h"
#include "database/AppDatabase.h"

#include <QSet>

namespace kivo {

namespace {

// The operation ids the user has seen, kept per user and business.
QString seenKey(const Session &session)
{
    return QStringLiteral("sync_refusals_seen/%1/%2").arg(session.userId, session.businessId);
}

} // namespace

QList<RefusedChange> refusedChanges(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return {};
    QList<RefusedChange> changes;
    for (const SyncQueueData &row : state.database().refusedOperationsFor(session->businessId, session->userId)) {
        RefusedChange change;
        change.operationId = row.operationId;
        change.entityType = row.entityType;
        change.action = row.action;
        change.payload = jsonObjectFromText(row.payloadJson);
        change.reason = refusalReason(row.status, row.error);
        // Under this status the error column holds a text key; for the others reasonKey stays
        // empty.
        if (row.status == kNotRecordedStatus)
            change.reasonKey = row.error.value_or(QString());
        change.queuedAt = row.createdAt;
        changes << std::move(change);
    }
    return changes;
}

int unseenRefusals(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return 0;
    const QStringList seenList = state.prefs().getStringList(seenKey(*session)).value_or(QStringList());
    const QSet<QString> seen(seenList.cbegin(), seenList.cend());
    int count = 0;
    // With refusals A, B and C and only A stored as seen, the count is 2.
    for (const RefusedChange &change : refusedChanges(state))
        count += seen.contains(change.operationId) ? 0 : 1;
    return count;
}

void markRefusalsSeen(AppState &state, const QList<RefusedChange> &changes)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return;
    // Refused operations stay refused: the ids shown are all there is to keep.
    QStringList ids;
    for (const RefusedChange &change : changes)
        ids << change.operationId;
    // Replaces the stored list instead of adding to it: a refusal missing from changes counts as
    // unseen again.
    state.prefs().setStringList(seenKey(*session), ids);
}

} // namespace kivo
