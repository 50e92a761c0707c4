#pragma once

// The counter's payment question: how much money was received and how, or
// that the customer did not pay. Used by "Provide & take payment" and
// "Accept payment" on the counter board.

#include "core/PaymentMethods.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppState;
class Chip;
class PaymentMethodFields;

struct CounterPaymentRequest {
    QString title;
    QString confirmLabel;
    QString message;
    double balance = 0;
};

struct CounterPaymentResult {
    bool leaveUnpaid = false;
    QString amount;        // the trimmed field, commas kept; "0" when not paid
    QString paymentMethod; // the stored form; empty when not paid
};

// The dialog: chips "counterPayFull", "counterPayKeyIn", "counterPayNone",
// the field "counterPayAmount" (label "counterPayAmountLabel", hint
// "counterPayAmountHint", refusal "counterPayAmountError"), the method
// fields, "counterPayCancel" and "counterPayConfirm". An amount that is not
// above zero keeps the dialog open with the refusal under the field.
class CounterPaymentDialog : public QDialog {
    Q_OBJECT
public:
    CounterPaymentDialog(AppState &state, const CounterPaymentRequest &request, PaymentMethodConfig config,
                         QWidget *parent);

    const std::optional<CounterPaymentResult> &result() const { return m_result; }
    bool leaveUnpaid() const { return m_leaveUnpaid; }

private:
    // How the customer paid: the payment method fields, rebuilt when the category changes.
    void buildMethodSection();
    // The three choices: the full amount, an amount keyed in, or not paid.
    void buildChoiceChips(QWidget *content, QVBoxLayout *column);
    // The amount paid, its hint and why it cannot be taken.
    void buildAmountField(QWidget *content, QVBoxLayout *column);
    void chooseFull();
    void chooseKeyIn();
    void chooseNotPaid();
    void confirm();
    void refresh();

    AppState &m_state;
    CounterPaymentRequest m_request;
    PaymentMethodConfig m_config;
    QString m_category = QStringLiteral("cash");
    std::optional<QString> m_provider;
    bool m_leaveUnpaid = false;
    std::optional<CounterPaymentResult> m_result;

    Chip *m_full = nullptr;
    Chip *m_keyIn = nullptr;
    Chip *m_none = nullptr;
    QLabel *m_amountLabel = nullptr;
    QLineEdit *m_amount = nullptr;
    QLabel *m_amountHint = nullptr;
    QLabel *m_amountError = nullptr;
    QWidget *m_methodSection = nullptr;
    PaymentMethodFields *m_methods = nullptr;
    QPushButton *m_confirm = nullptr;
};

// Loads the business's payment methods, then asks. Nothing when the dialog
// is cancelled or the context is gone.
QCoro::Task<std::optional<CounterPaymentResult>> confirmCounterPayment(QWidget *context, AppState &state,
                                                                       CounterPaymentRequest request);

} // namespace kivo
