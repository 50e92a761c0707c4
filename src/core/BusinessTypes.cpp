/*
 * Holds the fixed tables of business types and groups, answers questions about a type, and
 * normalises member roles and business profiles. The yes-or-no checks on a type trim and
 * lower-case their input, whereas businessGroupOf and businessTypeLabel look keys up exactly as
 * given. The type table, the group lists and the set of shop types are written out separately, so
 * a new type has to be added to each one it belongs in. Profiles pass through
 * normalizeBusinessProfile, which settles the role first because the permissions depend on it.
 */
#include "core/BusinessTypes.h"

#include "core/Json.h"
#include "core/TextLookup.h"

#include <QJsonArray>
#include <QSet>
#include <stdexcept>

namespace kivo {

namespace {

// Only outer spaces and letter case are evened out: " Retail_Shop " matches, but "retail shop"
// without the underscore does not.
QString normalizedType(const QString &type)
{
    return type.trimmed().toLower();
}

// The slug is derived from the English name, so rewording a group's name changes its slug as well.
BusinessGroup makeGroup(const char *name, QStringList members)
{
    const QString groupName = QString::fromUtf8(name);
    return BusinessGroup{groupName, textSlug(groupName), std::move(members)};
}

} // namespace

// Built once on first use and never changed afterwards, so references and pointers into the table
// stay valid while the program runs.
const std::vector<BusinessType> &businessTypes()
{
    static const std::vector<BusinessType> types = {
        {QStringLiteral("retail_shop"), QStringLiteral("Shop / supermarket / mini-market")},
        {QStringLiteral("hardware_store"), QStringLiteral("Hardware / tools store")},
        {QStringLiteral("electronics_shop"), QStringLiteral("Electronics / phones / accessories")},
        {QStringLiteral("clothing_boutique"), QStringLiteral("Clothing / fashion / boutique")},
        {QStringLiteral("building_materials"), QStringLiteral("Building materials / construction supply")},
        {QStringLiteral("agrovet"), QStringLiteral("Agrovet / farm inputs")},
        {QStringLiteral("kiosk_convenience"), QStringLiteral("Kiosk / convenience store")},
        {QStringLiteral("bookshop_stationery"), QStringLiteral("Bookshop / stationery")},
        {QStringLiteral("food_outlet"), QStringLiteral("Food outlet / takeaway / bakery")},
        {QStringLiteral("farm_poultry"), QStringLiteral("Farm / poultry / livestock")},
        {QStringLiteral("bar"), QStringLiteral("Bar")},
        {QStringLiteral("restaurant"), QStringLiteral("Restaurant")},
        {QStringLiteral("hotel"), QStringLiteral("Hotel / guest house")},
        {QStringLiteral("rental_property"), QStringLiteral("Rental houses / property")},
        {QStringLiteral("pharmacy"), QStringLiteral("Pharmacy")},
        {QStringLiteral("wholesale"), QStringLiteral("Wholesale business")},
        {QStringLiteral("warehouse"), QStringLiteral("Warehouse")},
        {QStringLiteral("services"), QStringLiteral("Service business")},
        {QStringLiteral("salon_men"), QStringLiteral("Men's salon")},
        {QStringLiteral("salon_women"), QStringLiteral("Women's salon")},
        {QStringLiteral("salon_unisex"), QStringLiteral("Unisex salon")},
        {QStringLiteral("barbershop"), QStringLiteral("Barbershop")},
        {QStringLiteral("spa"), QStringLiteral("Spa / beauty centre")},
        {QStringLiteral("car_wash"), QStringLiteral("Car wash")},
        {QStringLiteral("laundry"), QStringLiteral("Laundry / dry cleaning")},
        {QStringLiteral("repair_shop"), QStringLiteral("Repair shop")},
        {QStringLiteral("gym"), QStringLiteral("Gym / fitness centre")},
        {QStringLiteral("bus_transport"), QStringLiteral("Bus / coach company")},
        {QStringLiteral("taxi_car_hire"), QStringLiteral("Taxi / car hire")},
        {QStringLiteral("delivery_logistics"), QStringLiteral("Delivery / logistics")},
        {QStringLiteral("trucking"), QStringLiteral("Trucking / cargo transport")},
        {QStringLiteral("airline"), QStringLiteral("Airline / air transport")},
        {QStringLiteral("ferry_boat"), QStringLiteral("Ferry / boat transport")},
        {QStringLiteral("personal_finance"), QStringLiteral("Personal finance")},
        {QStringLiteral("microfinance"), QStringLiteral("Microfinance / lending")},
        {QStringLiteral("church"), QStringLiteral("Church")},
        {QStringLiteral("mosque"), QStringLiteral("Mosque")},
        {QStringLiteral("sacco"), QStringLiteral("SACCO / cooperative")},
        {QStringLiteral("custom"), QStringLiteral("Custom organization")},
        {QStringLiteral("other"), QStringLiteral("Other")},
    };
    return types;
}

// A type should appear in one group only, because businessGroupOf returns the first group that
// lists it.
const std::vector<BusinessGroup> &businessGroups()
{
    static const std::vector<BusinessGroup> groups = {
        makeGroup("Shops & inventory",
                  {QStringLiteral("retail_shop"), QStringLiteral("hardware_store"), QStringLiteral("electronics_shop"),
                   QStringLiteral("clothing_boutique"), QStringLiteral("building_materials"), QStringLiteral("agrovet"),
                   QStringLiteral("kiosk_convenience"), QStringLiteral("bookshop_stationery"), QStringLiteral("pharmacy"),
                   QStringLiteral("wholesale"), QStringLiteral("warehouse")}),
        makeGroup("Food & hospitality",
                  {QStringLiteral("food_outlet"), QStringLiteral("restaurant"), QStringLiteral("bar"),
                   QStringLiteral("hotel")}),
        makeGroup("Farming & agriculture", {QStringLiteral("farm_poultry")}),
        makeGroup("Property & accommodation", {QStringLiteral("rental_property")}),
        makeGroup("Beauty & personal care",
                  {QStringLiteral("salon_men"), QStringLiteral("salon_women"), QStringLiteral("barbershop"),
                   QStringLiteral("spa")}),
        makeGroup("Services & memberships",
                  {QStringLiteral("services"), QStringLiteral("car_wash"), QStringLiteral("laundry"),
                   QStringLiteral("repair_shop"), QStringLiteral("gym")}),
        makeGroup("Transport & logistics",
                  {QStringLiteral("bus_transport"), QStringLiteral("taxi_car_hire"),
                   QStringLiteral("delivery_logistics"), QStringLiteral("trucking"), QStringLiteral("airline"),
                   QStringLiteral("ferry_boat")}),
        makeGroup("Finance & community",
                  {QStringLiteral("personal_finance"), QStringLiteral("microfinance"), QStringLiteral("sacco"),
                   QStringLiteral("church"), QStringLiteral("mosque")}),
        makeGroup("Custom", {QStringLiteral("custom"), QStringLiteral("other")}),
    };
    return groups;
}

// The pointer refers to an entry of the static table, so the caller must not delete it. Callers
// have to handle nullptr, which comes back for unknown keys and also for the known type
// "salon_unisex".
const BusinessGroup *businessGroupOf(const QString &typeKey)
{
    for (const BusinessGroup &group : businessGroups()) {
        if (group.members.contains(typeKey))
            return &group;
    }
    return nullptr;
}

QString businessTypeLabel(const QString &key)
{
    for (const BusinessType &type : businessTypes()) {
        if (type.key == key)
            return type.label;
    }
    // Empty parts are skipped, so doubled or outer underscores leave no extra spaces, and an empty
    // key gives an empty label. Only the first letter of each word is changed: "ATM_shop" becomes
    // "ATM Shop".
    QStringList words;
    const QStringList parts = QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        words << part.left(1).toUpper() + part.mid(1);
    return words.join(QLatin1Char(' '));
}

// The set holds the members of the "Shops & inventory" group plus "other", which the group table
// lists under "Custom". As a result "other" is both a shop type and a custom organisation, while
// "custom" is only the latter.
bool isShopInventoryBusiness(const QString &type)
{
    static const QSet<QString> shopTypes = {
        QStringLiteral("retail_shop"),        QStringLiteral("hardware_store"),      QStringLiteral("electronics_shop"),
        QStringLiteral("clothing_boutique"),  QStringLiteral("building_materials"),  QStringLiteral("agrovet"),
        QStringLiteral("kiosk_convenience"),  QStringLiteral("bookshop_stationery"), QStringLiteral("pharmacy"),
        QStringLiteral("wholesale"),          QStringLiteral("warehouse"),           QStringLiteral("other"),
    };
    return shopTypes.contains(normalizedType(type));
}

bool isCustomOrganization(const QString &type)
{
    const QString t = normalizedType(type);
    return t == QStringLiteral("custom") || t == QStringLiteral("other");
}

bool businessSupportsBranches(const QString &type)
{
    // The raw type can be handed on because both helpers normalise it themselves.
    return normalizedType(type) == QStringLiteral("microfinance") || isShopInventoryBusiness(type)
        || isCustomOrganization(type);
}

QString normalizeMemberRole(const std::optional<QString> &role)
{
    // The default applies only when there is no role at all. A blank role becomes an empty text,
    // which isOwnerRole does not accept as owner.
    return role.value_or(QStringLiteral("owner")).trimmed().toLower();
}

bool isOwnerRole(const std::optional<QString> &role)
{
    return normalizeMemberRole(role) == QStringLiteral("owner");
}

QJsonObject normalizeBusinessProfile(const QJsonObject &profile)
{
    std::optional<QString> rawRole;
    const QJsonValue roleValue = profile.value(QStringLiteral("role"));
    if (roleValue.isString())
        rawRole = roleValue.toString();
    else if (!roleValue.isUndefined() && !roleValue.isNull())
        throw std::invalid_argument("business profile role is not a text");
    const QString role = normalizeMemberRole(rawRole);

    QJsonArray permissions;
    // For an owner the permissions in the profile are not read at all; the single "*" replaces
    // them.
    if (isOwnerRole(role)) {
        permissions.append(QStringLiteral("*"));
    } else {
        const QJsonValue given = profile.value(QStringLiteral("permissions"));
        // A missing permissions field, or one that is not a list, leaves the member with an empty
        // list instead of an error.
        if (given.isArray()) {
            QSet<QString> seen;
            for (const QJsonValue &item : given.toArray()) {
                const QString text = valueText(item);
                // Repeats are judged on the converted text, and the first one keeps its place:
                // "a", "b", "a" becomes "a", "b". The set is only for the lookup; the array
                // preserves the order.
                if (seen.contains(text))
                    continue;
                seen.insert(text);
                permissions.append(text);
            }
        }
    }

    // Working on a copy leaves the caller's profile unchanged and carries over all other fields.
    // The inserts replace existing values or add missing ones, so the result always has both keys.
    QJsonObject result = profile;
    result.insert(QStringLiteral("role"), role);
    result.insert(QStringLiteral("permissions"), permissions);
    return result;
}

} // namespace kivo
