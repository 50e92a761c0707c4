#include "features/accommodation/AccommodationSalesHub.h"

namespace kivo {

AccommodationSalesHub::AccommodationSalesHub(AppState &state, bool hotelMode, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Sell"), parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("accommodationSalesHub"));
}

} // namespace kivo
