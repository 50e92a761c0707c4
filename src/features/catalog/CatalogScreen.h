#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The product catalogue. Not built yet: shows its title.
class CatalogScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CatalogScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
