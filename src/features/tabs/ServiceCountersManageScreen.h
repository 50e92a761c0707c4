#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The counter stations. Not built yet: shows its title.
class ServiceCountersManageScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServiceCountersManageScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
