// The business reports page of shops, food and service businesses ("Reports").

#include "features/reports/ReportsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerReportsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ReportsScreen"), [](const PageRequest &r) { return new ReportsScreen(r.state); });
}

} // namespace kivo
