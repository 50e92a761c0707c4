#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Selling and collecting on trips, or vehicles and trips. Not built yet: shows its title.
class TransportOperationsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    TransportOperationsScreen(AppState &state, bool sellMode, QWidget *parent = nullptr);
    bool sellMode() const { return m_sellMode; }

private:
    bool m_sellMode;
};

} // namespace kivo
