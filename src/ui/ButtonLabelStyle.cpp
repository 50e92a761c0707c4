/*
 * Takes over two steps of the style's drawing. For a push button with icon and text, drawControl
 * places both itself and passes the text on through proxy(); other controls go to the base style,
 * whose text calls reach drawItemText too. Qt::AlignAbsolute tells the two paths apart: when it is
 * set, left and right are already settled and drawItemText leaves them alone.
 */
#include "ui/ButtonLabelStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <algorithm>

namespace kivo {

ButtonLabelStyle::ButtonLabelStyle(QStyle *base) : QProxyStyle(base) {}

void ButtonLabelStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButtonLabel || !button || button->icon.isNull() || button->text.isEmpty()
        || (button->features & QStyleOptionButton::HasMenu)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = button->state & State_Enabled;
    const QIcon::Mode mode = !enabled ? QIcon::Disabled
                             : (button->state & State_HasFocus) ? QIcon::Active
                                                                  : QIcon::Normal;
    const QIcon::State iconState = (button->state & State_On) ? QIcon::On : QIcon::Off;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = button->icon.pixmap(button->iconSize, ratio, mode, iconState);
    // The icon may come out smaller than the size asked for, so the layout uses the pixmap's size
    // in logical pixels.
    const QSize iconSize = pixmap.isNull() ? button->iconSize : pixmap.deviceIndependentSize().toSize();

    // The same spacing and text flags as Qt's own label.
    const int spacing = 4;
    // Absolute alignment: a painter takes the application's direction, which
    // need not be the button's.
    const bool rightToLeft = button->direction == Qt::RightToLeft;
    const int textFlags = Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute
                          | Qt::TextShowMnemonic
                          | (proxy()->styleHint(SH_UnderlineShortcut, button, widget) ? 0 : Qt::TextHideMnemonic);
    const QRect area = button->rect;
    const int textRoom = std::max(0, area.width() - iconSize.width() - spacing);
    // Measured with the flags used for drawing, so that a "&" marking a shortcut adds no width.
    const int textWidth = std::min(textRoom, button->fontMetrics.boundingRect(area, textFlags, button->text).width());
    const int pairWidth = iconSize.width() + spacing + textWidth;
    // With an area 200 wide from 0, an 18 wide icon and a 60 wide text, the pair is 82 and starts
    // at 59. Left to right the icon is at 59 and the text at 81; right to left the text is at 59
    // and the icon at 123.
    const int left = area.left() + std::max(0, (area.width() - pairWidth) / 2);

    const int iconTop = area.top() + (area.height() - iconSize.height()) / 2;
    const int textLeft = rightToLeft ? left : left + iconSize.width() + spacing;
    const int iconLeft = rightToLeft ? left + textWidth + spacing : left;
    const QRect textRect(textLeft, area.top(), textWidth, area.height());
    const QRect iconRect(iconLeft, iconTop, iconSize.width(), iconSize.height());
    painter->drawPixmap(iconRect, pixmap);
    proxy()->drawItemText(painter, textRect, textFlags, button->palette, enabled, button->text, QPalette::ButtonText);
}

void ButtonLabelStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                                    bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    QPaintDevice *device = painter ? painter->device() : nullptr;
    // The cast below holds only for a widget device; a painter on a pixmap or printer keeps its
    // flags.
    if (!(flags & Qt::AlignAbsolute) && device && device->devType() == QInternal::Widget) {
        const auto *button = qobject_cast<const QPushButton *>(static_cast<QWidget *>(device));
        if (button && button->layoutDirection() != painter->layoutDirection()) {
            // For a right-to-left button AlignLeft becomes AlignRight with AlignAbsolute, which
            // the painter's own direction no longer flips; centred text stays centred.
            const Qt::Alignment horizontal =
                QStyle::visualAlignment(button->layoutDirection(), Qt::Alignment(flags & Qt::AlignHorizontal_Mask));
            flags = (flags & ~int(Qt::AlignHorizontal_Mask)) | int(horizontal);
        }
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void installButtonLabelStyle()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || qobject_cast<ButtonLabelStyle *>(QApplication::style()))
        return;
    // QApplication deletes the style it replaces, so the base is a new instance of the same name,
    // owned by the proxy.
    QApplication::setStyle(new ButtonLabelStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace kivo
