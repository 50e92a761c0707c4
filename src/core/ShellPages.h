#pragma once

#include "core/BusinessMenus.h"

#include <QString>
#include <optional>

namespace kivo {

// Which page the shell shows for a menu, and what it hands that page.
struct ShellPageSpec {
    // The page class ("PosScreen", "ContactsScreen", ...); empty for the
    // empty box of a label that has no page in the business.
    QString page;
    // The business type, for pages that take it.
    std::optional<QString> businessType;
    // The one text argument of a page: the contact kind ("customer",
    // "supplier") or the finance entries mode ("all", "collections",
    // "expenses").
    QString argument;
    // The one switch of a page: hotel mode for accommodation pages, selling
    // for the transport operations page, "shown as a pushed page" for the
    // documents page, "all tables" for the attendant tables page.
    std::optional<bool> flag;
    // The page opens other main menus through the shell.
    bool opensMenus = false;

    bool isEmpty() const { return page.isEmpty(); }
    friend bool operator==(const ShellPageSpec &, const ShellPageSpec &) = default;
};

// The page of a canonical menu label in a business of the given type and family.
ShellPageSpec shellPageFor(const QString &label, const QString &businessType, const BusinessNavFlags &flags);

} // namespace kivo
