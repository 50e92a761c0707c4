#pragma once

#include "features/PlaceholderPage.h"
#include <functional>

namespace kivo {

// The overview of a microfinance business; openMenu opens another main menu by its canonical label. Not built yet: shows its title.
class MicrofinanceDashboard : public PlaceholderPage {
    Q_OBJECT
public:
    MicrofinanceDashboard(AppState &state, std::function<void(const QString &)> openMenu, QWidget *parent = nullptr);
    const std::function<void(const QString &)> &openMenu() const { return m_openMenu; }

private:
    std::function<void(const QString &)> m_openMenu;
};

} // namespace kivo
