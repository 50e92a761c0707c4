#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Hotels or properties. Not built yet: shows its title.
class PropertiesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    PropertiesScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);
    bool hotelMode() const { return m_hotelMode; }

private:
    bool m_hotelMode;
};

} // namespace kivo
