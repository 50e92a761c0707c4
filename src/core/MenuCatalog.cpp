/*
 * Maps a business type to a template and from it builds the menus that can be granted, grouped
 * lists, presets and approval texts. One label table ties each menu label to its permission key,
 * approval group and icon; the permission and approval functions look labels up there, while the
 * catalog functions start from the business type. Catalogs, assignable menus and presets are built
 * on first use and kept in caches behind one shared mutex. The permission functions change only
 * the set the caller passes in.
 */
#include "core/MenuCatalog.h"

#include "core/StockKey.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace kivo {

namespace {

using Style = MenuIconStyle;

// Everything the system knows about one menu label.
struct MenuLabelInfo {
    // The lookup key, compared exactly and with case, so it must be spelled as in the template and
    // shop tool rows.
    const char *label;
    // Several labels may share one key: Products, Services and Items are all granted by "catalog".
    const char *permissionKey;
    // Often differs from the permission key: "units" belongs to the group "properties", and
    // "customer_debts" to "debts".
    const char *approvalGroup; // nullptr: no approval group
    const char *iconName;
    Style iconStyle;
};

// Each label offered by a template or by the shop tools needs a row here. Without one, the menu
// has no permission key, so only a member holding "*" would see it, and it would get the fallback
// icon and no approval group.
const MenuLabelInfo kMenuLabels[] = {
    {"Dashboard", "dashboard", "dashboard", "dashboard", Style::Rounded},
    {"Overview", "dashboard", "dashboard", "dashboard", Style::Rounded},
    {"Sell", "sales", "sales", "point_of_sale", Style::Rounded},
    {"Sell / collect", "sales", "sales", "point_of_sale", Style::Rounded},
    {"My sales", "my_sales", "sales", "query_stats", Style::Rounded},
    {"My tables", "service_tabs", "service_tabs", "table_restaurant", Style::Rounded},
    {"Counter", "service_counter", "service_counter", "local_bar", Style::Rounded},
    {"Customer debts", "customer_debts", "debts", "request_quote", Style::Rounded},
    {"Customers", "customers", "customers", "people_outline", Style::Rounded},
    {"Suppliers", "suppliers", "suppliers", "local_shipping", Style::Outlined},
    {"Products", "catalog", "products", "inventory_2", Style::Rounded},
    {"Services", "catalog", "products", "spa", Style::Rounded},
    {"Items", "catalog", "products", "inventory_2", Style::Rounded},
    {"Revaz", "stock", "stock", "warehouse", Style::Rounded},
    {"Purchases", "purchases", "purchases", "shopping_cart_checkout", Style::Rounded},
    {"Expenses", "expenses", "expenses", "payments", Style::Outlined},
    {"Expenditure", "expenses", "expenses", "payments", Style::Outlined},
    {"Property expenditure", "expenses", "expenses", "payments", Style::Outlined},
    {"Reports", "reports", "reports", "analytics", Style::Rounded},
    {"Documents", "documents", "documents", "description", Style::Rounded},
    {"Hotels", "properties", "properties", "apartment", Style::Filled},
    {"Properties", "properties", "properties", "apartment", Style::Filled},
    {"Rooms", "units", "properties", "meeting_room", Style::Filled},
    {"Units", "units", "properties", "meeting_room", Style::Filled},
    {"Tenancies", "tenancies", "tenancies", "event_available", Style::Filled},
    {"Bookings", "bookings", "bookings", "event_available", Style::Filled},
    {"Appointments", "appointments", "appointments", "calendar_month", Style::Rounded},
    {"Transactions", "transactions", "transactions", "payments", Style::Rounded},
    {"Collections", "transactions", "transactions", "payments", Style::Rounded},
    {"Borrowers", "borrowers", "loans", "people_outline", Style::Rounded},
    {"Loans", "loans", "loans", "account_balance", Style::Rounded},
    {"Branches", "finance_locations", nullptr, "location_city", Style::Outlined},
    {"Operations", "finance_operations", nullptr, "account_tree", Style::Outlined},
    {"Setup", "finance_setup", nullptr, "tune", Style::Rounded},
    {"Fleet & trips", "transport", "transport", "route", Style::Rounded},
};

// Scans the table from the top. The pointer refers to the static table, so it stays valid and must
// not be deleted; an unknown label gives nullptr, which each caller has to handle.
const MenuLabelInfo *labelInfo(const QString &label)
{
    for (const auto &info : kMenuLabels) {
        if (label == QLatin1String(info.label))
            return &info;
    }
    return nullptr;
}

// Approval is off by default for these menus even though they have a group.
const QStringList kApprovalOffByDefault = {
    QStringLiteral("Dashboard"), QStringLiteral("Overview"), QStringLiteral("Reports"),
    QStringLiteral("My sales"), QStringLiteral("Documents"),
};

// Keyed by approval group, not by permission key. A group without a row here is described by its
// own key in approvalActionLabelsFor.
const std::pair<const char *, const char *> kApprovalDescriptions[] = {
    {"dashboard", "Dashboard & summary changes"},
    {"sales", "Sales and payment recording"},
    {"service_tabs", "Table orders and service floor"},
    {"service_counter", "Counter / bar service"},
    {"customers", "Customer records"},
    {"suppliers", "Supplier records"},
    {"products", "Products, services and prices"},
    {"stock", "Revaz changes"},
    {"purchases", "Purchases from suppliers"},
    {"expenses", "Expenses"},
    {"debts", "Customer debt payments"},
    {"reports", "Report exports and adjustments"},
    {"documents", "Invoices, receipts and statements"},
    {"transactions", "Money activity & collections"},
    {"loans", "Borrowers, loans and disbursements"},
    {"appointments", "Appointments and walk-ins"},
    {"transport", "Vehicles, routes and trips"},
    {"properties", "Properties, units and prices"},
    {"bookings", "Bookings and guest payments"},
    {"tenancies", "Tenancies and rent payments"},
};

// Holds bare pointers to string literals, so that the catalogs below can be written as short brace
// lists; option() turns a row into the real type.
struct OptionRow {
    const char *key;
    const char *label;
    const char *group;
};

// The label fills both the menu label and the one-element label list, so in these catalogs every
// option stands for exactly one menu.
MenuPermissionOption option(const OptionRow &s)
{
    const QString label = QString::fromUtf8(s.label);
    return {QString::fromUtf8(s.key), label, QString::fromUtf8(s.group), QStringList{label}};
}

std::vector<MenuPermissionOption> options(std::initializer_list<OptionRow> rows)
{
    std::vector<MenuPermissionOption> out;
    out.reserve(rows.size());
    for (const auto &s : rows)
        out.push_back(option(s));
    return out;
}

// The template's own menus, in display order, before the shop tools are added. It runs while
// menuCatalogForBusinessType holds the cache mutex, so it must not call a function that takes that
// mutex.
std::vector<MenuPermissionOption> templateOptions(MenuBusinessTemplate t)
{
    switch (t) {
    case MenuBusinessTemplate::retail:
        return options({{"dashboard", "Dashboard", "Main"},
                        {"finance_locations", "Branches", "Main"},
                        {"sales", "Sell", "Sales"},
                        {"my_sales", "My sales", "Sales"},
                        {"customer_debts", "Customer debts", "Sales"},
                        {"customers", "Customers", "People"},
                        {"suppliers", "Suppliers", "People"},
                        {"catalog", "Products", "Inventory"},
                        {"stock", "Revaz", "Inventory"},
                        {"purchases", "Purchases", "Inventory"},
                        {"expenses", "Expenses", "Money"},
                        {"transactions", "Transactions", "Money"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    case MenuBusinessTemplate::foodService:
        return options({{"dashboard", "Dashboard", "Main"},
                        {"sales", "Sell", "Service floor"},
                        {"my_sales", "My sales", "Service floor"},
                        {"service_tabs", "My tables", "Service floor"},
                        {"service_counter", "Counter", "Service floor"},
                        {"customer_debts", "Customer debts", "People"},
                        {"customers", "Customers", "People"},
                        {"suppliers", "Suppliers", "People"},
                        {"catalog", "Products", "Inventory"},
                        {"stock", "Revaz", "Inventory"},
                        {"purchases", "Purchases", "Inventory"},
                        {"expenses", "Expenses", "Money"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    case MenuBusinessTemplate::hotel:
        return options({{"dashboard", "Overview", "Main"},
                        {"properties", "Hotels", "Hotel"},
                        {"units", "Rooms", "Hotel"},
                        {"bookings", "Bookings", "Hotel"},
                        {"expenses", "Expenditure", "Money"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    case MenuBusinessTemplate::rentalProperty:
        return options({{"dashboard", "Overview", "Main"},
                        {"properties", "Properties", "Property"},
                        {"units", "Units", "Property"},
                        {"tenancies", "Tenancies", "Property"},
                        {"expenses", "Property expenditure", "Money"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    case MenuBusinessTemplate::microfinance:
        return options({{"dashboard", "Overview", "Main"},
                        {"finance_setup", "Setup", "Main"},
                        {"finance_locations", "Branches", "Main"},
                        {"borrowers", "Borrowers", "Lending & clients"},
                        {"loans", "Loans", "Lending & clients"},
                        {"transactions", "Collections", "Lending & clients"},
                        {"finance_operations", "Operations", "Lending & clients"},
                        {"expenses", "Expenses", "Money"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    case MenuBusinessTemplate::genericFinance:
        return options({{"dashboard", "Overview", "Main"},
                        {"finance_setup", "Setup", "Finance"},
                        {"transactions", "Transactions", "Finance"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    // "catalog" appears twice here, as Services and as Products in different groups. Both are
    // separate menus but one permission, so granting either grants both.
    case MenuBusinessTemplate::serviceBusiness:
        return options({{"dashboard", "Overview", "Main"},
                        {"sales", "Sell", "Front desk"},
                        {"catalog", "Services", "Front desk"},
                        {"catalog", "Products", "Back office"},
                        {"appointments", "Appointments", "Front desk"},
                        {"stock", "Revaz", "Back office"},
                        {"expenses", "Expenses", "Back office"},
                        {"documents", "Documents", "Money"}});
    // "Sell / collect" has the key "sales" but not the label "Sell", so the shop tool "Sell" is
    // still added to this catalog later.
    case MenuBusinessTemplate::transport:
        return options({{"dashboard", "Overview", "Main"},
                        {"sales", "Sell / collect", "Operations"},
                        {"transport", "Fleet & trips", "Operations"},
                        {"expenses", "Expenses", "Back office"},
                        {"reports", "Reports", "Money"},
                        {"documents", "Documents", "Money"}});
    }
    // Reached only by a value outside the enumerators above; the catalog then starts empty.
    return {};
}

// The shop tools any business can be given, in their fixed order.
std::vector<MenuPermissionOption> optionalShopToolOptions()
{
    const char *g = "Optional shop tools";
    return options({{"sales", "Sell", g},
                    {"my_sales", "My sales", g},
                    {"customer_debts", "Customer debts", g},
                    {"catalog", "Products", g},
                    {"stock", "Revaz", g},
                    {"purchases", "Purchases", g},
                    {"expenses", "Expenses", g},
                    {"reports", "Reports", g},
                    {"documents", "Documents", g},
                    {"customers", "Customers", g},
                    {"suppliers", "Suppliers", g}});
}

// The caches live for the life of the process; entries are never removed, so
// references handed out stay valid (std::map nodes do not move).
QMutex &cacheMutex()
{
    // This mutex is not recursive and guards all three caches in this file. A function that holds
    // it must not call another one that locks it, or the thread blocks itself.
    static QMutex mutex;
    return mutex;
}

// The distinct permission keys a business type offers, shop tools included. It reads the cached
// catalog, which takes the mutex, so call it without holding the lock.
QSet<QString> catalogKeys(const QString &businessType)
{
    QSet<QString> keys;
    for (const auto &o : menuCatalogForBusinessType(businessType))
        keys.insert(o.permissionKey);
    return keys;
}

StaffAccessPreset preset(const char *key, const char *titleKey, const char *descriptionKey, QStringList permissions)
{
    return {QString::fromUtf8(key), QString::fromUtf8(titleKey), QString::fromUtf8(descriptionKey),
            std::move(permissions)};
}

// The presets with their full permission lists, before staffAccessPresetsFor drops what the
// business does not offer. Expects a normalized type, since the comparisons are exact.
std::vector<StaffAccessPreset> presetsBeforeCut(const QString &t)
{
    // This family differs from financeBusinessTypes: it has "custom" and lacks "microfinance",
    // which gets presets of its own below. A "custom" business therefore has finance presets but
    // the retail catalog, and the later cut removes "finance_setup" from its manager preset.
    const QStringList financeFamily = {QStringLiteral("personal_finance"), QStringLiteral("church"),
                                       QStringLiteral("mosque"), QStringLiteral("sacco"),
                                       QStringLiteral("custom")};
    const auto custom = preset("custom", "preset_custom", "preset_custom_desc", {QStringLiteral("dashboard")});
    if (financeFamily.contains(t)) {
        return {preset("recorder", "preset_finance_recorder", "preset_finance_recorder_desc",
                       {"dashboard", "transactions"}),
                preset("treasurer", "preset_finance_treasurer", "preset_finance_treasurer_desc",
                       {"dashboard", "transactions", "expenses", "reports"}),
                preset("manager", "preset_finance_manager", "preset_finance_manager_desc",
                       {"dashboard", "finance_setup", "transactions", "expenses", "reports", "documents"}),
                custom};
    }
    if (t == QLatin1String("microfinance")) {
        return {preset("loan_officer", "preset_loan_officer", "preset_loan_officer_desc",
                       {"dashboard", "borrowers", "loans"}),
                preset("collections", "preset_collections_officer", "preset_collections_officer_desc",
                       {"dashboard", "borrowers", "transactions"}),
                preset("manager", "preset_manager", "preset_manager_desc",
                       {"dashboard", "finance_setup", "borrowers", "loans", "transactions", "expenses", "reports"}),
                custom};
    }
    // Every type not handled above ends here, hotels and transport included. Their catalogs
    // contain the sales and stock keys through the shop tools, so these presets survive the cut.
    const bool food = foodBusinessTypes().contains(t);
    QStringList cashier = {"dashboard", "sales", "my_sales"};
    QStringList manager = {"dashboard", "sales", "my_sales", "customer_debts", "customers", "suppliers",
                           "catalog", "stock", "purchases", "expenses", "reports"};
    // Only food businesses have tables and a counter in their catalog, so only their presets name
    // those keys.
    if (food) {
        cashier << QStringLiteral("service_tabs");
        manager << QStringLiteral("service_tabs") << QStringLiteral("service_counter");
    }
    return {preset("cashier", "preset_cashier", "preset_cashier_desc", cashier),
            preset("stock", "preset_rezor_clerk", "preset_rezor_clerk_desc",
                   {"dashboard", "catalog", "stock", "purchases"}),
            preset("manager", "preset_manager", "preset_manager_desc", manager), custom};
}

} // namespace

// The entries of these type lists must be lower case and without outer spaces, because
// menuTemplateFor looks up the normalized type in them.
const QStringList &transportBusinessTypes()
{
    static const QStringList types = {"bus_transport", "taxi_car_hire", "delivery_logistics",
                                      "trucking",      "airline",       "ferry_boat"};
    return types;
}

const QStringList &serviceBusinessTypes()
{
    static const QStringList types = {"services",   "salon_men", "salon_women", "salon_unisex", "barbershop",
                                      "spa",        "car_wash",  "laundry",     "repair_shop",  "gym"};
    return types;
}

const QStringList &foodBusinessTypes()
{
    static const QStringList types = {"bar", "restaurant", "food_outlet"};
    return types;
}

// Includes "microfinance", although that type has a template of its own; menuTemplateFor relies on
// testing it before this list.
const QStringList &financeBusinessTypes()
{
    static const QStringList types = {"personal_finance", "microfinance", "church", "mosque", "sacco"};
    return types;
}

const QStringList &accommodationBusinessTypes()
{
    static const QStringList types = {"hotel", "rental_property"};
    return types;
}

// Lets " Hotel " and "hotel" choose the same template and presets.
QString normalizedBusinessType(const QString &type)
{
    return type.trimmed().toLower();
}

// The first match decides, and a type that matches nothing, an empty one included, is treated as
// retail.
MenuBusinessTemplate menuTemplateFor(const QString &businessType)
{
    const QString t = normalizedBusinessType(businessType);
    if (t == QLatin1String("hotel"))
        return MenuBusinessTemplate::hotel;
    if (t == QLatin1String("rental_property"))
        return MenuBusinessTemplate::rentalProperty;
    // Must come before the finance list, which also contains this type; otherwise microfinance
    // would get the generic finance menus and lose Borrowers and Loans from its template.
    if (t == QLatin1String("microfinance"))
        return MenuBusinessTemplate::microfinance;
    if (financeBusinessTypes().contains(t))
        return MenuBusinessTemplate::genericFinance;
    if (t == QLatin1String("custom") || t == QLatin1String("other"))
        return MenuBusinessTemplate::retail;
    if (serviceBusinessTypes().contains(t))
        return MenuBusinessTemplate::serviceBusiness;
    if (transportBusinessTypes().contains(t))
        return MenuBusinessTemplate::transport;
    if (foodBusinessTypes().contains(t))
        return MenuBusinessTemplate::foodService;
    return MenuBusinessTemplate::retail;
}

// Cached by template, so all types of one template share a list. The returned reference may be
// read without the lock, because a list is not changed once it is stored.
const std::vector<MenuPermissionOption> &menuCatalogForBusinessType(const QString &businessType)
{
    static std::map<MenuBusinessTemplate, std::vector<MenuPermissionOption>> cache;
    const auto t = menuTemplateFor(businessType);
    // Held while the list is built, so each template is built only once. The helpers called below
    // take no lock themselves.
    QMutexLocker lock(&cacheMutex());
    if (auto it = cache.find(t); it != cache.end())
        return it->second;
    auto list = templateOptions(t);
    QSet<QString> labels;
    for (const auto &o : list) {
        for (const auto &l : o.menuLabels)
            labels.insert(l);
    }
    // Adds the shop tools the template lacks, compared by label and not by key. A hotel has
    // "Expenditure", so the tool "Expenses" is added beside it with the same key "expenses", while
    // "Reports" and "Documents" are already there and are left out.
    for (auto &tool : optionalShopToolOptions()) {
        if (!labels.contains(tool.menuLabel))
            list.push_back(std::move(tool));
    }
    return cache.emplace(t, std::move(list)).first->second;
}

// Groups stand in the order of their first option, and options keep their catalog order. For a
// service business, Appointments comes after Products in the catalog but still joins Front desk,
// the group opened earlier by Sell. Returns copies, so callers may change the result.
GroupedMenuCatalog groupedMenuCatalog(const QString &businessType)
{
    GroupedMenuCatalog groups;
    for (const auto &o : menuCatalogForBusinessType(businessType)) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == o.group; });
        if (it == groups.end())
            groups.emplace_back(o.group, std::vector<MenuPermissionOption>{o});
        else
            it->second.push_back(o);
    }
    return groups;
}

// Cached by the text as given, so "Hotel" and "hotel" have separate entries with equal content.
const std::vector<AssignableMenu> &assignableMenusFor(const QString &businessType)
{
    static std::map<QString, std::vector<AssignableMenu>> cache;
    {
        // The lock ends with this block because menuCatalogForBusinessType below takes the same
        // mutex.
        QMutexLocker lock(&cacheMutex());
        if (auto it = cache.find(businessType); it != cache.end())
            return it->second;
    }
    std::vector<AssignableMenu> list;
    for (const auto &o : menuCatalogForBusinessType(businessType)) {
        // The action key comes from the permission key, so Services and Products both give
        // "menu_action_catalog".
        for (const auto &label : o.menuLabels)
            list.push_back({label, o.group, QStringLiteral("menu_action_") + o.permissionKey});
    }
    // Another thread may have stored the same type in the meantime. emplace then keeps that entry
    // and this list is dropped, so references already handed out stay valid.
    QMutexLocker lock(&cacheMutex());
    return cache.emplace(businessType, std::move(list)).first->second;
}

// Gives an empty text for an unknown label, which callers take as "no such menu".
QString permissionKeyForMenuLabel(const QString &label)
{
    const auto *info = labelInfo(label);
    return info ? QString::fromUtf8(info->permissionKey) : QString();
}

// Checks in order: the wildcard, the menu's own key, then the keys that imply it. "*" is tested
// before the label is looked up, so it grants even an unknown label; without it an unknown label
// is refused.
bool memberHasMenuPermission(const PermissionSet &permissions, const QString &label)
{
    if (permissions.contains(QStringLiteral("*")))
        return true;
    const QString key = permissionKeyForMenuLabel(label);
    if (key.isEmpty())
        return false;
    if (containsSameKey(permissions, key))
        return true;
    // Keys that older permission sets imply.
    if (key == QLatin1String("my_sales"))
        return permissions.contains(QStringLiteral("sales"));
    // Holding "customers" is enough for Customer debts and Suppliers, but holding one of those
    // does not grant Customers.
    if (key == QLatin1String("customer_debts") || key == QLatin1String("suppliers"))
        return permissions.contains(QStringLiteral("customers"));
    if (key == QLatin1String("units"))
        return permissions.contains(QStringLiteral("properties"));
    // "transport" opens only the "Sell / collect" label; plain "Sell" has the same key but still
    // needs "sales" itself.
    if (key == QLatin1String("sales") && label == QLatin1String("Sell / collect"))
        return permissions.contains(QStringLiteral("transport"));
    return false;
}

// Works on the permission key, so menus with the same key switch together: turning off Products
// also turns off Services. An unknown label changes nothing.
void setMenuVisible(const QString &label, PermissionSet &permissions, bool on)
{
    const QString key = permissionKeyForMenuLabel(label);
    if (key.isEmpty())
        return;
    if (on) {
        // Inserts only when no equivalent key is held, so the set does not end up with two forms
        // of one permission.
        if (!containsSameKey(permissions, key))
            permissions.insert(key);
    } else {
        removeSameKey(permissions, key);
    }
}

// Writes out the keys that memberHasMenuPermission would only imply, so that they stand in the set
// themselves. Keys are added only if the business type's catalog offers them, and nothing is
// removed.
void expandLegacyPermissionsForUi(PermissionSet &permissions, const QString &businessType)
{
    const QSet<QString> k = catalogKeys(businessType);
    const auto has = [&](const char *key) { return permissions.contains(QString::fromUtf8(key)); };
    const auto addIfOffered = [&](const char *key) {
        if (k.contains(QString::fromUtf8(key)))
            permissions.insert(QString::fromUtf8(key));
    };
    if (has("sales"))
        addIfOffered("my_sales");
    if (has("customers")) {
        addIfOffered("customer_debts");
        addIfOffered("suppliers");
    }
    if (has("properties"))
        addIfOffered("units");
    // Runs after the "sales" rule, so a "sales" added here does not bring "my_sales" with it in
    // the same call.
    if (has("transport"))
        addIfOffered("sales");
}

// One entry per permission key, placed where the key first appears but named by its last label.
// For a service business "catalog" stands at the position of Services and reads "Products".
OrderedTextMap menuAccessLabels(const QString &businessType)
{
    OrderedTextMap map;
    for (const auto &o : menuCatalogForBusinessType(businessType)) {
        auto it = std::find_if(map.begin(), map.end(), [&](const auto &e) { return e.first == o.permissionKey; });
        if (it == map.end())
            map.emplace_back(o.permissionKey, o.menuLabel);
        else
            it->second = o.menuLabel;
    }
    return map;
}

// Empty both for an unknown label and for a menu without a group, such as Branches, Operations and
// Setup.
std::optional<QString> approvalGroupForMenu(const QString &label)
{
    const auto *info = labelInfo(label);
    if (!info || !info->approvalGroup)
        return std::nullopt;
    return QString::fromUtf8(info->approvalGroup);
}

bool defaultApprovalForMenu(const QString &label)
{
    return approvalGroupForMenu(label).has_value() && !kApprovalOffByDefault.contains(label);
}

// Only adds groups, so approvals already set are kept. Groups are shared: My sales is off by
// default and adds nothing, but a visible Sell still adds "sales", the group of both.
void seedApprovalForVisibleMenus(ApprovalGroupSet &approvals, const std::vector<AssignableMenu> &menus,
                                 const PermissionSet &permissions)
{
    for (const auto &menu : menus) {
        if (!memberHasMenuPermission(permissions, menu.menuLabel))
            continue;
        const auto group = approvalGroupForMenu(menu.menuLabel);
        if (!group || !defaultApprovalForMenu(menu.menuLabel))
            continue;
        if (!containsSameKey(approvals, *group))
            approvals.insert(*group);
    }
}

// Lists each approval group once, in the order of its first menu. Menus without a group are
// skipped.
OrderedTextMap approvalActionLabelsFor(const QString &businessType)
{
    OrderedTextMap map;
    for (const auto &menu : assignableMenusFor(businessType)) {
        const auto group = approvalGroupForMenu(menu.menuLabel);
        if (!group)
            continue;
        if (std::any_of(map.begin(), map.end(), [&](const auto &e) { return e.first == *group; }))
            continue;
        // The group's key stands in when the description table has no row for it.
        QString description = *group;
        for (const auto &[key, text] : kApprovalDescriptions) {
            if (*group == QLatin1String(key))
                description = QString::fromUtf8(text);
        }
        map.emplace_back(*group, description);
    }
    return map;
}

// Follows the same two-step locking as assignableMenusFor, since catalogKeys takes the mutex in
// between. The cache key is the raw text, while the presets are chosen by the normalized type.
const std::vector<StaffAccessPreset> &staffAccessPresetsFor(const QString &businessType)
{
    static std::map<QString, std::vector<StaffAccessPreset>> cache;
    {
        QMutexLocker lock(&cacheMutex());
        if (auto it = cache.find(businessType); it != cache.end())
            return it->second;
    }
    const QSet<QString> keys = catalogKeys(businessType);
    auto presets = presetsBeforeCut(normalizedBusinessType(businessType));
    // Keeps only permissions the catalog offers, in their original order. A preset stays in the
    // list even if nothing of it is left.
    for (auto &p : presets) {
        QStringList kept;
        for (const auto &key : std::as_const(p.permissions)) {
            if (keys.contains(key))
                kept << key;
        }
        p.permissions = kept;
    }
    QMutexLocker lock(&cacheMutex());
    return cache.emplace(businessType, std::move(presets)).first->second;
}

MenuIcon menuIconFor(const QString &label)
{
    if (const auto *info = labelInfo(label))
        return {QString::fromUtf8(info->iconName), info->iconStyle};
    // An unknown label still gets an icon to draw.
    return {QStringLiteral("menu"), MenuIconStyle::Rounded};
}

// Turns a heading into a key of a-z, 0-9 and single underscores: "Lending & clients" becomes
// "lending_clients", because " & " is one run and gives one underscore. Text without such letters
// or digits, for example in another script, ends up empty.
QString menuSectionSlug(const QString &text)
{
    static const QRegularExpression nonSlug(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString slug = text.trimmed().toLower();
    slug.replace(nonSlug, QStringLiteral("_"));
    slug.replace(underscores, QStringLiteral("_"));
    // Runs are single underscores by now, so removing one character at each end is enough.
    if (slug.startsWith(QLatin1Char('_')))
        slug.remove(0, 1);
    if (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    return slug;
}

// A key that starts with the prefix and continues with a stock key is mapped to one shared text,
// "menu_action_rezor". Every other key comes back unchanged.
QString menuActionTextKey(const QString &actionKey)
{
    const QString prefix = QStringLiteral("menu_action_");
    if (actionKey.startsWith(prefix) && isStockKey(actionKey.mid(prefix.size())))
        return prefix + QStringLiteral("rezor");
    return actionKey;
}

// Unlike menuSectionSlug this keeps spaces and signs: "Fleet & trips" becomes "fleet & trips".
// Only "revaz" is replaced, in any letter case.
QString menuNameTextKey(const QString &label)
{
    const QString key = label.trimmed().toLower();
    return key == QLatin1String("revaz") ? QStringLiteral("rezor") : key;
}

} // namespace kivo
