#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Accommodation reports. Not built yet: shows its title.
class AccommodationReportsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    AccommodationReportsScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }

private:
    bool m_hotelMode;
};

} // namespace kivo
