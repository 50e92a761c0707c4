/*
 * Follows the shell's menu bar from its plain number rules to the shown widget, and then the
 * sub-pages pushed over a page of the shell. The rules turn counts into badge texts and item
 * positions into scroll offsets; the bar's tests expect the same arithmetic on screen, where an
 * entry is 96 pixels wide. The sub-page tests share StackWindow and meet the shell through a
 * ShellContext: the menu labels go in, and the destination the user picked comes out. Layout,
 * visibility and closing of pages depend on queued events, so processEvents runs after such a step
 * and before the result is read. The swipe hint's time runs on the test app's clock, which the
 * test moves by hand.
 */
#include "core/ShellMenus.h"
#include "core/ShellNavigationRules.h"
#include "core/TextLookup.h"
#include "features/shell/ShellContext.h"
#include "features/shell/ShellNavigation.h"
#include "support/TestApp.h"
#include "ui/BottomSheet.h"
#include "ui/PageStack.h"

#include <QAccessible>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Zero and negative counts give no badge at all, and the text is capped above 99: 99 is still
// written out, while 100 and 150 both become "99+".
TEST(ShellNavigationRules, BadgeText)
{
    const std::pair<int, QString> cases[] = {{0, ""}, {-3, ""}, {1, "1"}, {7, "7"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(navBadgeText(count), text) << count;
}

// Qt reads an ampersand in a button's text as the mark of a shortcut: "R&D" would show as "RD" and
// take Alt+D. The accessible name and the tooltip must carry the name unchanged, while the
// button's text must yield no mnemonic. "Mama && Sons" covers a name that holds Qt's own escape
// for an ampersand.
TEST(BusinessNavItem, ANameWithAnAmpersandShowsItAndTakesNoShortcut)
{
    for (const QString &name : {QStringLiteral("Sales & stock"), QStringLiteral("R&D"), QStringLiteral("Mama && Sons")}) {
        SCOPED_TRACE(name.toStdString());
        BusinessNavItem item(name, MenuIcon{QStringLiteral("storefront")});
        // The interface belongs to Qt's accessibility cache and is not deleted here.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&item);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), name);
        EXPECT_EQ(item.toolTip(), name);
        EXPECT_TRUE(QKeySequence::mnemonic(item.text()).isEmpty());
    }
}

// Return is the main key and Enter the one on the keypad, and Qt reports them as different keys.
// keyClick sends a press and a release, so an entry that acted on both would count two clicks.
TEST(BusinessNavItem, EnterAndSpaceOnTheFocusedEntryOpenItsMenu)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        BusinessNavItem item(QStringLiteral("Stock"), MenuIcon{QStringLiteral("inventory_2")});
        int clicks = 0;
        QObject::connect(&item, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        QTest::keyClick(&item, key);
        EXPECT_EQ(clicks, 1) << QKeySequence(key).toString().toStdString();
    }
}

TEST(ShellNavigationRules, ScrollTargets)
{
    // One call of the scroll rule: the item to show, the present offset, the visible width and the
    // largest offset. Item i covers i * 96 to (i + 1) * 96. Item 4 ends at 480, so a 400 wide view
    // at offset 0 has to move to 80; item 3 ends at 384 and just fits a 384 wide view. Item 9
    // would want 960 - 400 = 560, but is held at 100 where that is the largest offset.
    struct Case {
        const char *name;
        int index, offset, width, maxOffset, expected;
    };
    // 10 items of 96 in a 400 wide strip: max offset 560.
    const Case cases[] = {
        {"fully visible does not move", 2, 0, 400, 560, 0},
        {"exactly fitting at the right edge does not move", 3, 0, 384, 576, 0},
        {"sticks out right: right edges meet", 9, 0, 400, 560, 560},
        {"sticks out right, partly", 4, 0, 400, 560, 96 * 5 - 400},
        {"sticks out left: left edges meet", 1, 300, 400, 560, 96},
        {"first item goes back to 0", 0, 560, 400, 560, 0},
        {"target clamped at the end", 9, 0, 400, 100, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(navScrollTargetToShow(c.index, c.offset, c.width, c.maxOffset), c.expected) << c.name;

    // A chevron moves by 220 in its direction and the result is held between 0 and the maximum:
    // 440 + 220 = 660 becomes 560, and 100 - 220 = -120 becomes 0.
    EXPECT_EQ(navScrollTargetForMove(0, 1, 560), 220);
    EXPECT_EQ(navScrollTargetForMove(440, 1, 560), 560);
    EXPECT_EQ(navScrollTargetForMove(100, -1, 560), 0);
    EXPECT_EQ(navScrollTargetForMove(0, -1, 560), 0);
}

// The names are numbered from 0, so the number in a name is the entry's index in the bar.
std::vector<ScrollableBusinessNavigation::Menu> menus(int n)
{
    std::vector<ScrollableBusinessNavigation::Menu> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("Menu %1").arg(i), MenuIcon{QStringLiteral("tab")}});
    return out;
}

TEST(ScrollableBusinessNavigation, SelectionScrollsTheStripIntoView)
{
    TestApp app;
    ScrollableBusinessNavigation bar(app.clock);
    bar.resize(480, 140);
    bar.setMenus(menus(12));
    bar.show();
    processEvents();
    QScrollBar *h = bar.strip()->horizontalScrollBar();
    // Without overflow every offset would be 0 and the checks below would say nothing about
    // scrolling.
    ASSERT_GT(h->maximum(), 0);
    // The width comes from the viewport and not from the bar's 480, because the offset that brings
    // an item's right edge into view depends on what the strip really shows.
    const int width = bar.strip()->viewport()->width();

    bar.setSelectedIndex(11);
    // The twelve items end at 1152, and the last one is in view when that edge meets the view's
    // right edge. The offset is read without running events, so the scroll has to be done within
    // setSelectedIndex.
    EXPECT_EQ(bar.scrollOffset(), 12 * 96 - width);
    EXPECT_TRUE(bar.item(11)->isSelected());
    EXPECT_FALSE(bar.item(0)->isSelected());
    bar.setSelectedIndex(0);
    EXPECT_EQ(bar.scrollOffset(), 0);
    // Item 1 covers 96 to 192 and is already in view at offset 0, so selecting it must not move
    // the strip.
    bar.setSelectedIndex(1);
    EXPECT_EQ(bar.scrollOffset(), 0);

    // The chevrons move by 220 and stop at both ends.
    bar.findChild<QToolButton *>("moreMenus")->click();
    EXPECT_EQ(bar.scrollOffset(), 220);
    // Ten clicks ask for 2200 pixels, more than the 1152 the items take, so the end is reached for
    // certain.
    for (int i = 0; i < 10; ++i)
        bar.findChild<QToolButton *>("moreMenus")->click();
    EXPECT_EQ(bar.scrollOffset(), h->maximum());
    for (int i = 0; i < 10; ++i)
        bar.findChild<QToolButton *>("previousMenus")->click();
    EXPECT_EQ(bar.scrollOffset(), 0);
}

TEST(ScrollableBusinessNavigation, BadgesTapsAndTheSwipeHint)
{
    TestApp app;
    ScrollableBusinessNavigation bar(app.clock);
    bar.setMenus(menus(4));
    bar.setBadgeCounts({0, 7, 100});
    EXPECT_EQ(bar.item(0)->badgeText(), "");
    EXPECT_EQ(bar.item(1)->badgeText(), "7");
    EXPECT_EQ(bar.item(2)->badgeText(), "99+");
    EXPECT_EQ(bar.item(3)->badgeText(), ""); // past the end of the counts

    // New menus keep the counts already given.
    bar.setMenus(menus(3));
    EXPECT_EQ(bar.item(1)->badgeText(), "7");

    // Taps are collected in order and are not merged: two clicks on the same entry have to report
    // its index twice.
    std::vector<int> taps;
    QObject::connect(&bar, &ScrollableBusinessNavigation::menuSelected, [&](int i) { taps.push_back(i); });
    bar.item(2)->click();
    bar.item(2)->click();
    EXPECT_EQ(taps, (std::vector<int>{2, 2}));
    EXPECT_EQ(bar.selectedIndex(), 0); // the owner decides the selection
}

TEST(ScrollableBusinessNavigation, ArrowsAndSwipeHintOnlyWhileTheMenusDoNotFit)
{
    struct Case {
        int menus;
        bool overflow;
    };
    // 480 wide: four menus take 384, fifteen take 1440.
    for (const Case c : {Case{4, false}, Case{15, true}}) {
        // Each case gets a fresh app and bar, because the hint is shown only once and a shared bar
        // would have used it up.
        TestApp app;
        ScrollableBusinessNavigation bar(app.clock);
        bar.resize(480, 160);
        bar.setMenus(menus(c.menus));
        bar.show();
        processEvents();
        EXPECT_EQ(bar.menusOverflow(), c.overflow) << c.menus;
        EXPECT_EQ(bar.previousButton()->isVisible(), c.overflow) << c.menus;
        EXPECT_EQ(bar.nextButton()->isVisible(), c.overflow) << c.menus;
        EXPECT_EQ(bar.hintVisible(), c.overflow) << c.menus;
        // Fitting menus use the whole width: nothing hides behind a chevron.
        if (!c.overflow) {
            EXPECT_GE(bar.strip()->viewport()->width(), 4 * 96);
        }
    }

    // The hint goes after 6 s; the chevrons follow the width.
    TestApp app;
    ScrollableBusinessNavigation bar(app.clock);
    bar.resize(480, 160);
    bar.setMenus(menus(15));
    bar.show();
    processEvents();
    // The clock stands at 5900 ms here and at 6100 ms after the next step, on either side of the 6
    // s limit.
    app.clock.advance(5900);
    EXPECT_TRUE(bar.hintVisible());
    app.clock.advance(200);
    EXPECT_FALSE(bar.hintVisible());
    // Fifteen items take 1440 pixels and the bar gets 1450, so everything fits and the chevrons
    // have to go.
    bar.resize(15 * 96 + 10, 160);
    processEvents();
    EXPECT_FALSE(bar.nextButton()->isVisible());
    bar.resize(400, 160);
    processEvents();
    EXPECT_TRUE(bar.nextButton()->isVisible());
    EXPECT_FALSE(bar.hintVisible()); // shown once per start only
}

TEST(ScrollableBusinessNavigation, SelectedMenuStaysInViewWhenTheBarIsResized)
{
    TestApp app;
    // The bar sits in the layout of a window, so its width changes as it does in use, by the
    // layout and not by a direct resize.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new ScrollableBusinessNavigation(app.clock, &window);
    layout->addWidget(bar);
    bar->setMenus(menus(12));
    window.resize(900, 160);
    window.show();
    processEvents();
    bar->setSelectedIndex(8);
    // An item counts as visible only when its whole box lies in the view. Item 8 covers 768 to
    // 864, so in a view 300 wide the offset must lie between 564 and 768.
    const auto fullyVisible = [bar](int index) {
        const int left = index * 96;
        const int offset = bar->scrollOffset();
        return left >= offset && left + 96 <= offset + bar->strip()->viewport()->width();
    };
    ASSERT_TRUE(fullyVisible(8));
    for (const int width : {420, 300, 640, 260}) {
        window.resize(width, 160);
        processEvents();
        EXPECT_TRUE(fullyVisible(8)) << width << " offset " << bar->scrollOffset();
    }
}

TEST(ScrollableBusinessNavigation, NamesThatNeedTwoLinesAreShownWhole)
{
    // The sizes are in pixels and not in points, so the measured widths do not follow the screen's
    // resolution.
    QFont regular;
    regular.setPixelSize(11);
    regular.setWeight(QFont::DemiBold);
    QFont selected;
    selected.setPixelSize(12);
    selected.setWeight(QFont::ExtraBold);
    // This leaves 84 pixels for a line of text.
    const int width = 96 - 4 - 8; // the item box less its text padding
    for (const QFont &font : {regular, selected}) {
        for (const QString &name : {QStringLiteral("Customer debts"), QStringLiteral("Madeni ya wateja"),
                                   QStringLiteral("Property expenditure"), QStringLiteral("Dettes clients")}) {
            const QStringList lines = navLabelLines(name, font, width);
            ASSERT_LE(lines.size(), 2) << name.toStdString();
            // Joining the lines with a space must give back the name, so it may be broken only at
            // a space and may not lose a letter.
            EXPECT_EQ(lines.join(' '), name) << name.toStdString();
            const QFontMetrics fm(font);
            for (const QString &line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        }
        // Only a name that cannot fit two lines is shortened, at its end.
        const QStringList cut = navLabelLines("Transportation management and fleet bookkeeping", font, width);
        // The size is asserted first, as the next lines read both entries.
        ASSERT_EQ(cut.size(), 2);
        EXPECT_TRUE(cut.at(1).endsWith(QChar(0x2026)));
        // Only the first line is compared with the name, since the second ends in the ellipsis
        // instead of the name's own letters.
        EXPECT_TRUE(QString("Transportation management and fleet bookkeeping").startsWith(cut.at(0)));
    }

    // The entry is tall enough for two lines of the larger, selected text.
    TestApp app;
    ScrollableBusinessNavigation bar(app.clock);
    bar.setMenus({{"Customer debts", MenuIcon{"tab"}}});
    bar.show();
    processEvents();
    const QFontMetrics fm(selected);
    // The least height is 56 fixed pixels and two lines of the selected font: with a line height
    // of 15 that makes 86.
    EXPECT_GE(bar.item(0)->height(), 8 + 40 + 4 + 2 * fm.height() + 4);
    // A viewport lower than its entries would cut off the second line.
    EXPECT_GE(bar.strip()->viewport()->height(), bar.item(0)->height());
}

TEST(ScrollableBusinessNavigation, ChevronsPointOutwardsRightToLeft)
{
    TestApp app;
    ScrollableBusinessNavigation bar(app.clock);
    bar.setLayoutDirection(Qt::RightToLeft);
    bar.resize(480, 160);
    bar.setMenus(menus(12));
    bar.show();
    processEvents();
    // The first menus are on the right, so "previous" is there and points right.
    EXPECT_GT(bar.previousButton()->x(), bar.nextButton()->x());
    EXPECT_EQ(bar.previousButton()->property("chevron").toString(), "chevron_right");
    EXPECT_EQ(bar.nextButton()->property("chevron").toString(), "chevron_left");
    // The entries live in the scrolled content, so their positions are mapped to the bar before
    // they are compared.
    EXPECT_GT(bar.item(0)->mapTo(&bar, QPoint()).x(), bar.item(1)->mapTo(&bar, QPoint()).x());
    bar.nextButton()->click();
    // The offset counts from the first menu and not from the left edge, so "next" raises it by 220
    // in both directions of writing.
    EXPECT_EQ(bar.scrollOffset(), 220);

    // The direction changes while the bar is on screen and no events run before the check, so the
    // chevrons have to be turned as part of the change itself.
    bar.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(bar.previousButton()->property("chevron").toString(), "chevron_left");
}

// A shown window around a stack whose first page is an empty widget, so the depth starts at 1 and
// each pushed sub-page adds one. The layout makes the stack a child of the window, which owns it;
// the pointer here only refers to it.
struct StackWindow {
    QWidget window;
    PageStack *stack = nullptr;
    StackWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        stack = new PageStack(new QWidget);
        layout->addWidget(stack);
        window.resize(400, 700);
        window.show();
        processEvents();
    }
    // Presses the top sub-page's All menus and gives the menu picker's list
    // (nullptr when no picker opened).
    QListWidget *openMenuPicker()
    {
        // The button belongs to the frame around a sub-page. The first page has none, so a
        // sub-page must be on top when this is called.
        stack->topPage()->findChild<QPushButton *>("subScreenAllMenus")->click();
        processEvents();
        BottomSheet *sheet = BottomSheet::openSheet(&window);
        return sheet ? sheet->content()->findChild<QListWidget *>("shellMenuPickerList") : nullptr;
    }
};

TEST(ShellSubScreens, PushedPageAnswersItsResultAndBackGivesNone)
{
    StackWindow w;
    std::optional<QVariant> result;
    // A coroutine made from a lambda reads its captures through the lambda object, so run has to
    // live until its tasks are done. It is therefore a named local and not a temporary.
    auto run = [&](QWidget *page) -> QCoro::Task<void> {
        result = co_await pushShellSubScreen(w.stack->widget(0), page, QStringLiteral("Receipt"));
    };
    auto *page = new QWidget;
    auto task = run(page);
    processEvents();
    ASSERT_EQ(w.stack->depth(), 2);
    // The pushed widget is wrapped in a frame that carries the title, while closePage below is
    // still given the widget itself.
    auto *frame = qobject_cast<SubPageFrame *>(w.stack->topPage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Receipt");
    EXPECT_EQ(frame->body(), page);
    w.stack->closePage(page, 42);
    processEvents();
    // There are two layers: the optional is filled once the awaiting task has gone on, and the
    // QVariant inside tells whether the page gave a result. Going back fills the optional with an
    // invalid QVariant.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);

    // Without the reset the 42 of the first page would still be there and pass for the answer of
    // the second.
    result.reset();
    auto task2 = run(new QWidget);
    processEvents();
    w.stack->topPage()->findChild<QPushButton *>("subScreenBack")->click();
    processEvents();
    EXPECT_EQ(w.stack->depth(), 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isValid());
}

TEST(ShellSubScreens, MenuPickerClosesSubPagesAndRequestsTheMenu)
{
    StackWindow w;
    // The context gets only the window as its parent and is deleted with it; no other call here
    // ties it to the stack.
    auto *shell = new ShellContext(&w.window);

    // Nothing published yet: the picker only closes the current page.
    shell->menuLabels.set({});
    // The tasks are kept but never awaited: QCoro starts a task at once, so the pages are pushed
    // while the test goes on.
    auto a = pushShellSubScreen(w.stack->widget(0), new QWidget, QStringLiteral("One"));
    auto b = pushShellSubScreen(w.stack->topPage(), new QWidget, QStringLiteral("Two"));
    processEvents();
    ASSERT_EQ(w.stack->depth(), 3);
    w.stack->topPage()->findChild<QPushButton *>("subScreenAllMenus")->click();
    processEvents();
    // One page of the three is closed, and with no label to choose from no destination may be
    // requested.
    EXPECT_EQ(w.stack->depth(), 2);
    EXPECT_FALSE(shell->destinationRequest.get().has_value());

    // With the bar's labels: choosing one closes both sub-pages and asks for it.
    shell->menuLabels.set({QStringLiteral("Sell"), QStringLiteral("Customers"), QStringLiteral("More")});
    auto c = pushShellSubScreen(w.stack->topPage(), new QWidget, QStringLiteral("Three"));
    processEvents();
    ASSERT_EQ(w.stack->depth(), 3);
    QListWidget *list = w.openMenuPicker();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "Customers");
    // The signal is emitted by hand in place of a mouse click, so the row's place on screen does
    // not matter.
    Q_EMIT list->itemClicked(list->item(1));
    processEvents();
    // The choice closes "Three" and "One" together, taking the depth from 3 to 1, whereas the
    // empty picker above closed a single page.
    EXPECT_EQ(w.stack->depth(), 1);
    EXPECT_EQ(shell->destinationRequest.get(), std::optional<QString>("Customers"));
}

TEST(ShellSubScreens, MenuPickerNamesTheMenusInTheLanguageAndAsksForTheChosenOne)
{
    TestApp app;
    app.state->languageProvider().set(QStringLiteral("sw"));
    StackWindow w;
    // The picker sits in this window and takes its language from the state, so the window has to
    // be given the state before the picker opens.
    setAppStateContext(&w.window, app.state.get());
    auto *shell = new ShellContext(&w.window);
    shell->menuLabels.set({QStringLiteral("Sell"), QStringLiteral("Revaz"), QStringLiteral("More")});
    auto a = pushShellSubScreen(w.stack->widget(0), new QWidget, QStringLiteral("One"));
    processEvents();
    QListWidget *list = w.openMenuPicker();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < list->count(); ++i) {
        const QString shown = list->item(i)->text();
        // A row shows the translated label and keeps the untranslated one in its UserRole data,
        // from which the expected text is worked out again.
        EXPECT_EQ(shown, businessNavLabel(*app.state, list->item(i)->data(Qt::UserRole).toString()));
        for (const char *english : {"Sell", "Revaz", "More"})
            EXPECT_NE(shown, QString::fromLatin1(english));
    }
    Q_EMIT list->itemClicked(list->item(1));
    processEvents();
    // The request carries the label as published and not the Swahili text on the row, so the shell
    // can match it to a menu in any language.
    EXPECT_EQ(shell->destinationRequest.get(), std::optional<QString>("Revaz"));
    // The window's link to the state is cleared while both still exist.
    setAppStateContext(&w.window, nullptr);
}

} // namespace
