#include "features/finance/FinanceEntriesScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerFinancePages(PageRegistry &pages)
{
    // "Transactions", "Expenses" and "Collections" of the finance businesses.
    pages.add(QStringLiteral("FinanceEntriesScreen"), [](const PageRequest &r) {
        return new FinanceEntriesScreen(r.state, r.spec.businessType.value_or(QString()),
                                        financeEntriesModeFrom(r.spec.argument));
    });
}

} // namespace kivo
