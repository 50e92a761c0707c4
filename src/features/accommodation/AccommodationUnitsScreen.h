#pragma once

#include "features/PlaceholderPage.h"
#include <optional>

namespace kivo {

// Rooms or units, of one property or (with none) of the whole business. Not built yet: shows its title.
class AccommodationUnitsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    AccommodationUnitsScreen(AppState &state, bool hotelMode, std::optional<QString> propertyId, std::optional<QString> propertyName, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }
    const std::optional<QString> &propertyId() const { return m_propertyId; }
    const std::optional<QString> &propertyName() const { return m_propertyName; }

private:
    bool m_hotelMode;
    std::optional<QString> m_propertyId;
    std::optional<QString> m_propertyName;
};

} // namespace kivo
