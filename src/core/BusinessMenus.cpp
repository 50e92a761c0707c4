/*
 * Works out which navigation entries a business shows, and in what order. The business type and
 * modules become flags, the flags pick a native bar, and missing shop tools are added to it.
 * orderedNavDestinations runs the whole chain: default bar, default-hidden labels, saved hidden
 * labels, member permissions, saved order, then removal. Entries are identified throughout by
 * their exact label text, so changing a label here also cuts its link to saved orders and hidden
 * sets that use the old one.
 */
#include "core/BusinessMenus.h"

#include <algorithm>

namespace kivo {

namespace {

using Style = MenuIconStyle;

NavDestination dest(const char *label, const char *icon, Style style = Style::Rounded)
{
    return {QString::fromUtf8(label), {QString::fromUtf8(icon), style}};
}

// These must stay equal to the label texts given to dest, because the pinned places of Setup and
// More and the insertion point at Users are found by comparing them.
const QString kSetup = QStringLiteral("Setup");
const QString kMore = QStringLiteral("More");
const QString kUsers = QStringLiteral("Users");

// Accepts stray spaces and capitals through normalizedBusinessType, unlike the direct hotel
// comparison in businessNavFlagsFor.
bool isCustomType(const QString &businessType)
{
    const QString t = normalizedBusinessType(businessType);
    return t == QLatin1String("custom") || t == QLatin1String("other");
}

bool containsLabel(const std::vector<NavDestination> &list, const QString &label)
{
    return std::any_of(list.begin(), list.end(), [&](const NavDestination &d) { return d.label == label; });
}

} // namespace

BusinessNavFlags businessNavFlagsFor(const QString &businessType, const QStringList &modules)
{
    BusinessNavFlags f;
    f.accommodation = accommodationBusinessTypes().contains(businessType);
    f.finance = financeBusinessTypes().contains(businessType);
    // The type is compared as given, so "Hotel" with a capital leaves this flag false.
    f.hotel = businessType == QLatin1String("hotel");
    f.services = serviceBusinessTypes().contains(businessType);
    f.food = foodBusinessTypes().contains(businessType);
    f.showsProducts = businessShowsProductsMenu(businessType, modules);
    f.transport = transportBusinessTypes().contains(businessType);
    return f;
}

// The list is built on the first call and then shared, so the returned reference stays valid. Its
// order is the order in which buildDefaultNavDestinations inserts the tools.
const std::vector<NavDestination> &optionalShopToolDestinations()
{
    static const std::vector<NavDestination> tools = {
        dest("Sell", "point_of_sale"),
        dest("My sales", "query_stats"),
        dest("Customer debts", "request_quote"),
        dest("Products", "inventory_2"),
        dest("Revaz", "warehouse"),
        dest("Purchases", "shopping_cart_checkout"),
        dest("Expenses", "payments", Style::Outlined),
        dest("Reports", "bar_chart"),
        dest("Documents", "description"),
        dest("Customers", "people_outline"),
        dest("Suppliers", "local_shipping", Style::Outlined),
    };
    return tools;
}

// The first matching family wins, in the order transport, services, finance, accommodation, then
// shop or custom. With several flags set, the later ones have no effect on the choice, so moving a
// branch can change the bar of such a business.
std::vector<NavDestination> nativeNavDestinations(const BusinessNavFlags &flags, const QString &businessType)
{
    const bool custom = isCustomType(businessType);
    const auto users = dest("Users", "group");
    const auto setup = dest("Setup", "tune");
    const auto more = dest("More", "keyboard_control");

    if (flags.transport) {
        return {dest("Overview", "dashboard"),
                dest("Sell / collect", "point_of_sale"),
                dest("Fleet & trips", "route"),
                dest("Expenses", "payments", Style::Outlined),
                dest("Reports", "analytics"),
                dest("Documents", "description"),
                users,
                setup,
                more};
    }
    if (flags.services) {
        std::vector<NavDestination> bar = {dest("Overview", "dashboard"), dest("Sell", "point_of_sale"),
                                           dest("Services", "spa")};
        // Products is added before the rest so that it lands between Services and Appointments.
        // Only this branch reads showsProducts; the shop and custom bars list Products regardless.
        if (flags.showsProducts)
            bar.push_back(dest("Products", "inventory_2"));
        bar.insert(bar.end(), {dest("Appointments", "calendar_month"), dest("Revaz", "warehouse"),
                               dest("Expenses", "payments", Style::Outlined), dest("Documents", "description"),
                               users, setup, more});
        return bar;
    }
    // A custom type passes over the finance bars even with the flag set. Unless accommodation is
    // set too, it ends at the custom bar on the last return.
    if (flags.finance && !custom) {
        if (normalizedBusinessType(businessType) == QLatin1String("microfinance")) {
            return {dest("Overview", "dashboard"),
                    dest("Branches", "location_city", Style::Outlined),
                    dest("Borrowers", "groups"),
                    dest("Loans", "paid"),
                    dest("Collections", "savings"),
                    dest("Operations", "account_tree", Style::Outlined),
                    dest("Expenses", "receipt_long", Style::Outlined),
                    dest("Reports", "analytics"),
                    dest("Documents", "description"),
                    users,
                    setup,
                    more};
        }
        return {dest("Overview", "dashboard"), dest("Transactions", "receipt_long"), dest("Reports", "analytics"),
                dest("Documents", "description"), users, setup, more};
    }
    if (flags.accommodation) {
        // The hotel flag only swaps labels and some icons inside the accommodation bar; set
        // without accommodation it changes nothing. "Expenditure" and "Property expenditure" are
        // different labels from "Expenses", so the Expenses shop tool still counts as missing from
        // this bar.
        const bool h = flags.hotel;
        return {dest("Overview", "dashboard"),
                h ? dest("Hotels", "hotel") : dest("Properties", "apartment"),
                h ? dest("Rooms", "meeting_room") : dest("Units", "meeting_room"),
                h ? dest("Bookings", "event_available") : dest("Tenancies", "assignment_ind"),
                h ? dest("Expenditure", "payments", Style::Outlined)
                  : dest("Property expenditure", "payments", Style::Outlined),
                dest("Reports", "analytics", Style::Filled),
                dest("Documents", "description"),
                users,
                setup,
                more};
    }
    const auto dashboard = dest("Dashboard", "dashboard");
    const auto sell = dest("Sell", "point_of_sale");
    const auto mySales = dest("My sales", "query_stats");
    const auto debts = dest("Customer debts", "request_quote");
    const auto products = dest("Products", "inventory_2");
    const auto stock = dest("Revaz", "warehouse");
    const auto purchases = dest("Purchases", "shopping_cart_checkout");
    const auto expenses = dest("Expenses", "payments", Style::Outlined);
    const auto reports = dest("Reports", "bar_chart");
    const auto documents = dest("Documents", "description");
    const auto customers = dest("Customers", "people_outline");
    const auto suppliers = dest("Suppliers", "local_shipping", Style::Outlined);
    if (!custom) {
        std::vector<NavDestination> bar = {dashboard, sell};
        // Food businesses get their two extra entries right after Sell, ahead of the sales
        // history.
        if (flags.food)
            bar.insert(bar.end(), {dest("My tables", "table_restaurant"), dest("Counter", "local_bar")});
        bar.insert(bar.end(), {mySales, debts, products, stock, purchases, expenses, reports, documents, users,
                               customers, suppliers, setup, more});
        return bar;
    }
    // Compared with the shop bar, this one adds Transactions and puts Users after Suppliers
    // instead of before Customers.
    return {dashboard, sell,      mySales,   debts,     products,  stock, purchases, expenses,
            dest("Transactions", "receipt_long"), reports, documents, customers, suppliers, users, setup, more};
}

// As an example, the finance bar for types other than microfinance has 7 entries, with Users at
// index 4. Of the 11 shop tools only Reports and Documents are already there, so 9 are inserted,
// Users moves to index 13 and the bar ends with 16 entries.
std::vector<NavDestination> buildDefaultNavDestinations(const BusinessNavFlags &flags, const QString &businessType)
{
    const auto native = nativeNavDestinations(flags, businessType);
    auto bar = native;
    auto usersAt = std::find_if(bar.begin(), bar.end(), [](const NavDestination &d) { return d.label == kUsers; });
    // An index is kept instead of the iterator because inserting into the vector can invalidate
    // iterators.
    auto position = static_cast<std::size_t>(usersAt - bar.begin());
    for (const auto &tool : optionalShopToolDestinations()) {
        if (containsLabel(native, tool.label))
            continue;
        bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(position), tool);
        // Moving on by one after each insert keeps the tools in their listed order; with a fixed
        // position they would come out reversed.
        ++position;
    }
    return bar;
}

// Hiding these leaves Dashboard, Users, Setup and More from the custom bar. A listed label that
// the bar does not contain, such as Branches there, simply has no effect.
QStringList defaultHiddenMenusForBusinessType(const QString &businessType)
{
    if (!isCustomType(businessType))
        return {};
    return {"Branches", "Sell",     "My sales", "Customer debts", "Products",  "Revaz",     "Purchases",
            "Expenses", "Transactions", "Reports", "Documents", "Customers", "Suppliers"};
}

QStringList defaultHiddenOptionalNavLabels(const BusinessNavFlags &flags, const QString &businessType)
{
    QStringList hidden = defaultHiddenMenusForBusinessType(businessType);
    const auto native = nativeNavDestinations(flags, businessType);
    for (const auto &tool : optionalShopToolDestinations()) {
        // This is the same test that makes buildDefaultNavDestinations add a tool, so every added
        // tool starts hidden. Keep the two in step, or added tools would appear unasked. An
        // ordinary shop already has all the tools in its native bar, so its list is empty.
        if (!containsLabel(native, tool.label) && !hidden.contains(tool.label))
            hidden << tool.label;
    }
    return hidden;
}

// Modules are compared trimmed and in lower case, so " Parts " counts. One match is enough, and
// the business type is looked at only when no module matches.
bool businessShowsProductsMenu(const QString &businessType, const QStringList &modules)
{
    for (const auto &m : modules) {
        const QString module = m.trimmed().toLower();
        if (module == QLatin1String("products") || module == QLatin1String("inventory")
            || module == QLatin1String("parts"))
            return true;
    }
    return serviceBusinessTypes().contains(normalizedBusinessType(businessType));
}

QStringList reorderableMenuLabels(const std::vector<NavDestination> &destinations)
{
    QStringList labels;
    for (const auto &d : destinations) {
        if (d.label != kSetup && d.label != kMore)
            labels << d.label;
    }
    return labels;
}

std::vector<NavDestination> applyNavMenuOrder(const std::vector<NavDestination> &destinations,
                                              const std::optional<QStringList> &savedOrder)
{
    // No saved order and an empty one mean the same thing: the bar is returned unchanged.
    if (!savedOrder || savedOrder->isEmpty())
        return destinations;
    const auto find = [&](const QString &label) {
        return std::find_if(destinations.begin(), destinations.end(),
                            [&](const NavDestination &d) { return d.label == label; });
    };
    std::vector<NavDestination> result;
    for (const auto &label : *savedOrder) {
        // Repeats are dropped at their second appearance, and Setup and More are held back for the
        // end. With a bar of Dashboard, Sell, Setup, More and a saved order of Setup, Sell, Sell,
        // the result is Sell, Dashboard, Setup, More.
        if (label == kSetup || label == kMore || containsLabel(result, label))
            continue;
        if (auto it = find(label); it != destinations.end())
            result.push_back(*it);
    }
    // Entries the saved order does not name are kept, so a menu introduced after the order was
    // saved still shows up, behind the saved ones.
    for (const auto &d : destinations) {
        if (d.label != kSetup && d.label != kMore && !containsLabel(result, d.label))
            result.push_back(d);
    }
    for (const auto &fixed : {kSetup, kMore}) {
        // Setup and More are added only when the given bar has them; they are never created here.
        if (auto it = find(fixed); it != destinations.end())
            result.push_back(*it);
    }
    return result;
}

std::vector<NavDestination> applyNavMenuHidden(const std::vector<NavDestination> &destinations,
                                               const QSet<QString> &hidden)
{
    if (hidden.isEmpty())
        return destinations;
    static const QStringList neverHidden = {"Setup", "More", "Dashboard", "Overview"};
    std::vector<NavDestination> result;
    for (const auto &d : destinations) {
        // The protected labels are checked first, so a saved hidden set that names Setup cannot
        // remove it.
        if (neverHidden.contains(d.label) || !hidden.contains(d.label))
            result.push_back(d);
    }
    return result;
}

// With full access the hidden set applies as it stands, so hiding a menu works for the owner too.
// For other members a permission only takes labels out of the set; lacking one never adds a label.
QSet<QString> hiddenNavLabelsForMember(bool fullAccess, const QSet<QString> &hidden, const PermissionSet &permissions)
{
    QSet<QString> result = hidden;
    if (fullAccess)
        return result;
    // The loop walks the original set while removing from the copy, because removing from a set
    // during its own iteration would disturb the loop.
    for (const auto &label : hidden) {
        if (memberHasMenuPermission(permissions, label))
            result.remove(label);
    }
    return result;
}

QSet<QString> effectiveHiddenNavLabels(const QStringList &defaultHidden, const std::optional<QStringList> &savedOrder,
                                       const QSet<QString> &savedHidden)
{
    QSet<QString> hidden = savedHidden;
    const bool hasOrder = savedOrder && !savedOrder->isEmpty();
    for (const auto &label : defaultHidden) {
        // Naming a default-hidden label in the saved order counts as enabling it. With Sell and
        // Products hidden by default and a saved order of only Sell, just Products is added. A
        // label in savedHidden stays hidden even if the order names it, since the set starts from
        // there.
        if (!hasOrder || !savedOrder->contains(label))
            hidden.insert(label);
    }
    return hidden;
}

std::vector<NavDestination> orderedNavDestinations(const BusinessNavFlags &flags, const QString &businessType,
                                                   const std::optional<QStringList> &savedOrder,
                                                   const QSet<QString> &savedHidden, bool fullAccess,
                                                   const PermissionSet &permissions)
{
    const auto defaults = buildDefaultNavDestinations(flags, businessType);
    const auto defaultHidden = defaultHiddenOptionalNavLabels(flags, businessType);
    // The default and saved hidden labels are merged before the member rule, so a permission can
    // also reveal a shop tool that is hidden by default.
    const auto hidden = hiddenNavLabelsForMember(
        fullAccess, effectiveHiddenNavLabels(defaultHidden, savedOrder, savedHidden), permissions);
    return applyNavMenuHidden(applyNavMenuOrder(defaults, savedOrder), hidden);
}

} // namespace kivo
