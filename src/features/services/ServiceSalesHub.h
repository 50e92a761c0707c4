#pragma once

#include "core/PaymentMethods.h"
#include "features/services/ServiceSaleRules.h"
#include "ui/ScreenGuard.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppDecoratedField;
class AppFormDialog;
class AppMoneySummary;
class PaymentMethodFields;
class RecordListModel;

// The content of the sale dialog of one service: the money summary, quantity,
// discount, the customer (a saved customer for a sale not paid in full),
// phone and WhatsApp number, staff, payment, amount paid and, for a debt
// sale, the promised payment date and a note. It keeps the draft and shows
// it after every change; "Complete sale" is enabled only while the sale can
// be completed.
//
// Object names: "serviceSaleSummary", "serviceSaleQuantity",
// "serviceSaleDiscount", "serviceSaleCustomerName", "serviceSaleCustomerRow",
// "serviceSalePhone", "serviceSaleWhatsappSwitch", "serviceSaleWhatsapp",
// "serviceSaleStaff", "serviceSalePaymentFields", "serviceSaleAmountPaid",
// "serviceSalePromisedDate", "serviceSaleNote".
class ServiceSaleForm : public QWidget {
    Q_OBJECT
public:
    ServiceSaleForm(AppState &state, QJsonObject service, PaymentMethodConfig config, QWidget *parent = nullptr);

    const ServiceSaleDraft &draft() const { return m_draft; }
    const QJsonObject &service() const { return m_service; }
    // The button that completes the sale; enabled by the form.
    void setCompleteButton(QPushButton *button);
    // A saved customer chosen with the picker.
    void customerPicked(const QJsonObject &customer);
    // Runs the saved-customer picker (set by the page).
    void setPickCustomer(std::function<void()> pick) { m_pickCustomer = std::move(pick); }
    // The line under a field (its error when it has one).
    QString supportTextOf(const QString &fieldName) const;
    // Valid while the form (and so its dialog and buttons) exists.
    ScreenGuard::Ticket ticket() const { return m_guard.ticket(); }

private:
    // The parts of the form, top to bottom.
    void buildAmountFields(QVBoxLayout *column);
    void buildCustomerFields(QVBoxLayout *column);
    void buildPaymentFields(QVBoxLayout *column);
    void buildDebtFields(QVBoxLayout *column);
    void refresh();
    void setAmountPaid(const QString &text);
    void categoryChosen(const QString &category);
    QCoro::Task<void> pickDate(ScreenGuard::Ticket ticket);

    AppState &m_state;
    QJsonObject m_service;
    PaymentMethodConfig m_config;
    ServiceSaleDraft m_draft;
    ScreenGuard m_guard{this};
    std::function<void()> m_pickCustomer;

    AppMoneySummary *m_summary = nullptr;
    QLineEdit *m_quantity = nullptr;
    AppDecoratedField *m_discountField = nullptr;
    QLineEdit *m_discount = nullptr;
    AppDecoratedField *m_nameField = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_customerRow = nullptr;
    QLineEdit *m_phone = nullptr;
    QCheckBox *m_whatsappSwitch = nullptr;
    AppDecoratedField *m_whatsappField = nullptr;
    QLineEdit *m_whatsapp = nullptr;
    QLineEdit *m_staff = nullptr;
    PaymentMethodFields *m_payment = nullptr;
    QLineEdit *m_amountPaid = nullptr;
    QWidget *m_debtBox = nullptr;
    QPushButton *m_date = nullptr;
    QLineEdit *m_note = nullptr;
    QPushButton *m_complete = nullptr;
};

// The sell page of a service business: one card per service of the menu with
// its price (pressing it sells the service), and a card that opens the point
// of sale for stock products. Selling a service is online only: a failed sale
// is reported and nothing is kept.
//
// Object names: the list of services "serviceSaleList", its empty card
// "serviceSaleEmptyCard", the stock products card "sellProductsCard"; the
// dialog "serviceSaleDialog" (see ServiceSaleForm) with its buttons
// "dialogConfirmButton" ("Complete sale") and "dialogCancelButton"; the
// saved-customer picker "serviceCustomerPicker".
class ServiceSalesHub : public ShellPage {
    Q_OBJECT
public:
    explicit ServiceSalesHub(AppState &state, QWidget *parent = nullptr);
    ~ServiceSalesHub() override;

    RecordListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    // The form of the sale dialog while it is open (nullptr otherwise).
    ServiceSaleForm *saleForm() const { return m_form; }

    // Runs the sale of one service: its dialog, then the sale.
    QCoro::Task<void> sellService(QJsonObject service);
    // The saved-customer picker of the open dialog.
    QCoro::Task<void> pickCustomer();
    // Opens the point of sale for stock products as a sub-screen.
    QCoro::Task<void> openProducts();

protected:
    QCoro::Task<void> load() override;

private:
    // The confirmed sale on the write road, its dialog waiting until it ends.
    QCoro::Task<void> completeSale(AppFormDialog *dialog, ServiceSaleForm *form, QPushButton *complete,
                                   QPushButton *cancel, QJsonObject service, ServiceSaleDraft draft);

    RecordListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    // The open sale dialog's form; none when no dialog is open.
    ServiceSaleForm *m_form = nullptr;
};

} // namespace kivo
