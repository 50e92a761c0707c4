#pragma once

#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;
class DeviceKeep;

// Whether the debt belongs to a credit sale made on this device (its id is
// the sale's, and the queue holds that sale): such a debt is unknown to the
// server by this id, so its payments are never posted.
bool debtOfDeviceSale(AppState &state, const QString &debtId);

// The billing document of an offline sale after a payment on its debt:
// amount_paid, balance_due (total less paid, never below 0) and status
// ("paid" once the paid amount reaches the total, else "unpaid").
QJsonObject saleDocumentAfterPayment(const QJsonObject &document, double amountPaid);

// A customer debt payment that could not reach the server.
struct DebtPaymentKeep {
    QString debtId;
    // The debt as it reads after the payment (its local record).
    QJsonObject debtAfter;
    double amount = 0;
    QString note;
};

// What the device copy of a payment did (the keep's value on the write road).
inline const QString kRewroteQueuedSale = QStringLiteral("rewrote_queued_sale");
inline const QString kQueuedDebtPayment = QStringLiteral("queued_debt_payment");

// The device copy of a debt payment on the write road, inside its transaction:
// - the local debt record becomes debtAfter;
// - when the debt's sale still waits in the queue ("pending"), no push is
//   under way and its request never left (AppDatabase::mayHaveLeft), each
//   such queued sale gets the new amount_paid (nothing else in its payload
//   changes) and the sale's local document the new amount_paid, balance_due
//   and status (kRewroteQueuedSale);
// - otherwise a "debt_payment" {debt_id, amount, note} is queued under the
//   write's operation id (kQueuedDebtPayment). Behind a sale still queued,
//   or held for the owner's approval (kHeldStatus), it waits, with the
//   queue, until that sale is settled: its answer (or the server's list of
//   debts after a push, for a held sale once the owner approved it) renames
//   its debt_id to the server's debt; a refused sale leaves it not recorded.
QString keepDebtPayment(DeviceKeep &keep, const DebtPaymentKeep &payment);

} // namespace kivo
