#include "features/accommodation/AccommodationDashboard.h"

namespace kivo {

AccommodationDashboard::AccommodationDashboard(AppState &state, bool hotelMode, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Overview"), parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("accommodationDashboard"));
}

} // namespace kivo
