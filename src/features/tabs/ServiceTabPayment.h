#pragma once

// The counter's payment dialog of a table: the amount received (starting at
// the balance) and the payment method, credit left out.

#include "core/PaymentMethods.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// What the counter keyed in: the amount's text (trimmed, not yet checked)
// and the payment method in its stored form.
struct TabPaymentChoice {
    QString amount;
    QString method;
};

// Shows the "Accept payment" dialog ("tabPaymentDialog", with the amount
// field "tabPaymentAmount" and the actions "tabPaymentCancel" and
// "tabPaymentAccept"). Nothing when it is cancelled or dismissed.
QCoro::Task<std::optional<TabPaymentChoice>> askTabPayment(QWidget *context, AppState &state, PaymentMethodConfig config,
                                                           QString initialAmount);

} // namespace kivo
