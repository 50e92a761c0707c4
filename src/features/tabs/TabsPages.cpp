// The table pages of bars and restaurants, for the shell's menus: "My tables"
// (a waiter's own tables); the counter board opens the same list for all
// tables with the switch on.

#include "features/shell/PageRegistry.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"

namespace kivo {

void registerTabsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ServiceTabsAttendantScreen"), [](const PageRequest &r) {
        return new ServiceTabsAttendantScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(kServiceTabAddItemsPage, [](const PageRequest &r) {
        return new ServiceTabAddItemsScreen(r.state, r.spec.argument, r.spec.flag.value_or(false));
    });
}

} // namespace kivo
