#include "features/finance/FinanceDashboard.h"

namespace kivo {

FinanceDashboard::FinanceDashboard(AppState &state, const QString &businessType, std::function<void(const QString &)> openMenu, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Overview"), parent), m_businessType(businessType), m_openMenu(std::move(openMenu))
{
    setObjectName(QStringLiteral("financeDashboard"));
}

} // namespace kivo
