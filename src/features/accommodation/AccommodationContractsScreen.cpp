#include "features/accommodation/AccommodationContractsScreen.h"

namespace kivo {

AccommodationContractsScreen::AccommodationContractsScreen(AppState &state, bool hotelMode, std::optional<QString> preferredUnitId, std::optional<QString> focusContractId, std::optional<QString> initialSearch, bool openAddAtStart, QWidget *parent)
    : PlaceholderPage(state, hotelMode ? QStringLiteral("Bookings") : QStringLiteral("Tenancies"), parent), m_hotelMode(hotelMode), m_preferredUnitId(std::move(preferredUnitId)), m_focusContractId(std::move(focusContractId)), m_initialSearch(std::move(initialSearch)), m_openAddAtStart(openAddAtStart)
{
    setObjectName(QStringLiteral("accommodationContractsScreen"));
}

} // namespace kivo
