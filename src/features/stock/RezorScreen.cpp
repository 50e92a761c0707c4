#include "features/stock/RezorScreen.h"

namespace kivo {

RezorScreen::RezorScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("rezor"), parent)
{
    setObjectName(QStringLiteral("rezorScreen"));
}

} // namespace kivo
