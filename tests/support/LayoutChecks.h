#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace kivo::test {

// What of `root` does not fit `window`, one line each naming the widget (its
// object name, else its class) and its size: the root's least width beyond
// the window's; a shown horizontal scroll bar; list rows wider than their
// list; a control reaching past the window's sides; a button narrower than
// its text; a label, button or card lower than its text or content needs; a
// list that shows none of its rows whole; a list row shorter than what it
// paints.
QStringList layoutMisfits(const QWidget *window, const QWidget *root);

} // namespace kivo::test
