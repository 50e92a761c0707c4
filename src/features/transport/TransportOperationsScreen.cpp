#include "features/transport/TransportOperationsScreen.h"

namespace kivo {

TransportOperationsScreen::TransportOperationsScreen(AppState &state, bool sellMode, QWidget *parent)
    : PlaceholderPage(state, sellMode ? QStringLiteral("Sell / collect") : QStringLiteral("Fleet & trips"), parent), m_sellMode(sellMode)
{
    setObjectName(QStringLiteral("transportOperationsScreen"));
}

} // namespace kivo
