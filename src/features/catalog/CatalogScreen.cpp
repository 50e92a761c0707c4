#include "features/catalog/CatalogScreen.h"

namespace kivo {

CatalogScreen::CatalogScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Products"), parent)
{
    setObjectName(QStringLiteral("catalogScreen"));
}

} // namespace kivo
