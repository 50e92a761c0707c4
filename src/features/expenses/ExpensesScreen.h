#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The business expenses. Not built yet: shows its title.
class ExpensesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ExpensesScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
