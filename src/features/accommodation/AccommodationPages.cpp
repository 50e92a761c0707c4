// The pages of hotel and rental businesses, for the shell's menus:
// "Overview", "Hotels" or "Properties", "Rooms" or "Units", "Bookings" or
// "Tenancies", "Sell", "Reports", and the rental payments the overview opens.

#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationDashboard.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "features/accommodation/AccommodationSalesHub.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerAccommodationPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("AccommodationDashboard"), [](const PageRequest &r) {
        return new AccommodationDashboard(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("PropertiesScreen"), [](const PageRequest &r) {
        return new PropertiesScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("AccommodationUnitsScreen"), [](const PageRequest &r) {
        return new AccommodationUnitsScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("AccommodationReportsScreen"), [](const PageRequest &r) {
        return new AccommodationReportsScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("AccommodationContractsScreen"), [](const PageRequest &r) {
        return new AccommodationContractsScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("AccommodationSalesHub"), [](const PageRequest &r) {
        return new AccommodationSalesHub(r.state, r.spec.flag.value_or(false));
    });
    // No menu of its own: the overview opens it.
    pages.add(QStringLiteral("AccommodationPaymentsScreen"), [](const PageRequest &r) {
        return new AccommodationPaymentsScreen(r.state, r.spec.flag.value_or(false));
    });
}

} // namespace kivo
