/*
 * Fixes which page a menu label opens for a type of business, and that the registry turns this
 * answer into a widget. The rule alone is tested first: shellPageFor takes a label, a type and the
 * type's flags and gives a spec, which is compared with a table. The registry takes the same three
 * values, finds a builder by the spec's page name and hands it the request. A label without a page
 * still gives a widget, an empty one, and a builder that throws gives an error screen. The built
 * pages have no parent, so each test holds them in a unique_ptr.
 */
#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/ShellPages.h"
#include "features/finance/FinanceDashboard.h"
#include "features/microfinance/MicrofinanceDashboard.h"
#include "features/contacts/ContactsScreen.h"
#include "features/shell/PageRegistry.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The base of the helpers below. What a helper does not set keeps the spec's default, and the
// table expects that default from shellPageFor too.
ShellPageSpec page(const char *name)
{
    ShellPageSpec s;
    s.page = QString::fromLatin1(name);
    return s;
}
// For pages that are told the type of business. The argument picks one use of a shared page, such
// as "expenses", "collections" or "all" for FinanceEntriesScreen.
ShellPageSpec withType(const char *name, const char *type, const char *argument = "")
{
    ShellPageSpec s = page(name);
    s.businessType = QString::fromLatin1(type);
    s.argument = QString::fromLatin1(argument);
    return s;
}
// What the flag says depends on the page: the accommodation pages get true for a hotel and false
// for a rental property, while TransportOperationsScreen gets true for "Sell / collect" and false
// for "Fleet & trips".
ShellPageSpec withFlag(const char *name, bool flag)
{
    ShellPageSpec s = page(name);
    s.flag = flag;
    return s;
}
ShellPageSpec withArgument(const char *name, const char *argument)
{
    ShellPageSpec s = page(name);
    s.argument = QString::fromLatin1(argument);
    return s;
}
// Takes the spec by value and gives back the changed copy, so it can be put around any of the
// other helpers. It marks the pages that may send the user to another menu.
ShellPageSpec opening(ShellPageSpec s)
{
    s.opensMenus = true;
    return s;
}
// Expected where a label has no page for the type, as "Loans" for a sacco.
const ShellPageSpec kEmpty;

// One row of the table: the type of business, the label as the menu holds it in English, and the
// whole spec expected for the two.
struct PageCase {
    const char *type;
    const char *label;
    ShellPageSpec expected;
};

TEST(ShellPages, PageOfEachLabelInEachFamily)
{
    // The same label can lead to different pages: "Sell" gives PosScreen for retail,
    // ServiceSalesHub for a spa and AccommodationSalesHub for a hotel. A type no family knows is
    // treated as a shop, so "some_new_type" still has a Dashboard. A new page or family needs its
    // rows here.
    const PageCase cases[] = {
        // Shared pages win over every family.
        {"retail", "More", page("MoreScreen")},
        {"hotel", "Setup", withType("BusinessSetupScreen", "hotel")},
        {"gym", "Users", page("TeamMonitorScreen")},
        {"bar", "Documents", withFlag("BillingDocumentsScreen", false)},
        {"microfinance", "Branches", page("FinanceLocationsScreen")},
        {"custom", "Transactions", withType("FinanceEntriesScreen", "custom", "all")},
        {"restaurant", "My sales", page("MySalesScreen")},
        {"retail", "Customer debts", page("CustomerDebtsScreen")},
        {"salon_men", "Products", page("CatalogScreen")},
        {"trucking", "Revaz", page("RezorScreen")},
        {"retail", "Purchases", page("PurchasesScreen")},
        {"services", "Customers", withArgument("ContactsScreen", "customer")},
        {"services", "Suppliers", withArgument("ContactsScreen", "supplier")},
        // Sell
        {"retail", "Sell", page("PosScreen")},
        {"bar", "Sell", page("PosScreen")},
        {"airline", "Sell", page("PosScreen")},
        {"sacco", "Sell", page("PosScreen")},
        {"spa", "Sell", page("ServiceSalesHub")},
        {"hotel", "Sell", withFlag("AccommodationSalesHub", true)},
        {"rental_property", "Sell", withFlag("AccommodationSalesHub", false)},
        // Expenses by family
        {"church", "Expenses", withType("FinanceEntriesScreen", "church", "expenses")},
        {"hotel", "Expenses", page("ExpensesScreen")},
        {"rental_property", "Expenses", page("ExpensesScreen")},
        {"ferry_boat", "Expenses", page("ExpensesScreen")},
        {"laundry", "Expenses", page("ExpensesScreen")},
        {"retail", "Expenses", page("ExpensesScreen")},
        // Overview differs in every family
        {"bus_transport", "Overview", withType("TransportDashboard", "bus_transport")},
        {"car_wash", "Overview", withType("ServiceBusinessDashboard", "car_wash")},
        {"hotel", "Overview", withFlag("AccommodationDashboard", true)},
        {"rental_property", "Overview", withFlag("AccommodationDashboard", false)},
        {"personal_finance", "Overview", opening(withType("FinanceDashboard", "personal_finance"))},
        {"retail", "Overview", kEmpty},
        // Transport
        {"taxi_car_hire", "Sell / collect", withFlag("TransportOperationsScreen", true)},
        {"delivery_logistics", "Fleet & trips", withFlag("TransportOperationsScreen", false)},
        {"airline", "Reports", page("TransportReportsScreen")},
        {"airline", "Dashboard", kEmpty},
        {"airline", "Services", kEmpty},
        // Services
        {"barbershop", "Services", page("ServiceCatalogScreen")},
        {"repair_shop", "Appointments", page("ServiceBookingsScreen")},
        {"salon_unisex", "Reports", page("ReportsScreen")},
        {"salon_women", "Dashboard", kEmpty},
        // Shops, food, custom and unknown types
        {"retail", "Dashboard", page("Dashboard")},
        {"custom", "Dashboard", page("Dashboard")},
        {"some_new_type", "Dashboard", page("Dashboard")},
        {"food_outlet", "My tables", withFlag("ServiceTabsAttendantScreen", false)},
        {"bar", "Counter", page("ServiceTabsCounterScreen")},
        {"retail", "Counter", kEmpty},
        {"retail", "Reports", page("ReportsScreen")},
        // Accommodation
        {"hotel", "Hotels", withFlag("PropertiesScreen", true)},
        {"rental_property", "Properties", withFlag("PropertiesScreen", false)},
        {"hotel", "Rooms", withFlag("AccommodationUnitsScreen", true)},
        {"rental_property", "Units", withFlag("AccommodationUnitsScreen", false)},
        {"hotel", "Bookings", withFlag("AccommodationContractsScreen", true)},
        {"rental_property", "Tenancies", withFlag("AccommodationContractsScreen", false)},
        {"hotel", "Expenditure", page("ExpensesScreen")},
        {"rental_property", "Property expenditure", page("ExpensesScreen")},
        {"hotel", "Reports", withFlag("AccommodationReportsScreen", true)},
        {"hotel", "Dashboard", kEmpty},
        // Finance
        {"microfinance", "Borrowers", page("BorrowersScreen")},
        {"microfinance", "Loans", page("LoansScreen")},
        {"microfinance", "Collections", withType("FinanceEntriesScreen", "microfinance", "collections")},
        {"microfinance", "Operations", opening(page("MicrofinanceOperationsScreen"))},
        {"sacco", "Loans", kEmpty},
        {"mosque", "Borrowers", kEmpty},
        {"sacco", "Reports", withType("FinanceReportsScreen", "sacco")},
        {"sacco", "Dashboard", kEmpty},
        // Unknown labels
        {"retail", "Nothing like it", kEmpty},
    };
    for (const PageCase &c : cases) {
        const QString type = QString::fromLatin1(c.type);
        // The flags are worked out from the row's own type, as flags of another type could lead to
        // another page.
        const ShellPageSpec got = shellPageFor(QString::fromLatin1(c.label), type, businessNavFlagsFor(type, {}));
        EXPECT_EQ(got, c.expected) << c.type << " / " << c.label << " gave " << got.page.toStdString();
    }
}

TEST(ShellPages, FactoryBuildsThePageWithItsNameAndOnlyMenuOpenersGetTheShell)
{
    TestApp app;
    // Counts the calls of the menu opener, which shows whether a page really received the one
    // given to build.
    int opened = 0;
    const auto open = [&opened](const QString &) { ++opened; };

    // A microfinance business has its own overview; the other finance types
    // the generic finance overview.
    std::unique_ptr<QWidget> lending(
        PageRegistry::standard().build(*app.state, "Overview", "microfinance", businessNavFlagsFor("microfinance", {}), open));
    EXPECT_NE(qobject_cast<MicrofinanceDashboard *>(lending.get()), nullptr);
    // A placeholder would mean that no real page is registered for this name.
    EXPECT_EQ(qobject_cast<ShellPlaceholderPage *>(lending.get()), nullptr);

    std::unique_ptr<QWidget> overview(PageRegistry::standard().build(*app.state, "Overview", "personal_finance",
                                                                     businessNavFlagsFor("personal_finance", {}), open));
    auto *finance = qobject_cast<GenericFinanceDashboard *>(overview.get());
    ASSERT_NE(finance, nullptr);
    // The object's name is the page name from the spec, which here differs from the name of the
    // class.
    EXPECT_EQ(finance->objectName(), "FinanceDashboard");
    EXPECT_EQ(finance->businessType(), "personal_finance");
    // Asking for a menu from inside the page must end in the opener passed to build, taking the
    // count from 0 to 1.
    qobject_cast<MicrofinanceDashboard *>(lending.get())->openMenu("Loans");
    EXPECT_EQ(opened, 1);

    std::unique_ptr<QWidget> customers(
        PageRegistry::standard().build(*app.state, "Customers", "retail", businessNavFlagsFor("retail", {}), open));
    auto *contacts = qobject_cast<ContactsScreen *>(customers.get());
    ASSERT_NE(contacts, nullptr);
    // The spec's argument has to reach the page: "Customers" and "Suppliers" share ContactsScreen
    // and differ only in this kind.
    EXPECT_EQ(contacts->kind(), "customer");

    std::unique_ptr<QWidget> nothing(
        PageRegistry::standard().build(*app.state, "Loans", "sacco", businessNavFlagsFor("sacco", {}), open));
    // A sacco has no page for "Loans". The widget built for it is not a placeholder, and its
    // maximum size of 0 by 0 keeps it from taking any room.
    EXPECT_EQ(qobject_cast<ShellPlaceholderPage *>(nothing.get()), nullptr);
    EXPECT_EQ(nothing->maximumSize(), QSize(0, 0));
}

TEST(PageRegistry, BuildsAPageForEveryMenuOfEveryBusinessType)
{
    TestApp app;
    const PageRegistry &pages = PageRegistry::standard();
    QStringList types;
    for (const BusinessType &type : businessTypes())
        types << type.key;
    // Types outside the list are added, because the registry has to give a widget for them too.
    types << QStringLiteral("") << QStringLiteral("not_a_type");
    int built = 0;
    for (const QString &type : types) {
        const BusinessNavFlags flags = businessNavFlagsFor(type, {});
        std::vector<NavDestination> menus = buildDefaultNavDestinations(flags, type);
        // The optional tools are tried with every type, including types that have no page for
        // them; those must still give a widget.
        for (const NavDestination &extra : optionalShopToolDestinations())
            menus.push_back(extra);
        for (const NavDestination &menu : menus) {
            SCOPED_TRACE((type + " / " + menu.label).toStdString());
            // No menu opener is given, so every page has to be buildable without one.
            std::unique_ptr<QWidget> page(pages.build(*app.state, menu.label, type, flags, {}));
            ASSERT_NE(page, nullptr);
            const ShellPageSpec spec = shellPageFor(menu.label, type, flags);
            // The widget for an empty spec has a name of its own, so only real pages are compared.
            // A builder that throws is caught here as well, since the error screen's name differs
            // from the page name.
            if (!spec.isEmpty()) {
                EXPECT_EQ(page->objectName(), spec.page);
            }
            ++built;
        }
    }
    // Loops that met no menu would pass without having checked anything.
    EXPECT_GT(built, 0);
}

TEST(PageRegistry, RegisteredBuilderIsUsedAndOneThatThrowsGivesTheErrorScreen)
{
    TestApp app;
    const BusinessNavFlags flags = businessNavFlagsFor("retail", {});
    // A registry of the test's own, so the builders added here do not end up in the standard one
    // that other tests use.
    PageRegistry registry;
    QString seenLabel;
    // Builders are registered under the spec's page name and not under the menu's label. The
    // request brings both the label and the spec, so "Suppliers" arrives with the argument
    // "supplier" and is noted as "Suppliers:supplier".
    registry.add("ContactsScreen", [&seenLabel](const PageRequest &request) -> QWidget * {
        seenLabel = request.label + ":" + request.spec.argument;
        auto *page = new QWidget;
        page->setObjectName("realContacts");
        return page;
    });
    // The return type has to be written out, as a lambda that only throws would be taken to return
    // void.
    registry.add("PosScreen", [](const PageRequest &) -> QWidget * { throw std::runtime_error("no till"); });

    std::unique_ptr<QWidget> contacts(registry.build(*app.state, "Suppliers", "retail", flags, {}));
    EXPECT_EQ(contacts->objectName(), "realContacts");
    EXPECT_EQ(seenLabel, "Suppliers:supplier");

    // The exception must stay inside build: the caller gets an ordinary widget it can show, so one
    // broken page does not take the shell down.
    std::unique_ptr<QWidget> broken(registry.build(*app.state, "Sell", "retail", flags, {}));
    EXPECT_EQ(broken->objectName(), "errorScreen");

    // The label leads to an empty spec, so there is no page name to look up, and build gives the
    // empty page instead of null.
    std::unique_ptr<QWidget> unknown(registry.build(*app.state, "Nothing like it", "retail", flags, {}));
    EXPECT_EQ(unknown->objectName(), "emptyMenuPage");
}

} // namespace
