/*
 * Stores menu and selling-screen choices as entries of Preferences, holding no copy of its own.
 * The static key() builds the name of each entry from a base name, a user and a business, and a
 * getter finds a value only if it builds the same name as its setter. Menu choices are kept per
 * business with an empty user part, while the grid choice uses both parts.
 */
#include "core/UserPrefs.h"

#include "core/Json.h"
#include "core/Preferences.h"


namespace kivo {

namespace {
const QString kOrder = QStringLiteral("nav_menu_order");
const QString kHidden = QStringLiteral("nav_menu_hidden");
const QString kAliases = QStringLiteral("nav_menu_aliases");
const QString kGrid = QStringLiteral("sell_use_grid_view");
} // namespace

// With no user and business "b1", "nav_menu_order" becomes "nav_menu_order__b1": the empty user
// part keeps its "_", so the two ids cannot change places. Only when both are blank is the bare
// base used.
QString UserPrefs::key(const QString &base, const QString &userId, const QString &businessId)
{
    const QString user = userId.trimmed();
    const QString business = businessId.trimmed();
    if (user.isEmpty() && business.isEmpty())
        return base;
    return base + QLatin1Char('_') + user + QLatin1Char('_') + business;
}

std::optional<QStringList> UserPrefs::navMenuOrder(const QString &businessId) const
{
    auto stored = m_prefs.getStringList(key(kOrder, {}, businessId));
    // A stored empty list counts as no choice, the same as a missing one.
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

QSet<QString> UserPrefs::navMenuHidden(const QString &businessId) const
{
    const auto stored = m_prefs.getStringList(key(kHidden, {}, businessId));
    if (!stored)
        return {};
    return QSet<QString>(stored->begin(), stored->end());
}

MenuAliases UserPrefs::navMenuAliases(const QString &businessId) const
{
    const QString text = m_prefs.getString(key(kAliases, {}, businessId)).value_or(QString());
    if (text.isEmpty())
        return {};
    bool ok = false;
    const QJsonObject object = jsonObjectFromText(text, &ok);
    // Text that is not a JSON object gives no aliases rather than an error.
    if (!ok)
        return {};
    MenuAliases out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString value = valueText(it.value()).trimmed();
        if (!value.isEmpty())
            out.emplace_back(it.key(), value);
    }
    return out;
}

void UserPrefs::setNavMenuOrder(const QString &businessId, const QStringList &labels)
{
    m_prefs.setStringList(key(kOrder, {}, businessId), labels);
}

void UserPrefs::setNavMenuHidden(const QString &businessId, const QStringList &labels)
{
    m_prefs.setStringList(key(kHidden, {}, businessId), labels);
}

void UserPrefs::setNavMenuAliases(const MenuAliases &aliases, const QString &businessId)
{
    // Written by hand so the entries keep their order in the stored text.
    QString text = QStringLiteral("{");
    bool first = true;
    for (const auto &[label, name] : aliases) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!first)
            text += QLatin1Char(',');
        first = false;
        // Each pair is encoded as an object of its own so that quotes in a label or name are
        // escaped, then its outer braces are cut off: {"Sales":"Shop"} adds "Sales":"Shop".
        const QJsonObject pair{{label, trimmed}};
        const QString encoded = jsonToText(pair);
        text += encoded.mid(1, encoded.size() - 2);
    }
    text += QLatin1Char('}');
    m_prefs.setString(key(kAliases, {}, businessId), text);
}

void UserPrefs::clearNavMenuOrder(const QString &businessId)
{
    // Clears the hidden menus and the aliases as well as the order.
    m_prefs.remove(key(kOrder, {}, businessId));
    m_prefs.remove(key(kHidden, {}, businessId));
    m_prefs.remove(key(kAliases, {}, businessId));
}

bool UserPrefs::sellUsesGridView(const QString &businessId, const QString &userId) const
{
    return m_prefs.getBool(key(kGrid, userId, businessId)).value_or(false);
}

void UserPrefs::setSellUsesGridView(const QString &businessId, bool enabled, const QString &userId)
{
    m_prefs.setBool(key(kGrid, userId, businessId), enabled);
}

} // namespace kivo
