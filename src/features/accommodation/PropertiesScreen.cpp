#include "features/accommodation/PropertiesScreen.h"

namespace kivo {

PropertiesScreen::PropertiesScreen(AppState &state, bool hotelMode, QWidget *parent)
    : PlaceholderPage(state, hotelMode ? QStringLiteral("Hotels") : QStringLiteral("Properties"), parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("propertiesScreen"));
}

} // namespace kivo
