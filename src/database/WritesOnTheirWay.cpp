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
    for (const QString &id : operationIds)
        m_heldBack.insert(id);
}

void AppDatabase::release(const QStringList &operationIds)
{
    for (const QString &id : operationIds)
        m_heldBack.remove(id);
    if (!operationIds.isEmpty() && m_queueChanged)
        m_queueChanged();
}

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

void AppDatabase::holdBehind(const QString &leader, const QStringList &followers)
{
    if (followers.isEmpty())
        return;
    holdBack(followers);
    m_followers[leader] << followers;
}

QStringList AppDatabase::followersOf(const QStringList &leaders) const
{
    QStringList followers;
    for (const QString &leader : leaders)
        followers << m_followers.value(leader);
    return followers;
}

void AppDatabase::releaseFollowers(const QStringList &leaders)
{
    QStringList followers;
    for (const QString &leader : leaders)
        followers << m_followers.take(leader);
    release(followers);
}

namespace {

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

void AppDatabase::removeOperations(const QStringList &operationIds)
{
    ensureOpen();
    if (operationIds.isEmpty())
        return;
    transaction([&] {
        const QString marks = marksFor(operationIds.size());
        write(QStringLiteral("DELETE FROM sync_queue_owners WHERE operation_id IN (%1)").arg(marks), valuesOf(operationIds));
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
    QVariantList args{reason};
    args << valuesOf(operationIds);
    write(QStringLiteral("UPDATE sync_queue SET status = 'rejected', error = ? WHERE status = 'pending' AND "
                         "operation_id IN (%1)")
              .arg(marksFor(operationIds.size())),
          args);
    if (m_queueChanged)
        m_queueChanged();
}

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
