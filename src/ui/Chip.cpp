/*
 * Sizes and paints a chip from its kind, selection, icon and label. sizeHint and paintEvent both
 * ask leadingIcon() and step by the same padding and gap, so a change to one must be made in the
 * other. The size policy is fixed, which makes the hint the chip's size in a layout.
 */
#include "ui/Chip.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kivo {

namespace {
constexpr int kHeight = 32;
constexpr int kPadding = 12;
constexpr int kIconGap = 6;
} // namespace

Chip::Chip(Kind kind, const QString &label, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip, but a click does not take the focus from another control.
    setFocusPolicy(Qt::TabFocus);
    setLabelSize(14);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    // The width can change with the selection: a Filter without an icon gains 18 + 6 = 24 pixels
    // for its check mark.
    updateGeometry();
    update();
}

void Chip::setIconName(const QString &name, int size)
{
    m_iconName = name;
    m_iconSize = size;
    updateGeometry();
    update();
}

void Chip::setLabelSize(int pixelSize)
{
    setTextStyle(this, pixelSize, 600);
    updateGeometry();
}

QString Chip::leadingIcon() const
{
    if (m_kind == Kind::Filter && m_selected)
        return QStringLiteral("check");
    return m_iconName;
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = kPadding * 2 + metrics.horizontalAdvance(text());
    if (!leadingIcon().isEmpty())
        width += m_iconSize + kIconGap;
    // A font 17 pixels high needs 29 and gets the minimum of 32; one of 24 gets 36.
    return QSize(width, std::max(kHeight, metrics.height() + 12));
}

void Chip::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);

    // An Action keeps the plain look even if setSelected(true) was called on it.
    const bool filled = m_selected && m_kind != Kind::Action;
    const QColor fill = filled ? withOpacity(scheme.primary, 0.16) : QColor(Qt::white);
    const QColor border = filled ? withOpacity(scheme.primary, 0.5) : withOpacity(scheme.resolvedOutline(), 0.5);
    const QColor ink = filled ? scheme.primary : scheme.onSurface;
    painter.fillPath(path, fill);
    if (isDown())
        painter.fillPath(path, theme::shadow);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    int x = kPadding;
    const QString icon = leadingIcon();
    if (!icon.isEmpty()) {
        painter.drawPixmap(x, (height() - m_iconSize) / 2,
                           materialIconPixmap(icon, m_iconSize, scheme.primary, devicePixelRatioF()));
        x += m_iconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - kPadding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kivo
