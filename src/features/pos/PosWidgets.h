#pragma once

class QPushButton;
class QString;
class QToolButton;
class QWidget;

namespace kivo {

class AppState;

// A flat icon button of the point of sale, its tip also its accessible name.
QToolButton *posIconButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent);
// Shows the checkout key ("F12") at the far end of a button, as a keyboard
// shows it on a key; the key's label takes the name given. The label shows
// only while the button's text (centred, with its icon) leaves it room: it
// never covers the text, in any language or direction. It sits at the
// button's right end in both directions: right to left, that is the icon's
// side, while the text may be drawn out to the left end.
void showPosCheckoutKey(QPushButton *button, const QString &name);
// Whether a button's centred text leaves room for a key label of that width
// at each end (the label sits at one end; the text is centred).
bool posCheckoutKeyFits(const QPushButton *button, int keyWidth);
// The narrow layout's banner when nothing shown can be sold
// ("posNoStockBanner"): no stock yet, and where to go instead.
QWidget *makePosNoStockBanner(AppState &state, QWidget *parent);

} // namespace kivo
