#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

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
inline const QColor disabledButton{0x8F, 0xAA, 0xA3};
inline const QColor cardBorder{0xCB, 0xDE, 0xD8};
inline const QColor divider{0xE8, 0xEF, 0xEC};
inline const QColor searchBorder{0xB7, 0xCF, 0xC8};
// The grey surface behind the error screen.
inline const QColor errorSurface{0xF5, 0xF5, 0xF5};

inline constexpr int fieldRadius = 14;
inline constexpr int dialogRadius = 22;
inline constexpr int buttonRadius = 14;
inline constexpr int cardRadius = 18;
inline constexpr int listTileRadius = 16;
} // namespace theme

// The font family of every text ("Roboto", from the embedded font files).
QString appFontFamily();
// The family of the embedded Material icon font.
QString iconFontFamily();

// Registers the embedded fonts (once), sets the application font, palette and
// style sheet. Safe to call again.
void installAppTheme();

// The style sheet of the whole application. Variants are chosen with dynamic
// properties: QPushButton[variant="outlined"], QPushButton[variant="text"],
// QFrame[card="true"], QLineEdit[search="true"], and [error="true"] on fields.
QString appStyleSheet();

// A label showing one Material icon by its name ("error", "system_update").
QLabel *makeIconLabel(const QString &iconName, int pixelSize, const QColor &color, QWidget *parent = nullptr);

// A Material icon drawn in a colour on a transparent square.
QIcon makeIcon(const QString &iconName, int pixelSize, const QColor &color);

// Sets the pixel size and weight of a widget's font and, when valid, its text colour.
void styleText(QWidget *widget, int pixelSize, QFont::Weight weight, const QColor &color = QColor());

} // namespace kivo
