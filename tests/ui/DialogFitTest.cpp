// Dialogs fit the window they belong to and sit in its middle, however tall
// their content; a form dialog whose fields are taller than the window
// scrolls them and keeps its actions in view.

#include "UiTestSupport.h"

#include "ui/AppComponents.h"
#include "ui/DialogFit.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QRect globalRect(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// At most a few pixels apart (rounding, a wrapped title settling).
void expectCentredOn(const QRect &inner, const QRect &outer)
{
    EXPECT_LE(std::abs(inner.center().x() - outer.center().x()), 4) << inner.x() << " in " << outer.x();
    EXPECT_LE(std::abs(inner.center().y() - outer.center().y()), 4) << inner.y() << " in " << outer.y();
}

QCoro::Task<void> runForm(AppFormDialog *dialog, bool *done)
{
    co_await dialog->run();
    *done = true;
}

QCoro::Task<void> askConfirm(QWidget *parent, ConfirmRequest request, bool *done)
{
    co_await DialogService::of(parent).confirm(parent, request);
    *done = true;
}

} // namespace

TEST(DialogFit, FormDialogsFitTheWindowCentredWithTheirActionsInView)
{
    struct Case {
        QSize window;
        int contentHeight;
        bool scrolls;
    };
    const Case cases[] = {
        {{1024, 640}, 120, false}, {{1024, 640}, 1400, true}, {{1366, 768}, 300, false}, {{1366, 768}, 2000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.window.height()) + " / " + std::to_string(c.contentHeight));
        TestWindow w(c.window);
        w.window.move(40, 30);
        auto *content = new QWidget;
        content->setFixedHeight(c.contentHeight);
        auto *dialog = new AppFormDialog(QStringLiteral("Add product"), QStringLiteral("inventory_2"), content, &w.window);
        dialog->addCancelAction(QStringLiteral("Cancel"));
        QPushButton *save = dialog->addConfirmAction(QStringLiteral("Save"));
        bool done = false;
        auto task = runForm(dialog, &done);
        QCoreApplication::processEvents();

        const QRect room = globalRect(&w.window);
        const QRect shown = dialog->frameGeometry();
        EXPECT_TRUE(room.contains(shown)) << shown.y() << "+" << shown.height() << " in " << room.y() << "+" << room.height();
        expectCentredOn(shown, room);
        EXPECT_TRUE(room.contains(globalRect(save))) << "Save at " << globalRect(save).y();
        EXPECT_TRUE(globalRect(dialog).contains(globalRect(save)));
        // Content that does not fit scrolls; content that fits shows whole.
        auto *body = dialog->findChild<QScrollArea *>(QStringLiteral("formDialogBody"));
        EXPECT_EQ(body->verticalScrollBar()->maximum() > 0, c.scrolls) << body->height();
        dialog->reject();
        QCoreApplication::processEvents();
        EXPECT_TRUE(done);
    }
}

// Any dialog of the application, not only the form dialog, is centred on
// its window and no larger than it.
TEST(DialogFit, EveryDialogIsCentredOnItsWindow)
{
    DialogFit::install(QCoreApplication::instance());
    TestWindow w(QSize(1024, 640));
    w.window.move(100, 50);
    for (const QSize asked : {QSize(300, 200), QSize(1600, 1200)}) {
        auto *dialog = new QDialog(&w.window);
        auto *layout = new QVBoxLayout(dialog);
        // Content that asks for `asked` and can do with less.
        auto *inside = new QLabel(dialog);
        QPixmap picture(asked);
        picture.fill(Qt::gray);
        inside->setPixmap(picture);
        inside->setMinimumSize(40, 40);
        layout->addWidget(inside);
        dialog->open();
        QCoreApplication::processEvents();
        const QRect room = globalRect(&w.window);
        EXPECT_TRUE(room.contains(dialog->frameGeometry())) << asked.width();
        expectCentredOn(dialog->frameGeometry(), room);
        dialog->reject();
        delete dialog;
    }
}

// A chooser opened from a small form takes its share of the application's
// window, not of the form: its list shows more than a row.
TEST(DialogFit, ADialogOpenedFromADialogFitsTheApplicationsWindow)
{
    DialogFit::install(QCoreApplication::instance());
    TestWindow w(QSize(1024, 640));
    auto *form = new QDialog(&w.window);
    form->setFixedSize(420, 220);
    form->open();
    QCoreApplication::processEvents();
    auto *chooser = new QDialog(form);
    new QVBoxLayout(chooser);
    chooser->open();
    fitDialogToWindow(chooser, 0.7);
    QCoreApplication::processEvents();
    EXPECT_GE(chooser->height(), int((640 - 32) * 0.7) - 1);
    EXPECT_TRUE(globalRect(&w.window).contains(chooser->frameGeometry()));
    chooser->reject();
    delete chooser;
    form->reject();
    delete form;
}

// A dialog that tells something is done carries a tick, a question a
// question mark, a destructive question a warning.
TEST(DialogFit, ConfirmDialogsShowTheIconOfWhatTheyAre)
{
    struct Case {
        bool destructive, success;
        const char *icon;
    };
    for (const Case c : {Case{false, false, "help_outline"}, Case{true, false, "warning_amber"},
                         Case{false, true, "check_circle"}}) {
        TestWindow w;
        ConfirmRequest request;
        request.title = QStringLiteral("Sale completed");
        request.message = QStringLiteral("A receipt has been saved.");
        request.destructive = c.destructive;
        request.success = c.success;
        bool done = false;
        auto task = askConfirm(&w.window, request, &done);
        QCoreApplication::processEvents();
        auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *icon = dialog->findChild<QWidget *>(QStringLiteral("formDialogIcon"))->findChild<IconLabel *>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->iconName(), c.icon);
        dialog->reject();
        QCoreApplication::processEvents();
        EXPECT_TRUE(done);
    }
}
