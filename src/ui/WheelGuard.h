#pragma once

// Controls that change a value with the mouse wheel (drop-downs, number
// boxes, sliders) take the wheel only while they have the focus. Otherwise
// the wheel scrolls the area around them, so that scrolling a form or a sheet
// never changes a choice that happens to pass under the pointer. Such
// controls never take the focus from the wheel itself.

#include <QObject>

class QCoreApplication;
class QWidget;

namespace kivo {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application; installed once (a second
    // call does nothing).
    static void install(QCoreApplication *app);
    // Lets a control that turns with the wheel take the focus from a click
    // or Tab only (not from the wheel); other widgets are left as they are.
    static void takeNoFocusFromWheel(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent);
};

} // namespace kivo
