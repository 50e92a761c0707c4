/*
 * Registers the page builders of service businesses by name in the page registry, so each page is
 * created from a PageRequest when one is asked for, not at registration.
 */
#include "features/services/ServiceBookingsScreen.h"
#include "features/services/ServiceBusinessDashboard.h"
#include "features/services/ServiceSalesHub.h"
#include "features/services/ServiceCatalogScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The overview, the sell page, the service menu and the appointments of
// service businesses.
void registerServicesPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ServiceBusinessDashboard"), [](const PageRequest &r) {
        // A page spec without a business type gives the dashboard an empty string, so it has to
        // cope with one.
        return new ServiceBusinessDashboard(r.state, r.spec.businessType.value_or(QString()));
    });
    pages.add(QStringLiteral("ServiceSalesHub"), [](const PageRequest &r) { return new ServiceSalesHub(r.state); });
    pages.add(QStringLiteral("ServiceCatalogScreen"), [](const PageRequest &r) { return new ServiceCatalogScreen(r.state); });
    pages.add(QStringLiteral("ServiceBookingsScreen"), [](const PageRequest &r) { return new ServiceBookingsScreen(r.state); });
}

} // namespace kivo
