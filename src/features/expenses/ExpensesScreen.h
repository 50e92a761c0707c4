#pragma once

#include "core/PeriodRows.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

class QLabel;
class QListView;
class QMenu;
class QPushButton;

namespace kivo {

class ModuleApprovalAlerts;
class MoneyPageHeader;
class MyActivityPerformance;
class PeriodFilterBar;
class RecordListModel;

// The expenses page: the business's operating costs in a chosen period with
// their total, the owner's approval requests for expenses, the user's own
// expense activity and one card per expense. Anyone records an expense (kept
// on the device when the server cannot be reached); owners and managers edit
// and delete expenses (online only). Hotels and rental properties tie an
// expense to one of their properties.
//
// The whole list is loaded (role and business type from the business profile
// on every load) and the period only filters it on the device.
//
// Object names: "expensesHeader" (its amount "moneyPageHeaderAmount" and
// caption "moneyPageHeaderCaption"), "expensesPeriodBar" (chips
// "periodChip_<key>", "periodCustomChip"), "expensesList", "expensesEmptyCard",
// "newExpenseButton"; the row menu "expenseRowMenu" with "expenseEditAction"
// and "expenseDeleteAction"; the form fields "expenseProperty",
// "expenseCategory", "expenseDescription" and "expenseAmount".
class ExpensesScreen : public ShellPage {
    Q_OBJECT
public:
    explicit ExpensesScreen(AppState &state, QWidget *parent = nullptr);
    ~ExpensesScreen() override;

    const QList<QJsonObject> &loadedRows() const { return m_rows; }
    const QList<QJsonObject> &periodRows() const { return m_periodRows; }
    double periodTotal() const { return m_total; }
    bool canManage() const { return m_canManage; }
    const QString &businessType() const { return m_businessType; }
    const QList<QJsonObject> &properties() const { return m_properties; }
    const ListPeriod &period() const { return m_period; }

    void choosePeriod(const QString &periodKey);
    QCoro::Task<void> chooseCustomDates();
    // Records a new expense, or edits the given one.
    QCoro::Task<void> addExpense(std::optional<QJsonObject> row = std::nullopt);
    QCoro::Task<void> deleteExpense(QJsonObject row);
    // The menu of an expense (owners and managers); nullptr for anyone else.
    QMenu *openRowMenu(const QJsonObject &row, const QPoint &globalPos);

protected:
    QCoro::Task<void> load() override;

private:
    void showPeriod();

    ListPeriod m_period;
    bool m_canManage = false;
    QString m_businessType;
    QList<QJsonObject> m_properties;
    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_periodRows;
    double m_total = 0;
    MoneyPageHeader *m_header = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_caption = nullptr;
    PeriodFilterBar *m_periodBar = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    MyActivityPerformance *m_activity = nullptr;
    QListView *m_view = nullptr;
    RecordListModel *m_model = nullptr;
    QWidget *m_emptyCard = nullptr;
    QPushButton *m_newButton = nullptr;
};

} // namespace kivo
