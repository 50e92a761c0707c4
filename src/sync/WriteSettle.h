#pragma once

// How a write kept on the device at its confirmation ends there when its
// answer comes, in time or late: by its own queued operations, as the push
// settles operations, never by putting rows back as they were. Whatever
// another write, a read or a push changed meanwhile stays.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kivo {

class AppDatabase;
class AppState;
struct SyncQueueData;

// The queued operations of one write's device copy.
struct QueuedWrite {
    QString businessId;
    QStringList operationIds;
};

// The server took the write, or holds it for the owner's approval (held):
// those of its operations that still wait leave the queue with the local
// copies no other pending operation stands on (the push's rule). Operations
// waiting behind it (see AppDatabase::holdBehind), and any other pending
// operation whose request never left, that name a device id of serverIds
// (device id → the server's id) are rewritten to the server's id anywhere
// they name it, and the local records and the kept lists take it too; then
// they go with the push. Behind a held write, a payment on the debt of its
// sale waits with the sale (kept in the queue as kHeldStatus) until the
// server has the sale's debt; anything else cannot be recorded (see
// settleNotRecorded). Returns whether any operation of the write still
// waited. With releaseFollowers false they stay waiting (the road replaces
// them).
bool settleTaken(AppState &state, const QueuedWrite &write, const QHash<QString, QString> &serverIds = {},
                 bool releaseFollowers = true, bool held = false);

// Whether the queued payment is made on the debt of the queued sale (the
// debt the device opened under the sale's id).
bool paysDebtOfSale(const SyncQueueData &sale, const SyncQueueData &payment);

// The server refused the write as it was sent: its operations and local
// copies go by the same rule (the user is told by the page); operations
// waiting behind it cannot be recorded (settleNotRecorded).
void settleRefusedAtOnce(AppState &state, const QueuedWrite &write, bool releaseFollowers = true);

// Removes, inside the caller's transaction when one is open, those of the
// write's operations that still wait and the local copies only they stand
// on. Returns whether any still waited.
bool removeWaiting(AppState &state, const QueuedWrite &write);

// The server refused a write after it was kept: its operations that still
// wait are marked refused with the server's words, as a push marks them (the
// sync badge tells the user, the records keep the refused mark); those
// waiting behind it cannot be recorded.
void settleRefusedLate(AppState &state, const QueuedWrite &write, const QString &reason);

// Renames, inside the caller's transaction when one is open, every text of
// these pending operations that names a device id of serverIds (their
// entity id and any id anywhere in their body) to the server's id, and the
// local records with those ids.
void renameInWaiting(AppDatabase &db, const QString &businessId, const QStringList &operationIds,
                     const QHash<QString, QString> &serverIds);

// The pending operations of the business, but those of except, that name a
// device id of serverIds (as their entity id or anywhere in their body) and
// whose request never left (neither on its way now nor maybe sent before).
QStringList operationsNaming(AppDatabase &db, const QString &businessId, const QHash<QString, QString> &serverIds,
                             const QStringList &except);

// The kept answers of the business (the device's copies of lists and
// records) that name a device id of serverIds take the server's id, except
// in fields that keep the device's own name of a record ("offline_…",
// "operation_id"); a row of a list renamed onto a row the list has already
// gives way to it, so the record is listed once. Only the answers that hold
// a device id's bytes are read and written again; a failure is logged (the
// next read replaces them).
void renameInKeptLists(AppState &state, const QString &businessId, const QHash<QString, QString> &serverIds);

// These pending operations can never be recorded: the record they were made
// on was refused or waits for the owner's approval. They leave the pending
// queue marked kNotRecordedStatus with the text key of the reason (listed
// among the refused changes, told in the user's language), with the local
// copies only they stood on, and wait behind nothing any more.
void settleNotRecorded(AppDatabase &db, const QString &businessId, const QStringList &operationIds, const QString &reasonKey);

} // namespace kivo
