/*
 * Registers the "MoreScreen" page; its factory builds a new screen from the request's state.
 */
#include "features/more/MoreScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerMorePages(PageRegistry &pages)
{
    pages.add(QStringLiteral("MoreScreen"), [](const PageRequest &r) { return new MoreScreen(r.state); });
}

} // namespace kivo
