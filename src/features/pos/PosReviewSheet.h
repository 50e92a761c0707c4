#pragma once

#include "ui/ScreenGuard.h"

#include <QCoroTask>

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppDecoratedField;
class PaymentMethodFields;
class PosScreen;

// The review of a sale, shown in a bottom sheet over the point of sale: the
// customer (or a saved customer for a credit sale), tax number, discount,
// payment, amount received, the credit details, the lines with their
// quantity controls and the totals, with Go Back and Confirm Sale pinned at
// the bottom. It works on the screen's cart and inputs directly, so what is
// typed here stays when the sheet closes, and it follows every change of the
// cart or the products while it is open.
//
// Object names: "reviewCustomerRow", "reviewCustomerWarning",
// "reviewCustomerName", "reviewTaxNumber", "reviewDiscount",
// "reviewPaymentFields", "reviewReceived", "reviewChangeLine",
// "reviewCreditInfo", "reviewPhone", "reviewPromisedDate", "reviewCreditNote",
// "reviewEmptyLines", "reviewSubtotal", "reviewDiscountLine", "reviewTotal",
// "reviewGoBack", "reviewConfirm"; per line "reviewLineReduce_<id>",
// "reviewLineQuantity_<id>", "reviewLineAdd_<id>", "reviewLineRemove_<id>",
// "reviewLineText_<id>".
class PosReviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit PosReviewSheet(PosScreen *screen);

    // Readies the screen's inputs (payment methods, the amount received) and
    // opens the review over the screen; true when the sale was confirmed.
    static QCoro::Task<bool> review(PosScreen *screen);

    // Recomputes every figure and follows the cart's lines.
    void rebuild();
    // Shows the screen's inputs in the fields (after a customer was picked).
    void loadInputs();

    QPushButton *confirmButton() const { return m_confirm; }
    // Valid while the sheet exists.
    ScreenGuard::Ticket ticket() const { return m_guard.ticket(); }
    // The line under a field (its error when it has one).
    QString supportTextOf(const QString &fieldName) const;

protected:
    // The confirm button takes the focus, so Enter confirms at once.
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *body, QVBoxLayout *column);
    void buildCustomerFields(QWidget *body, QVBoxLayout *column);
    void buildPaymentFields(QWidget *body, QVBoxLayout *column);
    void buildCreditFields(QWidget *body, QVBoxLayout *column);
    void buildLinesAndTotals(QWidget *body, QVBoxLayout *column);
    QHBoxLayout *buildButtons();
    QString t(const char *key) const;
    void buildLines();
    void updateLines();
    void categoryChosen(const QString &category);
    void discountTyped(const QString &text);
    void pickDate();
    void setReceivedText(const QString &text);
    // The saved customer of a credit sale, chosen into the screen's inputs.
    static QCoro::Task<void> pickSavedCustomer(PosScreen *screen);

    // The point of sale this review works on, while it exists: the sheet sits
    // in the window's overlay and may outlive the page by a moment.
    PosScreen *screen() const { return m_screenAlive ? m_screenPage : nullptr; }

    PosScreen *const m_screenPage;
    const ScreenGuard::Ticket m_screenAlive;
    // Tickets for callbacks and awaits that outlive a call: invalid once the sheet is gone.
    ScreenGuard m_guard{this};
    QPushButton *m_customerRow = nullptr;
    QLabel *m_customerWarning = nullptr;
    AppDecoratedField *m_nameField = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_tax = nullptr;
    AppDecoratedField *m_discountField = nullptr;
    QLineEdit *m_discount = nullptr;
    QWidget *m_paymentBox = nullptr;
    PaymentMethodFields *m_payment = nullptr;
    AppDecoratedField *m_receivedField = nullptr;
    QLineEdit *m_received = nullptr;
    QLabel *m_changeLine = nullptr;
    QWidget *m_creditBox = nullptr;
    QLineEdit *m_phone = nullptr;
    QPushButton *m_date = nullptr;
    QLineEdit *m_note = nullptr;
    QWidget *m_lines = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QLabel *m_emptyLines = nullptr;
    QStringList m_lineIds;
    QLabel *m_subtotal = nullptr;
    QLabel *m_discountLine = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace kivo
