/*
 * Builds the list of customer debts to show by laying the debts kept on the device over the
 * server's answer and working out the totals again. One entry point asks the server and another
 * uses the answer kept on the device; both gather the business's local debts and queued sales from
 * the database and pass them to mergeCustomerDebts, which takes all its data as arguments. There
 * the order of steps matters: server debts take the ids of their device copies first, because the
 * overlay pairs rows by id, and filtering and summing come last, because the overlay can change a
 * balance or status.
 */
#include "sync/OfflineCustomerDebts.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/SyncRefusal.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "sync/OfflineValues.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace kivo {

namespace {

const QString kBalance = QStringLiteral("balance");
const QString kStatus = QStringLiteral("status");

double balanceOf(const QJsonObject &debt) { return moneyValue(debt.value(kBalance)); }

bool isSettled(const QJsonObject &debt)
{
    // Either sign is enough: a debt with status "paid" and a balance of 5 is settled, and so is an
    // "open" one with a balance of 0.
    return jsonText(debt, kStatus) == QLatin1String("paid") || balanceOf(debt) <= 0;
}

// Marks the device's debts of the sales the server holds for approval (by
// the sales' device ids).
void markDebtsAwaitingApproval(QList<QJsonObject> &localDebts, const QSet<QString> &heldSales)
{
    for (QJsonObject &debt : localDebts) {
        if (heldSales.contains(rowIdText(debt)))
            debt.insert(kDebtAwaitingApprovalField, true);
    }
}

QJsonObject mergeWithBusinessDebts(AppState &state, const QString &businessId, const QJsonObject &answer,
                                   const QString &statusFilter)
{
    AppDatabase &db = state.database();
    QList<QJsonObject> local = db.localRecordsFor(businessId, kCustomerDebtLocalKind);
    // The operation of each sale still queued: the server's debt of a sale
    // whose answer is late names it.
    QHash<QString, QString> saleOperations;
    QSet<QString> heldSales;
    // The queue matters only for pairing and marking local debts, so without any the query is
    // skipped and both collections stay empty.
    if (!local.isEmpty()) {
        for (const SyncQueueData &row :
             db.syncQueue.select(Condition::equals(QStringLiteral("business_id"), businessId)
                                 && Condition::equals(QStringLiteral("entity_type"), QStringLiteral("sale")))) {
            // A sale's entity id is also the id of its local debt, which lets both collections be
            // looked up by debt id.
            saleOperations.insert(row.entityId, row.operationId);
            if (row.status == kHeldStatus)
                heldSales.insert(row.entityId);
        }
    }
    // The mark goes on these in-memory rows before the merge, since the merge is what carries them
    // into the result.
    markDebtsAwaitingApproval(local, heldSales);
    // Due dates are compared with the user's own calendar day: at 23:30 UTC, a device two hours
    // ahead is already on the next day.
    return mergeCustomerDebts(answer, local, statusFilter, state.clock().now().toLocalTime().date(), saleOperations);
}

} // namespace

bool customerDebtIsOverdue(const QJsonObject &debt, const QDate &today)
{
    if (balanceOf(debt) <= 0)
        return false;
    if (jsonText(debt, kStatus) == QLatin1String("overdue"))
        return true;
    // The comparison below is strict: a debt due on the 10th is not overdue on the 10th and
    // becomes so on the 11th.
    const QDateTime due = parseIsoDateTime(jsonText(debt, QStringLiteral("due_date")));
    if (!due.isValid())
        return false;
    // The calendar day as written: a due date is a day, not an instant.
    return due.date() < today;
}

bool customerDebtMatchesFilter(const QJsonObject &debt, const QString &filter, const QDate &today)
{
    if (filter == QLatin1String("all"))
        return true;
    const bool settled = isSettled(debt);
    if (filter == QLatin1String("paid"))
        return settled;
    if (filter == QLatin1String("open"))
        return !settled;
    // The settled test is still needed here: a "paid" debt with a balance of 5 and a past due date
    // would pass customerDebtIsOverdue, which does not look for "paid".
    if (filter == QLatin1String("overdue"))
        return !settled && customerDebtIsOverdue(debt, today);
    return jsonText(debt, kStatus) == filter;
}

QList<QJsonObject> serverDebtsUnderDeviceIds(const QList<QJsonObject> &serverDebts, const QList<QJsonObject> &localDebts,
                                             const QHash<QString, QString> &saleOperations)
{
    // Holds every id already taken in the output: the server's own at first, then each copy's id
    // as it is handed out.
    QSet<QString> listed;
    for (const QJsonObject &debt : serverDebts)
        listed.insert(rowIdText(debt));
    // The copies that may stand for a server debt, by what the server's debt names.
    QHash<QString, QString> copyBySale;
    QHash<QString, QString> copyByOperation;
    for (const QJsonObject &copy : localDebts) {
        const QString id = rowIdText(copy);
        if (id.isEmpty() || listed.contains(id) || jsonBool(copy, QStringLiteral("pending_delete")))
            continue;
        copyBySale.insert(id, id);
        // A copy without a queued operation is left out of this map; under an empty key it would
        // match server debts whose operation text is empty.
        const QString operation = saleOperations.value(id);
        if (!operation.isEmpty())
            copyByOperation.insert(operation, id);
    }
    QList<QJsonObject> out;
    out.reserve(serverDebts.size());
    // Each debt is taken by value, so changing its id leaves the caller's list untouched.
    for (QJsonObject debt : serverDebts) {
        QString copy = copyBySale.value(jsonText(debt, QStringLiteral("offline_sale_id")));
        if (copy.isEmpty())
            copy = copyByOperation.value(jsonText(debt, QStringLiteral("operation_id")));
        // Checked again because two server debts can name one copy. With copy S1 of operation P7,
        // a debt naming S1 takes that id; a later one naming P7 finds S1 taken and keeps its own
        // id, so no id is given out twice.
        if (!copy.isEmpty() && !listed.contains(copy)) {
            debt.insert(QStringLiteral("id"), copy);
            listed.insert(copy);
        }
        out.append(debt);
    }
    return out;
}

QJsonObject mergeCustomerDebts(const QJsonObject &answer, const QList<QJsonObject> &localNewestFirst,
                               const QString &statusFilter, const QDate &today,
                               const QHash<QString, QString> &saleOperations)
{
    const QList<QJsonObject> serverDebts = serverDebtsUnderDeviceIds(
        strictRows(answer.value(QStringLiteral("debts"))), localNewestFirst, saleOperations);
    const QList<QJsonObject> merged = mergeLocalRecords(serverDebts, localNewestFirst);

    QJsonArray kept;
    double outstanding = 0.0;
    QSet<QString> owing;
    int overdue = 0;
    for (const QJsonObject &debt : merged) {
        if (!customerDebtMatchesFilter(debt, statusFilter, today))
            continue;
        kept.append(debt);
        const double balance = balanceOf(debt);
        outstanding += balance;
        // Names go into a set, so debts of 30 and 20 under one name add 50 to the outstanding
        // total but only 1 to the customers owing.
        if (balance > 0)
            owing.insert(jsonText(debt, QStringLiteral("customer_name")));
        if (customerDebtIsOverdue(debt, today))
            ++overdue;
    }

    // The server's three figures are replaced because they cannot include debts or payments known
    // only to the device.
    QJsonObject summary = jsonMap(answer, QStringLiteral("summary"));
    summary.insert(QStringLiteral("total_outstanding"), outstanding);
    summary.insert(QStringLiteral("customers_owing"), static_cast<int>(owing.size()));
    summary.insert(QStringLiteral("overdue_count"), overdue);

    QJsonObject result = answer;
    result.insert(QStringLiteral("debts"), kept);
    result.insert(QStringLiteral("summary"), summary);
    return result;
}

QJsonObject mergeCustomerDebtsWithLocal(AppState &state, const QJsonObject &answer, const QString &statusFilter)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return answer;
    return mergeWithBusinessDebts(state, session->businessId, answer, statusFilter);
}

QJsonObject keptMergedCustomerDebts(AppState &state, const QString &statusFilter)
{
    // Path and query must stay the same as in loadMergedCustomerDebts, or the answer kept for that
    // request is not found.
    const QueryParams query{{QStringLiteral("status"), statusFilter}};
    const std::optional<QJsonValue> kept = readOfflineApiCache(state, kDebtsPath, query);
    QJsonObject answer{{QStringLiteral("summary"), QJsonObject()}, {QStringLiteral("debts"), QJsonArray()}};
    if (kept && kept->isObject())
        answer = kept->toObject();
    return mergeCustomerDebtsWithLocal(state, answer, statusFilter);
}

// The filter is taken by value because the coroutine still needs it after suspending, when a
// caller's reference might be gone.
QCoro::Task<QJsonObject> loadMergedCustomerDebts(AppState &state, QString statusFilter)
{
    // The business the list is for is the one signed in when the load starts.
    const auto &session = state.sessionProvider.state();
    // The id is copied before the wait: the session is only a reference to shared state, and a
    // sign-out or change of business meanwhile would otherwise mix another business's debts into
    // this answer.
    const std::optional<QString> businessId = session ? std::optional(session->businessId) : std::nullopt;
    // Becomes null if the state is destroyed during the wait, so it is checked before the state is
    // used again.
    QPointer<AppState> alive(&state);
    QJsonObject answer{{QStringLiteral("summary"), QJsonObject()}, {QStringLiteral("debts"), QJsonArray()}};
    // The offline kit's read: a silent server gives the kept answer after a
    // second and a half (the device's own debts with it), and a refusal or
    // a server error reaches the caller.
    const QString path = kDebtsPath;
    const QueryParams query{{QStringLiteral("status"), statusFilter}};
    const std::optional<QJsonValue> read = co_await loadOfflineValue(state, path, query);
    // With no value read, the empty answer above stays and the merge yields the device's debts
    // alone.
    if (read) {
        if (!read->isObject())
            throw RowsTypeError("The debts answer is not an object.");
        answer = read->toObject();
    }
    if (!businessId || !alive)
        co_return answer;
    co_return mergeWithBusinessDebts(state, *businessId, answer, statusFilter);
}

} // namespace kivo
