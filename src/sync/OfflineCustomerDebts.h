#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>

namespace kivo {

class AppState;

// The local kind of a debt opened on the device (a credit sale's debt, under
// the sale's id).
inline const QString kCustomerDebtLocalKind = QStringLiteral("customer_debt");

// The row field of a debt the device opened for a sale the server holds for
// the owner's approval (true): payments kept on it wait for that approval.
// Added when the debts are read, never stored.
inline const QString kDebtAwaitingApprovalField = QStringLiteral("awaiting_approval");

// Whether a debt is overdue on `today` (a local date): never when its balance
// is 0 or less; always when its status is "overdue"; otherwise when its
// "due_date" reads as a date before today (an unreadable date is not overdue).
bool customerDebtIsOverdue(const QJsonObject &debt, const QDate &today);

// Whether a debt belongs under a status filter: "all" takes every debt,
// "paid" the settled ones (status "paid" or balance 0 or less), "open" the
// unsettled ones, "overdue" the unsettled overdue ones; any other filter takes
// the debts whose status is that text.
bool customerDebtMatchesFilter(const QJsonObject &debt, const QString &filter, const QDate &today);

// The server's debts with each debt of a sale the device still keeps a copy
// of listed under that copy's id, so that the copy stands for it: while the
// sale's answer is late the server may list the debt it opened already, and
// the debt is listed once, with what the device knows of it (payments kept
// on it meanwhile). A server debt is the debt of such a sale when it names
// the copy's id in "offline_sale_id" or the sale's operation id
// (saleOperations: copy id -> operation id) in "operation_id". Copies waiting
// to be deleted, copies the server already lists under their id, and server
// debts no copy names are left as they are; one copy stands for one debt.
QList<QJsonObject> serverDebtsUnderDeviceIds(const QList<QJsonObject> &serverDebts, const QList<QJsonObject> &localDebts,
                                             const QHash<QString, QString> &saleOperations);

// The debt list to show: the server's answer with the debts opened on the
// device (local records, newest first) laid in. Local debts the server does
// not list yet come first, in local order; then the server's debts in its
// order, each overlaid by the local record of the same id (marked
// "pending_offline"; a server debt of a sale the device keeps a copy of is
// overlaid by that copy, see serverDebtsUnderDeviceIds). Only debts matching the filter are kept, and the
// summary's "total_outstanding", "customers_owing" and "overdue_count" are
// worked out from them (its other fields kept). Throws RowsTypeError when
// the answer's "debts" is present and not a list of records.
QJsonObject mergeCustomerDebts(const QJsonObject &answer, const QList<QJsonObject> &localNewestFirst,
                               const QString &statusFilter, const QDate &today,
                               const QHash<QString, QString> &saleOperations = {});

// mergeCustomerDebts with the session business's local debts and the clock's
// local date; the answer unchanged without a session.
QJsonObject mergeCustomerDebtsWithLocal(AppState &state, const QJsonObject &answer, const QString &statusFilter);

// The customer debts under a status filter ("open", "overdue", "paid",
// "all", or a status): GET "/api/v1/debts" with {"status": filter}, merged
// with the debts opened on the device. When the server cannot be reached
// (a connection failure with no saved answer) the device's debts alone are
// given; any other failure, and an answer that is not an object, reaches
// the caller.
QCoro::Task<QJsonObject> loadMergedCustomerDebts(AppState &state, QString statusFilter);

// The same list without asking the server: the device's kept answer of the
// same request (none: an empty list) merged with the debts opened on the
// device. For a page whose other read already found the server silent, so
// the server is not waited for twice. An answer that is not an object is
// taken as none.
QJsonObject keptMergedCustomerDebts(AppState &state, const QString &statusFilter);

} // namespace kivo
