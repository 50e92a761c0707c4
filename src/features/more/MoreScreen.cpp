#include "features/more/MoreScreen.h"

namespace kivo {

MoreScreen::MoreScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("More"), parent)
{
    setObjectName(QStringLiteral("moreScreen"));
}

} // namespace kivo
