/*
 * Turns table writes that stay on the device into two things: the table as the device should show
 * it, and an entry in the queue that carries the write. Functions working on plain JSON build
 * rows, totals and payloads; the writers below them take a DeviceKeep, read the kept table or
 * start from a default one, apply the change, store the result and queue the operation. Table,
 * queue entry and local record all go through the one DeviceKeep. Totals are summed again from the
 * lines whenever items are added, so the lines decide what a table costs.
 */
#include "sync/OfflineTabWrites.h"

#include "core/Async.h"
#include "core/Json.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/WriteRoad.h"

#include <cmath>

namespace kivo {

namespace {

const QString kTabLines = QStringLiteral("lines");
const QString kLineStatus = QStringLiteral("line_status");

// A figure as the server or the device writes it: a number, or a text that
// parses as one; anything else (or not finite) is 0.
double decimalOf(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    // Text is read in the C locale whatever the device's language: " 12.5 " gives 12.5, while
    // "12,5" does not parse and counts as 0.
    bool ok = false;
    const double parsed = valueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

QString nowIso(const DeviceKeep &keep) { return toIsoUtc(keep.now().toUTC()); }

// Without a user in the scope this is an empty string, so given_by is then written empty rather
// than left out.
QString userOf(const DeviceKeep &keep) { return keep.scope().userId.value_or(QString()); }

} // namespace

// ---- Rows and tables

QJsonArray offlineTabLineRows(const QJsonObject &body, const QString &tabId, bool itemsAlreadyGiven,
                              const std::optional<QString> &targetCounterId, const QString &nowIso,
                              const QString &userId)
{
    // A body whose "items" is missing or is no array gives no rows, and a table built from them
    // keeps its lines.
    QJsonArray rows;
    for (const QJsonValue &value : body.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        // Both figures become numbers before the product is taken, so a quantity of "2" at "1500"
        // is stored as 2, 1500 and a line_total of 3000. A price that cannot be read makes the
        // line total 0 instead of dropping the line.
        const double quantity = decimalOf(item.value(QStringLiteral("quantity")));
        const double price = decimalOf(item.value(QStringLiteral("unit_price")));
        QJsonObject row{{QStringLiteral("id"), item.value(QStringLiteral("client_id"))},
                        {QStringLiteral("tab_id"), tabId},
                        {QStringLiteral("product_id"), item.value(QStringLiteral("product_id"))},
                        {QStringLiteral("product_name"), item.value(QStringLiteral("product_name"))},
                        {QStringLiteral("quantity"), quantity},
                        {QStringLiteral("unit_price"), price},
                        {QStringLiteral("line_total"), quantity * price},
                        {kLineStatus, itemsAlreadyGiven ? QStringLiteral("given") : QStringLiteral("pending")}};
        // Pending rows do not get these two keys at all, so their presence goes with the status
        // "given".
        if (itemsAlreadyGiven) {
            row.insert(QStringLiteral("given_at"), nowIso);
            row.insert(QStringLiteral("given_by"), userId);
        }
        // The key is written even without a target counter, with JSON null as its value.
        row.insert(QStringLiteral("target_counter_id"), targetCounterId ? QJsonValue(*targetCounterId) : QJsonValue());
        row.insert(QStringLiteral("created_at"), nowIso);
        row.insert(QStringLiteral("pending_offline"), true);
        rows.append(row);
    }
    return rows;
}

QJsonObject defaultLocalTab(const QString &tabId)
{
    return QJsonObject{{QStringLiteral("id"), tabId},
                       {QStringLiteral("label"), QStringLiteral("Table")},
                       {QStringLiteral("status"), QStringLiteral("open")},
                       {QStringLiteral("payment_status"), QStringLiteral("unpaid")},
                       {QStringLiteral("amount_paid"), 0},
                       {kTabLines, QJsonArray()}};
}

QJsonObject tabWithOfflineItems(const QJsonObject &tab, const QString &tabId, const QJsonArray &newRows,
                                const QString &intent, const QString &nowIso)
{
    QJsonArray lines = tab.value(kTabLines).toArray();
    for (const QJsonValue &row : newRows)
        lines.append(row);
    // The total is summed from the lines and not added to the stored one, so lines replaced
    // earlier leave nothing behind. With a kept line of 3000, a cancelled one of 1000 and a new
    // one of 500, the total is 3500.
    double total = 0;
    for (const QJsonValue &line : lines) {
        const QJsonObject row = line.toObject();
        if (valueText(row.value(kLineStatus)) != QLatin1String("cancelled"))
            total += decimalOf(row.value(QStringLiteral("line_total")));
    }
    QJsonObject updated = tab;
    updated.insert(QStringLiteral("id"), tabId);
    updated.insert(QStringLiteral("total_amount"), total);
    // Rewritten as a number: a text such as "500" becomes 500, and a table without the field gets
    // 0.
    updated.insert(QStringLiteral("amount_paid"), decimalOf(tab.value(QStringLiteral("amount_paid"))));
    updated.insert(QStringLiteral("payment_intent"), intent);
    updated.insert(QStringLiteral("updated_at"), nowIso);
    updated.insert(QStringLiteral("pending_offline"), true);
    // The tab's own counts are stale once its lines changed here.
    return serviceTabWithLocalLines(updated, lines);
}

QJsonObject addItemsQueuedPayload(const QString &tabId, const QJsonObject &body)
{
    QJsonObject payload = body;
    // Inserted after the copy, so this id wins over a tab_id the body may already hold.
    payload.insert(QStringLiteral("tab_id"), tabId);
    return payload;
}

QList<QJsonObject> tabsWithLinesGiven(const QList<QJsonObject> &localTabs, const QSet<QString> &lineIds,
                                      const QString &stampIso)
{
    QList<QJsonObject> changed;
    for (const QJsonObject &tab : localTabs) {
        QJsonArray lines;
        // Tells whether this table holds one of the wanted lines; without it every kept table
        // would be stamped as updated and marked pending.
        bool any = false;
        for (QJsonObject line : rowsOfListOrItems(tab.value(kTabLines))) {
            if (lineIds.contains(valueText(line.value(QStringLiteral("id"))))) {
                line.insert(kLineStatus, QStringLiteral("given"));
                line.insert(QStringLiteral("given_at"), stampIso);
                any = true;
            }
            lines.append(line);
        }
        if (!any)
            continue;
        QJsonObject updated = tab;
        updated.insert(QStringLiteral("updated_at"), stampIso);
        updated.insert(QStringLiteral("pending_offline"), true);
        changed.append(serviceTabWithLocalLines(updated, lines));
    }
    return changed;
}

// ---- Device writers

void keepServiceTab(DeviceKeep &keep, const QJsonObject &tab)
{
    // The local record is part of the copy; the kept answer of the table's
    // path lives in the preferences store and follows only a copy that
    // stays (written after the commit, when the write ends kept).
    upsertServiceTabLocal(keep.state(), keep.scope(), tab);
    // The callback runs after this function has returned, so it owns copies of the scope and the
    // table. The state is held by pointer only and must still exist at the commit.
    keep.afterCommit([state = &keep.state(), scope = keep.scope(), tab] { cacheServiceTabGet(*state, scope, tab); });
}

std::optional<QJsonObject> keptServiceTab(const DeviceKeep &keep, const QString &tabId)
{
    for (const QJsonObject &record : keep.records(kServiceTabLocalKind)) {
        if (rowIdText(record) == tabId)
            return normalizeServiceTabLocal(record);
    }
    return std::nullopt;
}

QJsonObject keepTabLinesAdded(DeviceKeep &keep, const TabLinesAdded &added)
{
    // Taken once, so that the new rows and the table's updated_at carry the same time.
    const QString now = nowIso(keep);
    const QJsonArray rows =
        offlineTabLineRows(added.body, added.tabId, added.itemsAlreadyGiven, added.targetCounterId, now, userOf(keep));
    const QJsonObject tab = keptServiceTab(keep, added.tabId).value_or(defaultLocalTab(added.tabId));
    const QJsonObject updated = tabWithOfflineItems(tab, added.tabId, rows, added.intent, now);
    // The detail reads the table through the client, which answers from its
    // kept copy while offline: that copy shows the new items too.
    keepServiceTab(keep, updated);
    keep.queue(QStringLiteral("create"), kServiceTabLineEntity, newUuidV4(), addItemsQueuedPayload(added.tabId, added.body));
    return updated;
}

void keepCreatedLinesGiven(DeviceKeep &keep, const CreatedLinesGiven &given)
{
    keep.queue(QStringLiteral("mark_given"), kServiceTabLineEntity, newUuidV4(),
               QJsonObject{{QStringLiteral("line_ids"), QJsonArray::fromStringList(given.lineIds)}});
    // The kept table holds the created lines, those waiting marked given.
    const QString now = nowIso(keep);
    QJsonValue createdValue = given.createdAnswer.toObject().value(QStringLiteral("created_lines"));
    // Any other shape ends as an empty array below: no line is then added or replaced, but the
    // table is still kept with the intent and a new total.
    if (createdValue.isObject())
        createdValue = createdValue.toObject().value(QStringLiteral("items"));
    QJsonArray created;
    QStringList createdIds;
    for (const QJsonValue &value : createdValue.toArray()) {
        QJsonObject line = value.toObject();
        const QString id = valueText(line.value(QStringLiteral("id")));
        if (given.lineIds.contains(id)) {
            line.insert(kLineStatus, QStringLiteral("given"));
            line.insert(QStringLiteral("given_at"), now);
            line.insert(QStringLiteral("given_by"), userOf(keep));
        }
        // Collected for every created line, not just the given ones, because all of them are
        // appended again below.
        createdIds.append(id);
        created.append(line);
    }
    QJsonObject tab = keptServiceTab(keep, given.tabId).value_or(defaultLocalTab(given.tabId));
    // Earlier copies must go before tabWithOfflineItems appends the created lines, or they would
    // show and count twice. With A and B kept, and B and C created of which C is given, A stays,
    // then B follows with the status from the answer and C as given.
    QJsonArray kept;
    for (const QJsonValue &line : tab.value(kTabLines).toArray()) {
        if (!createdIds.contains(valueText(line.toObject().value(QStringLiteral("id")))))
            kept.append(line);
    }
    tab.insert(kTabLines, kept);
    keepServiceTab(keep, tabWithOfflineItems(tab, given.tabId, created, given.intent, now));
}

void keepLinesGiven(DeviceKeep &keep, const QStringList &lineIds)
{
    const QJsonObject body{{QStringLiteral("line_ids"), QJsonArray::fromStringList(lineIds)}};
    keep.queue(QStringLiteral("mark_given"), kServiceTabLineEntity, keep.operationId(), body);
    const QString stamp = keep.nowUtc().toString(Qt::ISODateWithMs);
    const QSet<QString> wanted(lineIds.cbegin(), lineIds.cend());
    // The line ids do not say which table they belong to, so all kept tables are searched; the
    // lines may be spread over several.
    for (const QJsonObject &tab : tabsWithLinesGiven(keep.records(kServiceTabLocalKind), wanted, stamp))
        upsertServiceTabLocal(keep.state(), keep.scope(), tab);
}

QJsonObject keepTabPayment(DeviceKeep &keep, const TabPaymentTaken &payment)
{
    // One id serves the queue entry, its client_id and the payment passed to
    // serviceTabWithPayment, so the kept table and the queued work name the same payment.
    const QString paymentId = keep.operationId();
    const QJsonObject payload{{QStringLiteral("tab_id"), payment.tabId},
                              {QStringLiteral("amount"), payment.amount},
                              {QStringLiteral("payment_method"), payment.method},
                              {QStringLiteral("client_id"), paymentId}};
    keep.queue(QStringLiteral("create"), kServiceTabPaymentEntity, paymentId, payload);
    // Built on the table the caller passed, not on the kept record, so what that table lacks will
    // be missing from the kept copy as well.
    const QJsonObject updated =
        serviceTabWithPayment(payment.tab, payment.method, payment.tabId, payment.amount, paymentId, keep.nowUtc());
    keepServiceTab(keep, updated);
    return updated;
}

QJsonObject keepPaymentRequest(DeviceKeep &keep, const QJsonObject &readyTab, const QString &tabId)
{
    // The flag is set before normalising, on a copy, so the caller's table stays as it was.
    QJsonObject ready = readyTab;
    ready.insert(QStringLiteral("pending_offline"), true);
    const QJsonObject updated = normalizeServiceTabLocal(ready);
    // Kept as the table's local record and as its kept answer, so that a
    // read without a connection shows it too.
    keepServiceTab(keep, updated);
    // The table's own id is the entity id here, unlike the line writes, which use a new id or the
    // operation id.
    keep.queue(QStringLiteral("request_payment"), kServiceTabEntity, tabId, QJsonObject{{QStringLiteral("tab_id"), tabId}});
    return updated;
}

void keepOpenedTab(DeviceKeep &keep, const QString &clientId, const QJsonObject &row, const QJsonObject &queuedPayload)
{
    // The row is stored as it comes; keptServiceTab normalises records when it reads them. The
    // same client id names the record and the queued creation.
    keep.keepRecord(kServiceTabLocalKind, clientId, row);
    keep.queue(QStringLiteral("create"), kServiceTabEntity, clientId, queuedPayload);
}

} // namespace kivo
