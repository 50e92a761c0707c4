#include "features/purchases/PurchasesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The purchases page, for the shell's "Purchases" menu.
void registerPurchasesPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("PurchasesScreen"), [](const PageRequest &r) { return new PurchasesScreen(r.state); });
}

} // namespace kivo
