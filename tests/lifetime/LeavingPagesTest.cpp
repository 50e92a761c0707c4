// Every page the shell can open is left while its reads are held (the server
// is silent): it is destroyed, or the business is switched under it, or the
// user pressed Refresh just before; then the held answers arrive. Nothing of
// the page may run on a page that is gone: this program frees memory filled
// with a pattern (see CMakeLists.txt), so a page's code that resumes into a
// destroyed page reads garbage and crashes the program. The device must go on
// working: the same page opened again shows what it read.

#include "core/BusinessMenus.h"
#include "core/ShellPages.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/RefusedChangesSheet.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabViewQrScreen.h"
#include "support/MenuPages.h"
#include "support/ScreenFixture.h"
#include "ui/ApprovalAlerts.h"
#include "ui/ShellPage.h"
#include "ui/UserAction.h"

#include <QAbstractButton>

#include <functional>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

// Every read is still out when the page is left; the offline kit gives the
// kept copy meanwhile, and the answers come before the reads' time-out.
constexpr qint64 kHeldMs = 10'000;

// One page the shell can open, and how it is built.
struct OpenablePage {
    QString name;
    QString businessType;
    std::function<QWidget *(ScreenFixture &)> build;
};

std::vector<OpenablePage> openablePages()
{
    std::vector<OpenablePage> pages;
    for (const MenuPage &menu : menuPages()) {
        pages.push_back({nameOf(menu), menu.type, [menu](ScreenFixture &f) {
                             return PageRegistry::standard().build(f.state(), menu.label, menu.type,
                                                                   businessNavFlagsFor(menu.type, {}),
                                                                   [](const QString &) {});
                         }});
    }
    // The pages and cards the menus' pages push or hold.
    const QString bar = QStringLiteral("bar");
    pages.push_back({QStringLiteral("a tab's detail"), bar, [](ScreenFixture &f) {
                         return new ServiceTabDetailScreen(f.state(), QStringLiteral("t1"), false, false);
                     }});
    pages.push_back({QStringLiteral("a tab at the counter"), bar, [](ScreenFixture &f) {
                         return new ServiceTabDetailScreen(f.state(), QStringLiteral("t1"), true, true);
                     }});
    pages.push_back({QStringLiteral("a tab's new items"), bar, [](ScreenFixture &f) {
                         return new ServiceTabAddItemsScreen(f.state(), QStringLiteral("t1"), false);
                     }});
    pages.push_back({QStringLiteral("a tab's code"), bar, [](ScreenFixture &f) {
                         return new ServiceTabViewQrScreen(f.state(), QStringLiteral("t1"), QStringLiteral("T1"));
                     }});
    for (const QString &module : {QStringLiteral("expenses"), QStringLiteral("purchases"), QStringLiteral("transactions")}) {
        pages.push_back({QStringLiteral("the approval card of ") + module, QStringLiteral("retail"), [module](ScreenFixture &f) {
                             return new ModuleApprovalAlerts(f.state(), module, [] {}, ApprovalBannerStyle::general);
                         }});
    }
    pages.push_back({QStringLiteral("the refused-changes sheet"), QStringLiteral("retail"), [](ScreenFixture &f) {
                         auto *host = new QWidget;
                         host->setObjectName(QStringLiteral("sheetHost"));
                         runAction(host, showRefusedChanges(host, f.state()));
                         return host;
                     }});
    return pages;
}

enum class Leave { Destroy, RefreshThenDestroy, SwitchBusiness };

const char *leaveName(Leave leave)
{
    switch (leave) {
    case Leave::Destroy:
        return "closed";
    case Leave::RefreshThenDestroy:
        return "Refresh pressed, then closed";
    case Leave::SwitchBusiness:
        break;
    }
    return "another business opened";
}

// Opens the page with every read held, leaves it, then lets the answers come.
void leaveWhileReading(ScreenFixture &f, const OpenablePage &openable, Leave leave)
{
    f.http().otherwise(QStringLiteral("GET"), [](const QString &path) { return emptyBusinessAnswer(path).after(kHeldMs); });
    QWidget *page = f.show(openable.build(f));
    f.advance(100);
    if (leave == Leave::RefreshThenDestroy) {
        if (auto *refresh = page->findChild<QAbstractButton *>(QStringLiteral("pageRefresh")))
            refresh->click();
        f.advance(100);
    }
    if (leave == Leave::SwitchBusiness) {
        // The shell rebuilds its page for the new business once it is open:
        // the old page lives on while the switch is under way.
        f.signIn(QStringLiteral("b2"));
        f.advance(kHeldMs);
    }
    delete page;
    f.advance(kHeldMs);
    f.advance(kHeldMs);
    if (leave == Leave::SwitchBusiness)
        f.signIn(QStringLiteral("b1"));
}

} // namespace

TEST(LeavingPages, EveryPageLeftWhileItsReadsAreHeldStopsAndTheSamePageOpensAgain)
{
    const std::vector<Leave> leaves = {Leave::Destroy, Leave::RefreshThenDestroy, Leave::SwitchBusiness};
    int reopened = 0;
    for (const OpenablePage &openable : openablePages()) {
        SCOPED_TRACE(openable.name.toStdString());
        ScreenFixture f;
        for (const Leave leave : leaves) {
            SCOPED_TRACE(leaveName(leave));
            leaveWhileReading(f, openable, leave);
        }
        // The device goes on: the page opened again, its reads answered at
        // once, ends its load.
        f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
        QWidget *again = f.show(openable.build(f));
        f.advance(5000);
        if (auto *shellPage = qobject_cast<ShellPage *>(again)) {
            EXPECT_FALSE(shellPage->isLoading());
            EXPECT_NE(shellPage->view(), ShellPage::View::Skeleton);
            ++reopened;
        }
        f.closePages();
    }
    EXPECT_GT(reopened, 60);
}
