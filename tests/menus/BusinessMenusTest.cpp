/*
 * Checks the steps that turn a business type, its modules and its saved preferences into the
 * labels of a navigation bar. The type and modules first become flags, the flags give a default
 * list and a list of tools hidden by default, and a saved order and hidden labels then reshape
 * that list. The early tests pin single steps with tables of cases, while the later ones also run
 * the whole chain through orderedNavDestinations. Bars are compared as ordered label lists, so
 * moving a menu fails a test just as dropping one does. The tests share no state and can run in
 * any order.
 */
#include "core/BusinessMenus.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Keeps the order and any repeated label, so a menu listed twice or in the wrong place shows up in
// the comparison.
QStringList labels(const std::vector<NavDestination> &list)
{
    QStringList out;
    for (const auto &d : list)
        out << d.label;
    return out;
}

// Order and repeats are lost here, which suits hidden menus because only membership counts for
// them. Both iterators must come from the same list, as they do with this const reference.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The bar an owner sees: defaults, saved order and hidden menus, full access.
QStringList ownerBar(const QString &type, const std::optional<QStringList> &order = std::nullopt,
                     const QStringList &hidden = {}, const QStringList &modules = {})
{
    // The modules reach the bar only through the flags. The true argument and the "*" permission
    // go together to give the owner's view; the members' test passes false and a named permission
    // instead.
    return labels(orderedNavDestinations(businessNavFlagsFor(type, modules), type, order, setOf(hidden), true,
                                         {QStringLiteral("*")}));
}

} // namespace

TEST(BusinessMenus, FamilyFlags)
{
    struct Case {
        QString type;
        QStringList modules;
        // Filled by position in the table below, so the values depend on the order in which
        // BusinessNavFlags declares its fields. The column headings follow that order and must
        // change with it.
        BusinessNavFlags flags;
    };
    //                                           accom  fin    hotel  serv   food   prods  transp
    const std::vector<Case> cases = {
        {"hotel", {}, {true, false, true, false, false, false, false}},
        {"rental_property", {"inventory"}, {true, false, false, false, false, true, false}},
        {"microfinance", {}, {false, true, false, false, false, false, false}},
        {"custom", {}, {false, false, false, false, false, false, false}},
        {"salon_unisex", {}, {false, false, false, true, false, true, false}},
        {"restaurant", {" Parts "}, {false, false, false, false, true, true, false}},
        {"airline", {}, {false, false, false, false, false, false, true}},
    };
    for (const auto &c : cases) {
        const auto f = businessNavFlagsFor(c.type, c.modules);
        // Both vectors list the flags by name in the same order, so one failed comparison prints
        // the whole row. A new flag has to be added to both vectors, or its value goes unchecked.
        const std::vector<bool> got = {f.accommodation, f.finance, f.hotel, f.services, f.food, f.showsProducts,
                                       f.transport};
        const std::vector<bool> want = {c.flags.accommodation, c.flags.finance, c.flags.hotel, c.flags.services,
                                        c.flags.food, c.flags.showsProducts, c.flags.transport};
        EXPECT_EQ(got, want) << c.type.toStdString();
    }
}

// Two routes lead to true: a stock module such as parts or inventory, or a service type by itself.
// Case and surrounding spaces don't matter, so " Parts " and "INVENTORY" count, while "bookings"
// does not. A false result doesn't remove Products from a bar: retail_shop without modules gives
// false here, yet its default bar in the table further down still lists Products.
TEST(BusinessMenus, ProductsMenuOfServices)
{
    struct Case {
        QString type;
        QStringList modules;
        bool shows;
    };
    const std::vector<Case> cases = {
        {"retail_shop", {}, false},          {"retail_shop", {" Parts "}, true}, {"hotel", {"INVENTORY"}, true},
        {"hotel", {"bookings"}, false},      {" Spa ", {}, true},              {"car_wash", {"washing"}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(businessShowsProductsMenu(c.type, c.modules), c.shows) << c.type.toStdString();
}

TEST(BusinessMenus, DefaultBarsAndHiddenTools)
{
    struct Case {
        QString type;
        QStringList modules;
        QStringList defaults;
        // Labels that start out hidden although the default list still carries them, so that an
        // owner can bring them back. For hotel, 19 defaults less these 9 leave the 10 menus an
        // owner sees without preferences. The list may also name a label the defaults lack, as
        // Branches does for the type "other".
        QStringList hidden;
    };
    const std::vector<Case> cases = {
        {"hotel",
         {},
         {"Overview", "Hotels", "Rooms", "Bookings", "Expenditure", "Reports", "Documents", "Sell", "My sales",
          "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers", "Suppliers", "Users", "Setup",
          "More"},
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers",
          "Suppliers"}},
        {"retail_shop",
         {},
         {"Dashboard", "Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Reports",
          "Documents", "Users", "Customers", "Suppliers", "Setup", "More"},
         {}},
        {"bar",
         {},
         {"Dashboard", "Sell", "My tables", "Counter", "My sales", "Customer debts", "Products", "Revaz", "Purchases",
          "Expenses", "Reports", "Documents", "Users", "Customers", "Suppliers", "Setup", "More"},
         {}},
        {"microfinance",
         {},
         {"Overview", "Branches", "Borrowers", "Loans", "Collections", "Operations", "Expenses", "Reports",
          "Documents", "Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Customers",
          "Suppliers", "Users", "Setup", "More"},
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Customers", "Suppliers"}},
        {"rental_property",
         {},
         {"Overview", "Properties", "Units", "Tenancies", "Property expenditure", "Reports", "Documents", "Sell",
          "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers", "Suppliers",
          "Users", "Setup", "More"},
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers",
          "Suppliers"}},
        {"bus_transport",
         {},
         {"Overview", "Sell / collect", "Fleet & trips", "Expenses", "Reports", "Documents", "Sell", "My sales",
          "Customer debts", "Products", "Revaz", "Purchases", "Customers", "Suppliers", "Users", "Setup", "More"},
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Customers", "Suppliers"}},
        // A service business shows Products without any module.
        {"laundry",
         {},
         {"Overview", "Sell", "Services", "Products", "Appointments", "Revaz", "Expenses", "Documents", "My sales",
          "Customer debts", "Purchases", "Reports", "Customers", "Suppliers", "Users", "Setup", "More"},
         {"My sales", "Customer debts", "Purchases", "Reports", "Customers", "Suppliers"}},
        {"church",
         {},
         {"Overview", "Transactions", "Reports", "Documents", "Sell", "My sales", "Customer debts", "Products",
          "Revaz", "Purchases", "Expenses", "Customers", "Suppliers", "Users", "Setup", "More"},
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers",
          "Suppliers"}},
        {"other",
         {},
         {"Dashboard", "Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses",
          "Transactions", "Reports", "Documents", "Customers", "Suppliers", "Users", "Setup", "More"},
         {"Branches", "Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses",
          "Transactions", "Reports", "Documents", "Customers", "Suppliers"}},
    };
    for (const auto &c : cases) {
        const auto flags = businessNavFlagsFor(c.type, c.modules);
        // Both results are compared in order, so the hidden tools must also come out in the listed
        // sequence.
        EXPECT_EQ(labels(buildDefaultNavDestinations(flags, c.type)), c.defaults) << c.type.toStdString();
        EXPECT_EQ(defaultHiddenOptionalNavLabels(flags, c.type), c.hidden) << c.type.toStdString();
    }
}

TEST(BusinessMenus, ServiceBarWithoutProductsGetsItAsHiddenTool)
{
    BusinessNavFlags flags = businessNavFlagsFor("spa", {});
    // Cleared by hand because a service type gets this flag even with no modules, so the type
    // alone can't produce this case.
    flags.showsProducts = false;
    const auto bar = labels(buildDefaultNavDestinations(flags, "spa"));
    // Compared with the laundry bar above, Products moves from fourth place, after Services, to
    // tenth, among the extra tools after Customer debts.
    EXPECT_EQ(bar, QStringList({"Overview", "Sell", "Services", "Appointments", "Revaz", "Expenses", "Documents",
                                "My sales", "Customer debts", "Products", "Purchases", "Reports", "Customers",
                                "Suppliers", "Users", "Setup", "More"}));
    EXPECT_TRUE(defaultHiddenOptionalNavLabels(flags, "spa").contains("Products"));
}

TEST(BusinessMenus, OwnerBarsWithoutPreferences)
{
    // The tools hidden by default are gone here although nothing was saved or hidden by the owner.
    EXPECT_EQ(ownerBar("hotel"), QStringList({"Overview", "Hotels", "Rooms", "Bookings", "Expenditure", "Reports",
                                              "Documents", "Users", "Setup", "More"}));
    EXPECT_EQ(ownerBar("custom"), QStringList({"Dashboard", "Users", "Setup", "More"}));
}

TEST(BusinessMenus, SavedOrder)
{
    struct Case {
        QString type;
        // No saved order and an empty one are separate cases with the same result: the default
        // bar.
        std::optional<QStringList> saved;
        QStringList bar;
    };
    const QStringList retail = {"Dashboard", "Sell",      "My sales", "Customer debts", "Products",
                                "Revaz",     "Purchases", "Expenses", "Reports",        "Documents",
                                "Users",     "Customers", "Suppliers", "Setup",         "More"};
    // Saved labels come first and the rest follow in default order. With Revaz, Sell, Setup saved,
    // the bar starts Revaz, Sell, then goes on with Dashboard and My sales; Setup stays next to
    // last despite being saved third.
    const std::vector<Case> cases = {
        {"retail_shop", std::nullopt, retail},
        {"retail_shop", QStringList(), retail},
        {"retail_shop",
         QStringList({"Revaz", "Sell", "Setup"}),
         {"Revaz", "Sell", "Dashboard", "My sales", "Customer debts", "Products", "Purchases", "Expenses", "Reports",
          "Documents", "Users", "Customers", "Suppliers", "Setup", "More"}},
        // Setup and More always close the bar; unknown and repeated labels are skipped.
        {"retail_shop",
         QStringList({"More", "Ghost", "Users", "Users", "Setup", "Dashboard"}),
         {"Users", "Dashboard", "Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses",
          "Reports", "Documents", "Customers", "Suppliers", "Setup", "More"}},
    };
    for (const auto &c : cases) {
        const auto flags = businessNavFlagsFor(c.type, {});
        EXPECT_EQ(labels(applyNavMenuOrder(buildDefaultNavDestinations(flags, c.type), c.saved)), c.bar);
        // The full chain must match the ordering step alone. This holds for retail_shop because it
        // has no tools hidden by default; a hotel row would need a different expected bar for each
        // call.
        EXPECT_EQ(ownerBar(c.type, c.saved), c.bar);
    }
}

TEST(BusinessMenus, HiddenMenus)
{
    const auto flags = businessNavFlagsFor("retail_shop", {});
    const auto defaults = buildDefaultNavDestinations(flags, "retail_shop");
    // Four labels are asked to be hidden but only Sell goes: Dashboard, Setup and More can't be
    // hidden. That is why the size drops by one, from 15 to 14.
    const auto kept = labels(applyNavMenuHidden(defaults, {"Dashboard", "Sell", "Setup", "More"}));
    EXPECT_EQ(kept.first(), "Dashboard");
    EXPECT_FALSE(kept.contains("Sell"));
    EXPECT_EQ(kept.size(), static_cast<int>(defaults.size()) - 1);
    EXPECT_EQ(applyNavMenuHidden(defaults, {}), defaults);
    // All but the last two entries can be moved, since Setup and More hold the end of the bar.
    // Dashboard is included: it can't be hidden, but it can change place.
    EXPECT_EQ(reorderableMenuLabels(defaults), labels(defaults).mid(0, static_cast<int>(defaults.size()) - 2));

    // A default-hidden tool placed in the saved order shows, unless the owner hid it too.
    EXPECT_TRUE(ownerBar("hotel", QStringList({"Customers"})).contains("Customers"));
    // Saving one hidden tool reveals that tool alone; the others stay hidden.
    EXPECT_FALSE(ownerBar("hotel", QStringList({"Customers"})).contains("Suppliers"));
    EXPECT_FALSE(ownerBar("hotel", QStringList({"Customers"}), {"Customers"}).contains("Customers"));
    EXPECT_FALSE(ownerBar("hotel", std::nullopt, {}).contains("Customers"));
}

TEST(BusinessMenus, MembersAlwaysSeeTheirGrantedMenus)
{
    const QSet<QString> hidden = {"Sell", "Reports"};
    // The sales permission takes Sell out of the hidden set, and Reports stays because nothing
    // granted here covers it. With true as the first argument, the hidden set comes back unchanged
    // whatever the permissions are.
    EXPECT_EQ(hiddenNavLabelsForMember(false, hidden, {"sales"}), QSet<QString>({"Reports"}));
    EXPECT_EQ(hiddenNavLabelsForMember(true, hidden, {"sales"}), hidden);
    // A permission's name need not match its menu's label: "rezor" is the one that uncovers Revaz.
    EXPECT_EQ(hiddenNavLabelsForMember(false, {"Revaz"}, {"rezor"}), QSet<QString>());

    const auto flags = businessNavFlagsFor("retail_shop", {});
    // The same rule seen through the whole chain: the owner's hidden set is passed in, yet Sell
    // remains in the member's bar.
    const auto bar = labels(orderedNavDestinations(flags, "retail_shop", std::nullopt, hidden, false, {"sales"}));
    EXPECT_TRUE(bar.contains("Sell"));
    EXPECT_FALSE(bar.contains("Reports"));
}
