#pragma once

#include "features/finance/FinanceRules.h"
#include "ui/PeriodListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>


namespace kivo {

class FinanceBranchChooser;
class TransactionApprovalAlerts;

// The money-activity ledger of a finance business: its kept entries (money
// in and out) of one period and, where chosen, one branch, read from the
// device's kept finance list (refreshed in the background), so it works
// offline. One page serves "Transactions" (every entry), "Expenses" (expense
// entries, with the expenses approval banner) and a group's "Collections"
// (a lender's "Collections" is the collections page, CollectionsScreen). A
// period or branch change cuts the list read at the load again; it reads
// nothing.
//
// Anyone records an entry (kept on the device and queued when the server
// cannot be reached); corrections and removals need the server, and a loan
// repayment is changed from its loan only. The owner reviews staff entries
// the server holds in the approval card at the top.
//
// Object names: "financeBranchSelector" (lenders), "financePeriodBar",
// "financeLedgerTitle", "financeList" (rows), "financeEmptyCard",
// "entryRowMenu" with "entryEditAction" and "entryDeleteAction",
// "recordEntryButton". The entry form: "entryType", "entryCategory" (chips
// "entryCategoryChip"), "entryDescription", "entryPerson", "entryAmount",
// "entryDate".
class FinanceEntriesScreen : public PeriodListPage {
    Q_OBJECT
public:
    FinanceEntriesScreen(AppState &state, QString businessType, FinanceEntriesMode mode, QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }
    FinanceEntriesMode mode() const { return m_mode; }
    // The entries of the period (and branch) as shown.
    const QList<QJsonObject> &entries() const { return periodRows(); }
    TransactionApprovalAlerts *approvalCard() const { return m_approvalCard; }

    // The branch shared by the finance screens; none for all branches.
    std::optional<QString> selectedLocationId() const;

    // The writes (each the top of a user action).
    QCoro::Task<void> addEntry();
    QCoro::Task<void> editEntry(QJsonObject entry);
    QCoro::Task<void> deleteEntry(QJsonObject entry);

    // The category suggestions: defaults, the setup's and the used ones.
    QCoro::Task<QStringList> categorySuggestions();

protected:
    QCoro::Task<JsonRows> loadRowSet() override;
    RecordTile present(const QJsonObject &row) const override;
    bool accepts(const QJsonObject &row) const override;
    bool acceptsRow(int sourceRow) const override;
    bool allowsRowMenu(const QJsonObject &row) const override;
    void rowsLoaded() override;

private:
    QString m_businessType;
    FinanceEntriesMode m_mode;
    FinanceBranchChooser *m_branch = nullptr;
    TransactionApprovalAlerts *m_approvalCard = nullptr;
    // The entry types and the branch the list keeps (its days are the period's).
    LedgerFilter m_filter;
};

} // namespace kivo
