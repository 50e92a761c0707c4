#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// Finance reports. Not built yet: shows its title.
class FinanceReportsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    FinanceReportsScreen(AppState &state, const QString &businessType, QWidget *parent = nullptr);
    const QString &businessType() const { return m_businessType; }

private:
    QString m_businessType;
};

} // namespace kivo
