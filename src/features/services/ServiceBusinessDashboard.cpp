#include "features/services/ServiceBusinessDashboard.h"

namespace kivo {

ServiceBusinessDashboard::ServiceBusinessDashboard(AppState &state, const QString &businessType, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Overview"), parent), m_businessType(businessType)
{
    setObjectName(QStringLiteral("serviceBusinessDashboard"));
}

} // namespace kivo
