// Every page the menus open is built on the page base: against a server that
// fails it shows the base's failure view with Retry, against a server that
// answers every read with nothing the base's empty view (or its content,
// where an answer with nothing is a page to fill in), and in every state the
// page's header stays on screen. Each one also fits a small window in both
// directions of writing.

#include "app/AppTheme.h"
#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/ShellMenus.h"
#include "core/ShellPages.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "support/LayoutChecks.h"
#include "support/MenuPages.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "ui/LoadStateView.h"
#include "ui/ShellPage.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QJsonArray>

using namespace kivo;
using namespace kivo::test;

namespace {

// The views of the base (the page's own and those of its parts) that show a
// state on screen now.
QList<LoadStateView *> shownViews(QWidget *window, QWidget *page, LoadStateView::State state)
{
    QList<LoadStateView *> shown;
    for (LoadStateView *view : page->findChildren<LoadStateView *>()) {
        if (view->state() == state && view->isVisibleTo(window))
            shown.append(view);
    }
    return shown;
}

// Whether the page put anything above its states, and whether it is on screen.
bool hasHeader(QWidget *page)
{
    const QWidget *header = page->findChild<QWidget *>(QStringLiteral("pageHeader"));
    return header && !header->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}
bool showsHeader(QWidget *window, QWidget *page)
{
    const QWidget *header = page->findChild<QWidget *>(QStringLiteral("pageHeader"));
    return header && header->isVisibleTo(window);
}

// A menu page built into a window signed in to a business of the page's type.
struct BuiltPage {
    explicit BuiltPage(const MenuPage &menu, std::function<FakeAnswer(const QString &)> everyRead)
    {
        f.http().otherwise(QStringLiteral("GET"), std::move(everyRead));
        page = f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type,
                                                     businessNavFlagsFor(menu.type, {}), [](const QString &) {}));
        f.settle();
        // Timers of the page (a first refresh after a few seconds) have run.
        f.advance(5000);
    }
    ShellPage *shellPage() const { return qobject_cast<ShellPage *>(page); }

    ScreenFixture f;
    QWidget *page = nullptr;
};

FakeAnswer serverError(const QString &)
{
    return FakeAnswer::json(500, QJsonObject{{QStringLiteral("detail"), QStringLiteral("The server is down")}});
}

} // namespace

// Rules of the test: a menu page that is not a page of the base (the
// placeholder of a page not built yet) is skipped. A page may show no
// failure only where its reads are optional by design (a menu of tiles, a
// page built from what the device keeps): then the failing server changes
// nothing on screen, and the page shows exactly what it shows for a business
// with nothing.
TEST(PageStates, EveryMenuPageShowsTheBasesFailureWithRetryAndKeepsItsHeader)
{
    int failed = 0;
    for (const MenuPage &menu : menuPages()) {
        SCOPED_TRACE(nameOf(menu).toStdString());
        BuiltPage built(menu, serverError);
        if (!built.shellPage())
            continue;
        const QList<LoadStateView *> views = shownViews(&built.f.window, built.page, LoadStateView::State::Failure);
        if (views.isEmpty()) {
            BuiltPage answered(menu, emptyBusinessAnswer);
            EXPECT_EQ(visibleTexts(&built.f.window), visibleTexts(&answered.f.window))
                << "no failure view, and the page shows other things than for a business with nothing";
            continue;
        }
        const QString retry = views.first()->objectName().chopped(6) + QStringLiteral("Retry");
        EXPECT_TRUE(built.f.shows(retry)) << retry.toStdString();
        EXPECT_TRUE(visibleTexts(&built.f.window).join(QLatin1Char('\n')).contains(QStringLiteral("The server is down")))
            << "the server's words are not on screen";
        if (hasHeader(built.page)) {
            EXPECT_TRUE(showsHeader(&built.f.window, built.page));
        }
        ++failed;
    }
    EXPECT_GT(failed, 20) << "the failing server reached hardly any page";
}

// Rule of the test: as above; a page that shows its content (a form, figures
// of nothing) is right as well as one that shows the base's empty view, but
// never a failure.
TEST(PageStates, EveryMenuPageShowsTheBasesEmptyViewOrItsContentAndKeepsItsHeader)
{
    int empty = 0;
    for (const MenuPage &menu : menuPages()) {
        SCOPED_TRACE(nameOf(menu).toStdString());
        BuiltPage built(menu, emptyBusinessAnswer);
        ShellPage *page = built.shellPage();
        if (!page)
            continue;
        EXPECT_TRUE(shownViews(&built.f.window, built.page, LoadStateView::State::Failure).isEmpty())
            << "failed: " << page->failureText().toStdString();
        EXPECT_TRUE(shownViews(&built.f.window, built.page, LoadStateView::State::Skeleton).isEmpty()) << "still loading";
        if (!shownViews(&built.f.window, built.page, LoadStateView::State::Empty).isEmpty())
            ++empty;
        if (hasHeader(built.page)) {
            EXPECT_TRUE(showsHeader(&built.f.window, built.page));
        }
    }
    EXPECT_GT(empty, 10);
}

// Every page fits a small laptop's window (1024 wide, the height left under
// the shell's bars), left to right and right to left.
TEST(PageFit, EveryMenuPageFitsASmallWindowInBothDirections)
{
    // Measured as the application shows them: its fonts, palette and field styles.
    installAppTheme();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const MenuPage &menu : menuPages()) {
            SCOPED_TRACE(nameOf(menu).toStdString());
            ScreenFixture f;
            f.state().languageProvider().set(language);
            f.window.setLayoutDirection(localeFor(language).textDirection());
            f.window.resize(1024, 560);
            f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
            QWidget *page = f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type,
                                                                  businessNavFlagsFor(menu.type, {}),
                                                                  [](const QString &) {}));
            f.settle();
            const QStringList wrong = layoutMisfits(&f.window, page);
            EXPECT_TRUE(wrong.isEmpty()) << language.toStdString() << ": " << wrong.join(", ").toStdString();
        }
    }
}
