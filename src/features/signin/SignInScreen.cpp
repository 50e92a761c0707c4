/*
 * Gives the placeholder page its sign-in title and a findable object name.
 */
#include "features/signin/SignInScreen.h"

namespace kivo {

SignInScreen::SignInScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Sign in"), parent)
{
    setObjectName(QStringLiteral("signInScreen"));
}

} // namespace kivo
