/*
 * Builds a placeholder page titled Business, findable by the object name businessShell.
 */
#include "features/shell/BusinessShell.h"

namespace kivo {

BusinessShell::BusinessShell(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Business"), parent)
{
    setObjectName(QStringLiteral("businessShell"));
}

} // namespace kivo
