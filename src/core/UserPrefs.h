#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

class Preferences;

// Menu display names in their stored order: (menu label, display name).
using MenuAliases = std::vector<std::pair<QString, QString>>;

// Choices a user makes on this device that the server does not hold: per
// business the menu order, hidden menus and menu names; per user and business
// whether the selling screen shows a grid.
class UserPrefs {
public:
    explicit UserPrefs(Preferences &prefs) : m_prefs(prefs) {}

    static QString key(const QString &base, const QString &userId, const QString &businessId);

    std::optional<QStringList> navMenuOrder(const QString &businessId) const;
    QSet<QString> navMenuHidden(const QString &businessId) const;
    MenuAliases navMenuAliases(const QString &businessId) const;
    void setNavMenuOrder(const QString &businessId, const QStringList &labels);
    void setNavMenuHidden(const QString &businessId, const QStringList &labels);
    void setNavMenuAliases(const MenuAliases &aliases, const QString &businessId);
    void clearNavMenuOrder(const QString &businessId);
    bool sellUsesGridView(const QString &businessId, const QString &userId) const;
    void setSellUsesGridView(const QString &businessId, bool enabled, const QString &userId);

private:
    Preferences &m_prefs;
};

} // namespace kivo
