#include "features/services/ServiceCatalogScreen.h"

namespace kivo {

ServiceCatalogScreen::ServiceCatalogScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Services"), parent)
{
    setObjectName(QStringLiteral("serviceCatalogScreen"));
}

} // namespace kivo
