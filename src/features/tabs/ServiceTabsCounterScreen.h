#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The counter board. Not built yet: shows its title.
class ServiceTabsCounterScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServiceTabsCounterScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
