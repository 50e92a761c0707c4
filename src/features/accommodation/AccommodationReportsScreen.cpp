#include "features/accommodation/AccommodationReportsScreen.h"

namespace kivo {

AccommodationReportsScreen::AccommodationReportsScreen(AppState &state, bool hotelMode, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Reports"), parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("accommodationReportsScreen"));
}

} // namespace kivo
