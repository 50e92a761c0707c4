#pragma once

#include "net/ApiPaths.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivo {

class AppState;
struct SessionScope;

// The local kind under which service tabs are kept.
inline const QString kServiceTabLocalKind = QStringLiteral("service_tab");

// The queued entity types of the tables area.
inline const QString kServiceTabEntity = QStringLiteral("service_tab");
inline const QString kServiceTabLineEntity = QStringLiteral("service_tab_line");
inline const QString kServiceTabPaymentEntity = QStringLiteral("service_tab_payment");

// A copy of the tab with its payment figures and line counts worked out
// again: "payment_status" ("unpaid" while nothing is paid, "paid" once the
// total is covered to within 0.001, else "partially_paid"), "amount_paid"
// (set down to the total once paid), "balance" (never below 0),
// "given_count" / "waiting_count" (the tab's own values when it has them,
// else its "given" and "pending" lines counted) and "lines" as a list.
// Throws RowsTypeError when "lines" is present and not a list of records.
QJsonObject normalizeServiceTabLocal(const QJsonObject &tab);

// The payment figures normalizeServiceTabLocal writes, worked out without
// copying the tab: a list that only filters on them builds no copies.
struct ServiceTabPayment {
    QString status; // "unpaid", "partially_paid" or "paid"
    double paid = 0;
    double balance = 0;
    // Whether the tab already stores `paid` as its "amount_paid" (a number
    // equal to it): the normalised copy then need not write it again.
    bool paidAsStored = false;
};
ServiceTabPayment serviceTabPayment(const QJsonObject &tab);
// normalizeServiceTabLocal with the tab's lines (strictRows of "lines") and
// payment figures already read. The counts are worked out from `lines`; the
// copy keeps `keptLines` as its "lines" when given (a board that shows only
// some of them), else `lines`.
QJsonObject normalizedServiceTab(const QJsonObject &tab, const QList<QJsonObject> &lines,
                                 const ServiceTabPayment &payment,
                                 const std::optional<QJsonArray> &keptLines = std::nullopt);
// The counts of a tab's "given" and "pending" lines.
struct ServiceTabLineCounts {
    int given = 0;
    int waiting = 0;
};
// The same with the lines already counted: `counts` stand where the tab has
// no counts of its own, and the copy's "lines" are `keptLines`, or the tab's
// own when `keptLines` is null (the tab's "lines" must then be a list).
QJsonObject normalizedServiceTab(const QJsonObject &tab, ServiceTabLineCounts counts,
                                 const ServiceTabPayment &payment, const QJsonArray *keptLines);

// The tab as an offline writer changed its lines: a copy with `lines`, its
// own "given_count" and "waiting_count" dropped so they are counted again
// from those lines, then normalised. Throws RowsTypeError like the above.
QJsonObject serviceTabWithLocalLines(const QJsonObject &tab, const QJsonArray &lines);

// The tab after a payment taken on the device: a new pending payment
// {id, tab_id, amount, payment_method, created_at, pending_offline: true}
// appended to its payments, the amount added to what was paid, the tab marked
// pending with updated_at = now, then normalised. Throws RowsTypeError when
// "payments" or "lines" is present and not a list of records.
QJsonObject serviceTabWithPayment(const QJsonObject &tab, const QString &paymentMethod, const QString &tabId,
                                  double amount, const QString &paymentId, const QDateTime &now);

// The tab to show when the server answers with `remoteTab` while the device
// may hold `localTab`: a pending local tab that has more paid than the
// server's (by more than 0.001) lays its amount paid and payments over the
// server's tab (normalised, still pending); otherwise the server's tab as given.
QJsonObject mergeServiceTabs(const QJsonObject &remoteTab, const std::optional<QJsonObject> &localTab);

// Stores the normalised tab as the session business's local record of kind
// "service_tab" under its trimmed id. Nothing happens without a session or
// an id.
void upsertServiceTabLocal(AppState &state, const QJsonObject &tab);
// The same under a captured session scope (its business).
void upsertServiceTabLocal(AppState &state, const SessionScope &scope, const QJsonObject &tab);

// The newest local tab with exactly that id, normalised; none without a
// session or when there is no such tab.
std::optional<QJsonObject> loadLocalServiceTab(AppState &state, const QString &tabId);

// Keeps the tab as the offline API answer of its path (for the current
// server address, business and user, saved now) and then as the local tab.
// Nothing happens when the tab has no id.
void cacheServiceTabGet(AppState &state, const QJsonObject &tab);
// The same under a captured session scope (server address, business, user).
void cacheServiceTabGet(AppState &state, const SessionScope &scope, const QJsonObject &tab);

// Records a payment taken on the device: the tab with the payment
// (serviceTabWithPayment; a new UUID when no payment id is given) is cached
// and stored locally, the sync revision is bumped, and the tab is returned.
// The caller queues the matching operation with the same payment id.
QJsonObject applyServiceTabPaymentLocally(AppState &state, const QJsonObject &tab, const QString &paymentMethod,
                                          const QString &tabId, double amount, const QString &paymentId = QString());
// The same under a captured session scope.
QJsonObject applyServiceTabPaymentLocally(AppState &state, const SessionScope &scope, const QJsonObject &tab,
                                          const QString &paymentMethod, const QString &tabId, double amount);

// mergeServiceTabs with the local copy of the server tab's id; the result is
// stored locally (normalised) and returned.
QJsonObject mergeRemoteServiceTabWithLocal(AppState &state, const QJsonObject &remoteTab);
// The same under a captured session scope.
QJsonObject mergeRemoteServiceTabWithLocal(AppState &state, const SessionScope &scope, const QJsonObject &remoteTab);

} // namespace kivo
