/*
 * Checks what the shell's navigation shows for one business profile. A profile object carries the
 * type, role and permission list; from it come the visible menus in order, and from those the tab
 * to open first. Menu labels act as identifiers throughout, and the name on screen is worked out
 * later from aliases and a text lookup. The last tests cover the badge numbers and the rule for
 * when approval counts are read again, using a time passed in instead of the clock.
 */
#include "support/TestApp.h"

#include "core/ShellMenus.h"
#include "core/TextLookup.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Builds the JSON of one business. A missing role or permission list leaves the field out, which
// is not the same as an empty value: without the list a member has full access, while an empty
// list grants no menu by key.
QJsonObject profile(const QString &type, const std::optional<QString> &role, const std::optional<QStringList> &permissions,
                    const QStringList &modules = {})
{
    QJsonObject p{{"id", "b1"}, {"business_type", type}};
    if (role)
        p.insert("role", *role);
    if (permissions)
        p.insert("permissions", QJsonArray::fromStringList(*permissions));
    if (!modules.isEmpty())
        p.insert("modules", QJsonArray::fromStringList(modules));
    return p;
}

// Returns the raw labels, not the names on screen, so Expenditure stays Expenditure here.
QStringList visible(const QJsonObject &p, const std::optional<QStringList> &order = std::nullopt,
                    const QSet<QString> &hidden = {})
{
    return menuLabelsOf(visibleBusinessMenus(p, order, hidden));
}

// A small English table; any other key comes back unchanged, like a missing text.
QString english(const QString &key)
{
    static const QHash<QString, QString> table = {
        {"overview", "Overview"}, {"hotels", "Hotels"},     {"rooms", "Rooms"}, {"bookings", "Bookings"},
        {"expenses", "Expenses"}, {"reports", "Reports"},   {"documents", "Documents"}, {"users", "Users"},
        {"setup", "Setup"},       {"more", "More"},         {"sell", "Sell"},   {"rezor", "Revaz"},
    };
    return table.value(key, key);
}

// Shows the menus as a user would read them: an alias if there is one, then the English table.
QStringList displayNames(const std::vector<NavDestination> &menus, const MenuAliases &aliases = {})
{
    QStringList names;
    for (const auto &d : menus)
        names << displayMenuLabel(aliases, english, d.label);
    return names;
}

} // namespace

TEST(ShellMenus, HotelOwnerWithoutPreferences)
{
    // With no role and no permission list the profile counts as the owner's. The optional shop
    // tools stay out of the result, since no saved order names them.
    const auto menus = visibleBusinessMenus(profile("hotel", std::nullopt, std::nullopt), std::nullopt, {});
    EXPECT_EQ(displayNames(menus), QStringList({"Overview", "Hotels", "Rooms", "Bookings", "Expenses", "Reports",
                                                "Documents", "Users", "Setup", "More"}));
    EXPECT_EQ(menus[4].label, "Expenditure"); // the label stays the identifier
}

TEST(ShellMenus, VisibleMenusOfMembers)
{
    struct Case {
        const char *name;
        QJsonObject profile;
        QStringList menus;
    };
    // Staff see what their keys open, plus More at the end. Managers also get Users and Setup
    // without a key, and the role is trimmed and compared without regard to case, as " Manager "
    // shows. In a bar either service key brings My sales along. In a hotel, customers opens three
    // optional tools that an owner would not see by default. Without a role the list {sales} does
    // not narrow anything, because the owner sees the full set.
    const std::vector<Case> cases = {
        {"shop staff selling and counting goods", profile("retail_shop", "staff", QStringList{"sales", "rezor"}),
         {"Sell", "My sales", "Revaz", "More"}},
        {"shop staff with the stock key only", profile("retail_shop", "staff", QStringList{"rezor"}),
         {"Revaz", "More"}},
        {"shop manager without keys", profile("retail_shop", " Manager ", QStringList{}), {"Users", "Setup", "More"}},
        {"staff holding the setup key", profile("church", "staff", QStringList{"finance_setup"}), {"Setup", "More"}},
        {"bar manager", profile("bar", "manager", QStringList{"dashboard"}),
         {"Dashboard", "My tables", "Counter", "My sales", "Users", "Setup", "More"}},
        {"bar waiter", profile("bar", "staff", QStringList{"service_tabs"}), {"My tables", "My sales", "More"}},
        {"bar counter", profile("bar", "staff", QStringList{"service_counter"}), {"Counter", "My sales", "More"}},
        {"services cashier", profile("spa", "staff", QStringList{"services"}), {"Sell", "More"}},
        {"transport conductor", profile("trucking", "staff", QStringList{"transport"}),
         {"Sell / collect", "Fleet & trips", "More"}},
        {"hotel receptionist", profile("hotel", "staff", QStringList{"properties"}), {"Hotels", "Rooms", "More"}},
        {"staff with a granted optional tool", profile("hotel", "staff", QStringList{"customers"}),
         {"Customer debts", "Customers", "Suppliers", "More"}},
        {"no role at all is the owner", profile("custom", std::nullopt, QStringList{"sales"}),
         {"Dashboard", "Users", "Setup", "More"}},
        {"no permission list is full access", profile("custom", "staff", std::nullopt),
         {"Dashboard", "Users", "Setup", "More"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visible(c.profile), c.menus) << c.name;
}

TEST(ShellMenus, OwnerPreferencesApply)
{
    const auto owner = profile("hotel", "owner", QStringList{"*"});
    // Full access alone does not bring up an optional tool; naming it in the saved order, as in
    // the next check, does.
    EXPECT_FALSE(visible(owner).contains("Suppliers"));
    // The named menus come first in the saved order, and the rest follow in their usual order.
    EXPECT_EQ(visible(owner, QStringList{"Suppliers", "Overview"}),
              QStringList({"Suppliers", "Overview", "Hotels", "Rooms", "Bookings", "Expenditure", "Reports",
                           "Documents", "Users", "Setup", "More"}));

    const auto shop = profile("retail_shop", "owner", QStringList{"*"});
    // Setup is named third but still comes just before More, so a saved order cannot move it
    // forward. Users has no such fixed place and stays among the other menus.
    EXPECT_EQ(visible(shop, QStringList{"Revaz", "Sell", "Setup"}),
              QStringList({"Revaz", "Sell", "Dashboard", "My sales", "Customer debts", "Products", "Purchases",
                           "Expenses", "Reports", "Documents", "Users", "Customers", "Suppliers", "Setup", "More"}));

    // Hidden on the device, yet granted to the member.
    const auto cashier = profile("retail_shop", "staff", QStringList{"sales"});
    // The hidden set does not take away a menu that a staff member was granted; otherwise this
    // cashier would be left with More alone.
    EXPECT_EQ(visible(cashier, std::nullopt, {"Sell", "My sales"}), QStringList({"Sell", "My sales", "More"}));
}

TEST(ShellMenus, FirstTab)
{
    struct Case {
        const char *name;
        QJsonObject profile;
        int selected;
        // Tells whether the jump to the starting menu was already made for this profile; the call
        // reads it and may set it.
        bool applied;
        QString expectedLabel;
        bool appliedAfter;
    };
    // In the third row the menus start with Dashboard, Sell, so index 0 turns into 1 and the flag
    // is set. The waiter has no Sell, so the index stays, yet the flag is set all the same. The
    // manager's index and flag are both left alone. In the last row index 7 is past the two menus
    // Revaz and More, so it becomes 0.
    const std::vector<Case> cases = {
        {"seller starts on Sell", profile("retail_shop", "staff", QStringList{"sales", "stock"}), 0, false, "Sell", true},
        {"stock clerk starts on Revaz", profile("retail_shop", "staff", QStringList{"rezor"}), 0, false, "Revaz", true},
        {"Sell after Dashboard", profile("retail_shop", "staff", QStringList{"dashboard", "sales"}), 0, false, "Sell",
         true},
        {"waiter goes to Sell only when it shows", profile("bar", "staff", QStringList{"service_tabs"}), 0, false,
         "My tables", true},
        {"conductor starts on Sell / collect", profile("trucking", "staff", QStringList{"dashboard", "sales"}), 0,
         false, "Sell / collect", true},
        {"a manager keeps the first menu", profile("retail_shop", "manager", QStringList{"dashboard", "sales"}), 0,
         false, "Dashboard", false},
        {"applied once per profile", profile("retail_shop", "staff", QStringList{"dashboard", "sales"}), 0, true,
         "Dashboard", true},
        {"an index past the end falls back to the first", profile("retail_shop", "staff", QStringList{"rezor"}), 7,
         true, "Revaz", true},
    };
    for (const auto &c : cases) {
        const auto menus = visibleBusinessMenus(c.profile, std::nullopt, {});
        // A copy, because the call changes the flag and the table is const.
        bool applied = c.applied;
        const int index = selectMenuIndex(c.selected, applied, menus, menuAccessFromProfile(c.profile));
        // Must stop the row on failure, as the index is used to read the list on the next line.
        ASSERT_LT(index, static_cast<int>(menus.size())) << c.name;
        EXPECT_EQ(menus[static_cast<std::size_t>(index)].label, c.expectedLabel) << c.name;
        EXPECT_EQ(applied, c.appliedAfter) << c.name;
    }
}

TEST(ShellMenus, DisplayNames)
{
    // Both spellings of the expenditure label lead to the key expenses.
    EXPECT_EQ(businessNavLabel(english, "Expenditure"), "Expenses");
    EXPECT_EQ(businessNavLabel(english, "Property expenditure"), "Expenses");
    EXPECT_EQ(businessNavLabel(english, "Revaz"), "Revaz");
    // The small table has no text for this menu and hands the key back, so the label itself is
    // shown instead of the key.
    EXPECT_EQ(businessNavLabel(english, "Branches"), "Branches");
    EXPECT_EQ(businessNavLabel(english, "My tables"), "My tables");
    // Labels outside the table are not looked up.
    EXPECT_EQ(businessNavLabel([](const QString &) { return QStringLiteral("X"); }, "Something"), "Something");
    // Answers for rezor only, which shows that Revaz is looked up under that key and not under
    // stock.
    const auto swahili = [](const QString &key) { return key == "rezor" ? QStringLiteral("Stoku") : key; };
    EXPECT_EQ(businessNavLabel(swahili, "Revaz"), "Stoku");

    // An alias is trimmed before use, and one made of spaces counts as no alias, so Reports keeps
    // its normal name.
    const MenuAliases aliases = {{"Sell", "  Till "}, {"Reports", "   "}};
    EXPECT_EQ(displayMenuLabel(aliases, english, "Sell"), "Till");
    EXPECT_EQ(displayMenuLabel(aliases, english, "Reports"), "Reports");
    EXPECT_EQ(displayMenuLabel(aliases, english, "Expenditure"), "Expenses");

    // Through the application's own lookup.
    TestApp app;
    EXPECT_EQ(businessNavLabel(*app.state, "My tables"), "My tables");
    EXPECT_EQ(businessNavLabel(*app.state, "Branches"), "Branches");
}

TEST(ShellMenus, EveryMenuNameIsInEveryLanguage)
{
    // A menu whose key had no text showed its English label in every language.
    const QStringList labels{"Overview", "Setup", "Dashboard", "Borrowers", "Branches", "Operations", "Loans",
                             "Collections", "Transactions", "Expenses", "Reports", "Documents", "Users", "More",
                             "Rooms", "Bookings", "Sell", "Services", "Appointments", "Revaz", "Sell / collect",
                             "Fleet & trips", "My sales", "My tables", "Counter", "Customer debts", "Products",
                             "Purchases", "Customers", "Suppliers", "Hotels", "Properties"};
    // Goes through all languages and labels, so a new language fails here until its menu names
    // exist. A text in the supplementary table counts for each language, as that table is not tied
    // to one.
    for (const Language &language : supportedLanguages()) {
        for (const QString &label : labels) {
            const std::optional<QString> key = businessNavLabelKey(label);
            // The key is read on the next line, so a label without one has to stop the test.
            ASSERT_TRUE(key) << label.toStdString();
            EXPECT_TRUE(textTable(language.code).contains(*key) || supplementaryTextTable().contains(*key))
                << language.code.toStdString() << " " << label.toStdString();
        }
    }
}

TEST(ShellMenus, Badges)
{
    // The counts are stored by approval key, not by label, and a badge may draw on more than one
    // of them.
    const QHash<QString, int> counts = {{"purchases", 150}, {"rezor", 2}, {"stock", 1}, {"properties", 4},
                                        {"sales", 3},       {"expenses", 5}};
    struct Case {
        QString label;
        int badge;
    };
    // Revaz adds up both spellings, 2 + 1 = 3. Rooms and Hotels both show the 4 of properties. The
    // count for sales appears on My sales and not on Sell, and the one for expenses on Expenses
    // but not on Expenditure. 150 is passed on uncapped, and More shows the separate number given
    // as the last argument, here 9.
    const std::vector<Case> cases = {
        {"Purchases", 150}, {"Revaz", 3},       {"Rooms", 4},      {"Hotels", 4},    {"My sales", 3},
        {"Sell", 0},        {"Expenses", 5},    {"Expenditure", 0}, {"Dashboard", 0}, {"Loans", 0},
        {"More", 9},        {"Users", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(navBadgeCountFor(c.label, counts, 9), c.badge) << c.label.toStdString();
    EXPECT_EQ(navBadgeCountFor("More", {{"more", 5}}, 0), 0); // never an approval count
}

TEST(ShellMenus, ApprovalCountsAreReadAgainForAnotherBusinessWhateverTheThrottle)
{
    // A fixed time in UTC, so the result does not depend on the clock or time zone of the machine.
    const QDateTime read = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const ApprovalCountsRead ofB1{"b1", read};
    struct Case {
        const char *what;
        bool forced;
        // Holds the business and time of the latest read alone; no value means nothing was read
        // yet.
        std::optional<ApprovalCountsRead> last;
        QString business;
        // Added to the fixed time to give the moment at which the question is asked.
        qint64 secondsLater;
        bool due;
    };
    // The throttle lasts 120 seconds and ends exactly there: 119 is too early, 120 is due. It
    // applies to the business of the last read, so b2 is due after 1 second. In the last row b2
    // was read last, which makes b1 due after 5 seconds even if its own counts are recent.
    const std::vector<Case> cases = {
        {"never read", false, std::nullopt, "b1", 0, true},
        {"same business, just read", false, ofB1, "b1", 0, false},
        {"same business, a moment before the throttle ends", false, ofB1, "b1", 119, false},
        {"same business, the throttle over", false, ofB1, "b1", 120, true},
        {"forced", true, ofB1, "b1", 0, true},
        {"another business, just after its read", false, ofB1, "b2", 1, true},
        {"back to a business whose read is recent, after another's", false, ApprovalCountsRead{"b2", read}, "b1", 5, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(approvalCountsDue(c.forced, c.last, c.business, read.addSecs(c.secondsLater)), c.due) << c.what;
}
