#include "features/tabs/ServiceCountersManageScreen.h"

namespace kivo {

ServiceCountersManageScreen::ServiceCountersManageScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Counters"), parent)
{
    setObjectName(QStringLiteral("serviceCountersManageScreen"));
}

} // namespace kivo
