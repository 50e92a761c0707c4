#pragma once

// The form of a payment of a booking or tenancy: the amount and, for rent,
// the months it pays (each filled from the other at the monthly rent), what
// it is for when the tenancy asks a deposit, the method, the day, the first
// rent month and whether it extends the agreement. Its rules are plain
// functions in ContractFormRules.h and ContractRules.h.

#include "ui/AppForm.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;

namespace kivo {

class AppState;
struct PaymentEntry;
struct PaymentMethodChoice;
struct PaymentMethodConfig;

// Object names: "contractPaymentForm" with "paymentAmount", "paymentMonths",
// "paymentType", the method fields, "paymentDate", "paymentCoverageHint",
// "paymentFirstMonth" and "paymentExtend".
class RentPaymentForm : public AppForm {
    Q_OBJECT
public:
    RentPaymentForm(AppState &state, bool hotelMode, QJsonObject contract, const PaymentMethodConfig &config,
                    QWidget *parent);
    ~RentPaymentForm() override;

    // The payment's write: kept with its contract when the contract waits to
    // sync. One operation id per form.
    FormWriteBuild write();
    // What a refused payment shows in the open form.
    FormRefusalText refusal() const;

private:
    void addRentFields(AppState &state);
    void fieldChangedTo(const QString &name);
    void showRentRows();
    void showHint();
    void setLine(const QString &name, const QString &text);
    PaymentEntry entry() const;

    const bool m_hotel;
    const QString m_language;
    const QString m_currency;
    const QJsonObject m_contract;
    const QString m_occupant;
    const double m_rate;
    const QString m_operationId;
    const QString m_id;
    const bool m_contractQueued;
    std::shared_ptr<PaymentMethodChoice> m_method;
    QString m_type = QStringLiteral("rent");
    bool m_quiet = false; // the form itself is changing a field
    QLabel *m_hint = nullptr;
    QCheckBox *m_extend = nullptr;
};

} // namespace kivo
