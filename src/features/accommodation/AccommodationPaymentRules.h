#pragma once

// The rules of the rental payments page as plain functions: how a payment
// reads in the list, which tenancies a payment can be recorded for, what
// picking a tenancy does to the payment type, and the body a payment sends.

#include "features/accommodation/ContractRules.h"
#include "ui/RecordList.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kivo {

// The key of a payment's kind: "security_deposit" for a deposit, else
// "rent_payment" (also when the type is missing).
QString paymentKindTextKey(const QJsonObject &payment);

// The line under a payment's name: its kind, its date and its method as
// stored ("mobile_money:M-Pesa"), joined by " • ".
QString paymentListLine(const QJsonObject &payment, const QString &language);

// One payment as a tile: the occupant, the line above, the note on a line
// of its own, the amount at the end and the "Reverse" button.
RecordTile paymentListTile(const QJsonObject &payment, const QString &currency, const QString &language);

// The tenancies a payment can be recorded for: the rows whose mode is
// "rental", in their order.
QList<QJsonObject> rentalTenancies(const QList<QJsonObject> &contracts);

// Whether a tenancy holds a deposit (its "deposit" above 0): only then may a
// payment be a deposit.
bool tenancyTakesDeposit(const QJsonObject &tenancy);

// The payment type after a tenancy was picked: "rent" when the tenancy holds
// no deposit, else the type chosen so far.
QString paymentTypeAfterPick(const QString &current, const QJsonObject &tenancy);

// The body of a payment recorded on the payments page: the contract
// payment's body of a rental business with the note as typed, and no
// extension of the agreement.
QJsonObject tenancyPaymentBody(const QJsonValue &contractId, const PaymentEntry &entry, const QString &note);

} // namespace kivo
