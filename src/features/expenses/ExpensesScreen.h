#pragma once

#include "ui/PeriodListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace kivo {

// The expenses page: the business's operating costs in a chosen period with
// their total, the owner's approval requests for expenses, the user's own
// expense activity and one tile per expense (a period list). Anyone records
// an expense (kept on the device when the server cannot be reached); owners
// and managers edit and delete expenses (online only). Hotels and rental
// properties tie an expense to one of their properties.
//
// The whole list is loaded (role and business type from the business profile
// on every load) and the period only filters it on the device.
//
// Object names: "expensesHeader", "expensesPeriodBar", "expensesList",
// "expensesEmptyCard" (see PeriodListPage), "newExpenseButton"; the row menu
// "expenseRowMenu" with "expenseEditAction" and "expenseDeleteAction"; the
// form's fields (ExpenseForm.h).
class ExpensesScreen : public PeriodListPage {
    Q_OBJECT
public:
    explicit ExpensesScreen(AppState &state, QWidget *parent = nullptr);

    bool canManage() const { return m_canManage; }
    const QString &businessType() const { return m_businessType; }
    const QList<QJsonObject> &properties() const { return m_properties; }

    // Records a new expense, or edits the given one.
    QCoro::Task<void> addExpense(std::optional<QJsonObject> row = std::nullopt);
    QCoro::Task<void> deleteExpense(QJsonObject row);

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;
    bool allowsRowMenu(const QJsonObject &) const override { return m_canManage; }

private:
    bool m_canManage = false;
    QString m_businessType;
    QList<QJsonObject> m_properties;
};

} // namespace kivo
