#include "features/services/ServiceBookingsScreen.h"

namespace kivo {

ServiceBookingsScreen::ServiceBookingsScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Appointments"), parent)
{
    setObjectName(QStringLiteral("serviceBookingsScreen"));
}

} // namespace kivo
