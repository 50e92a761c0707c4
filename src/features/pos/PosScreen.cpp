#include "features/pos/PosScreen.h"

namespace kivo {

PosScreen::PosScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Sell"), parent)
{
    setObjectName(QStringLiteral("posScreen"));
}

} // namespace kivo
