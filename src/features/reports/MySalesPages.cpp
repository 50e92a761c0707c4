#include "features/reports/MySalesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The seller's own sales, a counter's collections or the business overview,
// for the shell's "My sales" menu.
void registerMySalesPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("MySalesScreen"), [](const PageRequest &r) { return new MySalesScreen(r.state); });
}

} // namespace kivo
