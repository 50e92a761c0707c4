#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The service menu. Not built yet: shows its title.
class ServiceCatalogScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServiceCatalogScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
