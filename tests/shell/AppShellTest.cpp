#include "core/Session.h"
#include "features/pos/PosScreen.h"
#include "features/contacts/ContactsScreen.h"
#include "features/shell/AppShell.h"
#include "features/shell/ShellContext.h"
#include "features/shell/ShellNavigation.h"
#include "features/shell/PageRegistry.h"
#include "support/TestApp.h"
#include "ui/SnackBar.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QCoro::Task<QJsonObject> answerAfter(Clock *clock, QJsonObject profile, qint64 delayMs)
{
    if (delayMs > 0)
        co_await clock->sleep(delayMs);
    co_return profile;
}

QCoro::Task<QList<QJsonObject>> rowsAnswer(QList<QJsonObject> rows)
{
    co_return rows;
}

QJsonObject profile(const QString &id, const QString &type, const QString &role, const QStringList &permissions = {})
{
    QJsonObject p{{"id", id}, {"name", "Duka la " + id}, {"business_type", type}, {"role", role}};
    if (!permissions.isEmpty())
        p.insert("permissions", QJsonArray::fromStringList(permissions));
    return p;
}

// A shell in its own window with scripted profile loaders: the safe loader
// answers at once, the fresh one with `freshProfile` after `freshDelayMs`.
struct ShellFixture {
    TestApp app;
    QWidget window;
    SnackBarHost *snacks = nullptr;
    QJsonObject safeProfile;
    QJsonObject freshProfile;
    qint64 freshDelayMs = 0;
    int freshCalls = 0;
    std::unique_ptr<AppShell> shell;

    explicit ShellFixture(const QJsonObject &initial, const QString &businessId = "b1")
        : safeProfile(initial), freshProfile(initial)
    {
        Session session{"token", businessId, "u1"};
        await(app.state->sessionProvider.set(session));
        window.resize(480, 800);
        new QVBoxLayout(&window);
        snacks = SnackBarHost::install(&window, app.clock);
        window.show();
    }

    ShellServices services()
    {
        ShellServices s = ShellServices::defaults();
        Clock *clock = &app.clock;
        s.loadProfileSafe = [this](AppState &) { return answerAfter(&app.clock, safeProfile, 0); };
        s.loadProfileFresh = [this, clock](AppState &) {
            ++freshCalls;
            return answerAfter(clock, freshProfile, freshDelayMs);
        };
        // The user's one business, as the list names it.
        s.loadBusinesses = [this](AppState &) {
            QJsonObject row = safeProfile;
            row.remove("permissions");
            return rowsAnswer({row});
        };
        return s;
    }

    AppShell &start()
    {
        shell = std::make_unique<AppShell>(*app.state, services());
        window.layout()->addWidget(shell.get());
        processEvents();
        return *shell;
    }

    QStringList labels() const
    {
        QStringList out;
        for (const NavDestination &d : shell->visibleMenus())
            out << d.label;
        return out;
    }
    QString selectedLabel() const { return shell->visibleMenus().at(shell->selectedIndex()).label; }
};

TEST(AppShell, BootShowsTheBusinessWithTheMemberMenusAndFirstTab)
{
    ShellFixture f(profile("b1", "retail", "staff", {"sales", "rezor"}));
    AppShell &shell = f.start();
    ASSERT_TRUE(shell.activeProfile().has_value());
    EXPECT_EQ(shell.titleText(), "Duka la b1");
    EXPECT_EQ(f.labels(), (QStringList{"Sell", "My sales", "Revaz", "More"}));
    EXPECT_EQ(f.selectedLabel(), "Sell");
    EXPECT_EQ(shell.menuTitleText(), "Sell");
    EXPECT_EQ(shell.context()->menuLabels.get(), f.labels());
    EXPECT_NE(qobject_cast<PosScreen *>(shell.currentPage()), nullptr);
}

TEST(AppShell, ACashierStartsOnTheSalesMenuWhenTheMenuOrderIsReadBeforeTheFreshProfile)
{
    // The boot reads the saved menu order while the fresh profile is still
    // on its way: the cashier must not be left on the first menu of the bar.
    ShellFixture f(profile("b1", "retail", "staff", {"dashboard", "sales", "my_sales"}));
    f.freshDelayMs = 5000;
    AppShell &shell = f.start();
    ASSERT_TRUE(shell.activeProfile().has_value());
    ASSERT_EQ(f.labels().value(0), "Dashboard");
    EXPECT_EQ(f.selectedLabel(), "Sell");

    f.app.clock.advance(5000);
    processEvents();
    EXPECT_EQ(f.selectedLabel(), "Sell");
}

TEST(AppShell, AMenuTheUserOpenedStaysWhenTheBootsFreshProfileAnswersLate)
{
    // The fresh profile of the boot comes long after the user went to another
    // menu (a slow server): they stay there. A menu the new profile no longer
    // holds gives way to the first one.
    struct Case {
        const char *name;
        QStringList freshPermissions;
        QString after;
    };
    const Case cases[] = {
        {"the menu is still held", {"dashboard", "sales", "my_sales", "expenses"}, "Expenses"},
        {"the menu is gone", {"dashboard", "sales", "my_sales"}, "Sell"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f(profile("b1", "retail", "staff", {"dashboard", "sales", "my_sales", "expenses"}));
        f.freshProfile = profile("b1", "retail", "staff", c.freshPermissions);
        f.freshDelayMs = 12'000;
        AppShell &shell = f.start();
        const int expenses = static_cast<int>(f.labels().indexOf("Expenses"));
        ASSERT_GT(expenses, 0) << f.labels().join(",").toStdString();
        shell.navigation()->item(expenses)->click();
        processEvents();
        ASSERT_EQ(f.selectedLabel(), "Expenses");

        f.app.clock.advance(12'000);
        processEvents();
        EXPECT_EQ(f.selectedLabel(), c.after);
    }
}

TEST(AppShell, ProfileOfAnotherBusinessOrALateBootIsDropped)
{
    // The safe profile is of another business: the shell keeps its spinner.
    ShellFixture f(profile("other", "retail", "owner"));
    AppShell &shell = f.start();
    EXPECT_FALSE(shell.activeProfile().has_value());

    // A fresh profile that comes back after the user switched business is dropped.
    ShellFixture g(profile("b1", "retail", "owner"));
    g.freshDelayMs = 5000;
    g.freshProfile = profile("b1", "bar", "owner");
    AppShell &second = g.start();
    ASSERT_TRUE(second.activeProfile().has_value());
    await(g.app.state->sessionProvider.switchBusiness("b2"));
    g.app.clock.advance(5000);
    processEvents();
    EXPECT_EQ(second.activeProfile()->value("business_type").toString(), "retail");
}

TEST(AppShell, MenuAccessReloadForMembersOnly)
{
    ShellFixture f(profile("b1", "retail", "staff", {"sales", "rezor"}));
    AppShell &shell = f.start();
    const int reloads = shell.navigationReloadCounter();

    // The same permissions in another order, with a duplicate: nothing changes.
    f.freshProfile = profile("b1", "retail", "staff", {"rezor", "sales", "rezor"});
    f.app.clock.advanceSeconds(30);
    processEvents();
    EXPECT_EQ(shell.navigationReloadCounter(), reloads);
    EXPECT_EQ(f.snacks->currentText(), "");

    // A permission taken away: the bar is rebuilt and the member told.
    f.freshProfile = profile("b1", "retail", "staff", {"rezor"});
    f.app.clock.advanceSeconds(30);
    processEvents();
    EXPECT_EQ(shell.navigationReloadCounter(), reloads + 1);
    EXPECT_EQ(f.labels(), (QStringList{"Revaz", "More"}));
    EXPECT_EQ(f.selectedLabel(), "Revaz");
    EXPECT_EQ(f.snacks->currentText(), "Your menu access has been updated.");

    // A role change with the same permissions also counts.
    f.freshProfile = profile("b1", "retail", "manager", {"rezor"});
    f.app.clock.advanceSeconds(30);
    processEvents();
    EXPECT_EQ(shell.navigationReloadCounter(), reloads + 2);
    EXPECT_TRUE(f.labels().contains("Users"));
}

TEST(AppShell, OwnersAreNeverReloadedByTheMenuAccessTimer)
{
    ShellFixture f(profile("b1", "retail", "owner"));
    AppShell &shell = f.start();
    const int calls = f.freshCalls;
    f.freshProfile = profile("b1", "retail", "staff", {"rezor"});
    f.app.clock.advanceSeconds(90);
    processEvents();
    EXPECT_EQ(f.freshCalls, calls);
    EXPECT_EQ(shell.role(), "owner");
}

TEST(AppShell, ApprovalCountsForOwnersThrottledUnlessForced)
{
    ShellFixture f(profile("b1", "retail", "owner"));
    QJsonArray approvals;
    for (int i = 0; i < 150; ++i)
        approvals.append(QJsonObject{{"action_type", "purchases.create"}});
    approvals.append(QJsonObject{{"action_type", "expenses"}});
    approvals.append(QJsonObject{{"id", 9}});
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, approvals));
    AppShell &shell = f.start();
    auto fetches = [&] { return f.app.http->requestsTo("GET", "/api/v1/approvals").size(); };

    ASSERT_EQ(fetches(), 1u);
    EXPECT_EQ(shell.approvalCounts().value("purchases"), 150);
    EXPECT_EQ(shell.approvalCounts().value("expenses"), 1);
    EXPECT_EQ(shell.approvalCounts().value("null"), 1);
    const int purchases = static_cast<int>(f.labels().indexOf("Purchases"));
    ASSERT_GE(purchases, 0);
    EXPECT_EQ(shell.navigation()->item(purchases)->badgeText(), "99+");

    // Not again within 120 s unless forced.
    await(shell.refreshApprovalCounts());
    EXPECT_EQ(fetches(), 1u);
    f.app.state->approvalRevisionProvider.bump();
    processEvents();
    EXPECT_EQ(fetches(), 2u);
    f.app.clock.advanceSeconds(120);
    await(shell.refreshApprovalCounts());
    EXPECT_EQ(fetches(), 3u);

    // A failed fetch keeps the counts and does not count as a fetch: the
    // next call after 120 s from the last good one fetches again.
    f.app.clock.advanceSeconds(120);
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonObject{{"detail", "x"}}));
    await(shell.refreshApprovalCounts(true));
    EXPECT_EQ(fetches(), 4u);
    EXPECT_EQ(shell.approvalCounts().value("purchases"), 150);
    await(shell.refreshApprovalCounts());
    EXPECT_EQ(fetches(), 5u);
}

TEST(AppShell, MembersGetNoApprovalCounts)
{
    ShellFixture f(profile("b1", "retail", "staff", {"purchases"}));
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonArray{QJsonObject{{"action_type", "purchases.x"}}}));
    AppShell &shell = f.start();
    await(shell.refreshApprovalCounts(true));
    EXPECT_TRUE(f.app.http->requestsTo("GET", "/api/v1/approvals").empty());
    EXPECT_TRUE(shell.approvalCounts().isEmpty());
}

TEST(AppShell, DestinationRequestsSelectOnlyMenusOfTheBar)
{
    ShellFixture f(profile("b1", "retail", "owner"));
    AppShell &shell = f.start();
    navigateToMenu(&shell, "Purchases");
    processEvents();
    EXPECT_EQ(f.selectedLabel(), "Purchases");
    EXPECT_FALSE(shell.context()->destinationRequest.get().has_value());

    navigateToMenu(&shell, "Loans");
    processEvents();
    EXPECT_EQ(f.selectedLabel(), "Purchases");
    EXPECT_FALSE(shell.context()->destinationRequest.get().has_value());

    // Going from one contact list straight to the other shows the other kind.
    ASSERT_TRUE(f.labels().contains("Customers") && f.labels().contains("Suppliers")) << f.labels().join(",").toStdString();
    navigateToMenu(&shell, "Customers");
    processEvents();
    navigateToMenu(&shell, "Suppliers");
    processEvents();
    auto *page = qobject_cast<ContactsScreen *>(shell.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind(), "supplier");
}

TEST(AppShell, PageIsRebuiltOnMenuChangesButNotOnASyncRevision)
{
    ShellFixture f(profile("b1", "retail", "owner"));
    AppShell &shell = f.start();
    QPointer<QWidget> page = shell.currentPage();
    ASSERT_TRUE(page);

    // Local data changed: the open page stays (and is asked to reload).
    f.app.state->syncRevisionProvider.bump();
    processEvents();
    EXPECT_EQ(shell.currentPage(), page.data());
    EXPECT_TRUE(page);

    // New menu preferences: every page starts anew.
    f.app.state->navMenuOrderRevisionProvider.bump();
    processEvents();
    EXPECT_NE(shell.currentPage(), page.data());

    // Another business type: a new page too.
    page = shell.currentPage();
    f.freshProfile = profile("b1", "bar", "owner");
    f.app.state->businessProfileRevisionProvider.bump();
    processEvents();
    EXPECT_EQ(shell.activeProfile()->value("business_type").toString(), "bar");
    EXPECT_NE(shell.currentPage(), page.data());
}

TEST(AppShell, TappingAMenuShowsTheProgressLineBriefly)
{
    ShellFixture f(profile("b1", "retail", "owner"));
    AppShell &shell = f.start();
    shell.navigation()->item(2)->click();
    EXPECT_EQ(shell.selectedIndex(), 2);
    EXPECT_TRUE(shell.tapProgress());
    f.app.clock.advance(399);
    EXPECT_TRUE(shell.tapProgress());
    f.app.clock.advance(1);
    EXPECT_FALSE(shell.tapProgress());
}

} // namespace

// A window wider than tall shows the menus in a rail beside the page and
// no bottom bar; a tall window keeps the bottom bar. With all of an owner's
// shop menus, More (language, sign-out) is on screen in the rail at both
// laptop sizes, and choosing a menu from the rail opens it.
TEST(AppShellRail, WideWindowsShowTheRailWithMoreAlwaysInView)
{
    struct Case {
        int width, height;
        bool rail;
    };
    for (const Case c : {Case{1366, 768, true}, Case{1024, 640, true}, Case{480, 800, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ShellFixture f(profile("b1", "retail", "owner"));
        f.window.resize(c.width, c.height);
        AppShell &shell = f.start();
        processEvents();
        ASSERT_GE(f.labels().size(), 15);
        ASSERT_EQ(f.labels().constLast(), "More");
        EXPECT_EQ(shell.rail()->isVisible(), c.rail);
        EXPECT_EQ(shell.navigation()->isVisible(), !c.rail);
        if (!c.rail)
            continue;
        EXPECT_EQ(shell.rail()->menuCount(), f.labels().size());
        // Nothing under the page: it reaches the shell's bottom edge.
        QWidget *page = shell.currentPage();
        EXPECT_GE(page->mapTo(&shell, QPoint(0, page->height())).y(), shell.height() - 1);
        const int more = static_cast<int>(f.labels().size()) - 1;
        BusinessNavItem *moreItem = shell.rail()->item(more);
        ASSERT_TRUE(moreItem->isVisible());
        const QRect shown(moreItem->mapTo(&f.window, QPoint()), moreItem->size());
        EXPECT_TRUE(f.window.rect().contains(shown)) << shown.y() << " + " << shown.height();
        // The column scrolls: the menus above More do not fit the height.
        EXPECT_GT(shell.rail()->column()->verticalScrollBar()->maximum(), 0);

        moreItem->click();
        processEvents();
        EXPECT_EQ(f.selectedLabel(), "More");
        EXPECT_TRUE(shell.rail()->item(more)->isSelected());
        // A menu far down the column is scrolled into view when chosen.
        shell.rail()->item(more - 1)->click();
        processEvents();
        BusinessNavItem *last = shell.rail()->item(more - 1);
        const QRect inColumn(last->mapTo(shell.rail()->column()->viewport(), QPoint()), last->size());
        EXPECT_TRUE(shell.rail()->column()->viewport()->rect().contains(inColumn))
            << inColumn.x() << "," << inColumn.y() << " " << inColumn.width() << "x" << inColumn.height() << " in "
            << shell.rail()->column()->viewport()->width() << "x" << shell.rail()->column()->viewport()->height();
    }
}

// Turning the window from wide to tall moves the menus to the bottom bar.
TEST(AppShellRail, TheBarFollowsTheWindowsShape)
{
    ShellFixture f(profile("b1", "retail", "staff", {"sales", "rezor"}));
    f.window.resize(1024, 640);
    AppShell &shell = f.start();
    EXPECT_TRUE(shell.rail()->isVisible());
    f.window.resize(600, 900);
    processEvents();
    EXPECT_FALSE(shell.rail()->isVisible());
    EXPECT_TRUE(shell.navigation()->isVisible());
    f.window.resize(1366, 768);
    processEvents();
    EXPECT_TRUE(shell.rail()->isVisible());
    EXPECT_FALSE(shell.navigation()->isVisible());
}
