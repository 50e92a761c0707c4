/*
 * Clicks the preset chips and tick boxes of a MenuAccessPanel and compares the sets its caller
 * holds afterwards. Host builds the panel over its own permission and approval sets and supplies
 * three callbacks: one counts changes, one applies an approval tick, one records the chosen preset
 * and hands it back to the panel. A See box changes the permission set without a callback of Host
 * writing it, while an approval tick goes through Host. The tests read the result from both sides,
 * the sets and the boxes.
 */
#include "support/TestApp.h"

#include "core/TextLookup.h"
#include "ui/MenuAccessPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace kivo;
using namespace kivo::test;

namespace {

// Plays the part of the Users screen: owns both sets and the chosen preset.
struct Host {
    Host(AppState &state, const QString &type, PermissionSet initialPermissions, ApprovalGroupSet initialApprovals,
         bool approvalColumn)
        : state(state), permissions(std::move(initialPermissions)), approvals(std::move(initialApprovals))
    {
        // The callbacks capture this, so a Host must stay at the address where it was built;
        // moving one would leave the panel calling into the old object.
        panel = std::make_unique<MenuAccessPanel>(
            state, type, permissions, approvals, [this] { ++changes; },
            [this](const QString &group, bool on) {
                approvalCalls.emplace_back(group, on);
                if (on)
                    approvals.insert(group);
                else
                    approvals.remove(group);
            },
            std::nullopt,
            [this](const QString &key) {
                // This must not run while the panel is still being built: the pointer is set after
                // make_unique returns, so the call below would go through null.
                picked << key;
                panel->setSelectedPreset(key);
            },
            approvalColumn);
    }


    AppState &state;
    PermissionSet permissions;
    ApprovalGroupSet approvals;
    // One click should add one here, however many keys it changes.
    int changes = 0;
    QStringList picked;
    std::vector<std::pair<QString, bool>> approvalCalls;
    // Declared last so that it is destroyed first, while the sets and lists its callbacks use
    // still exist.
    std::unique_ptr<MenuAccessPanel> panel;
};

// Picks the headings by the prefix of their object name, so menu names, hints and other labels of
// the panel stay out of the list.
QStringList groupHeadings(const MenuAccessPanel &panel)
{
    QStringList out;
    for (auto *label : panel.findChildren<QLabel *>()) {
        if (label->objectName().startsWith("menuGroup:"))
            out << label->text();
    }
    return out;
}

} // namespace

TEST(MenuAccessPanel, CashierPresetOfABar)
{
    TestApp app;
    // reports and customers are held at the start so that the check on permissions can tell
    // replacing the set from adding to it.
    Host host(*app.state, "bar", {"reports", "customers"}, {"documents"}, true);
    QPushButton *chip = host.panel->presetChip("cashier");
    ASSERT_NE(chip, nullptr);
    chip->click();

    EXPECT_EQ(host.picked, QStringList({"cashier"}));
    EXPECT_EQ(host.permissions, (PermissionSet{"dashboard", "sales", "my_sales", "service_tabs"}));
    // My sales has approval off by default; groups already chosen stay.
    EXPECT_EQ(host.approvals, (ApprovalGroupSet{"documents", "sales", "service_tabs"}));
    EXPECT_EQ(host.changes, 1);

    EXPECT_TRUE(chip->isChecked());
    EXPECT_FALSE(host.panel->presetChip("manager")->isChecked());
    auto *description = host.panel->findChild<QLabel *>("presetDescription");
    // isHidden reads the label's own flag. The panel is never shown here, so isVisible would be
    // false in either case.
    EXPECT_FALSE(description->isHidden());
    EXPECT_EQ(description->text(), "Sell and view own sales only");

    // Customers was open before the click and must now be clear. Counter stays clear because the
    // cashier preset has service_tabs but not service_counter.
    const std::vector<std::pair<QString, bool>> see = {
        {"Dashboard", true}, {"Sell", true}, {"My tables", true}, {"Counter", false}, {"Customers", false}};
    for (const auto &[label, on] : see)
        EXPECT_EQ(host.panel->seeBox(label)->isChecked(), on) << label.toStdString();
    EXPECT_TRUE(host.panel->approveBox("Sell")->isChecked());
    EXPECT_TRUE(host.panel->approveBox("My sales")->isChecked()); // shares the group of Sell
    EXPECT_FALSE(host.panel->approveBox("Counter")->isChecked());
    EXPECT_TRUE(host.panel->approveBox("Documents")->isChecked());
}

TEST(MenuAccessPanel, CustomPresetChangesNoSet)
{
    TestApp app;
    // Starts with a set that is not empty, so a preset that wrote its own list or cleared the old
    // one would show.
    Host host(*app.state, "retail_shop", {"sales"}, {}, true);
    host.panel->presetChip("custom")->click();
    EXPECT_EQ(host.picked, QStringList({"custom"}));
    EXPECT_EQ(host.permissions, (PermissionSet{"sales"}));
    EXPECT_TRUE(host.approvals.isEmpty());
    // Choosing custom still counts as a change, though neither set moved.
    EXPECT_EQ(host.changes, 1);
}

TEST(MenuAccessPanel, SeeBoxes)
{
    TestApp app;
    Host host(*app.state, "retail_shop", {"sales"}, {}, true);

    // sales implies My sales: clearing My sales leaves it ticked.
    host.panel->seeBox("My sales")->click();
    // my_sales was not in the set, so there is nothing to remove. The click itself unticks the
    // box, and the panel has to tick it again to match the permissions.
    EXPECT_EQ(host.permissions, (PermissionSet{"sales"}));
    EXPECT_TRUE(host.panel->seeBox("My sales")->isChecked());
    // An edit by hand moves the preset to custom.
    EXPECT_EQ(host.picked, QStringList({"custom"}));

    // Clearing the last menu leaves the dashboard.
    host.panel->seeBox("Sell")->click();
    EXPECT_EQ(host.permissions, (PermissionSet{"dashboard"}));
    EXPECT_TRUE(host.panel->seeBox("Dashboard")->isChecked());
    EXPECT_FALSE(host.panel->seeBox("Sell")->isChecked());
    EXPECT_FALSE(host.panel->seeBox("My sales")->isChecked());
    // Two clicks, two changes: the first counts although it left the set as it was.
    EXPECT_EQ(host.changes, 2);

    // The stock menu held under the other spelling of its key.
    Host clerk(*app.state, "retail_shop", {"rezor"}, {"rezor"}, true);
    EXPECT_TRUE(clerk.panel->seeBox("Revaz")->isChecked());
    EXPECT_TRUE(clerk.panel->approveBox("Revaz")->isChecked());
    // Removes rezor although the menu's usual key is stock. That would leave the set empty, so
    // dashboard goes in.
    clerk.panel->seeBox("Revaz")->click();
    EXPECT_EQ(clerk.permissions, (PermissionSet{"dashboard"}));
}

TEST(MenuAccessPanel, OwnerApproveBoxes)
{
    TestApp app;
    Host host(*app.state, "microfinance", {"loans"}, {}, true);
    host.panel->approveBox("Loans")->click();
    // Stops the test if no call arrived, since the next check reads element 0.
    ASSERT_EQ(host.approvalCalls.size(), 1u);
    EXPECT_EQ(host.approvalCalls[0], (std::pair<QString, bool>{"loans", true}));
    EXPECT_TRUE(host.panel->approveBox("Borrowers")->isChecked()); // same group
    EXPECT_EQ(host.changes, 1);
    // An approval tick leaves the preset alone, unlike a See box, which reports custom.
    EXPECT_TRUE(host.picked.isEmpty());
    EXPECT_EQ(host.permissions, (PermissionSet{"loans"}));

    // Branches and Setup have no approval group, so a tick would have nothing to store. Revaz has
    // one, and a lender's catalogue carries it among the optional shop tools.
    EXPECT_FALSE(host.panel->approveBox("Branches")->isEnabled());
    EXPECT_FALSE(host.panel->approveBox("Setup")->isEnabled());
    EXPECT_TRUE(host.panel->approveBox("Revaz")->isEnabled());
}

TEST(MenuAccessPanel, LayoutWithAndWithoutApprovalColumn)
{
    TestApp app;
    Host owner(*app.state, "microfinance", {"dashboard"}, {}, true);
    const auto &rows = owner.panel->menuRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].menuLabel, "Overview");
    EXPECT_EQ(rows[1].menuLabel, "Setup");
    EXPECT_EQ(rows[2].menuLabel, "Branches");
    const QStringList headings = groupHeadings(*owner.panel);
    ASSERT_EQ(headings.size(), 4);
    EXPECT_EQ(headings[0], "Main");
    // The tables have no text for this group, so its own name shows.
    EXPECT_EQ(headings[3], "Optional shop tools");
    EXPECT_EQ(owner.panel->findChild<QLabel *>("menuAccessSubtitle")->text(), "Tick See to open the menu. Tick Owner approve so staff changes wait for the owner.");
    EXPECT_NE(owner.panel->findChild<QLabel *>("menuAccessSee"), nullptr);

    // The stock menu's line is looked up under the tables' spelling of its key.
    Host shop(*app.state, "retail_shop", {"dashboard"}, {}, false);
    EXPECT_EQ(shop.panel->findChild<QLabel *>("menuAction:Revaz")->text(), "Receive stock and adjust quantities");
    EXPECT_EQ(shop.panel->findChild<QLabel *>("menuAction:Branches")->text(), "Manage branches and their locations");
    EXPECT_EQ(shop.panel->findChild<QLabel *>("menuName:My sales")->text(),
              "My sales");

    // Without the approval column: one box per row and the one-column hint.
    EXPECT_EQ(shop.panel->approveBox("Sell"), nullptr);
    EXPECT_NE(shop.panel->seeBox("Sell"), nullptr);
    // The column heading goes too, as a single column needs no name to tell it from another.
    EXPECT_EQ(shop.panel->findChild<QLabel *>("menuAccessSee"), nullptr);
    EXPECT_EQ(shop.panel->findChild<QLabel *>("menuAccessSubtitle")->text(), "Tick each menu this person can open in the app.");
    EXPECT_TRUE(shop.panel->findChild<QLabel *>("presetDescription")->isHidden());
}
