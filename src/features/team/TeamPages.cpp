/*
 * Registers a factory that builds a fresh TeamMonitorScreen from each request's state, without
 * passing a registry.
 */
#include "features/shell/PageRegistry.h"
#include "features/team/TeamMonitorScreen.h"

namespace kivo {

void registerTeamPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("TeamMonitorScreen"), [](const PageRequest &r) { return new TeamMonitorScreen(r.state); });
}

} // namespace kivo
