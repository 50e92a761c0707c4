#include "features/debts/CustomerDebtsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The customer debts page, for the shell's "Customer debts" menu.
void registerDebtsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("CustomerDebtsScreen"), [](const PageRequest &r) { return new CustomerDebtsScreen(r.state); });
}

} // namespace kivo
