#include "features/transport/TransportDashboard.h"

namespace kivo {

TransportDashboard::TransportDashboard(AppState &state, const QString &businessType, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Overview"), parent), m_businessType(businessType)
{
    setObjectName(QStringLiteral("transportDashboard"));
}

} // namespace kivo
