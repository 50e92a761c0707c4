#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The debts of credit sales. Not built yet: shows its title.
class CustomerDebtsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CustomerDebtsScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
