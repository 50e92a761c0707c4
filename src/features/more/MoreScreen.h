#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Account, language, device, support, updates and sign-out. Not built yet: shows its title.
class MoreScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MoreScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
