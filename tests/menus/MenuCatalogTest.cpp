/*
 * Checks the rules that lead from a business type to its menus, and from a set of permission keys
 * to the menus a member may open. The type picks a template, the template gives the catalogue, and
 * groups, assignable menus, approval texts and presets are checked against that catalogue. Most
 * rules are written as tables of cases, run in a loop that prints the failing row. The functions
 * work on plain values, so no application is set up. One rule returns in several tests: stock and
 * rezor are two spellings of the same permission.
 */
#include "core/MenuCatalog.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Keeps the order of the options, so the tests check the order of the menus as well as their
// presence. An empty group means no filter.
QStringList labelsOf(const std::vector<MenuPermissionOption> &options, const QString &group = QString())
{
    QStringList labels;
    for (const auto &o : options) {
        if (group.isEmpty() || o.group == group)
            labels << o.menuLabel;
    }
    return labels;
}

PermissionSet perms(std::initializer_list<const char *> keys)
{
    PermissionSet set;
    for (const char *k : keys)
        set.insert(QString::fromUtf8(k));
    return set;
}

} // namespace

TEST(MenuCatalog, TemplateOfBusinessType)
{
    // The type is trimmed and compared without regard to case, as the first and third rows show.
    // An empty type, "custom" and "other" all end up as retail.
    const std::vector<std::pair<QString, MenuBusinessTemplate>> cases = {
        {" Hotel ", MenuBusinessTemplate::hotel},
        {"rental_property", MenuBusinessTemplate::rentalProperty},
        {"MICROFINANCE", MenuBusinessTemplate::microfinance},
        {"church", MenuBusinessTemplate::genericFinance},
        {"custom", MenuBusinessTemplate::retail},
        {"other", MenuBusinessTemplate::retail},
        {"salon_unisex", MenuBusinessTemplate::serviceBusiness},
        {"ferry_boat", MenuBusinessTemplate::transport},
        {"food_outlet", MenuBusinessTemplate::foodService},
        {"", MenuBusinessTemplate::retail},
        {"pharmacy", MenuBusinessTemplate::retail},
    };
    for (const auto &[type, expected] : cases)
        EXPECT_EQ(menuTemplateFor(type), expected) << type.toStdString();
}

TEST(MenuCatalog, OptionalShopToolsFillOnlyMissingLabels)
{
    const QString tools = QStringLiteral("Optional shop tools");
    // Lists the labels added to each template. The spa row has no Sell, Products, Revaz or
    // Expenses because its own menus already carry those labels, while Reports is missing there
    // and gets added.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"retail_shop", {}},
        {"bar", {}},
        // "Expenditure" does not stand in for "Expenses": labels are compared, not keys.
        {"hotel",
         {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers", "Suppliers"}},
        {"microfinance", {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Customers", "Suppliers"}},
        {"taxi_car_hire", {"Sell", "My sales", "Customer debts", "Products", "Revaz", "Purchases", "Customers", "Suppliers"}},
        {"spa", {"My sales", "Customer debts", "Purchases", "Reports", "Customers", "Suppliers"}},
    };
    for (const auto &[type, added] : cases)
        EXPECT_EQ(labelsOf(menuCatalogForBusinessType(type), tools), added) << type.toStdString();

    // The tools come after the template's own options.
    EXPECT_EQ(labelsOf(menuCatalogForBusinessType("sacco")),
              QStringList({"Overview", "Setup", "Transactions", "Reports", "Documents", "Sell", "My sales",
                           "Customer debts", "Products", "Revaz", "Purchases", "Expenses", "Customers", "Suppliers"}));
}

TEST(MenuCatalog, ServiceBusinessCatalogueAndGroups)
{
    const auto &catalog = menuCatalogForBusinessType("barbershop");
    int catalogKeys = 0;
    for (const auto &o : catalog) {
        if (o.permissionKey == QLatin1String("catalog")) {
            ++catalogKeys;
            // Two menus share the key catalog, so the label has to decide which group is expected:
            // Services in Front desk, Products in Back office.
            EXPECT_EQ(o.group, o.menuLabel == QLatin1String("Services") ? "Front desk" : "Back office");
        }
    }
    // Without this count the loop would also pass if no option had the key.
    EXPECT_EQ(catalogKeys, 2);

    const auto groups = groupedMenuCatalog("barbershop");
    QStringList names;
    for (const auto &g : groups)
        names << g.first;
    EXPECT_EQ(names, QStringList({"Main", "Front desk", "Back office", "Money", "Optional shop tools"}));
    EXPECT_EQ(labelsOf(groups[1].second), QStringList({"Sell", "Services", "Appointments"}));

    // A key met twice keeps its later label.
    const auto access = menuAccessLabels("barbershop");
    const auto it = std::find_if(access.begin(), access.end(), [](const auto &e) { return e.first == "catalog"; });
    // The iterator is read next, so the test must stop here if the key was not found.
    ASSERT_NE(it, access.end());
    EXPECT_EQ(it->second, "Products");
}

TEST(MenuCatalog, AssignableMenusCarryActionKeys)
{
    const auto &menus = assignableMenusFor("retail_shop");
    // There is one assignable menu for each option of the catalogue; none is dropped or merged.
    ASSERT_EQ(menus.size(), menuCatalogForBusinessType("retail_shop").size());
    EXPECT_EQ(menus[0], (AssignableMenu{"Dashboard", "Main", "menu_action_dashboard"}));
    const auto revaz = std::find_if(menus.begin(), menus.end(), [](const auto &m) { return m.menuLabel == "Revaz"; });
    ASSERT_NE(revaz, menus.end());
    // The action key is built with stock, so it has to be translated before a text is looked up.
    EXPECT_EQ(revaz->actionKey, "menu_action_stock");
    // The text tables spell that key with "rezor".
    EXPECT_EQ(menuActionTextKey(revaz->actionKey), "menu_action_rezor");
    // A key already in the tables' spelling, or one of another menu, passes through unchanged, so
    // translating twice does no harm.
    EXPECT_EQ(menuActionTextKey("menu_action_rezor"), "menu_action_rezor");
    EXPECT_EQ(menuActionTextKey("menu_action_sales"), "menu_action_sales");
}

TEST(MenuCatalog, MemberMenuPermission)
{
    struct Case {
        PermissionSet permissions;
        QString label;
        bool expected;
    };
    // Broader keys open narrower menus but not the reverse: sales opens My sales, yet my_sales
    // does not open Sell; customers opens Suppliers and Customer debts, yet suppliers does not
    // open Customers; properties opens Rooms and Units, yet units does not open Hotels. The star
    // opens even a label that no catalogue has. An empty set opens nothing, not even Dashboard.
    const std::vector<Case> cases = {
        {perms({"transport"}), "Sell / collect", true},
        {perms({"transport"}), "Sell", false},
        {perms({"*"}), "Users", true},
        {perms({"*"}), "Anything at all", true},
        {perms({"dashboard"}), "Users", false},
        {perms({"dashboard"}), "More", false},
        {perms({"sales"}), "My sales", true},
        {perms({"my_sales"}), "Sell", false},
        {perms({"customers"}), "Suppliers", true},
        {perms({"customers"}), "Customer debts", true},
        {perms({"suppliers"}), "Customers", false},
        {perms({"properties"}), "Rooms", true},
        {perms({"properties"}), "Units", true},
        {perms({"units"}), "Hotels", false},
        {perms({"stock"}), "Revaz", true},
        {perms({"rezor"}), "Revaz", true},
        {perms({"rezor"}), "Products", false},
        {perms({"catalog"}), "Services", true},
        {perms({"transactions"}), "Collections", true},
        {perms({"finance_setup"}), "Setup", true},
        {perms({}), "Dashboard", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(memberHasMenuPermission(c.permissions, c.label), c.expected)
            << c.label.toStdString() << " with " << QStringList(c.permissions.values()).join(',').toStdString();
    }
}

TEST(MenuCatalog, SetMenuVisibleEditsTheKey)
{
    PermissionSet p = perms({"sales"});
    // More and Users cannot be switched through the permission set, so neither showing nor hiding
    // them changes it.
    setMenuVisible("More", p, true);
    setMenuVisible("Users", p, false);
    EXPECT_EQ(p, perms({"sales"}));

    // Adds my_sales and takes it out again. The implied right from sales does not stop the key
    // itself from being stored.
    setMenuVisible("My sales", p, true);
    setMenuVisible("My sales", p, false);
    EXPECT_EQ(p, perms({"sales"}));
    EXPECT_TRUE(memberHasMenuPermission(p, "My sales")); // still implied by sales

    // Either spelling of the stock key counts as the same permission.
    PermissionSet s = perms({"rezor"});
    setMenuVisible("Revaz", s, true);
    EXPECT_EQ(s, perms({"rezor"}));
    setMenuVisible("Revaz", s, false);
    EXPECT_TRUE(s.isEmpty());
    // With neither spelling held, the menu is stored as stock. The steps are {rezor}, still
    // {rezor} after showing, {} after hiding, then {stock}.
    setMenuVisible("Revaz", s, true);
    EXPECT_EQ(s, perms({"stock"}));
}

TEST(MenuCatalog, LegacyPermissionsExpandForEditing)
{
    struct Case {
        QString type;
        PermissionSet before;
        PermissionSet after;
    };
    // Keys that used to be implied are written out, so that each menu can be edited by itself. The
    // type matters: properties brings units in a hotel but not in a shop. In the trucking row the
    // sales key that was added does not bring my_sales, while the hotel row, which held sales from
    // the start, gets it.
    const std::vector<Case> cases = {
        {"hotel", perms({"properties", "sales"}), perms({"properties", "units", "sales", "my_sales"})},
        {"rental_property", perms({"properties"}), perms({"properties", "units"})},
        {"retail_shop", perms({"properties"}), perms({"properties"})}, // no units in a shop
        {"retail_shop", perms({"customers"}), perms({"customers", "customer_debts", "suppliers"})},
        {"trucking", perms({"transport"}), perms({"transport", "sales"})},
        {"retail_shop", perms({"dashboard"}), perms({"dashboard"})},
    };
    // Taken by value because the call edits c.before in place and the table is const.
    for (auto c : cases) {
        expandLegacyPermissionsForUi(c.before, c.type);
        EXPECT_EQ(c.before, c.after) << c.type.toStdString();
    }
}

TEST(MenuCatalog, ApprovalGroupsAndDefaults)
{
    struct Case {
        QString label;
        // No value means the menu has no approval group; the panel disables its approve box in
        // that case.
        std::optional<QString> group;
        // Belongs to the menu, not to the group: Sell and My sales share the group sales but
        // differ here.
        bool on;
    };
    const std::vector<Case> cases = {
        {"Sell", QString("sales"), true},       {"My sales", QString("sales"), false},
        {"Dashboard", QString("dashboard"), false}, {"Reports", QString("reports"), false},
        {"Documents", QString("documents"), false}, {"Customer debts", QString("debts"), true},
        {"Borrowers", QString("loans"), true},  {"Rooms", QString("properties"), true},
        {"Revaz", QString("stock"), true},      {"Branches", std::nullopt, false},
        {"Setup", std::nullopt, false},         {"Users", std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(approvalGroupForMenu(c.label), c.group) << c.label.toStdString();
        EXPECT_EQ(defaultApprovalForMenu(c.label), c.on) << c.label.toStdString();
    }
}

TEST(MenuCatalog, SeedingApprovalsOnlyAdds)
{
    const auto &menus = assignableMenusFor("retail_shop");
    ApprovalGroupSet approvals = {"documents"};
    // sales makes Sell visible, and Sell asks for approval by default, so its group is added.
    // Reports is visible too but is off by default, and documents stays although its menu is not
    // visible.
    seedApprovalForVisibleMenus(approvals, menus, perms({"sales", "reports"}));
    EXPECT_EQ(approvals, (ApprovalGroupSet{"documents", "sales"}));

    // A group already held under the other spelling is not added twice.
    ApprovalGroupSet held = {"rezor"};
    seedApprovalForVisibleMenus(held, menus, perms({"stock"}));
    EXPECT_EQ(held, (ApprovalGroupSet{"rezor"}));
    ApprovalGroupSet fresh;
    // The permission is spelled rezor, yet the group is written as stock, the spelling of the
    // catalogue.
    seedApprovalForVisibleMenus(fresh, menus, perms({"rezor"}));
    EXPECT_EQ(fresh, (ApprovalGroupSet{"stock"}));
}

TEST(MenuCatalog, ApprovalDescriptionsFollowTheMenus)
{
    const auto labels = approvalActionLabelsFor("delivery_logistics");
    QStringList groups;
    for (const auto &[group, text] : labels) {
        groups << group;
        // A text equal to the group name would show staff a raw key in place of a description.
        EXPECT_NE(text, group) << group.toStdString();
    }
    // Each group is named once, at the first menu that uses it, so My sales adds nothing after
    // sales. The positions read below, 2 for transport and 8 for stock, depend on this order.
    EXPECT_EQ(groups, QStringList({"dashboard", "sales", "transport", "expenses", "reports", "documents", "debts",
                                   "products", "stock", "purchases", "customers", "suppliers"}));
    EXPECT_EQ(labels[2].second, "Vehicles, routes and trips");
    EXPECT_EQ(labels[8].second, "Revaz changes");
}

TEST(MenuCatalog, StaffAccessPresets)
{
    struct Case {
        QString type;
        QString preset;
        QStringList permissions;
    };
    const std::vector<Case> cases = {
        {"bar", "cashier", {"dashboard", "sales", "my_sales", "service_tabs"}},
        {" Bar ", "cashier", {"dashboard", "sales", "my_sales", "service_tabs"}},
        {"retail_shop", "cashier", {"dashboard", "sales", "my_sales"}},
        {"hotel", "cashier", {"dashboard", "sales", "my_sales"}},
        {"spa", "stock", {"dashboard", "catalog", "stock", "purchases"}},
        {"restaurant", "manager",
         {"dashboard", "sales", "my_sales", "customer_debts", "customers", "suppliers", "catalog", "stock", "purchases",
          "expenses", "reports", "service_tabs", "service_counter"}},
        {"microfinance", "loan_officer", {"dashboard", "borrowers", "loans"}},
        {"microfinance", "manager",
         {"dashboard", "finance_setup", "borrowers", "loans", "transactions", "expenses", "reports"}},
        {"church", "manager", {"dashboard", "finance_setup", "transactions", "expenses", "reports", "documents"}},
        // A custom organisation gets the finance presets over the shop catalogue.
        {"custom", "manager", {"dashboard", "transactions", "expenses", "reports", "documents"}},
        {"custom", "custom", {"dashboard"}},
    };
    for (const auto &c : cases) {
        const auto &presets = staffAccessPresetsFor(c.type);
        // Four presets for each type in the table, with custom last. The size is asserted first
        // because back() needs a list that is not empty.
        ASSERT_EQ(presets.size(), 4u) << c.type.toStdString();
        EXPECT_EQ(presets.back().key, "custom");
        const auto it = std::find_if(presets.begin(), presets.end(), [&](const auto &p) { return p.key == c.preset; });
        ASSERT_NE(it, presets.end()) << c.type.toStdString() << " " << c.preset.toStdString();
        // Both sides are lists, so the order of the keys counts, unlike in the permission sets.
        EXPECT_EQ(it->permissions, c.permissions) << c.type.toStdString() << " " << c.preset.toStdString();
    }
    EXPECT_EQ(staffAccessPresetsFor("sacco")[0].titleKey, "preset_finance_recorder");
    EXPECT_EQ(staffAccessPresetsFor("retail_shop")[1].titleKey, "preset_rezor_clerk");
    EXPECT_EQ(staffAccessPresetsFor("microfinance")[1].key, "collections");
}

TEST(MenuCatalog, IconsAndSectionSlugs)
{
    EXPECT_EQ(menuIconFor("Suppliers"), (MenuIcon{"local_shipping", MenuIconStyle::Outlined}));
    EXPECT_EQ(menuIconFor("Hotels"), (MenuIcon{"apartment", MenuIconStyle::Filled}));
    // Users is a real menu without an icon of its own, so it gets the same fallback as an unknown
    // label.
    EXPECT_EQ(menuIconFor("Users"), (MenuIcon{"menu", MenuIconStyle::Rounded}));
    EXPECT_EQ(menuIconFor("sell"), (MenuIcon{"menu", MenuIconStyle::Rounded})); // labels are case-sensitive

    // Letters are lowered, and each run of characters outside a to z and 0 to 9 becomes one
    // underscore, with none left at the ends. In the last row the leading Ü disappears, ï becomes
    // an underscore between n and code, and " & " shrinks to one.
    const std::vector<std::pair<QString, QString>> slugs = {
        {"Lending & clients", "lending_clients"},
        {"Optional shop tools", "optional_shop_tools"},
        {"  Front desk ", "front_desk"},
        {"--Money--", "money"},
        {"Ünïcode & 2 things", "n_code_2_things"},
    };
    for (const auto &[text, slug] : slugs)
        EXPECT_EQ(menuSectionSlug(text), slug) << text.toStdString();
}
