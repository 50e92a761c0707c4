#include "features/shell/PageRegistry.h"
#include "features/stock/RezorScreen.h"

namespace kivo {

// The stock page, for the shell's "Revaz" menu.
void registerStockPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("RezorScreen"), [](const PageRequest &r) { return new RezorScreen(r.state); });
}

} // namespace kivo
