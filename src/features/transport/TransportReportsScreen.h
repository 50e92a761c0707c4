#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Transport reports. Not built yet: shows its title.
class TransportReportsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TransportReportsScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
