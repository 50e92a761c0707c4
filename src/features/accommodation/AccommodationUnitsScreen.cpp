#include "features/accommodation/AccommodationUnitsScreen.h"

namespace kivo {

AccommodationUnitsScreen::AccommodationUnitsScreen(AppState &state, bool hotelMode, std::optional<QString> propertyId, std::optional<QString> propertyName, QWidget *parent)
    : PlaceholderPage(state, hotelMode ? QStringLiteral("Rooms") : QStringLiteral("Units"), parent), m_hotelMode(hotelMode), m_propertyId(std::move(propertyId)), m_propertyName(std::move(propertyName))
{
    setObjectName(QStringLiteral("accommodationUnitsScreen"));
}

} // namespace kivo
