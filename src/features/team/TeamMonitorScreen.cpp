#include "features/team/TeamMonitorScreen.h"

namespace kivo {

TeamMonitorScreen::TeamMonitorScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Users"), parent)
{
    setObjectName(QStringLiteral("teamMonitorScreen"));
}

} // namespace kivo
