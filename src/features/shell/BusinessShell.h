#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The frame of the signed-in business. Not built yet: shows its title.
class BusinessShell : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BusinessShell(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
