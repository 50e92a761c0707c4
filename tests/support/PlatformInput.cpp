#include "support/PlatformInput.h"

#include <QApplication>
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

} // namespace kivo::test
