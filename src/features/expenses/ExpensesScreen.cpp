#include "features/expenses/ExpensesScreen.h"

namespace kivo {

ExpensesScreen::ExpensesScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Expenses"), parent)
{
    setObjectName(QStringLiteral("expensesScreen"));
}

} // namespace kivo
