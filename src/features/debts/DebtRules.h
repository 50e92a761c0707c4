#pragma once

// The rules of the customer debts page: how a debt looks, which payment is
// accepted, and what a payment made without the server does to a debt.

#include "net/ApiPaths.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

// The history note of a payment recorded on the device without a note.
inline const QString kDefaultDebtPaymentNote = QStringLiteral("Customer payment received");

// A debt's look on `today` (a local date), the same everywhere a debt is
// shown and counted: paid when its status is "paid" or nothing is owed;
// overdue by customerDebtIsOverdue (status "overdue", or a balance still
// owed after the due date, also when part of it was paid); else open.
enum class DebtLook { Open, Overdue, Paid };
DebtLook debtLook(const QJsonObject &debt, const QDate &today);

// What was owed at first: `original_amount` when it reads as a number, else
// the balance plus what was paid.
double debtOriginalAmount(const QJsonObject &debt);
// The text key of the look's status chip ("NOT PAID", "OVERDUE", "PAID").
QString debtChipKey(DebtLook look);

// A payment is accepted when it is above 0 and not above the balance
// (compared in cents).
bool debtPaymentAccepted(double amount, double balance);

// The debt after a payment kept on the device: amount_paid grows by the
// amount; the balance is what was owed (original_amount, or when that is
// missing or unreadable the balance plus the earlier payments) less all
// payments, never below 0; status "paid" at 0, else "partial"; one history
// row appended ({type "payment", amount, note or the default note,
// created_at}); pending_offline true.
QJsonObject debtAfterOfflinePayment(const QJsonObject &debt, double amount, const QString &note, const QDateTime &nowUtc);

// A "yyyy-MM-dd" date as "d MMMM y" (the text as it came when unreadable).
QString debtDateText(const QString &isoDate, const QString &language = QStringLiteral("en"));
// An ISO-8601 instant in local time as "d MMM y, HH:mm" (as it came when unreadable).
QString debtActivityTimeText(const QString &isoInstant, const QString &language = QStringLiteral("en"));

} // namespace kivo
