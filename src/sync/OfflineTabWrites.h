#pragma once

// The device copies of the bar's table writes on the write road: what a
// table, its lines and the queue hold when a write of the tables area could
// not reach the server (or concerns a table only this device knows). Each
// keep function runs inside the road's one transaction, under the business
// of the confirmation (DeviceKeep).

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

class DeviceKeep;

// ---- The rows and tables written for items added without a connection

// The device's rows for the items of a line-creation body added offline:
// id = the item's client id, "given" (with given_at and given_by) when the
// items are already given, else "pending"; target_counter_id or null.
QJsonArray offlineTabLineRows(const QJsonObject &body, const QString &tabId, bool itemsAlreadyGiven,
                              const std::optional<QString> &targetCounterId, const QString &nowIso,
                              const QString &userId);

// The tab kept on the device when it holds no copy of it yet.
QJsonObject defaultLocalTab(const QString &tabId);

// The tab after items were added offline: its lines followed by the new
// rows, the total of the lines that are not cancelled, the payment intent,
// updated_at and pending_offline; counts taken again from the lines.
QJsonObject tabWithOfflineItems(const QJsonObject &tab, const QString &tabId, const QJsonArray &newRows,
                                const QString &intent, const QString &nowIso);

// The queued payload of an offline add: `tab_id`, then the body's keys.
QJsonObject addItemsQueuedPayload(const QString &tabId, const QJsonObject &body);

// The tables holding any of the lines, each with those lines given at the
// one time stamp, marked pending and normalised (counts taken from the
// lines). Tables without such a line are left out.
QList<QJsonObject> tabsWithLinesGiven(const QList<QJsonObject> &localTabs, const QSet<QString> &lineIds,
                                      const QString &stampIso);

// ---- Device writers (inside the write road's transaction)

// The table kept under the write's session: as the offline answer of its
// path and as its local record (normalised). Nothing without an id.
void keepServiceTab(DeviceKeep &keep, const QJsonObject &tab);

// The table of that id as the write's business keeps it (normalised), if any.
std::optional<QJsonObject> keptServiceTab(const DeviceKeep &keep, const QString &tabId);

// Items added to a table.
struct TabLinesAdded {
    QString tabId;
    // The body the server would have received (addItemsBody).
    QJsonObject body;
    QString intent;
    bool itemsAlreadyGiven = false;
    std::optional<QString> targetCounterId;
};

// The items added without a connection: the table's kept copy (or a new
// default one) gets the new lines (given by the write's user at the time of
// keeping when already given), and a "create" of entity "service_tab_line"
// with the queued payload (addItemsQueuedPayload) is queued under a new
// entity id and the write's operation id. Returns the table as kept.
QJsonObject keepTabLinesAdded(DeviceKeep &keep, const TabLinesAdded &added);

// Lines the server created whose giving could not reach it: a "mark_given"
// of entity "service_tab_line" {line_ids} is queued under a new entity id and
// the write's operation id; the table's kept copy holds the created lines
// (from the creation's answer: `created_lines`, a list or a map whose
// `items` is the list) in place of any earlier copies of them, the given ones
// marked given by the write's user now, with the payment intent.
struct CreatedLinesGiven {
    QString tabId;
    QJsonValue createdAnswer;
    QStringList lineIds;
    QString intent;
};
void keepCreatedLinesGiven(DeviceKeep &keep, const CreatedLinesGiven &given);

// Lines the counter gave without a connection: a "mark_given" of entity
// "service_tab_line" {line_ids} is queued with the write's operation id as
// its entity id, and every kept table holding one of the lines shows it
// given now (tabsWithLinesGiven).
void keepLinesGiven(DeviceKeep &keep, const QStringList &lineIds);

// A payment the counter took on a table without a connection (or on a table
// only this device knows): a "create" of entity "service_tab_payment"
// {tab_id, amount, payment_method, client_id} is queued, the payment id being
// the write's operation id (its entity id and client id); the table (as the
// page showed it) with the payment (serviceTabWithPayment, now) is kept.
// Returns the table as kept.
struct TabPaymentTaken {
    QJsonObject tab;
    QString tabId;
    QString method;
    double amount = 0;
};
QJsonObject keepTabPayment(DeviceKeep &keep, const TabPaymentTaken &payment);

// A waiter's "customer is paying" without a connection: the table as it reads
// once ready to pay, marked pending and normalised, is kept, and a
// "request_payment" of entity "service_tab" {tab_id} is queued for the
// table. Returns the table as kept.
QJsonObject keepPaymentRequest(DeviceKeep &keep, const QJsonObject &readyTab, const QString &tabId);

// A table opened without a connection: its local row (kind "service_tab",
// id = the client id, pending) and a "create" of entity "service_tab" with
// the queued payload.
void keepOpenedTab(DeviceKeep &keep, const QString &clientId, const QJsonObject &row, const QJsonObject &queuedPayload);

} // namespace kivo
