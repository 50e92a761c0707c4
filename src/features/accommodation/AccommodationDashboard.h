#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The overview of a hotel or rental business. Not built yet: shows its title.
class AccommodationDashboard : public PlaceholderPage {
    Q_OBJECT
public:
    AccommodationDashboard(AppState &state, bool hotelMode, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }

private:
    bool m_hotelMode;
};

} // namespace kivo
