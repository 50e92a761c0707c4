// The table pages of bars and restaurants, for the shell's menus: "My tables"
// (a waiter's own tables), "Counter" (the counter board; it opens the same
// list for all tables with the switch on) and the counter stations.

#include "features/shell/PageRegistry.h"
#include "features/tabs/ServiceCountersManageScreen.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "features/tabs/ServiceTabsCounterScreen.h"

namespace kivo {

void registerTabsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ServiceTabsAttendantScreen"), [](const PageRequest &r) {
        return new ServiceTabsAttendantScreen(r.state, r.spec.flag.value_or(false));
    });
    pages.add(kServiceTabAddItemsPage, [](const PageRequest &r) {
        return new ServiceTabAddItemsScreen(r.state, r.spec.argument, r.spec.flag.value_or(false));
    });
    pages.add(QStringLiteral("ServiceTabsCounterScreen"),
              [](const PageRequest &r) { return new ServiceTabsCounterScreen(r.state); });
    pages.add(QStringLiteral("ServiceCountersManageScreen"),
              [](const PageRequest &r) { return new ServiceCountersManageScreen(r.state); });
}

} // namespace kivo
