#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Service tabs: the member's own tables, or all tabs in counter-tables mode. Not built yet: shows its title.
class ServiceTabsAttendantScreen : public PlaceholderPage {
    Q_OBJECT
public:
    ServiceTabsAttendantScreen(AppState &state, bool counterTablesMode, QWidget *parent = nullptr);
    bool counterTablesMode() const { return m_counterTablesMode; }

private:
    bool m_counterTablesMode;
};

} // namespace kivo
