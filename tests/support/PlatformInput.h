#pragma once

#include <Qt>
#include <QPoint>
#include <QString>
#include <functional>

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

// Clicks twice with the left button as the platform delivers a double click:
// each press and release goes to the top-level window with its own time
// stamp, the second press gapMs after the first, so the window hands the
// widget a press, a release, a double-click event (in place of the second
// press) and a release. between runs after the first click, with the event
// loop turned (the first click's action runs and the list may reload under
// the pointer). at is in the widget; by default its middle.
void doubleClickAt(QWidget *widget, QPoint at = QPoint(-1, -1), int gapMs = 120,
                   const std::function<void()> &between = {});
// The same with any number of clicks, each gapMs after the one before (a
// triple click: 3); between runs after every click but the last.
void clickRepeatedlyAt(QWidget *widget, int clicks, QPoint at = QPoint(-1, -1), int gapMs = 120,
                       const std::function<void()> &between = {});

} // namespace kivo::test
