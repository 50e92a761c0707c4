#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Members, roles, menu access, invitations and approvals. Not built yet: shows its title.
class TeamMonitorScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TeamMonitorScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
