#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The signed-in member's own sales. Not built yet: shows its title.
class MySalesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MySalesScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
