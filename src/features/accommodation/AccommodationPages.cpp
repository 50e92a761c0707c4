// The pages of hotel and rental businesses, for the shell's menus: "Hotels"
// or "Properties", "Rooms" or "Units", and "Bookings" or "Tenancies".

#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "features/accommodation/AccommodationSalesHub.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerAccommodationPages(PageRegistry &pages)
{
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
}

} // namespace kivo
