#pragma once

// The changes made on this device that the server refused at the push (see
// core/SyncRefusal.h): what the sync badge counts and its list shows.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kivo {

class AppState;

struct RefusedChange {
    QString operationId;
    QString entityType;
    QString action;
    QJsonObject payload;
    // The server's words.
    QString reason;
    // A change the device could not record (kNotRecordedStatus): the text
    // key of why, told in the user's language instead of reason.
    QString reasonKey;
    QDateTime queuedAt;
};

// The refused changes of the open business (the user's own and those nobody
// owns), newest first; none when signed out.
QList<RefusedChange> refusedChanges(AppState &state);

// How many of them the user has not seen in the list yet.
int unseenRefusals(AppState &state);

// The user has seen these in the list: the badge stops counting them. The
// records keep their refused mark on their pages.
void markRefusalsSeen(AppState &state, const QList<RefusedChange> &changes);

} // namespace kivo
