#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace kivo {

namespace {

// Whether the wheel over the widget would change its value.
bool turnsAValue(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QTabBar *>(widget);
}

QAbstractScrollArea *scrollAreaAround(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            return area;
    }
    return nullptr;
}

} // namespace

WheelGuard::WheelGuard(QObject *parent) : QObject(parent) {}

void WheelGuard::install(QCoreApplication *app)
{
    if (!app || app->findChild<WheelGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelGuard(app));
}

void WheelGuard::takeNoFocusFromWheel(QWidget *widget)
{
    // The platform's wheel gives the keyboard focus to a control that takes
    // it from the wheel before any filter sees the event; such a control would
    // then count as focused and turn. Clicks and Tab still focus it.
    if (turnsAValue(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        takeNoFocusFromWheel(static_cast<QWidget *>(watched));
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!turnsAValue(widget) || widget->hasFocus())
        return false;
    takeNoFocusFromWheel(widget);
    if (event->spontaneous()) {
        // Left unaccepted, the application hands the wheel on to the parents,
        // up to the first that scrolls.
        event->ignore();
        return true;
    }
    // An event sent by the program goes to no parent by itself: the area
    // around scrolls instead; without one the wheel does nothing.
    if (QAbstractScrollArea *area = scrollAreaAround(widget)) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF at = area->viewport()->mapFromGlobal(wheel->globalPosition());
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(area->viewport(), &forwarded);
    }
    return true;
}

} // namespace kivo
