#pragma once

#include "features/finance/FinanceRules.h"
#include "ui/ListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace kivo {

class CollectionsBoard;
class PeriodChooser;
class TransactionApprovalAlerts;

// The money-activity ledger of a finance business: its kept entries (money
// in and out) of one period and, where chosen, one branch, read from the
// device's kept finance list (refreshed in the background), so it works
// offline. One page serves three menus: "Transactions" (every entry),
// "Expenses" (expense entries, with the expenses approval banner) and a
// lender's "Collections" (the collections board instead of the list).
//
// Anyone records an entry (kept on the device and queued when the server
// cannot be reached); corrections and removals need the server, and a loan
// repayment is changed from its loan only. The owner reviews staff entries
// the server holds in the approval card at the top.
//
// Object names: "financeBranchSelector" (lenders), "financePeriodBar",
// "financeLedgerTitle", "listView" (rows), "entryRowMenu" with
// "entryEditAction" and "entryDeleteAction", "recordEntryButton", and on
// the board "recordRepaymentButton" and "recordFeePenaltyButton". The entry
// form: "entryType", "entryCategory" (chips "entryCategoryChip"),
// "entryDescription", "entryPerson", "entryAmount", "entryDate".
class FinanceEntriesScreen : public ListPage {
    Q_OBJECT
public:
    FinanceEntriesScreen(AppState &state, QString businessType, FinanceEntriesMode mode, QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }
    FinanceEntriesMode mode() const { return m_mode; }
    bool showsBoard() const { return isSmartCollections(m_businessType, m_mode); }
    // The ledger's rows and, on the board, the open loans, as last loaded.
    const QList<QJsonObject> &entries() const { return model()->rows(); }
    const QList<QJsonObject> &activeLoans() const { return m_activeLoans; }
    PeriodChooser *periodChooser() const { return m_period; }
    CollectionsBoard *board() const { return m_board; }
    TransactionApprovalAlerts *approvalCard() const { return m_approvalCard; }

    // The branch shared by the finance screens; none for all branches.
    std::optional<QString> selectedLocationId() const;
    void setSelectedLocationId(const std::optional<QString> &branchId);

    // The writes (each the top of a user action).
    QCoro::Task<void> addEntry();
    QCoro::Task<void> editEntry(QJsonObject entry);
    QCoro::Task<void> deleteEntry(QJsonObject entry);
    QCoro::Task<void> addFeeOrPenalty();

    // The category suggestions: defaults, the setup's and the used ones.
    QCoro::Task<QStringList> categorySuggestions();

    QMenu *openRowMenu(const QJsonObject &row, const QPoint &globalPos);

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;
    void rowsLoaded() override;

private:
    QCoro::Task<void> loadBranches();

    QString m_businessType;
    FinanceEntriesMode m_mode;
    PeriodChooser *m_period = nullptr;
    QComboBox *m_branch = nullptr;
    TransactionApprovalAlerts *m_approvalCard = nullptr;
    CollectionsBoard *m_board = nullptr;
    QList<QJsonObject> m_activeLoans;
    // The kept list as the last full load read it, and whether the next
    // load is a period switch that cuts it again.
    QList<QJsonObject> m_kept;
    bool m_keptRead = false;
    bool m_periodSwitch = false;
};

} // namespace kivo
