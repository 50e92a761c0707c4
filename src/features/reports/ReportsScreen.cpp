#include "features/reports/ReportsScreen.h"

namespace kivo {

ReportsScreen::ReportsScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Reports"), parent)
{
    setObjectName(QStringLiteral("reportsScreen"));
}

} // namespace kivo
