#pragma once

#include "features/PlaceholderPage.h"
#include <functional>

namespace kivo {

// Lending operations; openMenu opens another main menu by its canonical label. Not built yet: shows its title.
class MicrofinanceOperationsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    MicrofinanceOperationsScreen(AppState &state, std::function<void(const QString &)> openMenu, QWidget *parent = nullptr);
    const std::function<void(const QString &)> &openMenu() const { return m_openMenu; }

private:
    std::function<void(const QString &)> m_openMenu;
};

} // namespace kivo
