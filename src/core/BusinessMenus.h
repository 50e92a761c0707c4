#pragma once

#include "core/MenuCatalog.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kivo {

// One bottom-bar entry: a canonical menu label and its icon.
struct NavDestination {
    QString label;
    MenuIcon icon;
    friend bool operator==(const NavDestination &, const NavDestination &) = default;
};

// The family of a business as the bar sees it, from the business type
// compared exactly and the profile's modules.
struct BusinessNavFlags {
    bool accommodation = false;
    bool finance = false;
    bool hotel = false;
    bool services = false;
    bool food = false;
    bool showsProducts = false;
    bool transport = false;
};

BusinessNavFlags businessNavFlagsFor(const QString &businessType, const QStringList &modules);

// The shop tools any business can add to its bar, in their fixed order.
const std::vector<NavDestination> &optionalShopToolDestinations();

// The family's own bar.
std::vector<NavDestination> nativeNavDestinations(const BusinessNavFlags &flags, const QString &businessType);
// The native bar with the missing optional shop tools placed just before Users.
std::vector<NavDestination> buildDefaultNavDestinations(const BusinessNavFlags &flags, const QString &businessType);
// What a custom organisation hides until the owner enables it (empty for other types).
QStringList defaultHiddenMenusForBusinessType(const QString &businessType);
// The labels hidden by default: the type's own, then the added shop tools.
QStringList defaultHiddenOptionalNavLabels(const BusinessNavFlags &flags, const QString &businessType);
// Whether a services bar shows Products: modules products, inventory or parts,
// otherwise every service business.
bool businessShowsProductsMenu(const QString &businessType, const QStringList &modules);

// The labels the owner may reorder: all but Setup and More.
QStringList reorderableMenuLabels(const std::vector<NavDestination> &destinations);
// Saved labels first (unknown ones skipped), then the rest in their own order,
// then Setup and More.
std::vector<NavDestination> applyNavMenuOrder(const std::vector<NavDestination> &destinations,
                                              const std::optional<QStringList> &savedOrder);
// Drops hidden labels; Setup, More, Dashboard and Overview are never hidden.
std::vector<NavDestination> applyNavMenuHidden(const std::vector<NavDestination> &destinations,
                                               const QSet<QString> &hidden);
// A member without full access always sees the menus granted to them.
QSet<QString> hiddenNavLabelsForMember(bool fullAccess, const QSet<QString> &hidden,
                                       const PermissionSet &permissions);

// The hidden set before the member rule: the saved hidden labels plus the
// default-hidden ones (only those the saved order does not name, when there
// is a saved order).
QSet<QString> effectiveHiddenNavLabels(const QStringList &defaultHidden, const std::optional<QStringList> &savedOrder,
                                       const QSet<QString> &savedHidden);

// The bar of a business in saved order with hidden menus removed, before the
// shell's member filter.
std::vector<NavDestination> orderedNavDestinations(const BusinessNavFlags &flags, const QString &businessType,
                                                   const std::optional<QStringList> &savedOrder,
                                                   const QSet<QString> &savedHidden, bool fullAccess,
                                                   const PermissionSet &permissions);

} // namespace kivo
