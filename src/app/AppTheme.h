#pragma once

#include "ui/Theme.h"

#include <QString>

namespace kivo {

// The font family of every text ("Roboto", from the embedded font files).
QString appFontFamily();

// Registers the embedded fonts (once), sets the application font, palette and
// style sheet. Safe to call again.
void installAppTheme();

// The style sheet of the whole application: input fields, drop-down menus,
// search bars (QLineEdit[search="true"]), fields in error ([error="true"]),
// field labels (QLabel[fieldLabel="true"], QLabel[floatingLabel="true"]),
// dialogs, cards (QFrame[card="true"]), list tiles, dividers and app bar
// titles (QLabel[appBarTitle="true"]). Buttons, icons and rounded surfaces
// come from the screen toolkit (ui/Theme.h, ui/Icons.h, ui/Surface.h), which
// styles each of its widgets itself.
QString appStyleSheet();

} // namespace kivo
