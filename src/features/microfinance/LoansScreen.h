#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Loans. Not built yet: shows its title.
class LoansScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit LoansScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
