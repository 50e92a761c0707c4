/*
 * Maps a menu label to the page the shell shows and the arguments it gets. shellPageFor asks in a
 * fixed order: pages shared by all businesses, then the Sell and Expenses rules that cut across
 * families, then the one family table that the flags select. The first answer wins, so a shared
 * label cannot be given another page in a family table. A label without a page ends as a spec with
 * an empty page name. The small builders at the top leave the fields they do not take at their
 * defaults, which matters because specs are compared field by field.
 */
#include "core/ShellPages.h"

#include <optional>

namespace kivo {

namespace {

ShellPageSpec plain(const char *page)
{
    ShellPageSpec spec;
    spec.page = QString::fromLatin1(page);
    return spec;
}

// Sets the business type even when the text is empty, so the result differs from one made by
// plain, where the type is unset.
ShellPageSpec typed(const char *page, const QString &type, const QString &argument = {})
{
    ShellPageSpec spec = plain(page);
    spec.businessType = type;
    spec.argument = argument;
    return spec;
}

// A false flag is still a set flag, unlike in a plain spec, whose flag holds no value.
ShellPageSpec switched(const char *page, bool flag, const QString &argument = {})
{
    ShellPageSpec spec = plain(page);
    spec.flag = flag;
    spec.argument = argument;
    return spec;
}

} // namespace

namespace {

// The pages of each family of businesses, by the menu's English label.

// Pages every business shares; none for another label.
std::optional<ShellPageSpec> sharedPage(const QString &label, const QString &type)
{
    // Labels are matched whole and by case, so "more" or a translated name finds nothing.
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    if (is("More"))
        return plain("MoreScreen");
    if (is("Setup"))
        return typed("BusinessSetupScreen", type);
    if (is("Users"))
        return plain("TeamMonitorScreen");
    if (is("Documents"))
        return switched("BillingDocumentsScreen", false);
    if (is("Branches"))
        return plain("FinanceLocationsScreen");
    if (is("Transactions"))
        return typed("FinanceEntriesScreen", type, QStringLiteral("all"));
    if (is("My sales"))
        return plain("MySalesScreen");
    if (is("Customer debts"))
        return plain("CustomerDebtsScreen");
    if (is("Products"))
        return plain("CatalogScreen");
    if (is("Revaz"))
        return plain("RezorScreen");
    if (is("Purchases"))
        return plain("PurchasesScreen");
    if (is("Customers")) {
        // Built by hand, since typed would also set a business type, which this spec leaves unset.
        ShellPageSpec spec = plain("ContactsScreen");
        spec.argument = QStringLiteral("customer");
        return spec;
    }
    if (is("Suppliers")) {
        ShellPageSpec spec = plain("ContactsScreen");
        spec.argument = QStringLiteral("supplier");
        return spec;
    }

    // No value, rather than an empty spec, is what lets shellPageFor go on to the family rules.
    return std::nullopt;
}

ShellPageSpec transportPage(const QString &label, const QString &type)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    if (is("Overview"))
        return typed("TransportDashboard", type);
    if (is("Sell / collect"))
        return switched("TransportOperationsScreen", true);
    if (is("Fleet & trips"))
        return switched("TransportOperationsScreen", false);
    if (is("Expenses"))
        return plain("ExpensesScreen");
    if (is("Reports"))
        return plain("TransportReportsScreen");
    return {};
}

ShellPageSpec servicesPage(const QString &label, const QString &type)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    if (is("Overview"))
        return typed("ServiceBusinessDashboard", type);
    if (is("Sell"))
        return plain("ServiceSalesHub");
    if (is("Services"))
        return plain("ServiceCatalogScreen");
    if (is("Appointments"))
        return plain("ServiceBookingsScreen");
    if (is("Expenses"))
        return plain("ExpensesScreen");
    if (is("Reports"))
        return plain("ReportsScreen");
    return {};
}

// Shops, bars and restaurants: a dashboard of their own.
ShellPageSpec ownDashboardPage(const QString &label, const BusinessNavFlags &flags)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    if (is("Dashboard"))
        return plain("Dashboard");
    // Sell needs a branch here because shellPageFor passes it on when the food flag is set; My
    // tables and Counter have a page only under that flag.
    if (flags.food) {
        if (is("Sell"))
            return plain("PosScreen");
        if (is("My tables"))
            return switched("ServiceTabsAttendantScreen", false);
        if (is("Counter"))
            return plain("ServiceTabsCounterScreen");
    }
    if (is("Expenses"))
        return plain("ExpensesScreen");
    if (is("Reports"))
        return plain("ReportsScreen");
    return {};
}

ShellPageSpec accommodationPage(const QString &label, const BusinessNavFlags &flags)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    // One table serves hotels and other accommodation businesses: Rooms and Units give the same
    // page class, and the switch tells it which mode to use.
    const bool hotel = flags.hotel;
    if (is("Overview"))
        return switched("AccommodationDashboard", hotel);
    if (is("Sell"))
        return switched("AccommodationSalesHub", hotel);
    if (is("Hotels") || is("Properties"))
        return switched("PropertiesScreen", hotel);
    if (is("Rooms") || is("Units"))
        return switched("AccommodationUnitsScreen", hotel);
    if (is("Bookings") || is("Tenancies"))
        return switched("AccommodationContractsScreen", hotel);
    if (is("Expenditure") || is("Property expenditure"))
        return plain("ExpensesScreen");
    if (is("Reports"))
        return switched("AccommodationReportsScreen", hotel);
    return {};
}

ShellPageSpec financePage(const QString &label, const QString &type)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    // Finance businesses.
    if (is("Overview")) {
        ShellPageSpec spec = typed("FinanceDashboard", type);
        spec.opensMenus = true;
        return spec;
    }
    // Borrowers, Loans, Collections and Operations have a page only for this type; in another
    // finance business they give the empty spec.
    if (type == QLatin1String("microfinance")) {
        if (is("Borrowers"))
            return plain("BorrowersScreen");
        if (is("Loans"))
            return plain("LoansScreen");
        if (is("Collections"))
            return typed("FinanceEntriesScreen", type, QStringLiteral("collections"));
        if (is("Operations")) {
            ShellPageSpec spec = plain("MicrofinanceOperationsScreen");
            spec.opensMenus = true;
            return spec;
        }
    }
    if (is("Reports"))
        return typed("FinanceReportsScreen", type);
    return {};
}

} // namespace

ShellPageSpec shellPageFor(const QString &label, const QString &type, const BusinessNavFlags &flags)
{
    const auto is = [&label](const char *name) { return label == QLatin1String(name); };
    if (const std::optional<ShellPageSpec> shared = sharedPage(label, type))
        return *shared;

    const bool rental = type == QLatin1String("rental_property");
    // Answers Sell for shops, and also for transport and finance businesses with none of the
    // excluded families, whose own tables have no Sell entry.
    if (is("Sell") && !flags.services && !flags.food && !flags.hotel && !rental)
        return plain("PosScreen");
    if (is("Expenses") && flags.finance)
        return typed("FinanceEntriesScreen", type, QStringLiteral("expenses"));
    // Has to come before the family tables: accommodationPage knows Expenditure and Property
    // expenditure but not Expenses, and would give a hotel the empty spec.
    if (is("Expenses") && (flags.hotel || rental))
        return plain("ExpensesScreen");

    // The order settles overlapping flags: transport goes before services, and both before the
    // rest; with accommodation and finance both set, accommodation wins.
    if (flags.transport)
        return transportPage(label, type);
    if (flags.services)
        return servicesPage(label, type);
    if (!flags.finance && !flags.accommodation)
        return ownDashboardPage(label, flags);
    if (flags.accommodation)
        return accommodationPage(label, flags);
    return financePage(label, type);
}

} // namespace kivo
