#pragma once

#include "features/PlaceholderPage.h"
#include <optional>

namespace kivo {

// Bookings or tenancies. Not built yet: shows its title.
class AccommodationContractsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    AccommodationContractsScreen(AppState &state, bool hotelMode, std::optional<QString> preferredUnitId, std::optional<QString> focusContractId, std::optional<QString> initialSearch, bool openAddAtStart, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }
    const std::optional<QString> &preferredUnitId() const { return m_preferredUnitId; }
    const std::optional<QString> &focusContractId() const { return m_focusContractId; }
    const std::optional<QString> &initialSearch() const { return m_initialSearch; }
    bool openAddAtStart() const { return m_openAddAtStart; }

private:
    bool m_hotelMode;
    std::optional<QString> m_preferredUnitId;
    std::optional<QString> m_focusContractId;
    std::optional<QString> m_initialSearch;
    bool m_openAddAtStart;
};

} // namespace kivo
