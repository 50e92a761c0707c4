#pragma once

// Presses and keys act on what the user sees, once.
//
// ClickGesture counts the presses of one mouse gesture as the platform does:
// a double click's second press comes as a double-click event, but the third
// press of a triple click comes as a plain press. A control that acts on
// presses asks it whether a press is a later press of the gesture the first
// press started, so that such a press acts only on what the first one was on.
//
// PressRules, installed once for the whole application:
// - a menu opened by a press takes no choice from the same gesture: the later
//   presses of that double or triple click (and their releases) are dropped
//   when they land on the menu, which stays open;
// - Enter (Return) presses the focused button as Space does, wherever the
//   button is (a page, a sheet, a dialog): outside text fields Enter never
//   does nothing, nor something other than what the focus ring shows.

#include <QObject>
#include <QPointF>
#include <Qt>

class QCoreApplication;
class QMouseEvent;

namespace kivo {

class ClickGesture {
public:
    // Notes a press (or a double-click event) and tells whether it is a later
    // press of the gesture noted so far: a double-click event is; a plain
    // press is when it follows a double click of the gesture with the same
    // button, within the platform's double-click time of the press before it
    // and near the gesture's first press. Any other press starts a gesture.
    bool press(const QMouseEvent &event);
    void reset() { m_presses = 0; }

private:
    int m_presses = 0;
    Qt::MouseButton m_button = Qt::NoButton;
    QPointF m_firstAt;
    quint64 m_lastAt = 0;
};

class PressRules : public QObject {
    Q_OBJECT
public:
    // Watches the whole application; installed once (a second call does nothing).
    static void install(QCoreApplication *app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PressRules(QObject *parent);
    bool menuPress(QObject *watched, QEvent *event);
    bool enterOnButton(QObject *watched, QEvent *event);
};

} // namespace kivo
