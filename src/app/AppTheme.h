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

// Registers the embedded fonts (once), sets the application font and palette,
// and from then on gives the style sheet below to each widget it has rules
// for (fields, drop-down menus, dialogs, list views, divider lines) as the
// widget is polished: the application itself has no style sheet, so labels,
// buttons and containers never go through the style sheet engine. Safe to
// call again.
void installAppTheme();

// The theme's style sheet: input fields, drop-down menus,
// search bars (QLineEdit[search="true"]), fields in error ([error="true"]),
// field labels (QLabel[fieldLabel="true"], QLabel[floatingLabel="true"]),
// dialogs, cards (QFrame[card="true"]), list tiles, dividers and app bar
// titles (QLabel[appBarTitle="true"]). Buttons, icons and rounded surfaces
// come from the screen toolkit (ui/Theme.h, ui/Icons.h, ui/Surface.h), which
// styles each of its widgets itself.
QString appStyleSheet();

} // namespace kivo
