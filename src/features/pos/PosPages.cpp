// The point of sale's page: the shell's "Sell" tab of shops and similar
// businesses. Other pages open it over themselves with openPosScreen.

#include "features/pos/PosScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerPosPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("PosScreen"), [](const PageRequest &r) { return new PosScreen(r.state); });
}

} // namespace kivo
