#include "features/finance/FinanceEntriesScreen.h"
#include "features/finance/FinanceLocationsScreen.h"
#include "features/finance/FinanceReportsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerFinancePages(PageRegistry &pages)
{
    // "Transactions", "Expenses" and "Collections" of the finance businesses.
    pages.add(QStringLiteral("FinanceEntriesScreen"), [](const PageRequest &r) {
        return new FinanceEntriesScreen(r.state, r.spec.businessType.value_or(QString()),
                                        financeEntriesModeFrom(r.spec.argument));
    });
    // "Branches": the finance locations of the business.
    pages.add(QStringLiteral("FinanceLocationsScreen"),
              [](const PageRequest &r) { return new FinanceLocationsScreen(r.state); });
    // "Reports" of the finance businesses.
    pages.add(QStringLiteral("FinanceReportsScreen"), [](const PageRequest &r) {
        return new FinanceReportsScreen(r.state, r.spec.businessType.value_or(QString()));
    });
}

} // namespace kivo
