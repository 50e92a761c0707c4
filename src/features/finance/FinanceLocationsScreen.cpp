#include "features/finance/FinanceLocationsScreen.h"

namespace kivo {

FinanceLocationsScreen::FinanceLocationsScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Branches"), parent)
{
    setObjectName(QStringLiteral("financeLocationsScreen"));
}

} // namespace kivo
