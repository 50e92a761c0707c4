#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace kivo {

// Icons are drawn from the embedded Material Icons font: an icon is named by
// its ligature ("calendar_today", "arrow_upward", "compare_arrows", ...).

// The icon font at a pixel size (the font is registered on first use).
QFont materialIconFont(int pixelSize);

// Registers the icon font, once. Registering a font empties the toolkit's
// cache of loaded fonts: the theme does it before a page lays out any text,
// so that no font loaded for a page is loaded a second time.
void registerIconFont();

// True when the font draws the name as one icon glyph.
bool isMaterialIconName(const QString &name);

// Whether the icon points along the line (back and forward arrows,
// chevrons): such an icon is drawn mirrored while the application is laid
// out right to left, so that "back" and "next" keep pointing the way the
// pages go. Icons of things (a clock, a cart) are never mirrored.
bool isDirectionalIcon(const QString &name);

// The icon drawn in a colour on a transparent square of the given size
// (mirrored for a directional icon in a right-to-left application).
QPixmap materialIconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon materialIcon(const QString &name, const QColor &color, int size = 24);

// A label that shows one icon. Its name, size and colour stay readable.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

    void setIcon(const QString &name, int size, const QColor &color);
    QString iconName() const { return m_name; }
    QColor iconColor() const { return m_color; }
    int iconSize() const { return m_size; }

private:
    QString m_name;
    QColor m_color;
    int m_size = 24;
};

} // namespace kivo
