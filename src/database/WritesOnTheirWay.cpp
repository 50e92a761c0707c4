// The writes on their way of the local database: operations held back from
// the push while the write road sends them itself, and why kept ones wait.

#include "database/AppDatabase.h"

#include "core/Logging.h"
#include "database/Schema.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace kivo {

// ---- Writes on their way

void AppDatabase::holdBack(const QStringList &operationIds)
{
    // Kept in memory only: nothing here reaches the database file, so no hold survives a restart.
    for (const QString &id : operationIds)
        m_heldBack.insert(id);
}

// Lifts the holds, then signals the queue change once for the whole list, even when some ids were
// not held. An empty list signals nothing.
void AppDatabase::release(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_heldBack.remove(id);
    if (!operationIds.isEmpty() && m_queueChanged)
        m_queueChanged();
}

// Noted in memory, where mayHaveLeft looks first. markArrived takes the ids out again without
// signalling a queue change, unlike release.
void AppDatabase::markOnItsWay(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_onItsWay.insert(id);
}

void AppDatabase::markArrived(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_onItsWay.remove(id);
}

namespace {

// Gives one placeholder per value, so marksFor(3) is "?, ?, ?". The ids are bound through
// valuesOf; both must be made from the same list, or the bound values would not fit the statement.
QString marksFor(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QVariantList valuesOf(const QStringList &texts)
{
    QVariantList out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out << text;
    return out;
}

} // namespace

// ---- What the device knows about overlap, kept with the queue

void AppDatabase::markMayHaveLeft(const QStringList &operationIds)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    // One transaction for the list: either every id counts as possibly sent or none does. The
    // upsert sets may_have_left alone, so a waits_behind already in the row stays.
    transaction([&] {
        for (const QString &id : operationIds)
            write(QStringLiteral("INSERT INTO sync_queue_marks (operation_id, may_have_left) VALUES (?, 1) "
                                 "ON CONFLICT(operation_id) DO UPDATE SET may_have_left = 1"),
                  {id});
    });
}

void AppDatabase::markCarried(const QString &businessId, const QString &userId)
{
    QVariantList args;
    // pushableCondition returns the condition and fills args with the values for its placeholders,
    // so the two belong together. Its WHERE matters to the parser too: after a SELECT without one,
    // SQLite can take ON CONFLICT for the ON of a join.
    const QString where = pushableCondition(businessId, userId, args);
    // One statement for the whole push, however long the queue.
    write(QStringLiteral("INSERT INTO sync_queue_marks (operation_id, may_have_left) SELECT operation_id, 1 FROM "
                         "sync_queue WHERE %1 ON CONFLICT(operation_id) DO UPDATE SET may_have_left = 1")
              .arg(where),
          args);
}

// Updates existing marks only; an id without a row gets none. With no note the error text stays,
// while an empty note clears it. mayHaveLeft reads that text as well, so a pending operation whose
// error begins with "may have reached the server" goes on answering true until a note replaces it.
void AppDatabase::markNotLeft(const QStringList &operationIds, const std::optional<QString> &note)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    // A remark: lost in a power cut, the operation only stays marked as
    // possibly sent, and a later change waits behind it rather than
    // rewriting it.
    remark([&] {
        write(QStringLiteral("UPDATE sync_queue_marks SET may_have_left = 0 WHERE operation_id IN (%1)")
                  .arg(marksFor(operationIds.size())),
              valuesOf(operationIds));
        if (note)
            markWaiting(operationIds, *note);
    });
}

// Asks three sources in turn: the ids on their way in memory, the stored mark, and the error text
// of a still pending operation. The id is bound twice, once for each half of the UNION ALL.
bool AppDatabase::mayHaveLeft(const QString &operationId)
{
    if (m_onItsWay.contains(operationId))
        return true;
    return anyRow(QStringLiteral("SELECT 1 FROM sync_queue_marks WHERE operation_id = ? AND may_have_left <> 0 UNION ALL "
                                 "SELECT 1 FROM sync_queue WHERE operation_id = ? AND status = 'pending' AND "
                                 "error LIKE 'may have reached the server%' LIMIT 1"),
                  {operationId, operationId});
}

// An operation has one mark row and so one leader: a second call for the same follower replaces
// the first leader. may_have_left is not touched.
void AppDatabase::holdBehind(const QString &leader, const QStringList &followers)
{
    ensureOpen();
    if (followers.isEmpty() || leader.isEmpty())
        return;
    transaction([&] {
        for (const QString &id : followers)
            write(QStringLiteral("INSERT INTO sync_queue_marks (operation_id, waits_behind) VALUES (?, ?) "
                                 "ON CONFLICT(operation_id) DO UPDATE SET waits_behind = excluded.waits_behind"),
                  {id, leader});
    });
}

// Finds direct followers only: when B waits behind A and C behind B, asking for A gives B and not
// C. The join drops marks whose operation has left the queue or is no longer pending.
QStringList AppDatabase::followersOf(const QStringList &leaders)
{
    if (leaders.isEmpty())
        return {};
    QStringList followers;
    for (const QVariantList &row :
         query(QStringLiteral("SELECT mark.operation_id FROM sync_queue_marks AS mark JOIN sync_queue AS queued ON "
                              "queued.operation_id = mark.operation_id WHERE queued.status = 'pending' AND "
                              "mark.waits_behind IN (%1) ORDER BY queued.rowid")
                   .arg(marksFor(leaders.size())),
               valuesOf(leaders)))
        followers << row.value(0).toString();
    return followers;
}

void AppDatabase::releaseFollowers(const QStringList &leaders)
{
    ensureOpen();
    // Looking first keeps a call with nobody waiting from opening a write transaction.
    if (leaders.isEmpty()
        || !anyRow(QStringLiteral("SELECT 1 FROM sync_queue_marks WHERE waits_behind IN (%1) LIMIT 1").arg(marksFor(leaders.size())),
                   valuesOf(leaders)))
        return;
    const int changed = transaction([&] {
        return write(QStringLiteral("UPDATE sync_queue_marks SET waits_behind = NULL WHERE waits_behind IN (%1)")
                         .arg(marksFor(leaders.size())),
                     valuesOf(leaders));
    });
    if (changed > 0 && m_queueChanged)
        m_queueChanged();
}

// Like releaseFollowers, but picked by the waiting operations instead of their leaders. The IS NOT
// NULL test keeps rows that wait for nobody out of the count, which decides whether the queue
// change is signalled.
void AppDatabase::releaseWaiting(const QStringList &followers)
{
    ensureOpen();
    if (followers.isEmpty())
        return;
    const int changed = transaction([&] {
        return write(QStringLiteral("UPDATE sync_queue_marks SET waits_behind = NULL WHERE operation_id IN (%1) AND "
                                    "waits_behind IS NOT NULL")
                         .arg(marksFor(followers.size())),
                     valuesOf(followers));
    });
    if (changed > 0 && m_queueChanged)
        m_queueChanged();
}

std::vector<AppDatabase::WaitingBehind> AppDatabase::waitingBehindFor(const QString &businessId)
{
    // The columns are listed in the order of the table spec, because fromColumns gets the values
    // as a plain list. The "queued." prefix is needed since both joined tables have an
    // operation_id.
    QStringList columns;
    for (const ColumnSpec &column : schema::syncQueue().columns)
        columns << QStringLiteral("queued.") + schema::quoted(column.name);
    std::vector<WaitingBehind> waiting;
    for (QVariantList values :
         query(QStringLiteral("SELECT %1, mark.waits_behind FROM sync_queue AS queued JOIN sync_queue_marks AS mark ON "
                              "mark.operation_id = queued.operation_id WHERE queued.business_id = ? AND queued.status = "
                              "'pending' AND mark.waits_behind IS NOT NULL ORDER BY queued.rowid")
                   .arg(columns.join(QStringLiteral(", "))),
               {businessId})) {
        // The leader was selected last; taking it off leaves just the queue's own columns for
        // fromColumns.
        const QString leader = values.takeLast().toString();
        waiting.push_back(WaitingBehind{SyncQueueData::fromColumns(values), leader});
    }
    return waiting;
}

void AppDatabase::removeOperations(const QStringList &operationIds)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    // The three deletes share one transaction, so no owner or mark is left for an operation that
    // is gone. Marks of other operations waiting behind a removed one are not changed here;
    // releaseFollowers clears those.
    transaction([&] {
        const QString marks = marksFor(operationIds.size());
        write(QStringLiteral("DELETE FROM sync_queue_owners WHERE operation_id IN (%1)").arg(marks), valuesOf(operationIds));
        write(QStringLiteral("DELETE FROM sync_queue_marks WHERE operation_id IN (%1)").arg(marks), valuesOf(operationIds));
        write(QStringLiteral("DELETE FROM sync_queue WHERE operation_id IN (%1)").arg(marks), valuesOf(operationIds));
    });
    if (m_queueChanged)
        m_queueChanged();
}

void AppDatabase::markRefused(const QStringList &operationIds, const QString &reason)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    // The reason comes first because its placeholder stands before the id list in the statement.
    QVariantList args{reason};
    args << valuesOf(operationIds);
    write(QStringLiteral("UPDATE sync_queue SET status = 'rejected', error = ? WHERE status = 'pending' AND "
                         "operation_id IN (%1)")
              .arg(marksFor(operationIds.size())),
          args);
    if (m_queueChanged)
        m_queueChanged();
}

// Moves a record to a new id, keeping its kind. A missing record is no error: the transaction then
// changes nothing.
void AppDatabase::renameLocalRecord(const QString &businessId, const QString &from, const QString &to)
{
    ensureOpen();
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    transaction([&] {
        const auto rows = query(QStringLiteral("SELECT kind, payload_json FROM local_records WHERE business_id = ? AND id = ?"),
                                {businessId, from});
        if (rows.empty())
            return;
        // The id is stored twice, as the row's key and inside the payload, so both must change
        // together. A payload that is not a JSON object becomes one holding only the id.
        QJsonObject payload = QJsonDocument::fromJson(rows.front().value(1).toString().toUtf8()).object();
        payload.insert(QStringLiteral("id"), to);
        write(QStringLiteral("DELETE FROM local_records WHERE business_id = ? AND id = ?"), {businessId, from});
        upsertLocalRecord(businessId, to, rows.front().value(0).toString(), payload);
    });
}

void AppDatabase::noteWhyWaiting(const QStringList &operationIds, const QString &note)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    remark([&] { markWaiting(operationIds, note); });
}

void AppDatabase::markWaiting(const QStringList &operationIds, const QString &note)
{
    // An empty note takes an earlier one off.
    const QVariant text = note.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(note);
    // The status test keeps a note from overwriting the reason markRefused stored on a rejected
    // operation.
    for (const QString &id : operationIds)
        write(QStringLiteral("UPDATE sync_queue SET error = ? WHERE operation_id = ? AND status = 'pending'"), {text, id});
}

void AppDatabase::remark(const std::function<void()> &body)
{
    if (m_depth > 0)
        return body(); // part of the open transaction, which waits as it always does
    // Only this commit skips the wait for the disk; the next one that waits
    // (every other) takes the remark's pages to the disk with its own.
    write(QStringLiteral("PRAGMA synchronous=NORMAL"), {});
    // Set up only after NORMAL took effect, and run however transaction(body) ends, a throw
    // included.
    const auto restore = qScopeGuard([&] {
        try {
            write(QStringLiteral("PRAGMA synchronous=FULL"), {});
            return;
        } catch (const DatabaseError &e) {
            // Later commits would not wait for the disk either: the file is not used so.
            qCCritical(lcDb).noquote() << "restoring full synchronisation failed:" << e.message();
        }
        m_failure = DatabaseError(DatabaseErrorKind::Open, QStringLiteral("full synchronisation could not be restored"));
    });
    transaction(body);
}

} // namespace kivo
