#pragma once

#include <functional>

class QWidget;

namespace kivo {

// Runs fn once the window of the widget has painted for the first time, so
// that nothing slow started by fn (a keychain read, a network request) holds
// back the first page the user sees. Meant for a window being built (call it
// before the window is shown): paints are watched from the call on. Decided
// on the next turn of the event loop: a window that has painted by then, or
// is not shown, runs fn at that turn; a shown one runs it right after its
// first paint, or after a short wait when the platform does not paint it (a
// window started minimised). Nothing runs when the widget is gone first.
void runAfterFirstPaint(QWidget *widget, std::function<void()> fn);

} // namespace kivo
