#pragma once

#include "features/PlaceholderPage.h"
#include <functional>

namespace kivo {

// The overview of a finance business; openMenu opens another main menu by its canonical label. Not built yet: shows its title.
class FinanceDashboard : public PlaceholderPage {
    Q_OBJECT
public:
    FinanceDashboard(AppState &state, const QString &businessType, std::function<void(const QString &)> openMenu, QWidget *parent = nullptr);
    const QString &businessType() const { return m_businessType; }
    const std::function<void(const QString &)> &openMenu() const { return m_openMenu; }

private:
    QString m_businessType;
    std::function<void(const QString &)> m_openMenu;
};

} // namespace kivo
