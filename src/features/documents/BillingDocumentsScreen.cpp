#include "features/documents/BillingDocumentsScreen.h"

namespace kivo {

BillingDocumentsScreen::BillingDocumentsScreen(AppState &state, bool pushedAsPage, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Documents"), parent), m_pushedAsPage(pushedAsPage)
{
    setObjectName(QStringLiteral("billingDocumentsScreen"));
}

} // namespace kivo
