#include "features/tabs/ServiceTabsCounterScreen.h"

namespace kivo {

ServiceTabsCounterScreen::ServiceTabsCounterScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Counter"), parent)
{
    setObjectName(QStringLiteral("serviceTabsCounterScreen"));
}

} // namespace kivo
