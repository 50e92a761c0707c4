#pragma once

#include "core/BusinessMenus.h"
#include "core/UserPrefs.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kivo {

class AppState;

// What a member may open, read from a normalised business profile: the role
// (trimmed, lower case; none means "owner"), the permissions ({"*"} when the
// profile has no list) and full access (permissions hold "*" or the role is owner).
struct MenuAccess {
    QString role;
    PermissionSet permissions;
    bool fullAccess = false;
};

MenuAccess menuAccessFromProfile(const QJsonObject &profile);

// The family flags of a profile: its `business_type` as text and its `modules`.
BusinessNavFlags businessNavFlagsForProfile(const QJsonObject &profile);

// Whether a member sees one menu of the ordered bar.
bool memberSeesMenu(const QString &label, const MenuAccess &access, const BusinessNavFlags &flags);
std::vector<NavDestination> filterMenusForMember(const std::vector<NavDestination> &ordered, const MenuAccess &access,
                                                 const BusinessNavFlags &flags);

// The visible bar of a business for the member of the profile, with the
// owner's saved order and hidden menus applied. Always holds More.
std::vector<NavDestination> visibleBusinessMenus(const QJsonObject &profile, const std::optional<QStringList> &savedOrder,
                                                 const QSet<QString> &savedHidden);

QStringList menuLabelsOf(const std::vector<NavDestination> &menus);
// Canonical label -> position in the visible bar.
QHash<QString, int> menuLabelIndex(const std::vector<NavDestination> &menus);

// The menu to select. Once per profile (while firstTabApplied is false) a
// staff member without full access who may sell starts on the first Sell or
// Sell / collect menu; afterwards an index past the end falls back to 0.
int selectMenuIndex(int selectedIndex, bool &firstTabApplied, const std::vector<NavDestination> &visible,
                    const MenuAccess &access);

// Looks a text key up; gives the key back when there is no text for it.
using TextLookupFn = std::function<QString(const QString &key)>;

// The text key of a menu label's display name, or nothing for other labels.
std::optional<QString> businessNavLabelKey(const QString &label);
// The translated name of a menu label; the label itself when it has no key
// or the key has no text.
QString businessNavLabel(const TextLookupFn &lookup, const QString &label);
QString businessNavLabel(const AppState &state, const QString &label);
// The owner's name for the menu when one is set (trimmed, not empty), else
// the translated name.
QString displayMenuLabel(const MenuAliases &aliases, const TextLookupFn &lookup, const QString &label);

// The approval-count key whose pending approvals a menu's badge shows.
std::optional<QString> approvalCountKeyForMenu(const QString &label);
// The pending approvals of a menu (0 for menus without a key).
int approvalCountFor(const QString &label, const QHash<QString, int> &approvalCounts);
// More shows the support unread count; every other menu its approval count.
int navBadgeCountFor(const QString &label, const QHash<QString, int> &approvalCounts, int supportUnreadCount);

// The last approval counts the shell read from the server: for which
// business, and when.
struct ApprovalCountsRead {
    QString businessId;
    QDateTime at;
};
// The least time between two unasked reads of the counts of one business.
inline constexpr qint64 kApprovalCountsThrottleSeconds = 120;
// Whether the shell reads the approval counts of the business now: always
// when asked to (forced), else when no read of this business succeeded yet
// or the last one is at least the throttle old. A read made for another
// business counts for nothing: after a switch the new business's counts are
// read at once.
bool approvalCountsDue(bool forced, const std::optional<ApprovalCountsRead> &last, const QString &businessId,
                       const QDateTime &now);

} // namespace kivo
