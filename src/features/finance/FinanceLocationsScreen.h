#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The branch list. Not built yet: shows its title.
class FinanceLocationsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FinanceLocationsScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
