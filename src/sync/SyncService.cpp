#include "sync/SyncService.h"

#include "core/Json.h"
#include "core/StockKey.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/JsonText.h"
#include "sync/WriteSettle.h"
#include "core/Logging.h"
#include "core/SyncRefusal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace kivo {

namespace {

const QString kApplied = QStringLiteral("applied");
const QString kPending = QStringLiteral("pending");
const QString kRejected = QStringLiteral("rejected");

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

// Bound values per statement: well below SQLite's limit on host parameters.
constexpr qsizetype kIdsPerStatement = 500;

// Runs one statement per slice of the ids (none for no ids).
template<typename Statement>
void forSlicesOf(const QVariantList &ids, Statement &&statement)
{
    for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement)
        statement(ids.mid(at, kIdsPerStatement));
}

QVariantList idList(const QSet<QString> &ids)
{
    QVariantList out;
    out.reserve(ids.size());
    for (const QString &id : ids)
        out.append(id);
    return out;
}

// What the device keeps of a queued operation until the server has it.
struct LocalCopies {
    QSet<QString> records;   // local_records ids
    QSet<QString> sales;     // local_sales ids
    QSet<QString> movements; // reference ids of local_rezor_movements

    void add(const SyncQueueData &row)
    {
        const QString &type = row.entityType;
        const QString &id = row.entityId;
        if (type == QLatin1String("sale")) {
            movements.insert(id);
            sales.insert(id);
            records.insert(id);
            records.insert(QStringLiteral("doc_") + id);
        } else if (type == QLatin1String("debt_payment")) {
            const QString debtId = jsonText(jsonObjectFromText(row.payloadJson), QStringLiteral("debt_id"));
            records.insert(debtId.isEmpty() ? id : debtId);
            // A payment on the debt of a sale made here shows on the sale's document too.
            if (!debtId.isEmpty())
                records.insert(QStringLiteral("doc_") + debtId);
        } else if (type == QLatin1String("service_tab_line") || type == QLatin1String("service_tab_payment")) {
            // Items and payments change the device's copy of their table.
            records.insert(id);
            const QString tabId = jsonText(jsonObjectFromText(row.payloadJson), QStringLiteral("tab_id"));
            if (!tabId.isEmpty())
                records.insert(tabId);
        } else if (type == QLatin1String("purchase") || sameStockKey(type, QStringLiteral("stock"))) {
            // A stock receipt or purchase made offline counted its goods through
            // local movements; once applied, the server's figures hold them.
            records.insert(id);
            movements.insert(id);
        } else {
            records.insert(id);
        }
    }

    void remove(const LocalCopies &other)
    {
        records.subtract(other.records);
        sales.subtract(other.sales);
        movements.subtract(other.movements);
    }
};

struct Answer {
    QString status;
    std::optional<QString> error;
    bool operator==(const Answer &) const = default;
};

size_t qHash(const Answer &a, size_t seed = 0) { return qHashMulti(seed, a.status, a.error.value_or(QString()), a.error.has_value()); }

// Writes the server's answers into the queue and deletes the local copies of
// the operations applied or held, all inside the caller's transaction. Rows
// with the same answer are written together, so the statements are a
// handful rather than several per operation. Returns how many local stock
// movements went.
qint64 writeAnswers(AppDatabase &db, const QString &businessId, const std::vector<SyncQueueData> &sent,
                    const QHash<QString, Answer> &answers, const QSet<QString> &settledIds)
{
    QHash<Answer, QVariantList> idsByAnswer;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        idsByAnswer[it.value()].append(it.key());
    for (auto it = idsByAnswer.cbegin(); it != idsByAnswer.cend(); ++it) {
        SyncQueueCompanion values;
        values.status = it.key().status;
        values.error = it.key().error;
        forSlicesOf(it.value(), [&](const QVariantList &ids) {
            db.syncQueue.update(values, ofBusiness(businessId) && Condition::isIn(QStringLiteral("operation_id"), ids));
        });
    }
    if (settledIds.isEmpty())
        return 0;
    std::vector<SyncQueueData> settled;
    for (const SyncQueueData &row : sent)
        if (settledIds.contains(row.operationId))
            settled.push_back(row);
    return removeLocalCopiesOf(db, businessId, settled);
}

} // namespace

qint64 removeLocalCopiesOf(AppDatabase &db, const QString &businessId, const std::vector<SyncQueueData> &settled)
{
    LocalCopies applied;
    for (const SyncQueueData &row : settled)
        applied.add(row);
    // A local copy that a still-pending operation also stands on (a later
    // update of the record just created, a payment on the debt of a sale)
    // stays until that operation is settled too: deleting it now would take
    // the pending change off the screens.
    QSet<QString> settledIds;
    for (const SyncQueueData &row : settled)
        settledIds.insert(row.operationId);
    LocalCopies stillNeeded;
    for (const SyncQueueData &row : db.syncQueue.select(ofBusiness(businessId) && Condition::equals(QStringLiteral("status"), QStringLiteral("pending"))))
        if (!settledIds.contains(row.operationId))
            stillNeeded.add(row);
    applied.remove(stillNeeded);

    qint64 movementsRemoved = 0;
    forSlicesOf(idList(applied.movements), [&](const QVariantList &ids) {
        movementsRemoved +=
            db.localRezorMovements.deleteWhere(ofBusiness(businessId) && Condition::isIn(QStringLiteral("reference_id"), ids));
    });
    forSlicesOf(idList(applied.sales), [&](const QVariantList &ids) {
        db.localSales.deleteWhere(ofBusiness(businessId) && Condition::isIn(QStringLiteral("id"), ids));
    });
    forSlicesOf(idList(applied.records), [&](const QVariantList &ids) {
        db.localRecords.deleteWhere(ofBusiness(businessId) && Condition::isIn(QStringLiteral("id"), ids));
    });
    return movementsRemoved;
}

namespace {

// The push request's JSON text, written in one pass: each stored payload,
// checked to be JSON, goes in as the text it already is.
QByteArray pushBody(const QString &deviceId, const std::vector<SyncQueueData> &rows)
{
    QByteArray out;
    out.reserve(64 + static_cast<qsizetype>(rows.size()) * 256);
    out += "{\"device_id\":";
    appendJsonString(out, deviceId);
    out += ",\"operations\":[";
    bool first = true;
    for (const SyncQueueData &row : rows) {
        bool ok = false;
        jsonValueFromText(row.payloadJson, &ok);
        if (!ok)
            throw SyncPushError("the payload of queued operation " + row.operationId.toStdString() + " is not JSON");
        if (!first)
            out += ',';
        first = false;
        out += "{\"operation_id\":";
        appendJsonString(out, row.operationId);
        out += ",\"entity_type\":";
        appendJsonString(out, row.entityType);
        out += ",\"entity_id\":";
        appendJsonString(out, row.entityId);
        out += ",\"action\":";
        appendJsonString(out, row.action);
        out += ",\"base_version\":";
        out += QByteArray::number(row.baseVersion);
        out += ",\"payload\":";
        out += row.payloadJson.trimmed().toUtf8();
        out += '}';
    }
    out += "]}";
    return out;
}

// The push whose health check failed (the server out of reach, most often):
// its failure as a value, not thrown.
SyncService::Result failedCheck(ApiError failure)
{
    SyncService::Result result;
    result.requestFailure = std::make_shared<const ApiError>(std::move(failure));
    result.failure = std::make_exception_ptr(*result.requestFailure);
    return result;
}

// What one push request's answer settled.
struct PushedCounts {
    int applied = 0;
    int held = 0;
};

// One push request of the rows read, its answer written back; how many
// operations were applied and held. Any failure is thrown.
QCoro::Task<PushedCounts> pushRows(AppDatabase *db, std::shared_ptr<HttpClient> client, QString deviceId,
                                   QString businessId, std::vector<SyncQueueData> rows,
                                   std::shared_ptr<qint64> movementsRemoved)
{
    const ApiBody request = ApiBody::bytes(pushBody(deviceId, rows), QByteArrayLiteral("application/json"));
    const ApiResponse answer = co_await client->post(kSyncPushPath, request);
    const QJsonValue results = answer.data.toObject().value(QStringLiteral("results"));
    if (!results.isArray())
        throw SyncPushError("the sync push answer has no results list");

    // One outcome per operation carried: the first result naming it. A
    // status is the server's word without the spaces around it; any word
    // but "applied" or "pending_approval" (held for the owner's approval;
    // "pending", which no answer can leave it in) is a refusal.
    PushedCounts counts;
    QHash<QString, Answer> answers;
    QSet<QString> settledIds;
    QSet<QString> carried;
    carried.reserve(qsizetype(rows.size()));
    for (const SyncQueueData &row : rows)
        carried.insert(row.operationId);
    for (const QJsonValue &item : results.toArray()) {
        const QJsonObject result = item.toObject();
        QString status = valueText(result.value(QStringLiteral("status"))).trimmed();
        // No status means no answer for this operation: the row stays pending
        // and goes again, with the same operation id, in the next push.
        if (status.isEmpty())
            continue;
        const QString operationId = valueText(result.value(QStringLiteral("operation_id")));
        // An answer settles only what this push carried: a result naming any
        // other operation (another user's, one refused before, one a write
        // is sending itself) leaves it as it is.
        if (!carried.contains(operationId) || answers.contains(operationId))
            continue;
        if (status == kPending)
            status = kRejected;
        if (status == kApplied) {
            ++counts.applied;
            settledIds.insert(operationId);
        } else if (status == kHeldStatus) {
            // Held, as a write answered 202 is: nothing of it stays on the
            // device but what a waiting payment stands on.
            ++counts.held;
            settledIds.insert(operationId);
            answers.insert(operationId, Answer{status, std::nullopt});
            continue;
        }
        answers.insert(operationId, Answer{status, conflictText(result.value(QStringLiteral("conflict")))});
    }
    // One transaction for the whole answer: when any write fails, every row
    // stays pending with its local copies, and the next push sends the same
    // operation ids again.
    *movementsRemoved += db->transaction([&] { return writeAnswers(*db, businessId, rows, answers, settledIds); });
    co_return counts;
}

QueryParams allDebtsQuery() { return QueryParams{{QStringLiteral("status"), QStringLiteral("all")}}; }

// The changes that waited behind an operation now settled, made ready
// before the push reads the queue:
// - behind one refused (or never to be recorded), they cannot be recorded;
// - behind one applied by a push, whose answer names no server id: a payment
//   on the debt of a sale takes the id of the server's debt of that sale,
//   found in the server's list of debts by the sale's device id or its
//   operation id; then they go (a server that knows the sale by its device
//   id finds the record by it when the list does not name it);
// - behind a sale held for the owner's approval: a payment on its debt
//   waits until the server lists the sale's debt (the owner approved), then
//   takes its id and goes; the held sale then leaves the queue. A staff
//   device cannot read approvals: a sale the owner turned down waits on as
//   one not reviewed yet. Anything else behind a held write cannot be
//   recorded;
// - behind one gone from the queue (settled by its own answer, which renamed
//   them), they go.
// Those behind an operation still pending, or sent by the write road now,
// wait on. A list that cannot be read leaves them waiting for the next push.
QCoro::Task<void> settleWaiting(AppDatabase *db, std::shared_ptr<HttpClient> client, QString businessId,
                                std::shared_ptr<QHash<QString, QString>> renamed)
{
    const std::vector<AppDatabase::WaitingBehind> waiting = db->waitingBehindFor(businessId);
    if (waiting.empty())
        co_return;
    QStringList go;
    QStringList notRecorded;
    QStringList notRecordedHeld;
    // A payment on the debt of a sale settled without the server's id of it.
    struct OnSaleDebt {
        QString payment;
        SyncQueueData sale;
    };
    std::vector<OnSaleDebt> onSaleDebts;
    for (const AppDatabase::WaitingBehind &one : waiting) {
        const std::optional<SyncQueueData> leader =
            db->syncQueue.selectFirst(Condition::equals(QStringLiteral("operation_id"), one.leader));
        if (leader && (leader->status == QLatin1String("pending") || db->isHeldBack(leader->operationId)))
            continue;
        const bool held = leader && leader->status == kHeldStatus;
        if (leader && leader->status != kApplied && !held) {
            notRecorded << one.follower.operationId;
            continue;
        }
        if (leader && paysDebtOfSale(*leader, one.follower))
            onSaleDebts.push_back(OnSaleDebt{one.follower.operationId, *leader});
        else if (held)
            notRecordedHeld << one.follower.operationId;
        else
            go << one.follower.operationId;
    }
    settleNotRecorded(*db, businessId, notRecorded, kNotRecordedRefusedKey);
    settleNotRecorded(*db, businessId, notRecordedHeld, kNotRecordedHeldKey);
    if (!onSaleDebts.empty()) {
        // The server's debt of each sale, by the sale's device id or its operation id.
        QHash<QString, QString> debtBySale;
        QHash<QString, QString> debtByOperation;
        try {
            const QueryParams everyDebt = allDebtsQuery();
            const ApiResponse debts = co_await client->get(kDebtsPath, everyDebt);
            for (const QJsonValue &value : debts.data.toObject().value(QStringLiteral("debts")).toArray()) {
                const QJsonObject row = value.toObject();
                const QString id = valueText(row.value(QStringLiteral("id")));
                const QString sale = valueText(row.value(QStringLiteral("offline_sale_id")));
                const QString operation = valueText(row.value(QStringLiteral("operation_id")));
                if (!sale.isEmpty())
                    debtBySale.insert(sale, id);
                if (!operation.isEmpty())
                    debtByOperation.insert(operation, id);
            }
        } catch (const std::exception &e) {
            qCInfo(lcSync, "the debts of sales just pushed could not be read: %s", e.what());
            co_return;
        }
        QStringList approved;
        db->transaction([&] {
            for (const OnSaleDebt &one : onSaleDebts) {
                QString server = debtBySale.value(one.sale.entityId);
                if (server.isEmpty())
                    server = debtByOperation.value(one.sale.operationId);
                const bool held = one.sale.status == kHeldStatus;
                if (held && server.isEmpty())
                    continue;
                if (!server.isEmpty()) {
                    renameInWaiting(*db, businessId, {one.payment}, {{one.sale.entityId, server}});
                    renamed->insert(one.sale.entityId, server);
                }
                go << one.payment;
                if (held && !approved.contains(one.sale.operationId))
                    approved << one.sale.operationId;
            }
            // Nothing waits behind an approved sale any more.
            db->removeOperations(approved);
        });
    }
    db->releaseWaiting(go);
}

// The push: a failed health check comes back in the result, any later
// failure is thrown.
QCoro::Task<SyncService::Result> runPush(AppDatabase *db, std::shared_ptr<HttpClient> client, QString deviceId,
                                         QString userId, std::shared_ptr<qint64> movementsRemoved,
                                         std::shared_ptr<QHash<QString, QString>> renamed)
{
    SyncService::Result result;
    const QString businessId = QString::fromUtf8(client->header("X-Business-ID")).trimmed();
    if (businessId.isEmpty())
        co_return result;

    // Nothing waiting: no request. The rows themselves are read once the
    // server answered, so that a push to a server out of reach reads none.
    if (!db->hasPendingFor(businessId, userId))
        co_return result;

    ApiOutcome health = co_await client->sendForOutcome(QStringLiteral("GET"), kHealthPath, ApiBody(), RequestOptions());
    if (health.failure)
        co_return failedCheck(std::move(*health.failure));
    if (!acceptsOfflineOperations(health.response->data))
        co_return result;

    // What waited behind an operation this push settles goes in a round of
    // its own right after, once what it names is known.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        co_await settleWaiting(db, client, businessId, renamed);
        std::vector<SyncQueueData> rows;
        db->transaction([&] {
            rows = db->pendingOperationsFor(businessId, userId);
            // From here on their bodies may be on the server: never rewritten.
            if (!rows.empty())
                db->markCarried(businessId, userId);
        });
        if (rows.empty())
            break;
        const PushedCounts counts = co_await pushRows(db, client, deviceId, businessId, rows, movementsRemoved);
        result.applied += counts.applied;
        result.held += counts.held;
        if (db->waitingBehindFor(businessId).empty())
            break;
    }
    co_return result;
}

} // namespace

SyncService::SyncService(AppDatabase &database, std::shared_ptr<HttpClient> client, QString deviceId, QString userId)
    : m_database(&database), m_client(std::move(client)), m_deviceId(std::move(deviceId)), m_userId(std::move(userId))
{
}

QCoro::Task<int> SyncService::pushPending()
{
    *m_movementsRemoved = 0;
    m_renamed->clear();
    const Result result = co_await runPush(m_database, m_client, m_deviceId, m_userId, m_movementsRemoved, m_renamed);
    if (result.failure)
        std::rethrow_exception(result.failure);
    co_return result.applied;
}

QCoro::Task<SyncService::Result> SyncService::pushPendingForResult()
{
    *m_movementsRemoved = 0;
    m_renamed->clear();
    Result result;
    try {
        result = co_await runPush(m_database, m_client, m_deviceId, m_userId, m_movementsRemoved, m_renamed);
    } catch (const ApiError &e) {
        result.failure = std::current_exception();
        result.requestFailure = std::make_shared<const ApiError>(e);
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}

} // namespace kivo
