#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The sign-in screen. Not built yet: shows its title.
class SignInScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SignInScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
