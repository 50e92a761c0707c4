#include "features/services/ServiceSalesHub.h"

namespace kivo {

ServiceSalesHub::ServiceSalesHub(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Sell"), parent)
{
    setObjectName(QStringLiteral("serviceSalesHub"));
}

} // namespace kivo
