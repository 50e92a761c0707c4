#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

namespace kivo {

class CollectionsBoard;
class FinanceBranchChooser;
class PeriodChooser;
class TransactionApprovalAlerts;

// A lender's "Collections": the collections board of the chosen period and
// branch (what was collected today and this week, the borrowers due, the
// recent collection entries), the owner's approval card, and Record
// repayment (a borrower's loans chosen, then the repayment) and Record fee /
// penalty under the page. It reads the kept entries and loans once per
// load: a period or branch change shows the board again from them.
//
// Object names: "CollectionsScreen" (the shell names it after the menu's
// page class, "FinanceEntriesScreen"), "financeBranchSelector",
// "financePeriodBar", "collectionsBoard" (see CollectionsBoard),
// "recordRepaymentButton", "recordFeePenaltyButton".
class CollectionsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit CollectionsScreen(AppState &state, QWidget *parent = nullptr);

    CollectionsBoard *board() const { return m_board; }
    PeriodChooser *periodChooser() const { return m_period; }
    TransactionApprovalAlerts *approvalCard() const { return m_approvalCard; }

    // The actions under the page (each the top of a user action).
    QCoro::Task<void> recordRepayment();
    QCoro::Task<void> recordFeeOrPenalty();

protected:
    QCoro::Task<void> load() override;

private:
    void showBoard();
    QCoro::Task<void> collectFrom(QList<QJsonObject> loans);

    FinanceBranchChooser *m_branch = nullptr;
    PeriodChooser *m_period = nullptr;
    TransactionApprovalAlerts *m_approvalCard = nullptr;
    CollectionsBoard *m_board = nullptr;
    // The kept entries and loans as the last load read them.
    QList<QJsonObject> m_entries;
    QList<QJsonObject> m_loans;
};

} // namespace kivo
