#pragma once

// Controls that change a value with the mouse wheel (drop-downs, number
// boxes, sliders) take the wheel only while they have the focus. Otherwise
// the wheel scrolls the area around them, so that scrolling a form or a sheet
// never changes a choice that happens to pass under the pointer.

#include <QObject>

class QCoreApplication;

namespace kivo {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application; installed once (a second
    // call does nothing).
    static void install(QCoreApplication *app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent);
};

} // namespace kivo
