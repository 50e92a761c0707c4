/*
 * Hands the title "Support" to the placeholder base and gives the widget a fixed object name.
 */
#include "features/support/SupportMessagesScreen.h"

namespace kivo {

SupportMessagesScreen::SupportMessagesScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Support"), parent)
{
    setObjectName(QStringLiteral("supportMessagesScreen"));
}

} // namespace kivo
