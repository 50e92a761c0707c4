#include "features/microfinance/MicrofinanceDashboard.h"

namespace kivo {

MicrofinanceDashboard::MicrofinanceDashboard(AppState &state, std::function<void(const QString &)> openMenu, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Overview"), parent), m_openMenu(std::move(openMenu))
{
    setObjectName(QStringLiteral("microfinanceDashboard"));
}

} // namespace kivo
