#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Appointments. Not built yet: shows its title.
class ServiceBookingsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServiceBookingsScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
