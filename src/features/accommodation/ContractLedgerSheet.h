#pragma once

// The body of a contract's cash history sheet: the total received, one card
// per payment (with its delete button), and the month coverage. It shows a
// ledger and shows it again when a reversal changed it.

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;

namespace kivo {

class RecordListModel;
class RecordTileView;

// Object names: "ledgerTotal", the painted lists "ledgerPayments" and
// "ledgerMonths", and their empty texts "ledgerPaymentsEmpty" and
// "ledgerMonthsEmpty".
class ContractLedgerView : public QWidget {
    Q_OBJECT
public:
    ContractLedgerView(const QString &language, const QString &currency, QWidget *parent = nullptr);

    void showLedger(const QJsonObject &ledger);
    RecordListModel *payments() const { return m_payments; }
    RecordListModel *months() const { return m_months; }

Q_SIGNALS:
    // The delete button of a payment's card was pressed.
    void deleteAsked(const QJsonObject &payment);

private:
    QString m_language;
    QString m_currency;
    QJsonValue m_start;
    QLabel *m_total = nullptr;
    RecordListModel *m_payments = nullptr;
    RecordTileView *m_paymentList = nullptr;
    QLabel *m_paymentsEmpty = nullptr;
    RecordListModel *m_months = nullptr;
    RecordTileView *m_monthList = nullptr;
    QLabel *m_monthsEmpty = nullptr;
};

// What a cash history holds while its sheet is open and until its export
// has finished.
struct LedgerSheetState {
    QJsonObject contract;
    QString contractId;
    QJsonObject ledger;
    QString currency;
    // A reversal succeeded: the contract list is reloaded once the sheet closes.
    bool changed = false;
    bool closed = false;
    // Payments whose reversal runs now: one confirmation, one reversal.
    QSet<QString> reversing;
    QPointer<ContractLedgerView> view;
    QPointer<QWidget> sheet;
};

} // namespace kivo
