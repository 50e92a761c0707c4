#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Purchases by period. Not built yet: shows its title.
class PurchasesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PurchasesScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
