#include "features/services/ServiceBookingsScreen.h"
#include "features/services/ServiceCatalogScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The service menu and the appointments of service businesses.
void registerServicesPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ServiceCatalogScreen"), [](const PageRequest &r) { return new ServiceCatalogScreen(r.state); });
    pages.add(QStringLiteral("ServiceBookingsScreen"), [](const PageRequest &r) { return new ServiceBookingsScreen(r.state); });
}

} // namespace kivo
