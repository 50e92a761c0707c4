#include "features/catalog/CatalogScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The product catalogue, for the shell's "Products" page and the service
// menu's "Manage Products".
void registerCatalogPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("CatalogScreen"), [](const PageRequest &r) { return new CatalogScreen(r.state); });
}

} // namespace kivo
