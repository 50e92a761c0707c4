#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {

class ModuleApprovalAlerts;

// The loans of a microfinance business grouped by borrower (of the chosen
// branch or of all), with disbursing a new loan, recording repayments, the
// loan sheets and the penalty and reminder settings.
class LoansScreen : public ShellPage {
    Q_OBJECT
public:
    explicit LoansScreen(AppState &state, QWidget *parent = nullptr);

    // The borrower groups shown now (display order).
    QList<QList<QJsonObject>> shownGroups() const;
    RecordTileView *cardList() const { return m_list; }

    // The actions behind the screen's buttons (each already caught at its top
    // when started from a button).
    QCoro::Task<void> addLoan();
    QCoro::Task<void> pay(QJsonObject loan, std::optional<QList<QJsonObject>> siblings);
    QCoro::Task<void> configurePenalties();

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> loadBranches();
    void showGroups();
    void openGroup(const QJsonObject &row);
    std::optional<QString> selectedLocationId() const;
    void setSelectedLocationId(const std::optional<QString> &branchId);

    QList<QJsonObject> m_loans;
    ModuleApprovalAlerts *m_approvals = nullptr;
    QComboBox *m_branch = nullptr;
    RecordTileView *m_list = nullptr;
    RecordListModel *m_model = nullptr;
    QPushButton *m_newLoan = nullptr;
};

} // namespace kivo
