#include "features/debts/CustomerDebtsScreen.h"

namespace kivo {

CustomerDebtsScreen::CustomerDebtsScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Customer debts"), parent)
{
    setObjectName(QStringLiteral("customerDebtsScreen"));
}

} // namespace kivo
