#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The point of sale. Not built yet: shows its title.
class PosScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PosScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
