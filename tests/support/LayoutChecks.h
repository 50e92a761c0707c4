#pragma once

#include "core/ShellPages.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace kivo::test {

// A page one of the menus opens, for one business type.
struct MenuPage {
    QString type;
    QString label;
    ShellPageSpec spec;
};

// Every page of every menu of every business type, each page (with its
// argument, flag and business type) once.
std::vector<MenuPage> everyMenuPage();

// "type / menu (page)", for failure messages.
QString menuPageName(const MenuPage &menu);

// What of `root` does not fit `window`, one line each naming the widget (its
// object name, else its class) and its size: the root's least width beyond
// the window's; a shown horizontal scroll bar; list rows wider than their
// list; a control reaching past the window's sides; a button narrower than
// its text; a label, button or card lower than its text or content needs.
QStringList layoutMisfits(const QWidget *window, const QWidget *root);

} // namespace kivo::test
