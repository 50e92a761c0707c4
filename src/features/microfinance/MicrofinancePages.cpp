/*
 * Registers two page factories under string keys; each builds its screen from the PageRequest, and
 * only the operations screen also receives the openMenu callback.
 */
#include "features/microfinance/BorrowersScreen.h"
#include "features/microfinance/MicrofinanceOperationsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerMicrofinancePages(PageRegistry &pages)
{
    pages.add(QStringLiteral("BorrowersScreen"), [](const PageRequest &r) { return new BorrowersScreen(r.state); });
    pages.add(QStringLiteral("MicrofinanceOperationsScreen"), [](const PageRequest &r) {
        return new MicrofinanceOperationsScreen(r.state, r.openMenu);
    });
}

} // namespace kivo
