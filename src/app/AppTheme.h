#pragma once

#include <QColor>
#include <QString>

namespace kivo {

// The colours and sizes that give the application its look.
namespace theme {
inline const QColor seed{0x17, 0x6B, 0x5B};
inline const QColor pageBackground{0xF4, 0xF7, 0xF6};
inline const QColor bodyText{0x14, 0x28, 0x24};
inline const QColor displayText{0x0B, 0x3D, 0x36};
inline const QColor fieldFill{0xFB, 0xFD, 0xFC};
inline const QColor fieldBorder{0x9F, 0xC3, 0xBA};
inline const QColor fieldFocusedBorder{0x08, 0x77, 0x65};
inline const QColor errorColor{0xC6, 0x28, 0x28};
inline const QColor fieldLabel{0x4A, 0x63, 0x5C};
inline const QColor dialogBackground{0xF8, 0xFA, 0xFA};
inline const QColor cardBorder{0xCB, 0xDE, 0xD8};
inline const QColor divider{0xE8, 0xEF, 0xEC};
inline const QColor searchBorder{0xB7, 0xCF, 0xC8};
// The grey surface behind the error screen.
inline const QColor errorSurface{0xF5, 0xF5, 0xF5};

inline constexpr int fieldRadius = 14;
inline constexpr int dialogRadius = 22;
inline constexpr int cardRadius = 18;
inline constexpr int listTileRadius = 16;
} // namespace theme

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
