#pragma once

// How a write kept on the device at its confirmation ends there when its
// answer comes, in time or late: by its own queued operations, as the push
// settles operations, never by putting rows back as they were. Whatever
// another write, a read or a push changed meanwhile stays.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kivo {

class AppState;

// The queued operations of one write's device copy.
struct QueuedWrite {
    QString businessId;
    QStringList operationIds;
};

// The server took the write, or holds it for the owner's approval: those of
// its operations that still wait leave the queue with the local copies no
// other pending operation stands on (the push's rule). Operations held
// behind it (see AppDatabase::holdBehind) that name a device id of serverIds
// (device id → the server's id) are rewritten to the server's id, and the
// local records they stand on take it too; then they are released and the
// queue is pushed. Returns whether any operation of the write still waited.
// With releaseFollowers false they stay held (the road replaces them).
bool settleTaken(AppState &state, const QueuedWrite &write, const QHash<QString, QString> &serverIds = {},
                 bool releaseFollowers = true);

// The server refused the write as it was sent: its operations and local
// copies go by the same rule (the user is told by the page); operations held
// behind it are released for the push, which tells the server's answer.
void settleRefusedAtOnce(AppState &state, const QueuedWrite &write, bool releaseFollowers = true);

// Removes, inside the caller's transaction when one is open, those of the
// write's operations that still wait and the local copies only they stand
// on. Returns whether any still waited.
bool removeWaiting(AppState &state, const QueuedWrite &write);

// The server refused a write after it was kept: its operations that still
// wait are marked refused with the server's words, as a push marks them (the
// sync badge tells the user, the records keep the refused mark).
void settleRefusedLate(AppState &state, const QueuedWrite &write, const QString &reason);

// No answer will come (the request failed on its way): the operations held
// behind the write go with the push after it.
void settleUnansweredLate(AppState &state, const QueuedWrite &write);

} // namespace kivo
