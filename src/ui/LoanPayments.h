#pragma once

// Recording loan repayments (online, or kept on the device and queued when
// the server cannot be reached), the collection entry point, and a
// borrower's payment history. The loans screen and the general finance
// screens call these; a true result means a repayment was recorded and the
// caller reloads its lists.

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "sync/WriteRoad.h"

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// Records one repayment. With sibling loans (the borrower's loans) of more
// than one, the user first chooses the loan. Asks the amount (prefilled with
// the instalment) and the payment date; confirming sends it on the write
// road while the form waits with its confirm disabled; without a connection
// it lowers the kept loan's balance, adds a pending finance entry and queues
// the payment. A refusal stays in the form. False when nothing was recorded.
// watched tells whether the caller still shows the outcome (none: while the
// context widget lives in the business of the confirmation).
QCoro::Task<bool> recordLoanPayment(QWidget *context, AppState &state, QJsonObject loan,
                                  std::optional<QList<QJsonObject>> siblings, WriteWatcher watched = {});
QCoro::Task<bool> recordLoanPayment(QWidget *context, AppState &state, QJsonObject loan);

// The loan the user chooses among several (the only one at once); none when
// the choice is dismissed.
QCoro::Task<std::optional<QJsonObject>> pickLoanForPayment(QWidget *context, AppState &state,
                                                          QList<QJsonObject> loans);

// Collects from a borrower: the unpaid loans (of the branch, when one is
// given), the borrower chosen among them, then recordLoanPayment on that
// borrower's loans. False when no repayment was recorded.
QCoro::Task<bool> startSmartCollection(QWidget *context, AppState &state, std::optional<QString> branchId);

// The borrower (loan group) the user chooses; the only one at once; none
// when there is none or the choice is dismissed.
QCoro::Task<std::optional<QList<QJsonObject>>> pickBorrowerLoanGroup(QWidget *context, AppState &state,
                                                                    QList<QJsonObject> loans);

// The payments of one loan: the given ones when there are any, else the
// borrower's repayments in the kept finance entries, newest first.
QCoro::Task<QList<QJsonObject>> loadLoanPayments(AppState &state, QJsonObject loan, QList<QJsonObject> payments);

// A borrower's repayments over the given loans (none: the kept loans of
// that name), newest first, each row naming its loan.
QCoro::Task<QList<QJsonObject>> loadBorrowerPaymentHistory(AppState &state, QString borrowerName,
                                                           std::optional<QList<QJsonObject>> loans);

// Shows the borrower's payments and the total paid in a bottom sheet;
// completes when the sheet closes.
QCoro::Task<void> showBorrowerPaymentHistorySheet(QWidget *context, AppState &state, QString borrowerName,
                                                  std::optional<QList<QJsonObject>> loans);

} // namespace kivo
