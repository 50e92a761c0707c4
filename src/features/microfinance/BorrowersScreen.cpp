#include "features/microfinance/BorrowersScreen.h"

namespace kivo {

BorrowersScreen::BorrowersScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Borrowers"), parent)
{
    setObjectName(QStringLiteral("borrowersScreen"));
}

} // namespace kivo
