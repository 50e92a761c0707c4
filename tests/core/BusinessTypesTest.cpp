/*
 * Checks the business type and group lists and the helpers that work on them: labels, family
 * tests, member roles and profile normalising. Table rows go through a loop that adds the input to
 * the failure message, so a bad row names itself. The type list and the group list are checked
 * against each other, so a type added to only one of them fails here. The tests share no state and
 * can run in any order.
 */
#include "core/BusinessTypes.h"
#include "core/Json.h"

#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivo;

TEST(BusinessTypes, Labels)
{
    struct Case {
        const char *key;
        const char *label;
    };
    // "services" gives "Service business", which its key alone could not produce, while "x_ray
    // lab" is split at both the underscore and the space and each word gets a capital.
    const Case cases[] = {
        {"services", "Service business"},
        {"salon_men", "Men's salon"},
        {"sacco", "SACCO / cooperative"},
        {"food_truck", "Food Truck"},
        {"mobile__clinic_", "Mobile Clinic"}, // doubled and trailing "_" give no empty word
        {"x_ray lab", "X Ray Lab"},
        {"eBike_HUB", "EBike HUB"},           // only the first letter changes
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(businessTypeLabel(c.key), QString::fromUtf8(c.label)) << c.key;
}

TEST(BusinessTypes, FamilyTests)
{
    struct Case {
        const char *type;
        bool branches;
        bool shop;
        bool custom;
    };
    // Types are matched without regard to case or outer spaces, so " PHARMACY" counts as a shop.
    // The three answers are independent: "other" and "custom" are both custom organizations, but
    // only "other" is also a shop.
    const Case cases[] = {
        {"other", true, true, true},
        {"custom", true, false, true},
        {"Microfinance ", true, false, false},
        {" PHARMACY", true, true, false},
        {"warehouse", true, true, false},
        {"restaurant", false, false, false},
        {"sacco", false, false, false},
        {"salon_unisex", false, false, false},
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(businessSupportsBranches(c.type), c.branches) << c.type;
        EXPECT_EQ(isShopInventoryBusiness(c.type), c.shop) << c.type;
        EXPECT_EQ(isCustomOrganization(c.type), c.custom) << c.type;
    }
}

TEST(BusinessTypes, GroupsCoverEveryTypeOnceButTheUnisexSalon)
{
    QStringList slugs;
    for (const BusinessGroup &group : businessGroups())
        slugs << group.slug;
    // The lists are compared element by element, so the order of the groups is checked as well as
    // their slugs.
    EXPECT_EQ(slugs, QStringList({"shops_inventory", "food_hospitality", "farming_agriculture",
                                  "property_accommodation", "beauty_personal_care", "services_memberships",
                                  "transport_logistics", "finance_community", "custom"}));

    QSet<QString> known;
    for (const BusinessType &type : businessTypes())
        known.insert(type.key);
    QHash<QString, int> seen;
    for (const BusinessGroup &group : businessGroups()) {
        for (const QString &member : group.members) {
            // Catches a group member that is no known type; the count loop below walks only the
            // known types and would miss it.
            EXPECT_TRUE(known.contains(member)) << member.toStdString();
            ++seen[member];
        }
    }
    for (const QString &key : known) {
        const int expected = key == "salon_unisex" ? 0 : 1;
        // A type in no group reads as 0 and one listed twice as 2, so both fail against the
        // expected 1.
        EXPECT_EQ(seen.value(key), expected) << key.toStdString();
    }
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(businessGroupOf("bar"), nullptr);
    EXPECT_EQ(businessGroupOf("bar")->name, "Food & hospitality");
    EXPECT_EQ(businessGroupOf("salon_unisex"), nullptr);
}

TEST(BusinessTypes, MemberRoles)
{
    // A missing role means owner, but an empty text does not: isOwnerRole("") below is false.
    EXPECT_EQ(normalizeMemberRole(std::nullopt), "owner");
    EXPECT_EQ(normalizeMemberRole(QString(" Manager ")), "manager");
    EXPECT_TRUE(isOwnerRole(std::nullopt));
    EXPECT_TRUE(isOwnerRole(QString(" OWNER")));
    EXPECT_FALSE(isOwnerRole(QString("")));
    EXPECT_FALSE(isOwnerRole(QString("co-owner")));
}

TEST(BusinessTypes, NormalizesProfiles)
{
    struct Case {
        const char *profile;
        const char *role;
        QStringList permissions;
    };
    // An owner, named or by default, gets "*" in place of any listed permissions. Other roles keep
    // their list in first-seen order with repeats dropped and numbers turned into text, so sales,
    // stock, sales, 5, 2.5 becomes four entries. Permissions that are missing or not a list become
    // an empty list, and an empty role stays empty.
    const Case cases[] = {
        {R"({"role":" OWNER ","permissions":["sales"]})", "owner", {"*"}},
        {R"({"permissions":["sales"]})", "owner", {"*"}},
        {R"({"role":null})", "owner", {"*"}},
        {R"({"role":" Manager ","permissions":["sales","stock","sales",5,2.5]})", "manager", {"sales", "stock", "5", "2.5"}},
        {R"({"role":"cashier","permissions":"sales"})", "cashier", {}},
        {R"({"role":"cashier","permissions":{"sales":true}})", "cashier", {}},
        {R"({"role":"cashier"})", "cashier", {}},
        {R"({"role":"","permissions":["my_sales"]})", "", {"my_sales"}},
    };
    for (const Case &c : cases) {
        QJsonObject profile = jsonObjectFromText(c.profile);
        // These fields play no part in roles or permissions; they are added to check that
        // normalising passes them through unchanged.
        profile.insert("id", "b1");
        profile.insert("name", "Duka");
        profile.insert("modules", QJsonArray({"pos"}));
        const QJsonObject result = normalizeBusinessProfile(profile);
        EXPECT_EQ(result.value("role").toString(), c.role) << c.profile;
        // toArray() gives an empty array for a value of another type, so without this check the
        // rows that expect no permissions would pass on a missing field.
        ASSERT_TRUE(result.value("permissions").isArray()) << c.profile;
        QStringList permissions;
        for (const QJsonValue &p : result.value("permissions").toArray()) {
            EXPECT_TRUE(p.isString()) << c.profile;
            permissions << p.toString();
        }
        EXPECT_EQ(permissions, c.permissions) << c.profile;
        EXPECT_EQ(result.value("id").toString(), "b1");
        EXPECT_EQ(result.value("name").toString(), "Duka");
        EXPECT_EQ(result.value("modules").toArray(), QJsonArray({"pos"}));
    }
}

TEST(BusinessTypes, ARoleThatIsNotTextIsRefused)
{
    // Only a missing or null role falls back to owner. A number, list or boolean throws, so a
    // malformed role never turns into full permissions, not even ["owner"].
    for (const char *profile : {R"({"role":5})", R"({"role":["owner"]})", R"({"role":true})"})
        EXPECT_THROW(normalizeBusinessProfile(jsonObjectFromText(profile)), std::invalid_argument) << profile;
}
