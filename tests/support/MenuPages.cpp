/*
 * Lists the distinct pages that the menus lead to, and supplies the empty server answers such
 * pages can load from. The list is built by walking each business type's default destinations plus
 * the optional shop tools and resolving every label to a page spec. The answers are chosen by
 * request path alone.
 */
#include "support/MenuPages.h"

#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/ShellMenus.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace kivo::test {

std::vector<MenuPage> menuPages()
{
    QStringList types;
    for (const BusinessType &type : businessTypes())
        types << type.key;
    std::vector<MenuPage> pages;
    // Shared by all types, so an equal spec met again under another label or a later type is
    // dropped and the first entry stands.
    QList<ShellPageSpec> seen;
    for (const QString &type : types) {
        const BusinessNavFlags flags = businessNavFlagsFor(type, {});
        std::vector<NavDestination> menus = buildDefaultNavDestinations(flags, type);
        for (const NavDestination &extra : optionalShopToolDestinations())
            menus.push_back(extra);
        for (const NavDestination &menu : menus) {
            ShellPageSpec spec = shellPageFor(menu.label, type, flags);
            if (spec.isEmpty() || seen.contains(spec))
                continue;
            // The spec is copied here before the next line moves it away; in the other order an
            // emptied spec would be remembered and duplicates would get through.
            seen.append(spec);
            pages.push_back({type, menu.label, std::move(spec)});
        }
    }
    return pages;
}

QString nameOf(const MenuPage &menu)
{
    return menu.type + QStringLiteral(" / ") + menu.label + QStringLiteral(" (") + menu.spec.page + QLatin1Char(')');
}

FakeAnswer emptyBusinessAnswer(const QString &path)
{
    // Paths whose answer is an object rather than a list. A path is compared whole, so one with a
    // query or a trailing slash misses the table and gets the empty array below.
    static const QHash<QString, QJsonObject> objects{
        {QStringLiteral("/api/v1/debts"), QJsonObject{{"summary", QJsonObject()}, {"debts", QJsonArray()}}},
        {QStringLiteral("/api/v1/services/dashboard"), QJsonObject{{"schedule", QJsonArray()}}},
        {QStringLiteral("/api/v1/reports/dashboard"), QJsonObject()},
        {QStringLiteral("/api/v1/reports/performance"), QJsonObject()},
        {QStringLiteral("/api/v1/accommodation/reports/performance"), QJsonObject{{"summary", QJsonObject()}}},
        {QStringLiteral("/api/v1/accommodation/dashboard"), QJsonObject()},
        {QStringLiteral("/api/v1/business/profile"), QJsonObject{{"id", "b1"}, {"role", "staff"}}},
    };
    const auto object = objects.constFind(path);
    if (object != objects.constEnd())
        return FakeAnswer::json(200, *object);
    return FakeAnswer::json(200, QJsonArray());
}

} // namespace kivo::test
