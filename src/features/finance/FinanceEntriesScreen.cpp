#include "features/finance/FinanceEntriesScreen.h"

namespace kivo {

FinanceEntriesScreen::FinanceEntriesScreen(AppState &state, const QString &businessType, FinanceEntriesMode mode, QWidget *parent)
    : PlaceholderPage(state, mode == FinanceEntriesMode::collections ? QStringLiteral("Collections") : mode == FinanceEntriesMode::expenses ? QStringLiteral("Expenses") : QStringLiteral("Transactions"), parent), m_businessType(businessType), m_mode(mode)
{
    setObjectName(QStringLiteral("financeEntriesScreen"));
}

} // namespace kivo
