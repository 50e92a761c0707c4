#include "features/purchases/PurchasesScreen.h"

namespace kivo {

PurchasesScreen::PurchasesScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Purchases"), parent)
{
    setObjectName(QStringLiteral("purchasesScreen"));
}

} // namespace kivo
