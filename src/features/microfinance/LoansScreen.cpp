/*
 * Sets the title Loans and the object name; PlaceholderPage does the rest.
 */
#include "features/microfinance/LoansScreen.h"

namespace kivo {

LoansScreen::LoansScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Loans"), parent)
{
    setObjectName(QStringLiteral("loansScreen"));
}

} // namespace kivo
