#include "sync/SyncService.h"

#include "core/Json.h"
#include "core/StockKey.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kivo {

namespace {

const QString kHealthPath = QStringLiteral("/health");
const QString kPushPath = QStringLiteral("/api/v1/sync/push");
const QString kApplied = QStringLiteral("applied");

// The server takes offline operations only when the flag is the JSON value true.
bool acceptsOfflineOperations(const QJsonValue &health)
{
    if (!health.isObject())
        return false;
    const QJsonValue flag = health.toObject().value(QStringLiteral("offline_mutation_sync"));
    return flag.isBool() && flag.toBool();
}

// The text stored as a row's error: absent for a missing or null conflict,
// the JSON text of an object or array, else the value's text form.
std::optional<QString> conflictText(const QJsonValue &conflict)
{
    if (conflict.isUndefined() || conflict.isNull())
        return std::nullopt;
    if (conflict.isObject() || conflict.isArray())
        return jsonValueToText(conflict);
    return valueText(conflict);
}

Condition ofBusiness(const QString &businessId) { return Condition::equals(QStringLiteral("business_id"), businessId); }

void deleteRecord(AppDatabase &db, const QString &businessId, const QString &id)
{
    db.localRecords.deleteWhere(ofBusiness(businessId) && Condition::equals(QStringLiteral("id"), id));
}

void deleteMovementsOf(AppDatabase &db, const QString &businessId, const QString &referenceId)
{
    db.localRezorMovements.deleteWhere(ofBusiness(businessId) && Condition::equals(QStringLiteral("reference_id"), referenceId));
}

// Removes what the device kept of an operation the server has applied.
void deleteLocalCopies(AppDatabase &db, const QString &businessId, const SyncQueueData &row)
{
    const QString &type = row.entityType;
    const QString &id = row.entityId;
    if (type == QLatin1String("sale")) {
        deleteMovementsOf(db, businessId, id);
        db.localSales.deleteWhere(ofBusiness(businessId) && Condition::equals(QStringLiteral("id"), id));
        deleteRecord(db, businessId, id);
        deleteRecord(db, businessId, QStringLiteral("doc_") + id);
    } else if (type == QLatin1String("debt_payment")) {
        const QString debtId = jsonText(jsonObjectFromText(row.payloadJson), QStringLiteral("debt_id"));
        deleteRecord(db, businessId, debtId.isEmpty() ? id : debtId);
    } else if (type == QLatin1String("purchase") || sameStockKey(type, QStringLiteral("stock"))) {
        // A stock receipt or purchase made offline counted its goods through
        // local movements; once applied, the server's figures hold them.
        deleteRecord(db, businessId, id);
        deleteMovementsOf(db, businessId, id);
    } else {
        deleteRecord(db, businessId, id);
    }
}

QCoro::Task<int> runPush(AppDatabase *db, std::shared_ptr<HttpClient> client, QString deviceId)
{
    const QString businessId = QString::fromUtf8(client->header("X-Business-ID")).trimmed();
    if (businessId.isEmpty())
        co_return 0;

    const std::vector<SyncQueueData> rows = db->syncQueue.select(
        ofBusiness(businessId) && Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
    if (rows.empty())
        co_return 0;

    const ApiResponse health = co_await client->get(kHealthPath);
    if (!acceptsOfflineOperations(health.data))
        co_return 0;

    QJsonArray operations;
    for (const SyncQueueData &row : rows) {
        bool ok = false;
        const QJsonValue payload = jsonValueFromText(row.payloadJson, &ok);
        if (!ok)
            throw SyncPushError("the payload of queued operation " + row.operationId.toStdString() + " is not JSON");
        QJsonObject operation;
        operation.insert(QStringLiteral("operation_id"), row.operationId);
        operation.insert(QStringLiteral("entity_type"), row.entityType);
        operation.insert(QStringLiteral("entity_id"), row.entityId);
        operation.insert(QStringLiteral("action"), row.action);
        operation.insert(QStringLiteral("base_version"), row.baseVersion);
        operation.insert(QStringLiteral("payload"), payload);
        operations.append(operation);
    }
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), deviceId);
    body.insert(QStringLiteral("operations"), operations);

    const ApiBody request(body);
    const ApiResponse answer = co_await client->post(kPushPath, request);
    const QJsonValue results = answer.data.toObject().value(QStringLiteral("results"));
    if (!results.isArray())
        throw SyncPushError("the sync push answer has no results list");

    int applied = 0;
    for (const QJsonValue &item : results.toArray()) {
        const QJsonObject result = item.toObject();
        const QString status = valueText(result.value(QStringLiteral("status")));
        // No status means no answer for this operation: the row stays pending
        // and goes again, with the same operation id, in the next push.
        if (status.trimmed().isEmpty())
            continue;
        const QString operationId = valueText(result.value(QStringLiteral("operation_id")));
        const std::optional<QString> error = conflictText(result.value(QStringLiteral("conflict")));
        const bool isApplied = status == kApplied;

        db->transaction([&] {
            SyncQueueCompanion answerValues;
            answerValues.status = status;
            answerValues.error = error;
            db->syncQueue.update(answerValues,
                                 ofBusiness(businessId) && Condition::equals(QStringLiteral("operation_id"), operationId));
            if (!isApplied)
                return;
            for (const SyncQueueData &row : rows)
                if (row.operationId == operationId)
                    deleteLocalCopies(*db, businessId, row);
        });
        if (isApplied)
            ++applied;
    }
    co_return applied;
}

} // namespace

SyncService::SyncService(AppDatabase &database, std::shared_ptr<HttpClient> client, QString deviceId)
    : m_database(&database), m_client(std::move(client)), m_deviceId(std::move(deviceId))
{
}

QCoro::Task<int> SyncService::pushPending()
{
    return runPush(m_database, m_client, m_deviceId);
}

} // namespace kivo
