/*
 * Paints a clickable figure tile by hand. The value is kept as the button's own text, so setValue,
 * value() and paintEvent share one string, while label, icon name and colour come from the
 * constructor. paintEvent derives its positions from the widget's rectangle and picks the side for
 * right-to-left layouts itself.
 */
#include "features/accommodation/DashboardMetricTile.h"

#include "core/ServerText.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

DashboardMetricTile::DashboardMetricTile(const QString &label, const QString &iconName, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_iconName(iconName), m_color(color)
{
    setText(QStringLiteral("0"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DashboardMetricTile::setValue(const QString &value)
{
    const QString shown = shortServerText(value, 16);
    setText(shown);
    // The tooltip holds the full value only when shortening changed it; otherwise it is cleared,
    // so none stays behind from an earlier, longer value.
    setToolTip(shown == value ? QString() : value);
    update();
}

QSize DashboardMetricTile::sizeHint() const { return QSize(150, 96); }

void DashboardMetricTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel inside the widget, so that the outline is not cut at the edges.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(card, theme::cardRadius, theme::cardRadius);
    painter.fillPath(path, withOpacity(m_color, underMouse() ? 0.16 : 0.10));
    painter.setPen(withOpacity(m_color, 0.35));
    painter.drawPath(path);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = card.adjusted(12, 10, -12, -10);
    const QPixmap icon = materialIconPixmap(m_iconName, 22, m_color, devicePixelRatioF());
    const qreal iconX = rtl ? inner.right() - 22 : inner.left();
    painter.drawPixmap(QPointF(iconX, inner.top()), icon);
    // Absolute: the painter of a right-to-left widget would mirror a plain side again.
    const Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QFont valueFont = sizedFont(font(), theme::text::metricFigure);
    painter.setFont(valueFont);
    painter.setPen(colorScheme().onSurface);
    // At the hinted 150 by 96 the inner box is 124 by 74: the icon takes 0 to 22, the value 26 to
    // 54 and the label 54 to 74, which fills the height exactly.
    painter.drawText(QRectF(inner.left(), inner.top() + 26, inner.width(), 28), align,
                     QFontMetrics(valueFont).elidedText(text(), Qt::ElideRight, int(inner.width())));
    const TextRoleStyle caption = textRoleStyle(TextRole::Caption);
    QFont labelFont = font();
    labelFont.setPixelSize(caption.pixelSize);
    painter.setFont(labelFont);
    painter.setPen(caption.color);
    painter.drawText(QRectF(inner.left(), inner.top() + 54, inner.width(), 20), align,
                     QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, int(inner.width())));
}

} // namespace kivo
