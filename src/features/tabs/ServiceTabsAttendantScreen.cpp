#include "features/tabs/ServiceTabsAttendantScreen.h"

namespace kivo {

ServiceTabsAttendantScreen::ServiceTabsAttendantScreen(AppState &state, bool counterTablesMode, QWidget *parent)
    : PlaceholderPage(state, counterTablesMode ? QStringLiteral("Tables") : QStringLiteral("My tables"), parent), m_counterTablesMode(counterTablesMode)
{
    setObjectName(QStringLiteral("serviceTabsAttendantScreen"));
}

} // namespace kivo
