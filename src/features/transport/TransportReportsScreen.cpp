#include "features/transport/TransportReportsScreen.h"

namespace kivo {

TransportReportsScreen::TransportReportsScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Reports"), parent)
{
    setObjectName(QStringLiteral("transportReportsScreen"));
}

} // namespace kivo
