#pragma once

#include <QProxyStyle>

namespace kivo {

// The application's style, with one change: a push button that shows an icon
// and a text draws them as one centred pair, the icon first in the button's
// reading direction. Qt's own drawing centres the pair, then aligns the text
// in the painter's direction, which is the application's: right to left, the
// text of a wide button lands at the far left, away from its icon.
class ButtonLabelStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit ButtonLabelStyle(QStyle *base = nullptr);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    // A push button's text is aligned in the button's own direction: a
    // painter takes the application's, and a button in a part of the window
    // set the other way would otherwise throw its text to the far end.
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Makes ButtonLabelStyle the application's style once, over the style it has.
void installButtonLabelStyle();

} // namespace kivo
