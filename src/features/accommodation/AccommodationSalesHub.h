#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Selling stays and tenancies. Not built yet: shows its title.
class AccommodationSalesHub : public PlaceholderPage {
    Q_OBJECT
public:
    AccommodationSalesHub(AppState &state, bool hotelMode, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }

private:
    bool m_hotelMode;
};

} // namespace kivo
