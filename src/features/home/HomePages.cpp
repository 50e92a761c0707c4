/*
 * Registers "Dashboard" with a builder that makes a new DashboardPage from the request's state.
 */
#include "features/home/DashboardPage.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerHomePages(PageRegistry &pages)
{
    pages.add(QStringLiteral("Dashboard"), [](const PageRequest &r) { return new DashboardPage(r.state); });
}

} // namespace kivo
