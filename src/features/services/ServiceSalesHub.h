#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Selling services. Not built yet: shows its title.
class ServiceSalesHub : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServiceSalesHub(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
