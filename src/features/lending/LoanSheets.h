#pragma once

// The loan detail sheet and the borrower loans sheet of the loans screen.
// Neither records a payment itself: the caller gives the pay action, and a
// callback run after the detail sheet has closed (the list's reload).

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <functional>

class QWidget;

namespace kivo {

class AppState;

// Reloads the loan from the server (the given loan when that fails, and the
// kept row of a loan made on this device), shows its figures and payments,
// and offers the payment and, while nothing has been paid, its removal.
// Completes after the sheet has closed and onClosed has run.
QCoro::Task<void> showLoanDetailSheet(QWidget *context, AppState &state, QJsonObject loan, std::function<void()> onPay,
                                      std::function<void()> onClosed);

// One card per loan of one borrower, the borrower's payment history, and
// the detail sheet of each loan. Completes when the sheet has closed.
QCoro::Task<void> showBorrowerLoansSheet(QWidget *context, AppState &state, QList<QJsonObject> loans,
                                         std::function<void(const QJsonObject &)> onPay,
                                         std::function<void()> onClosed);

} // namespace kivo
