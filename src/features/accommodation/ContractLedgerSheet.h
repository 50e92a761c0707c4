#pragma once

// A contract's cash history sheet: its body (the total received, one card
// per payment with its delete button, and the month coverage; shown again
// when a reversal changed it) and the sheet over the contracts page.

#include <QJsonObject>
#include <QJsonValue>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include "ui/ScreenGuard.h"

#include <functional>
#include <memory>

class QLabel;

namespace kivo {

class AppState;
struct LedgerReversal;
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
    // Valid while the view exists.
    ScreenGuard::Ticket ticket() const { return m_guard.ticket(); }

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
    ScreenGuard m_guard{this};
};

// The cash history sheet of a contract over a page ("contractLedgerSheet"):
// its payments, each with a delete button that reverses it on the server
// (one confirmation, one reversal), its month coverage and the rent history
// export ("contractLedgerExport"). Held by a shared pointer for as long as
// the sheet, its reversals or its export run.
class ContractLedgerSheet {
public:
    // reloadPage runs while the page is open, when a reversal changed the
    // ledger and the sheet has closed.
    ContractLedgerSheet(QWidget *page, AppState &state, ScreenGuard::Ticket pageOpen, std::function<void()> reloadPage);

    // Reads the contract's ledger (a failure throws to the action's top),
    // shows the sheet until it closes, then the export when it was asked for.
    static QCoro::Task<void> show(std::shared_ptr<ContractLedgerSheet> sheet, QJsonObject contract);

private:
    static QCoro::Task<void> deletePayment(std::shared_ptr<ContractLedgerSheet> sheet, QJsonObject payment);
    QCoro::Task<void> exportHistory();
    // Asks before a payment is deleted, over the sheet while it is open.
    QCoro::Task<bool> confirmDelete(QString money);
    // The ledger after the server took a reversal: shown again, told.
    void showReversed(const QString &paymentId, const LedgerReversal &done, const QString &money);

    QWidget *m_page;
    AppState &m_state;
    ScreenGuard::Ticket m_pageOpen;
    std::function<void()> m_reloadPage;
    QString m_language;
    QJsonObject m_contract;
    QString m_contractId;
    QJsonObject m_ledger;
    QString m_currency;
    // A reversal succeeded: the contract list is reloaded once the sheet closes.
    bool m_changed = false;
    bool m_closed = false;
    // Payments whose reversal runs now: one confirmation, one reversal.
    QSet<QString> m_reversing;
    ContractLedgerView *m_view = nullptr;
    ScreenGuard::Ticket m_viewShown; // the view, and the sheet it is in, exist
    QWidget *m_sheet = nullptr;
};

} // namespace kivo
