/*
 * Registers the builder of the business setup page under its name; a request without a business
 * type gets an empty one.
 */
#include "features/setup/BusinessSetupScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

void registerSetupPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("BusinessSetupScreen"), [](const PageRequest &request) -> QWidget * {
        return new BusinessSetupScreen(request.state, request.spec.businessType.value_or(QString()));
    });
}

} // namespace kivo
