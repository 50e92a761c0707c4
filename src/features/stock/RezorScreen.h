#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Stock totals, receipts, corrections and counts. Not built yet: shows its title.
class RezorScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RezorScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
