#include "features/reports/MySalesScreen.h"

namespace kivo {

MySalesScreen::MySalesScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("My sales"), parent)
{
    setObjectName(QStringLiteral("mySalesScreen"));
}

} // namespace kivo
