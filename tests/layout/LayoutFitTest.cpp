// Every page of every business type, and the dialogs its primary actions
// open, fit the screens small businesses have: a 1024×640 netbook window and
// a 1366×768 laptop, in English and in Arabic, with the demo server's data.
// The page gets what the shell leaves it in a window wider than tall: the
// width beside the navigation rail and the height under the app bar. A page
// fails when it needs a horizontal scroll bar, when a dialog leaves the
// window, or when a button, label or card is smaller than its text needs.
// Every primary action opens its form (a dialog or a sheet) or the page it
// leads to: an action that opens nothing fails, since its form went
// unchecked. Pages and dialogs are measured with the application's theme and
// fonts. A screenshot of what failed goes to screens/ beside the test program
// (in the build folder); KIVO_SCREENSHOTS=1 writes one of every page and
// dialog, for a reviewer.

#include "app/AppTheme.h"
#include "core/AppState.h"
#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/ShellPages.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "server/DemoApiServer.h"
#include "server/DemoStore.h"
#include "support/DemoSignIn.h"
#include "support/LayoutChecks.h"
#include "support/MenuPages.h"
#include "support/Loopback.h"
#include "ui/BottomSheet.h"
#include "ui/DialogFit.h"
#include "ui/ShellPage.h"

#include <QAbstractButton>
#include <algorithm>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using namespace kivo;
using namespace kivo::test;

namespace {

// What the shell takes of a wide window: the rail beside the page and the
// app bar above it.
constexpr int kRailWidth = 120;
constexpr int kAppBarHeight = 56;

struct Screen {
    QSize window;
    QString name;
};

const Screen kScreens[] = {{QSize(1024, 640), QStringLiteral("1024x640")}, {QSize(1366, 768), QStringLiteral("1366x768")}};

QString screensFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

bool everyScreenshotWanted() { return qEnvironmentVariableIsSet("KIVO_SCREENSHOTS"); }

// A picture of what failed, or of everything when asked for.
void saveScreenshot(QWidget *widget, const QString &name, bool failed)
{
    if (!failed && !everyScreenshotWanted())
        return;
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    widget->grab().save(screensFolder() + QLatin1Char('/') + file + QStringLiteral(".png"));
}

// The page has finished its first load (or is no page of the base).
void waitForLoad(QWidget *page)
{
    QCoreApplication::processEvents();
    if (auto *shellPage = qobject_cast<ShellPage *>(page))
        waitUntil([shellPage] { return !shellPage->isLoading(); }, 15000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The buttons of a page's primary actions: adding, recording, opening or
// registering something (never scanning, deleting or sending).
QList<QAbstractButton *> primaryActions(QWidget *window, QWidget *page)
{
    static const QRegularExpression name(
        QStringLiteral("^((new|add|record|register|create)[A-Z]\\w*Button|contactAddButton|teamCreateUserButton)$"));
    QList<QAbstractButton *> found;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        const QString object = button->objectName();
        if (name.match(object).hasMatch() && !object.contains(QLatin1String("Scan"))
            && !object.contains(QLatin1String("Submit")) && button->isVisibleTo(window) && button->isEnabled())
            found.append(button);
    }
    return found;
}

QDialog *openDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

struct Tally {
    int pages = 0;
    int dialogs = 0;
};

// Where the page asked the shell to go (a menu it opens instead of a form).
struct Navigation {
    QString menu;
};

// The dialog the action opened fits the window and its own contents.
void checkDialog(QWidget *window, QDialog *dialog, const QString &at)
{
    const QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
    const bool inside = room.contains(dialog->frameGeometry());
    EXPECT_TRUE(inside) << at.toStdString() << ": " << dialog->objectName().toStdString() << " at "
                        << dialog->x() - room.x() << "," << dialog->y() - room.y() << " " << dialog->width() << "x"
                        << dialog->height() << " leaves the window";
    const QStringList wrong = layoutMisfits(dialog, dialog);
    EXPECT_TRUE(wrong.isEmpty()) << at.toStdString() << ": " << wrong.join(QStringLiteral(", ")).toStdString();
    saveScreenshot(dialog, at, !inside || !wrong.isEmpty());
}

void checkSheet(QWidget *window, BottomSheet *sheet, const QString &at)
{
    const QRect panel(sheet->panel()->mapTo(window, QPoint(0, 0)), sheet->panel()->size());
    const bool inside = window->rect().contains(panel);
    EXPECT_TRUE(inside) << at.toStdString() << ": the sheet leaves the window";
    const QStringList wrong = layoutMisfits(window, sheet->panel());
    EXPECT_TRUE(wrong.isEmpty()) << at.toStdString() << ": " << wrong.join(QStringLiteral(", ")).toStdString();
    saveScreenshot(window, at, !inside || !wrong.isEmpty());
}

// Presses each primary action of the page and checks the dialog or sheet it
// opens, then closes it without a result. An action that leads to another
// page (through the shell's menu) has no form to check; one that opens
// nothing at all fails.
void checkDialogsOf(QWidget *window, QWidget *page, const QString &where, Navigation &navigation, Tally &tally)
{
    for (const QPointer<QAbstractButton> button : primaryActions(window, page)) {
        if (!button || !button->isVisibleTo(window) || !button->isEnabled())
            continue;
        const QString action = button->objectName();
        const QString at = where + QStringLiteral(" / ") + action;
        navigation.menu.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        const bool answered = waitUntil(
            [&] { return openDialog() || BottomSheet::openSheet(window) || !navigation.menu.isEmpty(); }, 5000);
        if (QPointer<QDialog> dialog = openDialog()) {
            // Let a dialog that loads something (a list of choices) settle.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            ++tally.dialogs;
            checkDialog(window, dialog, at);
            if (dialog)
                dialog->reject();
        } else if (BottomSheet *sheet = BottomSheet::openSheet(window)) {
            ++tally.dialogs;
            checkSheet(window, sheet, at);
            sheet->finish(QVariant());
        } else if (!answered) {
            ADD_FAILURE() << at.toStdString() << ": the action opened nothing";
            saveScreenshot(window, at, true);
        }
        waitUntil([window] { return !openDialog() && !BottomSheet::openSheet(window); }, 2000);
    }
}

// Builds, shows and checks one menu page, then its actions' forms.
void checkPage(DemoSignIn &demo, const MenuPage &menu, const QString &where, Tally &tally)
{
    Navigation navigation;
    QWidget *page = demo.show(PageRegistry::standard().build(demo.state(), menu.label, menu.type,
                                                             businessNavFlagsFor(menu.type, {}),
                                                             [&navigation](const QString &to) { navigation.menu = to; }));
    waitForLoad(page);
    ++tally.pages;
    // A part of the page that loads on its own (an activity card, a banner) may
    // still be laying itself out; a real misfit is still there when the page has
    // settled, a passing one is not.
    waitUntil([&] { return layoutMisfits(&demo.window, page).isEmpty(); }, 3000);
    const QStringList wrong = layoutMisfits(&demo.window, page);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
    saveScreenshot(&demo.window, where, !wrong.isEmpty());
    checkDialogsOf(&demo.window, page, where, navigation, tally);
    delete page;
    QCoreApplication::processEvents();
}

// The demo business the owner works in for pages of a business type: one of
// that type, else one of its group (a car wash for a service business), else
// the demo shop. Its seeded records give each page's actions what their forms
// need (a property before a unit, a borrower before a loan).
QString demoBusinessFor(DemoApiServer &server, const QString &type)
{
    const BusinessGroup *group = businessGroupOf(type);
    QString sameType;
    QString sameGroup;
    server.withStore([&](demo::DemoStore &store) {
        for (const demo::Business &business : store.businesses) {
            if (!business.member(QString::fromLatin1(kDemoOwnerUserId)))
                continue;
            if (business.type == type && sameType.isEmpty())
                sameType = business.id;
            if (group && businessGroupOf(business.type) == group && sameGroup.isEmpty())
                sameGroup = business.id;
        }
    });
    if (!sameType.isEmpty())
        return sameType;
    return sameGroup.isEmpty() ? QString::fromLatin1(kDemoBusinessId) : sameGroup;
}

// The menu pages by the demo business they are checked in, in the order the
// businesses first appear.
std::vector<std::pair<QString, std::vector<MenuPage>>> pagesByBusiness(DemoApiServer &server)
{
    std::vector<std::pair<QString, std::vector<MenuPage>>> groups;
    for (const MenuPage &menu : menuPages()) {
        const QString business = demoBusinessFor(server, menu.type);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == business; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {business, {}});
        group->second.push_back(menu);
    }
    return groups;
}

} // namespace

TEST(LayoutFit, EveryPageAndItsDialogsFitBothScreensInBothDirections)
{
    DialogFit::install(QCoreApplication::instance());
    // Measured as the application shows them: its fonts, palette and field styles.
    installAppTheme();
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    Tally tally;
    for (const auto &[business, pages] : pagesByBusiness(server)) {
        DemoSignIn demo(server, DemoSignInOptions{.businessId = business});
        ASSERT_TRUE(demo.signedIn) << business.toStdString() << ": " << demo.signInError.toStdString();
        // The application's own dialogs, not the scripted ones.
        delete demo.dialogs;
        demo.dialogs = nullptr;
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            demo.state().languageProvider().set(language);
            demo.window.setLayoutDirection(localeFor(language).textDirection());
            for (const Screen &screen : kScreens) {
                demo.window.resize(screen.window - QSize(kRailWidth, kAppBarHeight));
                for (const MenuPage &menu : pages) {
                    const QString where = language + QLatin1Char(' ') + screen.name + QLatin1Char(' ') + nameOf(menu);
                    SCOPED_TRACE(where.toStdString());
                    checkPage(demo, menu, where, tally);
                }
            }
        }
    }
    // Printed for the reviewer: how much the test went through.
    std::cout << "[ LAYOUT   ] " << tally.pages << " pages and " << tally.dialogs << " dialogs checked" << std::endl;
}
