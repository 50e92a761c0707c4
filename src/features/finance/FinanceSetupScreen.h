#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The finance setup of the active business. Not built yet: shows its title.
class FinanceSetupScreen : public PlaceholderPage {
    Q_OBJECT
public:
    FinanceSetupScreen(AppState &state, const QString &businessType, QWidget *parent = nullptr);
    const QString &businessType() const { return m_businessType; }

private:
    QString m_businessType;
};

} // namespace kivo
