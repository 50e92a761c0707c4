#pragma once

#include "ui/Theme.h"

#include <QString>
#include <QStringList>

namespace kivo {

// The font family of every text ("Roboto", from the embedded font files).
QString appFontFamily();

// The colour emoji font of Debian (fonts-noto-color-emoji).
inline constexpr const char *kColorEmojiFamily = "Noto Color Emoji";

// The application font's families: the text family, then the colour emoji
// font where the system has it.
QStringList appFontFamilies();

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
