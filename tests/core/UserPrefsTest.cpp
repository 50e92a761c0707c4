/*
 * Checks how settings are keyed by user and business, and how the menu settings are cleaned, reset
 * and read back from damaged data.
 */
#include "support/TestApp.h"

#include "core/UserPrefs.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(UserPrefs, KeysFollowUserAndBusiness)
{
    // Ids are trimmed. An empty user still leaves its separator, hence the two underscores, but
    // with both ids empty the bare name is the key.
    EXPECT_EQ(UserPrefs::key("nav_menu_order", "", " b1 "), "nav_menu_order__b1");
    EXPECT_EQ(UserPrefs::key("sell_use_grid_view", "u1", "b1"), "sell_use_grid_view_u1_b1");
    EXPECT_EQ(UserPrefs::key("nav_menu_order", "", ""), "nav_menu_order");
}

TEST(UserPrefs, MenuOrderHiddenAndNames)
{
    TestApp app;
    UserPrefs prefs(*app.prefs);
    EXPECT_FALSE(prefs.navMenuOrder("b1"));
    prefs.setNavMenuOrder("b1", {});
    EXPECT_FALSE(prefs.navMenuOrder("b1")); // an empty list reads as absent
    prefs.setNavMenuOrder("b1", {"Revaz", "Sell"});
    EXPECT_EQ(prefs.navMenuOrder("b1"), QStringList({"Revaz", "Sell"}));
    prefs.setNavMenuHidden("b1", {"Reports"});
    EXPECT_TRUE(prefs.navMenuHidden("b1").contains("Reports"));

    // Names are trimmed, and one that is blank after that is dropped, so only "Sell" is left.
    prefs.setNavMenuAliases({{"Sell", "  Till "}, {"Reports", "   "}}, "b1");
    const auto aliases = prefs.navMenuAliases("b1");
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases[0], (std::pair<QString, QString>{"Sell", "Till"}));

    prefs.setSellUsesGridView("b1", true, "u1");
    // This resets more than the order: the hidden entries and the names of the business go too.
    prefs.clearNavMenuOrder("b1");
    EXPECT_FALSE(prefs.navMenuOrder("b1"));
    EXPECT_TRUE(prefs.navMenuHidden("b1").isEmpty());
    EXPECT_TRUE(prefs.navMenuAliases("b1").empty());
    EXPECT_TRUE(prefs.sellUsesGridView("b1", "u1")); // untouched by the reset
    EXPECT_FALSE(prefs.sellUsesGridView("b1", "u2")); // each user has their own
}

TEST(UserPrefs, StoredNamesAreReadDefensively)
{
    TestApp app;
    UserPrefs prefs(*app.prefs);
    const QString key = UserPrefs::key("nav_menu_aliases", "", "b1");
    app.prefs->setString(key, "not json");
    EXPECT_TRUE(prefs.navMenuAliases("b1").empty());
    app.prefs->setString(key, R"(["Sell"])");
    EXPECT_TRUE(prefs.navMenuAliases("b1").empty());
    // Single entries are judged on their own: the blank name is dropped, while the number 5 is
    // kept as the text "5".
    app.prefs->setString(key, R"({"Sell":" ","Reports":5})");
    const auto aliases = prefs.navMenuAliases("b1");
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases[0].second, "5");
}
