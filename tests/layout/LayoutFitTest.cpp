// Every page of every business type, and the dialogs its primary actions
// open, fit the screens small businesses have: a 1024×640 netbook window and
// a 1366×768 laptop, in English and in Arabic, with the demo server's data.
// The page gets what the shell leaves it in a window wider than tall: the
// width beside the navigation rail and the height under the app bar. A page
// fails when it needs a horizontal scroll bar, when a dialog leaves the
// window, or when a button, label or card is smaller than its text needs.
// Screenshots of every page and dialog go to screens/ beside the test
// program (in the build folder), for a reviewer.

#include "core/AppState.h"
#include "core/BusinessMenus.h"
#include "core/ShellPages.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/LayoutChecks.h"
#include "support/MenuPages.h"
#include "support/Loopback.h"
#include "ui/BottomSheet.h"
#include "ui/DialogFit.h"
#include "ui/ShellPage.h"

#include <QAbstractButton>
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

void saveScreenshot(QWidget *widget, const QString &name)
{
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

// Presses each primary action of the page and checks the dialog or sheet it
// opens, then closes it without a result.
void checkDialogsOf(QWidget *window, QWidget *page, const QString &where, Tally &tally)
{
    for (const QPointer<QAbstractButton> button : primaryActions(window, page)) {
        if (!button || !button->isVisibleTo(window) || !button->isEnabled())
            continue;
        const QString action = button->objectName();
        QTest::mouseClick(button, Qt::LeftButton);
        waitUntil([window] { return openDialog() || BottomSheet::openSheet(window); }, 800);
        const QString at = where + QStringLiteral(" / ") + action;
        if (QPointer<QDialog> dialog = openDialog()) {
            // Let a dialog that loads something (a list of choices) settle.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            ++tally.dialogs;
            const QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
            EXPECT_TRUE(room.contains(dialog->frameGeometry()))
                << at.toStdString() << ": " << dialog->objectName().toStdString() << " at " << dialog->x() - room.x() << ","
                << dialog->y() - room.y() << " " << dialog->width() << "x" << dialog->height() << " leaves the window";
            const QStringList wrong = layoutMisfits(dialog, dialog);
            EXPECT_TRUE(wrong.isEmpty()) << at.toStdString() << ": " << wrong.join(QStringLiteral(", ")).toStdString();
            saveScreenshot(dialog, at);
            dialog->reject();
        } else if (BottomSheet *sheet = BottomSheet::openSheet(window)) {
            ++tally.dialogs;
            const QRect panel(sheet->panel()->mapTo(window, QPoint(0, 0)), sheet->panel()->size());
            EXPECT_TRUE(window->rect().contains(panel)) << at.toStdString() << ": the sheet leaves the window";
            const QStringList wrong = layoutMisfits(window, sheet->panel());
            EXPECT_TRUE(wrong.isEmpty()) << at.toStdString() << ": " << wrong.join(QStringLiteral(", ")).toStdString();
            saveScreenshot(window, at);
            sheet->finish(QVariant());
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        waitUntil([window] { return !openDialog() && !BottomSheet::openSheet(window); }, 2000);
    }
}

} // namespace

TEST(LayoutFit, EveryPageAndItsDialogsFitBothScreensInBothDirections)
{
    DialogFit::install(QCoreApplication::instance());
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    const std::vector<MenuPage> pages = menuPages();
    Tally tally;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const Screen &screen : kScreens) {
            DemoSignIn demo(server, DemoSignInOptions{.windowSize = screen.window - QSize(kRailWidth, kAppBarHeight)});
            ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
            // The application's own dialogs, not the scripted ones.
            delete demo.dialogs;
            demo.dialogs = nullptr;
            demo.state().languageProvider().set(language);
            demo.window.setLayoutDirection(localeFor(language).textDirection());
            for (const MenuPage &menu : pages) {
                const QString where = language + QLatin1Char(' ') + screen.name + QLatin1Char(' ') + nameOf(menu);
                SCOPED_TRACE(where.toStdString());
                QWidget *page = demo.show(PageRegistry::standard().build(demo.state(), menu.label, menu.type,
                                                                         businessNavFlagsFor(menu.type, {}),
                                                                         [](const QString &) {}));
                waitForLoad(page);
                ++tally.pages;
                // A part of the page that loads on its own (an activity card, a banner) may
                // still be laying itself out; a real misfit is still there when the page has
                // settled, a passing one is not.
                waitUntil([&] { return layoutMisfits(&demo.window, page).isEmpty(); }, 3000);
                const QStringList wrong = layoutMisfits(&demo.window, page);
                EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
                saveScreenshot(&demo.window, where);
                checkDialogsOf(&demo.window, page, where, tally);
                delete page;
                QCoreApplication::processEvents();
            }
        }
    }
    // Printed for the reviewer: how much the test went through.
    std::cout << "[ LAYOUT   ] " << tally.pages << " pages and " << tally.dialogs << " dialogs checked" << std::endl;
}
