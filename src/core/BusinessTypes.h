#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kivo {

// A business type key with its English label.
struct BusinessType {
    QString key;
    QString label;
};

// A group of business types as pickers list them.
struct BusinessGroup {
    QString name;        // English name, "Shops & inventory"
    QString slug;        // "shops_inventory"
    QStringList members; // type keys in picker order
};

// Every known business type, in label-table order (includes "salon_unisex",
// which belongs to no group).
const std::vector<BusinessType> &businessTypes();
// The nine groups in their order, each with its members in order.
const std::vector<BusinessGroup> &businessGroups();
// The group a type belongs to, or nullptr.
const BusinessGroup *businessGroupOf(const QString &typeKey);

// The English label of a business type; an unknown key is turned into words
// ("food_truck" -> "Food Truck").
QString businessTypeLabel(const QString &key);

// Types whose setup offers branches: microfinance, the shop and inventory
// types, and custom organisations.
bool businessSupportsBranches(const QString &type);
bool isShopInventoryBusiness(const QString &type);
bool isCustomOrganization(const QString &type);

// A member's role trimmed and in lower case; no role at all means "owner".
QString normalizeMemberRole(const std::optional<QString> &role);
bool isOwnerRole(const std::optional<QString> &role);

// A business profile with `role` normalised and `permissions` a list of texts
// without repeats; an owner's permissions are exactly ["*"]. Throws
// std::invalid_argument when `role` is present but neither text nor null.
QJsonObject normalizeBusinessProfile(const QJsonObject &profile);

} // namespace kivo
