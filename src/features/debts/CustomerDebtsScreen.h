#pragma once

#include "ui/ShellPage.h"

#include <QPointer>
#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class AppForm;
class ModuleApprovalAlerts;
class MyActivityPerformance;
class RecordListModel;
class StatusFilterBar;
class Surface;
enum class FormOutcome;

// The business's customer debts: a header with what is owed, the owner's
// approval banner, the user's own collections, status chips ("All unpaid",
// "Overdue", "Paid", "All records"), the debts as painted tiles and the
// chosen debt's card: its amounts, promised date, note, history, and the
// payment and follow-up actions. A payment works without a connection (on
// the device, through the sync queue); a follow-up needs the server.
//
// Object names: "debtsHeaderCard", "debtsOutstanding", "debtsSummaryLine",
// the chips "statusChip_open", "statusChip_overdue", "statusChip_paid",
// "statusChip_all", the list "debtList", "debtsEmpty"; the card "debtCard"
// with "debtCustomerName", "debtCustomerPhone", "debtStatusChip",
// "debtOriginalAmount", "debtPaidSoFar", "debtStillOwed", "debtPromisedDate",
// "debtNote", "debtAddPaymentButton", "debtFollowUpButton",
// "debtHistoryToggle" and "debtHistoryList"; the payment dialog's fields
// "debtPaymentAmountField", "debtPaymentNoteField"; the follow-up dialog's
// "debtFollowUpNoteField", "debtFollowUpDateField".
class CustomerDebtsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit CustomerDebtsScreen(AppState &state, QWidget *parent = nullptr);
    ~CustomerDebtsScreen() override;

    // The status filter: "open" (the first), "overdue", "paid" or "all".
    const QString &statusFilter() const { return m_filter; }
    // Sets the filter and loads again (also for the filter already chosen).
    void refresh(const QString &status);
    // The latest list: {summary, debts}.
    const QJsonObject &debtList() const { return m_list; }
    QList<QJsonObject> debts() const;
    // The debt whose card is shown (empty when none).
    QJsonObject selectedDebt() const;
    void selectDebt(const QString &id);

    QCoro::Task<void> recordPayment(QJsonObject debt);
    QCoro::Task<void> followUp(QJsonObject debt);
    // The dialog while a payment or follow-up is asked for (nullptr otherwise).
    AppForm *openDialog() const { return m_dialog.data(); }

protected:
    QCoro::Task<void> load() override;

private:
    // The parts of the page: the header box, the debt list and the chosen debt's card.
    QWidget *buildTop();
    QWidget *buildDebtList(QWidget *body);
    QWidget *buildCard(QWidget *body);
    void buildHistory(QVBoxLayout *card);
    void showCard();
    // Shows a loaded (or locally merged) list: the header's figures, the rows and the card.
    void showList(const QJsonObject &list);
    QString money(const QJsonValue &amount) const;
    // The local date a debt's overdue state is judged on.
    QDate today() const;

    QString m_filter = QStringLiteral("open");
    QJsonObject m_list;
    QString m_selectedId;
    QPointer<AppForm> m_dialog;

    QLabel *m_outstanding = nullptr;
    QLabel *m_summaryLine = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    MyActivityPerformance *m_activity = nullptr;
    StatusFilterBar *m_filterBar = nullptr;
    RecordListModel *m_model = nullptr;
    QListView *m_view = nullptr;

    Surface *m_card = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_chip = nullptr;
    QLabel *m_original = nullptr;
    QLabel *m_paid = nullptr;
    QLabel *m_owed = nullptr;
    QLabel *m_promised = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_payButton = nullptr;
    QPushButton *m_followButton = nullptr;
    QPushButton *m_historyToggle = nullptr;
    RecordListModel *m_history = nullptr;
    QListView *m_historyView = nullptr;
};

} // namespace kivo
