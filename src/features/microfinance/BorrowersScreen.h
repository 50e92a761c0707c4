#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Borrowers. Not built yet: shows its title.
class BorrowersScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BorrowersScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
