#pragma once

#include "core/ConnectionStatus.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

class QLabel;

namespace kivo {

class AppState;
class ClockTimer;
class IconLabel;

// A small circular spinner drawn in one colour.
class SpinnerDot : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerDot(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The chip at the right of the shell's bar (the sync badge) telling whether
// the application is online, offline, unable to reach the server or syncing,
// how many changes wait to be sent, whether the last push was refused, and
// otherwise how long ago it last reached the server. It follows the shared
// values and refreshes itself every 30 s while shown so the relative times
// move on. A tap lists the changes the server refused that the user has not
// seen yet; otherwise it pushes the waiting changes now and tells the outcome
// in a snack bar.
class ConnectionStatusLight : public QFrame {
    Q_OBJECT
public:
    explicit ConnectionStatusLight(AppState &state, QWidget *parent = nullptr);
    ~ConnectionStatusLight() override;

    // What is shown now.
    const ConnectionStatusView &view() const { return m_view; }
    QString labelText() const;

    // Derives the view again from the shared values and the clock.
    void rebuild();
    // What a tap does: the list of the refused changes not seen yet, if
    // any; else the shared push now, its outcome in a snack bar.
    QCoro::Task<void> tapped();
    // The shared push now; its outcome is told in the window even when the
    // push ended the session and the bar went with the shell.
    QCoro::Task<void> pushNow();
    // Signed in on the device without a server token while work waits: a
    // snack bar asks the user to sign in to send it, with a button that
    // leads to the sign-in page (the work stays on the device). Shown at a
    // tap and when the server answers again.
    void askToSignInToSend(int waiting);

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QCoro::Task<void> pushAndTell(AppState &state, QPointer<QWidget> window, QPointer<ConnectionStatusLight> light);

    AppState &m_state;
    ConnectionStatusView m_view;
    ClockTimer *m_tick = nullptr;
    IconLabel *m_icon = nullptr;
    SpinnerDot *m_spinner = nullptr;
    QLabel *m_label = nullptr;
    // The last value of serverReachableProvider seen.
    bool m_reachable = true;
};

} // namespace kivo
