#pragma once

#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;

// What a payment kept on the device did.
enum class OfflineDebtPaymentOutcome {
    // The debt's credit sale still waited in the queue: its queued amount
    // paid now carries the payment, and nothing else was queued.
    RewroteQueuedSale,
    // A "debt_payment" operation was queued.
    QueuedPayment,
};

// Whether the debt belongs to a credit sale made on this device (its id is
// the sale's, and the queue holds that sale): such a debt is unknown to the
// server by this id, so its payments are never posted.
bool debtOfDeviceSale(AppState &state, const QString &debtId);

// Keeps a payment on the device, in one database transaction:
// - the local debt record takes the payment (debtAfterOfflinePayment);
// - when the debt's sale still waits in the queue ("pending") and no push is
//   under way, each such queued sale gets the new amount_paid (nothing else
//   in its payload changes) and the sale's local document the new
//   amount_paid, balance_due and status;
// - otherwise (the push took the sale, or the server has the debt) a
//   "debt_payment" {debt_id, amount, note} is queued with operationId.
// Then the sync revision is raised. Signed out: throws OfflineSessionError
// and writes nothing.
OfflineDebtPaymentOutcome saveOfflineDebtPayment(AppState &state, const QJsonObject &debt, double amount,
                                                 const QString &note, const QString &operationId,
                                                 const QString &failureNote = QString());

} // namespace kivo
