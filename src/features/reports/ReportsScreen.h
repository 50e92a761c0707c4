#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Business reports. Not built yet: shows its title.
class ReportsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ReportsScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
