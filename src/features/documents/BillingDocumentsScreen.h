#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Billing documents; pushedAsPage is false for the shell's tab (no back arrow). Not built yet: shows its title.
class BillingDocumentsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    BillingDocumentsScreen(AppState &state, bool pushedAsPage, QWidget *parent = nullptr);
    bool pushedAsPage() const { return m_pushedAsPage; }

private:
    bool m_pushedAsPage;
};

} // namespace kivo
