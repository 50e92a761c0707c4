#include "features/microfinance/BorrowersScreen.h"
#include "features/microfinance/MicrofinanceDashboard.h"
#include "features/microfinance/MicrofinanceOperationsScreen.h"
#include "features/shell/PageRegistry.h"

#include "core/ShellMenus.h"
#include "core/TextLookup.h"

namespace kivo {

void registerMicrofinancePages(PageRegistry &pages)
{
    pages.add(QStringLiteral("BorrowersScreen"), [](const PageRequest &r) { return new BorrowersScreen(r.state); });
    pages.add(QStringLiteral("MicrofinanceOperationsScreen"), [](const PageRequest &r) {
        return new MicrofinanceOperationsScreen(r.state, r.openMenu);
    });
    // The finance overview: a microfinance business gets its own dashboard;
    // the other finance types keep the placeholder until their overview exists.
    pages.add(QStringLiteral("FinanceDashboard"), [](const PageRequest &r) -> QWidget * {
        if (r.spec.businessType == QLatin1String("microfinance")) {
            auto *page = new MicrofinanceDashboard(r.state, r.openMenu);
            page->setObjectName(r.spec.page); // the finance overview of this business
            return page;
        }
        auto *page = new ShellPlaceholderPage(businessNavLabel(r.state, r.label), r.spec, r.openMenu);
        page->setNote(kivo::tr(r.state, QStringLiteral("not_built_yet")));
        return page;
    });
}

} // namespace kivo
