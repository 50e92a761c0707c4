#include "features/finance/CollectionsScreen.h"
#include "features/finance/FinanceDashboard.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/finance/FinanceLocationsScreen.h"
#include "features/finance/FinanceReportsScreen.h"
#include "features/finance/FinanceSetupScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerFinancePages(PageRegistry &pages)
{
    // "Transactions", "Expenses" and "Collections" of the finance businesses;
    // a lender's "Collections" is the collections board, a page of its own.
    pages.add(QStringLiteral("FinanceEntriesScreen"), [](const PageRequest &r) -> QWidget * {
        const QString type = r.spec.businessType.value_or(QString());
        const FinanceEntriesMode mode = financeEntriesModeFrom(r.spec.argument);
        if (isSmartCollections(type, mode)) {
            auto *page = new CollectionsScreen(r.state);
            page->setObjectName(r.spec.page); // the page of the menu's page class
            return page;
        }
        return new FinanceEntriesScreen(r.state, type, mode);
    });
    // "Branches": the finance locations of the business.
    pages.add(QStringLiteral("FinanceLocationsScreen"),
              [](const PageRequest &r) { return new FinanceLocationsScreen(r.state); });
    // "Reports" of the finance businesses.
    pages.add(QStringLiteral("FinanceReportsScreen"), [](const PageRequest &r) {
        return new FinanceReportsScreen(r.state, r.spec.businessType.value_or(QString()));
    });
    // The "Overview" of the finance businesses: a lender's own dashboard,
    // the generic overview for every other type.
    pages.add(QStringLiteral("FinanceDashboard"), [](const PageRequest &r) -> QWidget * {
        ShellPage *page = FinanceDashboard::create(r.state, r.spec.businessType.value_or(QString()), r.openMenu);
        page->setObjectName(r.spec.page); // the finance overview of this business
        return page;
    });
    // Pushed by Business setup.
    pages.add(QStringLiteral("FinanceSetupScreen"), [](const PageRequest &r) {
        return new FinanceSetupScreen(r.state, r.spec.businessType.value_or(QString()));
    });
}

} // namespace kivo
