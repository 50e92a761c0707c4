/*
 * Works out what a service tab owes and keeps a device copy of it, so a payment can be recorded
 * locally. Tabs are normalised before they are stored as local records, which derives status,
 * balance and missing line counts from the raw fields. A local payment goes through
 * serviceTabWithPayment, then into the offline answer cache and the local record. When a server
 * tab comes in, mergeServiceTabs uses the pending_offline mark and the paid amounts to choose
 * which payment figures stand.
 */
#include "sync/OfflineServiceTabs.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

// Used both to call a tab paid and to judge whether a local tab is ahead of the server's. A total
// of 10 with 9.9995 paid counts as paid, since 10 <= 10.0005.
constexpr double kPaidTolerance = 0.001;
constexpr double kNothingPaid = 0.0001;

const QString kLines = QStringLiteral("lines");
const QString kPayments = QStringLiteral("payments");
const QString kAmountPaid = QStringLiteral("amount_paid");
const QString kTotalAmount = QStringLiteral("total_amount");
const QString kGivenCount = QStringLiteral("given_count");
const QString kWaitingCount = QStringLiteral("waiting_count");
const QString kTabPendingOffline = QStringLiteral("pending_offline");

bool hasValue(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

} // namespace

ServiceTabPayment serviceTabPayment(const QJsonObject &tab)
{
    const double total = moneyValue(tab.value(QLatin1String("total_amount")));
    const QJsonValue storedPaid = tab.value(QLatin1String("amount_paid"));
    ServiceTabPayment payment;
    payment.paid = moneyValue(storedPaid);
    // Tested before the total, so a tab with total 0 and nothing paid is unpaid rather than paid.
    if (payment.paid <= kNothingPaid) {
        payment.status = QStringLiteral("unpaid");
    } else if (total <= payment.paid + kPaidTolerance) {
        payment.status = QStringLiteral("paid");
        // An overpayment is cut to the total: 12 paid on a total of 10 gives paid 10 and balance
        // 0. A shortfall within the tolerance is raised to the total the same way.
        payment.paid = total;
    } else {
        payment.status = QStringLiteral("partially_paid");
    }
    payment.balance = total - payment.paid >= 0 ? total - payment.paid : 0.0;
    // An amount that is not stored as a number, or was just set to the total, must be written
    // again. The sign test tells -0.0 from 0.0, which == takes as equal.
    payment.paidAsStored = storedPaid.isDouble() && storedPaid.toDouble() == payment.paid
        && std::signbit(storedPaid.toDouble()) == std::signbit(payment.paid);
    return payment;
}

QJsonObject normalizeServiceTabLocal(const QJsonObject &tab)
{
    return normalizedServiceTab(tab, strictRows(tab.value(kLines)), serviceTabPayment(tab));
}

QJsonObject normalizedServiceTab(const QJsonObject &tab, const QList<QJsonObject> &lines,
                                 const ServiceTabPayment &payment, const std::optional<QJsonArray> &keptLines)
{
    ServiceTabLineCounts counts;
    // The lines are walked only when a count is missing. A line with another status adds to
    // neither count.
    if (!hasValue(tab, kGivenCount) || !hasValue(tab, kWaitingCount)) {
        for (const QJsonObject &line : lines) {
            const QString status = jsonText(line, QStringLiteral("line_status"));
            if (status == QLatin1String("given"))
                ++counts.given;
            else if (status == QLatin1String("pending"))
                ++counts.waiting;
        }
    }
    const QJsonArray kept = keptLines ? *keptLines : jsonArrayOf(lines);
    return normalizedServiceTab(tab, counts, payment, &kept);
}

QJsonObject normalizedServiceTab(const QJsonObject &tab, ServiceTabLineCounts counts,
                                 const ServiceTabPayment &payment, const QJsonArray *keptLines)
{
    // Keys are given as Latin-1 text, which Qt matches against the stored
    // keys faster than UTF-16 text (a board copies up to a thousand tables).
    const QLatin1String givenKey("given_count");
    const QLatin1String waitingKey("waiting_count");
    QJsonObject out = tab;
    if (!payment.paidAsStored)
        out.insert(QLatin1String("amount_paid"), payment.paid);
    out.insert(QLatin1String("payment_status"), payment.status);
    out.insert(QLatin1String("balance"), payment.balance);
    // A count the tab has is kept as it is; a missing one is added as null
    // and then set, so each count is looked up once.
    if (QJsonValueRef given = out[givenKey]; given.isNull())
        given = counts.given;
    // The reference stands for a place inside the object, and adding a key can shift it, so each
    // one ends with its own if before the next key is added.
    if (QJsonValueRef waiting = out[waitingKey]; waiting.isNull())
        waiting = counts.waiting;
    if (keptLines)
        out.insert(QLatin1String("lines"), *keptLines);
    return out;
}

QJsonObject serviceTabWithLocalLines(const QJsonObject &tab, const QJsonArray &lines)
{
    QJsonObject next = tab;
    next.insert(kLines, lines);
    // Normalising keeps the counts it finds, so the old ones must go first. With given_count 3
    // stored and new lines of one given and two pending, the result is 1 and 2.
    next.remove(QStringLiteral("given_count"));
    next.remove(QStringLiteral("waiting_count"));
    return normalizeServiceTabLocal(next);
}

QJsonObject serviceTabWithPayment(const QJsonObject &tab, const QString &paymentMethod, const QString &tabId,
                                  double amount, const QString &paymentId, const QDateTime &now)
{
    const double total = moneyValue(tab.value(kTotalAmount));
    const double paid = moneyValue(tab.value(kAmountPaid));
    const QString at = toIsoUtc(now);

    QList<QJsonObject> payments = strictRows(tab.value(kPayments));
    payments.append(QJsonObject{
        {QStringLiteral("id"), paymentId},
        {QStringLiteral("tab_id"), tabId},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("payment_method"), paymentMethod},
        {QStringLiteral("created_at"), at},
        {kTabPendingOffline, true},
    });

    QJsonObject next = tab;
    next.insert(QStringLiteral("id"), tabId);
    // The sum may pass the total here; the normalising at the end caps it. With total 50, 40 paid
    // and 20 added, amount_paid becomes 50 while the payment row keeps 20.
    next.insert(kAmountPaid, paid + amount);
    next.insert(kTotalAmount, total);
    next.insert(kPayments, jsonArrayOf(payments));
    next.insert(QStringLiteral("updated_at"), at);
    next.insert(kTabPendingOffline, true);
    return normalizeServiceTabLocal(next);
}

QJsonObject mergeServiceTabs(const QJsonObject &remoteTab, const std::optional<QJsonObject> &localTab)
{
    if (!localTab || !jsonBool(*localTab, kTabPendingOffline))
        return remoteTab;
    const double localPaid = moneyValue(localTab->value(kAmountPaid));
    // Paid 30 locally against 20 from the server keeps the local payment; once the server also
    // shows 30, its tab is returned untouched.
    if (!(localPaid > moneyValue(remoteTab.value(kAmountPaid)) + kPaidTolerance))
        return remoteTab;
    // Only the payment side comes from the device. Total and lines stay the server's, so 30 paid
    // locally on a server total of 80 leaves a balance of 50.
    QJsonObject merged = remoteTab;
    merged.insert(kAmountPaid, localPaid);
    const QJsonValue localPayments = localTab->value(kPayments);
    // An empty or missing local list must not wipe the payments the server sent.
    const bool localHasPayments = localPayments.isArray() && !localPayments.toArray().isEmpty();
    if (localHasPayments)
        merged.insert(kPayments, localPayments);
    // Without the mark, the next merge would take the server's tab at once and lose the local
    // payment.
    merged.insert(kTabPendingOffline, true);
    return normalizeServiceTabLocal(merged);
}

void upsertServiceTabLocal(AppState &state, const QJsonObject &tab) { upsertServiceTabLocal(state, currentScope(state), tab); }

void upsertServiceTabLocal(AppState &state, const SessionScope &scope, const QJsonObject &tab)
{
    if (!scope.signedIn())
        return;
    const QString id = rowIdText(tab).trimmed();
    if (id.isEmpty())
        return;
    // The trimmed text id is written back so that the exact comparison in loadLocalServiceTab
    // finds the record.
    QJsonObject stored = tab;
    stored.insert(QStringLiteral("id"), id);
    state.database().upsertLocalRecord(scope.business(), id, kServiceTabLocalKind, normalizeServiceTabLocal(stored));
}

namespace {

std::optional<QJsonObject> loadLocalServiceTab(AppState &state, const SessionScope &scope, const QString &tabId)
{
    if (!scope.signedIn())
        return std::nullopt;
    for (const QJsonObject &record : state.database().localRecordsFor(scope.business(), kServiceTabLocalKind)) {
        if (rowIdText(record) == tabId)
            return normalizeServiceTabLocal(record);
    }
    return std::nullopt;
}

} // namespace

std::optional<QJsonObject> loadLocalServiceTab(AppState &state, const QString &tabId)
{
    return loadLocalServiceTab(state, currentScope(state), tabId);
}

void cacheServiceTabGet(AppState &state, const QJsonObject &tab) { cacheServiceTabGet(state, currentScope(state), tab); }

void cacheServiceTabGet(AppState &state, const SessionScope &scope, const QJsonObject &tab)
{
    const QString id = rowIdText(tab).trimmed();
    if (id.isEmpty())
        return;
    writeOfflineApiCache(state, scope.baseUrl, scope.businessId, tab, serviceTabPath(id), scope.userId);
    upsertServiceTabLocal(state, scope, tab);
}

QJsonObject applyServiceTabPaymentLocally(AppState &state, const QJsonObject &tab, const QString &paymentMethod,
                                          const QString &tabId, double amount, const QString &paymentId)
{
    const QString id = paymentId.isEmpty() ? newUuidV4() : paymentId;
    const QJsonObject next = serviceTabWithPayment(tab, paymentMethod, tabId, amount, id, state.clock().nowUtc());
    cacheServiceTabGet(state, next);
    state.notifyLocalDataChanged(true);
    return next;
}

QJsonObject applyServiceTabPaymentLocally(AppState &state, const SessionScope &scope, const QJsonObject &tab,
                                          const QString &paymentMethod, const QString &tabId, double amount)
{
    // The payment id is made here and not passed in; the caller can read it from the last row of
    // the returned payments to queue the operation under it.
    const QJsonObject next = serviceTabWithPayment(tab, paymentMethod, tabId, amount, newUuidV4(), state.clock().nowUtc());
    cacheServiceTabGet(state, scope, next);
    state.notifyLocalDataChanged(true);
    return next;
}

QJsonObject mergeRemoteServiceTabWithLocal(AppState &state, const QJsonObject &remoteTab)
{
    return mergeRemoteServiceTabWithLocal(state, currentScope(state), remoteTab);
}

QJsonObject mergeRemoteServiceTabWithLocal(AppState &state, const SessionScope &scope, const QJsonObject &remoteTab)
{
    const QString id = rowIdText(remoteTab).trimmed();
    std::optional<QJsonObject> local;
    if (!id.isEmpty())
        local = loadLocalServiceTab(state, scope, id);
    // The local copy is read first because the upsert below replaces it. When the server's tab
    // wins, the record takes its fields and the local pending mark goes.
    const QJsonObject result = mergeServiceTabs(remoteTab, local);
    upsertServiceTabLocal(state, scope, result);
    return result;
}

} // namespace kivo
