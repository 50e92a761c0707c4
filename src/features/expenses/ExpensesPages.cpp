#include "features/expenses/ExpensesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The expenses page, for the shell's "Expenses", "Expenditure" and "Property
// expenditure" menus.
void registerExpensesPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ExpensesScreen"), [](const PageRequest &r) { return new ExpensesScreen(r.state); });
}

} // namespace kivo
