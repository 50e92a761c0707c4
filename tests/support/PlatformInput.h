#pragma once

#include <Qt>
#include <QPoint>
#include <QString>

class QWidget;

namespace kivo::test {

// Turns the mouse wheel over the middle of the widget as the platform
// delivers it: a spontaneous wheel event to the top-level window at that
// place, which the window hands to the widget under the pointer (giving the
// keyboard focus to a control that takes it from the wheel, and passing an
// unaccepted wheel on to the parents). One notch is 120; negative turns
// down. False when the widget is not on screen.
bool turnWheelOver(QWidget *widget, int delta, QPoint at = QPoint(-1, -1));

// Presses and releases a key as the keyboard delivers it: to the window the
// widget is in, which tries its shortcuts and then hands the key to its
// focus widget (or to an open popup).
void pressKey(QWidget *inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types the characters of text that way, one key each.
void typeKeys(QWidget *inWindow, const QString &text);

} // namespace kivo::test
