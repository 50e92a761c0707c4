#include "features/microfinance/MicrofinanceOperationsScreen.h"

namespace kivo {

MicrofinanceOperationsScreen::MicrofinanceOperationsScreen(AppState &state, std::function<void(const QString &)> openMenu, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Operations"), parent), m_openMenu(std::move(openMenu))
{
    setObjectName(QStringLiteral("microfinanceOperationsScreen"));
}

} // namespace kivo
