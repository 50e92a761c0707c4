#include "features/finance/FinanceSetupScreen.h"

namespace kivo {

FinanceSetupScreen::FinanceSetupScreen(AppState &state, const QString &businessType, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Finance setup"), parent), m_businessType(businessType)
{
    setObjectName(QStringLiteral("financeSetupScreen"));
}

} // namespace kivo
