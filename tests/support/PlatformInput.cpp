#include "support/PlatformInput.h"

#include <QApplication>
#include <QScrollArea>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace kivo::test {

bool turnWheelOver(QWidget *widget, int delta, QPoint at)
{
    if (!widget || !widget->isVisible())
        return false;
    QWidget *top = widget->window();
    QWindow *handle = top->windowHandle();
    if (!handle)
        return false;
    const QPoint local = at.x() < 0 ? widget->rect().center() : at;
    const QPoint inWindow = widget->mapTo(top, local);
    const QPoint global = widget->mapToGlobal(local);
    QWheelEvent wheel(QPointF(inWindow), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
    // Handed over as the platform's own event (sendEvent would mark it as
    // sent by the program).
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QCoreApplication::instance()->notify(handle, &wheel);
    QCoreApplication::processEvents();
    return true;
}

void pressKey(QWidget *inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow *handle = inWindow ? inWindow->window()->windowHandle() : nullptr;
    if (!handle)
        return;
    QTest::keyClick(handle, key, modifiers);
    QCoreApplication::processEvents();
}

void typeKeys(QWidget *inWindow, const QString &text)
{
    QWindow *handle = inWindow ? inWindow->window()->windowHandle() : nullptr;
    if (!handle)
        return;
    for (const QChar c : text)
        QTest::keyClick(handle, c.toLatin1());
    QCoreApplication::processEvents();
}

void doubleClickAt(QWidget *widget, QPoint at, int gapMs, const std::function<void()> &between)
{
    clickRepeatedlyAt(widget, 2, at, gapMs, between);
}

void clickRepeatedlyAt(QWidget *widget, int clicks, QPoint at, int gapMs, const std::function<void()> &between)
{
    QWidget *top = widget ? widget->window() : nullptr;
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (!handle)
        return;
    const QPoint local = at.x() < 0 ? widget->rect().center() : at;
    // As a person scrolls a page to what they click.
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up); scroll && scroll->widget())
            scroll->ensureVisible(widget->mapTo(scroll->widget(), local).x(), widget->mapTo(scroll->widget(), local).y(), 40, 40);
    }
    QCoreApplication::processEvents();
    const QPointF inWindow(widget->mapTo(top, local));
    const QPointF global(widget->mapToGlobal(local));
    // The time stamps go on from those of QTest's own mouse events, well
    // past its last one so that the first press starts no double click.
    int &stamp = QTest::lastMouseTimestamp;
    stamp += 1000;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        qt_handleMouseEvent(handle, inWindow, global, held, Qt::LeftButton, type, Qt::NoModifier, stamp);
    };
    for (int click = 0; click < clicks; ++click) {
        if (click > 0) {
            if (between)
                between();
            QCoreApplication::processEvents();
            stamp += qMax(1, gapMs - 40);
        }
        // The platform turns a press in time and in place into a
        // double-click event, but not the one after a double click.
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        stamp += 40;
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    // No later click makes a double click with these.
    stamp += 1000;
}

} // namespace kivo::test
