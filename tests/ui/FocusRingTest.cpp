// The ring around the widget with the keyboard focus: on every kind of focus
// stop, following Tab, clipped to what is seen of a scrolled widget, and
// never around a sheet that only passes the focus on.

#include "support/PlatformInput.h"
#include "ui/Theme.h"
#include "ui/BottomSheet.h"
#include "ui/Chip.h"
#include "ui/FocusRing.h"
#include "ui/UiTestSupport.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

TEST(FocusRing, EveryFocusStopTabReachesShowsTheRingAroundIt)
{
    FocusRing::install(QCoreApplication::instance());
    TestWindow w(QSize(600, 400));
    auto *column = new QVBoxLayout(&w.window);
    auto *search = new QLineEdit(&w.window);
    search->setObjectName("search");
    column->addWidget(search);
    auto *flat = new QToolButton(&w.window);
    flat->setObjectName("flatToolButton");
    flat->setAutoRaise(true);
    flat->setText("x");
    column->addWidget(flat);
    auto *chip = new Chip(Chip::Kind::Choice, "Cash", &w.window);
    chip->setObjectName("chip");
    column->addWidget(chip);
    QPushButton *filled = makeFilledButton("Checkout", &w.window);
    filled->setObjectName("filledButton");
    column->addWidget(filled);
    auto *list = new QListWidget(&w.window);
    list->setObjectName("list");
    list->addItems({"Rice", "Soap"});
    column->addWidget(list);
    w.window.show();
    search->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();

    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached << focus->objectName();
        EXPECT_EQ(FocusRing::ringedWidget(), focus) << focus->objectName().toStdString();
        QWidget *ring = FocusRing::ring();
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        EXPECT_TRUE(ring->geometry().contains(inWindow(focus))) << focus->objectName().toStdString();
        // Drawn over the rest: the last of the window's children.
        EXPECT_EQ(w.window.children().last(), ring);
        pressKey(&w.window, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"search", "flatToolButton", "chip", "filledButton", "list"}));
    // Space acts on the widget the ring shows.
    flat->setFocus(Qt::TabFocusReason);
    int clicks = 0;
    QObject::connect(flat, &QToolButton::clicked, [&clicks] { ++clicks; });
    pressKey(&w.window, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(FocusRing::ringedWidget(), flat);
}

TEST(FocusRing, TheRingStaysOnTheSeenPartOfAScrolledWidgetAndLeavesASheetAlone)
{
    FocusRing::install(QCoreApplication::instance());
    TestWindow w(QSize(400, 300));
    auto *scroll = new QScrollArea(&w.window);
    scroll->setGeometry(0, 0, 400, 200);
    auto *content = new QWidget();
    content->resize(380, 800);
    auto *edit = new QLineEdit(content);
    edit->setGeometry(10, 150, 200, 40);
    scroll->setWidget(content);
    scroll->show();
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(FocusRing::ringedWidget(), edit);
    EXPECT_TRUE(FocusRing::ring()->geometry().contains(inWindow(edit)));
    // Scrolled half out of sight: the ring keeps to the seen part.
    scroll->verticalScrollBar()->setValue(170);
    QCoreApplication::processEvents();
    const QRect seen = inWindow(edit).intersected(scroll->viewport()->geometry());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LE(FocusRing::ring()->geometry().bottom(), seen.bottom() + 4);
    EXPECT_GE(FocusRing::ring()->geometry().top(), seen.top() - 4);
    // Scrolled out of sight: no ring.
    scroll->verticalScrollBar()->setValue(600);
    QCoreApplication::processEvents();
    EXPECT_EQ(FocusRing::ringedWidget(), nullptr);

    // A sheet takes the focus as it opens: no ring around the whole sheet.
    QCoro::Task<QVariant> sheet = BottomSheet::open(&w.window, new QLabel("Sheet"), BottomSheetOptions());
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<BottomSheet *>(QApplication::focusWidget()) != nullptr);
    EXPECT_EQ(FocusRing::ringedWidget(), nullptr);
    BottomSheet::openSheet(&w.window)->finish(QVariant());
    QCoreApplication::processEvents();
}
