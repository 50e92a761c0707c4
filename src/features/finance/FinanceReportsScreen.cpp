#include "features/finance/FinanceReportsScreen.h"

namespace kivo {

FinanceReportsScreen::FinanceReportsScreen(AppState &state, const QString &businessType, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Reports"), parent), m_businessType(businessType)
{
    setObjectName(QStringLiteral("financeReportsScreen"));
}

} // namespace kivo
