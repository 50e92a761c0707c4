/*
 * Registers "LoansScreen" with a builder that makes a new LoansScreen from the request's state.
 */
#include "features/lending/LoansScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerLendingPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("LoansScreen"), [](const PageRequest &r) { return new LoansScreen(r.state); });
}

} // namespace kivo
