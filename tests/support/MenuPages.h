#pragma once

#include "core/ShellPages.h"
#include "support/FakeTransport.h"

#include <QString>
#include <vector>

namespace kivo::test {

// One page a menu opens: the business type it is built for, the menu's
// canonical label and the page the business shows for it.
struct MenuPage {
    QString type;
    QString label;
    ShellPageSpec spec;
};

// Every page of every menu of every business type, each page (with its
// argument, flag and business type) once.
std::vector<MenuPage> menuPages();

// "type / label (page class)", for a failure's message.
QString nameOf(const MenuPage &menu);

// What a business with nothing yet is answered: every list empty; the
// answers that are objects hold their lists, empty.
FakeAnswer emptyBusinessAnswer(const QString &path);

} // namespace kivo::test
