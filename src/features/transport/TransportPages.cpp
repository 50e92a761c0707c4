// The pages of transport businesses, for the shell's menus: "Overview",
// "Sell / collect", "Fleet & trips" and "Reports".

#include "features/shell/PageRegistry.h"
#include "features/transport/TransportDashboard.h"
#include "features/transport/TransportOperationsScreen.h"
#include "features/transport/TransportReportsScreen.h"

namespace kivo {

void registerTransportPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("TransportDashboard"), [](const PageRequest &r) {
        return new TransportDashboard(r.state, r.spec.businessType.value_or(QString()));
    });
    pages.add(QStringLiteral("TransportOperationsScreen"), [](const PageRequest &r) {
        return new TransportOperationsScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("TransportReportsScreen"),
              [](const PageRequest &r) { return new TransportReportsScreen(r.state); });
}

} // namespace kivo
