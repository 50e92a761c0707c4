/*
 * Decides which menus a member sees, what they are called, which one is selected and what count
 * its badge shows. visibleBusinessMenus reads access and family flags from the profile, has the
 * bar ordered, then filters it for the member; the index and selection helpers work on such a
 * list. Rules, text keys and badge keys hang on the canonical label, not on the displayed name.
 * The functions remember nothing about earlier calls: the caller holds the first-tab flag and the
 * last read of the counts.
 */
#include "core/ShellMenus.h"

#include "core/Json.h"
#include "core/StockKey.h"
#include "core/TextLookup.h"

#include <QJsonArray>

namespace kivo {

namespace {

bool isOwnerOrManager(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("manager");
}

// An absent value and an empty array both give an empty list; a caller that must tell them apart
// checks isArray itself, as menuAccessFromProfile does.
QStringList textList(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const auto &v : value.toArray())
        out << valueText(v);
    return out;
}

} // namespace

MenuAccess menuAccessFromProfile(const QJsonObject &profile)
{
    MenuAccess access;
    const QJsonValue role = profile.value(QStringLiteral("role"));
    // A missing or null role reads as "owner", which gives full access below whatever the list
    // holds; " Manager " becomes "manager", the form the comparisons expect.
    access.role = (role.isUndefined() || role.isNull()) ? QStringLiteral("owner") : valueText(role).trimmed().toLower();
    const QJsonValue permissions = profile.value(QStringLiteral("permissions"));
    // An empty array stays an empty set, while a missing list becomes "*": a manager gets full
    // access from the second but not from the first.
    if (permissions.isArray()) {
        const QStringList keys = textList(permissions);
        access.permissions = PermissionSet(keys.begin(), keys.end());
    } else {
        access.permissions = {QStringLiteral("*")};
    }
    access.fullAccess = access.permissions.contains(QStringLiteral("*")) || access.role == QLatin1String("owner");
    return access;
}

BusinessNavFlags businessNavFlagsForProfile(const QJsonObject &profile)
{
    return businessNavFlagsFor(valueText(profile.value(QStringLiteral("business_type"))),
                               textList(profile.value(QStringLiteral("modules"))));
}

// Works in two stages: the branches hold extra grants by role or family, and one that does not
// grant falls through to the ordinary permission check at the end. A manager without permissions
// thus sees Setup by role, while for staff memberHasMenuPermission decides.
bool memberSeesMenu(const QString &label, const MenuAccess &access, const BusinessNavFlags &flags)
{
    if (access.fullAccess || label == QLatin1String("More"))
        return true;
    const auto &p = access.permissions;
    if (label == QLatin1String("Setup") || label == QLatin1String("Users")) {
        if (isOwnerOrManager(access.role))
            return true;
    } else if (flags.services && label == QLatin1String("Sell")) {
        if (p.contains(QStringLiteral("services")) || p.contains(QStringLiteral("sales")))
            return true;
    } else if (flags.food && (label == QLatin1String("My tables") || label == QLatin1String("Counter"))) {
        if (isOwnerOrManager(access.role))
            return true;
    } else if (flags.food && label == QLatin1String("My sales")) {
        if (memberHasMenuPermission(p, label) || p.contains(QStringLiteral("service_tabs"))
            || p.contains(QStringLiteral("service_counter")) || isOwnerOrManager(access.role))
            return true;
    }
    return memberHasMenuPermission(p, label);
}

std::vector<NavDestination> filterMenusForMember(const std::vector<NavDestination> &ordered, const MenuAccess &access,
                                                 const BusinessNavFlags &flags)
{
    std::vector<NavDestination> visible;
    for (const auto &d : ordered) {
        if (memberSeesMenu(d.label, access, flags))
            visible.push_back(d);
    }
    return visible;
}

std::vector<NavDestination> visibleBusinessMenus(const QJsonObject &profile, const std::optional<QStringList> &savedOrder,
                                                 const QSet<QString> &savedHidden)
{
    const MenuAccess access = menuAccessFromProfile(profile);
    const BusinessNavFlags flags = businessNavFlagsForProfile(profile);
    const QString type = valueText(profile.value(QStringLiteral("business_type")));
    // The ordering step takes the member's access too, so access has to be read first; the filter
    // afterwards only removes menus and keeps the order.
    const auto ordered = orderedNavDestinations(flags, type, savedOrder, savedHidden, access.fullAccess,
                                                access.permissions);
    return filterMenusForMember(ordered, access, flags);
}

QStringList menuLabelsOf(const std::vector<NavDestination> &menus)
{
    QStringList labels;
    for (const auto &d : menus)
        labels << d.label;
    return labels;
}

QHash<QString, int> menuLabelIndex(const std::vector<NavDestination> &menus)
{
    // A label that occurs twice keeps its last position, as insert replaces the earlier value.
    // Positions hold only for the list passed in, not for a bar filtered anew.
    QHash<QString, int> index;
    for (int i = 0; i < static_cast<int>(menus.size()); ++i)
        index.insert(menus[static_cast<std::size_t>(i)].label, i);
    return index;
}

int selectMenuIndex(int selectedIndex, bool &firstTabApplied, const std::vector<NavDestination> &visible,
                    const MenuAccess &access)
{
    // An empty bar leaves the flag unset, so the first tab can still be chosen once menus arrive.
    // Otherwise the one chance is used up even when no sell menu is found, and later calls leave
    // the given index alone.
    if (!firstTabApplied && access.role == QLatin1String("staff") && !access.fullAccess && !visible.empty()) {
        firstTabApplied = true;
        const auto &p = access.permissions;
        if (p.contains(QStringLiteral("sales")) || p.contains(QStringLiteral("service_tabs"))) {
            for (int i = 0; i < static_cast<int>(visible.size()); ++i) {
                const QString &label = visible[static_cast<std::size_t>(i)].label;
                if (label == QLatin1String("Sell") || label == QLatin1String("Sell / collect")) {
                    selectedIndex = i;
                    break;
                }
            }
        }
    }
    // With three menus, 3 and -1 both become 0. An empty bar gives 0 as well, so the result is a
    // valid position only when there is a menu.
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(visible.size()))
        selectedIndex = 0;
    return selectedIndex;
}

std::optional<QString> businessNavLabelKey(const QString &label)
{
    // Built once, on the first call. Labels may share a key: Expenses, Expenditure and Property
    // expenditure all give "expenses", and so one translation.
    static const QHash<QString, QString> keys = {
        {"Overview", "overview"},
        {"Setup", "setup"},
        {"Dashboard", "dashboard"},
        {"Borrowers", "borrowers"},
        {"Branches", "finance_locations"},
        {"Operations", "finance_operations"},
        {"Loans", "loans"},
        {"Collections", "collections"},
        {"Transactions", "transactions"},
        {"Expenses", "expenses"},
        {"Expenditure", "expenses"},
        {"Property expenditure", "expenses"},
        {"Reports", "reports"},
        {"Documents", "documents"},
        {"Users", "users"},
        {"More", "more"},
        {"Rooms", "rooms"},
        {"Bookings", "bookings"},
        {"Sell", "sell"},
        {"Services", "services"},
        {"Appointments", "appointments"},
        // The goods-on-hand menu is named by the text tables' stock key, "rezor".
        {"Revaz", "rezor"},
        {"Sell / collect", "sell_collect"},
        {"Fleet & trips", "fleet_trips"},
        {"My sales", "my_sales"},
        {"My tables", "my_tables"},
        {"Counter", "counter"},
        {"Customer debts", "customer_debts"},
        {"Products", "products"},
        {"Purchases", "purchases"},
        {"Customers", "customers"},
        {"Suppliers", "suppliers"},
        {"Hotels", "hotels"},
        {"Properties", "properties"},
        {"Units", "units"},
        {"Tenancies", "tenancies"},
    };
    const auto it = keys.constFind(label);
    if (it == keys.constEnd())
        return std::nullopt;
    return *it;
}

QString businessNavLabel(const TextLookupFn &lookup, const QString &label)
{
    const auto key = businessNavLabelKey(label);
    if (!key)
        return label;
    QString text = lookup(*key);
    // The text tables keep the goods-on-hand menu under the other spelling
    // of the stock key.
    if (text == *key && isStockKey(*key)) {
        const QString other = QStringLiteral("rezor");
        const QString otherText = lookup(other);
        if (otherText != other)
            text = otherText;
    }
    // A lookup that gives the key back means no text, so the label is shown rather than a raw key
    // such as "fleet_trips".
    return text == *key ? label : text;
}

QString businessNavLabel(const AppState &state, const QString &label)
{
    // The state is captured by reference, which holds because the lookup is called before this
    // function returns.
    return businessNavLabel([&state](const QString &key) { return kivo::tr(state, key); }, label);
}

QString displayMenuLabel(const MenuAliases &aliases, const TextLookupFn &lookup, const QString &label)
{
    for (const auto &[menu, name] : aliases) {
        // A blank name does not end the search: a later entry for the same menu can still supply
        // one.
        if (menu == label && !name.trimmed().isEmpty())
            return name.trimmed();
    }
    return businessNavLabel(lookup, label);
}

std::optional<QString> approvalCountKeyForMenu(const QString &label)
{
    // Hotels, Properties, Units and Rooms share "properties", so their badges show the same
    // number, as do Collections and Transactions. Adding up the badges would count such approvals
    // more than once.
    static const QHash<QString, QString> keys = {
        {"Products", "products"},
        {"Revaz", "rezor"},
        {"Purchases", "purchases"},
        {"Expenses", "expenses"},
        {"Customer debts", "debts"},
        {"My sales", "sales"},
        {"Loans", "loans"},
        {"Transactions", "transactions"},
        {"Collections", "transactions"},
        {"Services", "services"},
        {"Appointments", "appointments"},
        {"Fleet & trips", "transport"},
        {"Properties", "properties"},
        {"Hotels", "properties"},
        {"Units", "properties"},
        {"Rooms", "properties"},
        {"Tenancies", "tenancies"},
        {"Bookings", "bookings"},
    };
    const auto it = keys.constFind(label);
    if (it == keys.constEnd())
        return std::nullopt;
    return *it;
}

int approvalCountFor(const QString &label, const QHash<QString, int> &approvalCounts)
{
    const auto key = approvalCountKeyForMenu(label);
    if (!key)
        return 0;
    // Approvals of goods on hand may arrive under either spelling of the key.
    int count = 0;
    // The whole table is walked, not looked up by key, so that entries under both spellings add
    // up.
    for (auto it = approvalCounts.constBegin(); it != approvalCounts.constEnd(); ++it) {
        if (sameStockKey(it.key(), *key))
            count += it.value();
    }
    return count;
}

int navBadgeCountFor(const QString &label, const QHash<QString, int> &approvalCounts, int supportUnreadCount)
{
    if (label == QLatin1String("More"))
        return supportUnreadCount;
    return approvalCountFor(label, approvalCounts);
}

bool approvalCountsDue(bool forced, const std::optional<ApprovalCountsRead> &last, const QString &businessId,
                       const QDateTime &now)
{
    if (forced || !last || last->businessId != businessId)
        return true;
    // For the same business, 119 seconds since the last read is too soon and 120 is due.
    return last->at.secsTo(now) >= kApprovalCountsThrottleSeconds;
}

} // namespace kivo
