#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace kivo {

// The colours the shared screen components draw with. A colour left invalid
// (QColor()) counts as "not defined by the scheme" and is replaced by its
// fall-back when read through the accessors below.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor background;
    QColor onBackground;
    QColor error;

    // With fall-backs: primary container -> primary, on-surface-variant ->
    // on-surface, outline -> on-background, surface-container-highest -> surface,
    // outline variant -> outline.
    QColor resolvedPrimaryContainer() const;
    QColor resolvedOnSurfaceVariant() const;
    QColor resolvedOutline() const;
    QColor resolvedOutlineVariant() const;
    QColor resolvedSurfaceContainerHighest() const;

    // The light scheme of the application (seed colour #176B5B).
    static ColorScheme light();
};

// The scheme the components read; the light scheme until another is set.
const ColorScheme &colorScheme();
void setColorScheme(const ColorScheme &scheme);

// The colour with its alpha replaced by the given opacity (0..1).
QColor withOpacity(const QColor &color, double opacity);
// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor &color);

// Sets a widget's font to a pixel size and weight (100..900) and, when valid,
// its text colour.
void setTextStyle(QWidget *widget, int pixelSize, int weight, const QColor &color = QColor());
// A label in that style.
QLabel *styledLabel(const QString &text, int pixelSize, int weight, const QColor &color, QWidget *parent = nullptr);

// The three button looks of the application: a filled button in the primary
// colour, an outlined button and a flat text button. An icon name (Material
// icon ligature) is optional.
QPushButton *makeFilledButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});
QPushButton *makeOutlinedButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});
QPushButton *makeTextButton(const QString &text, QWidget *parent = nullptr, const QString &iconName = {});

} // namespace kivo
