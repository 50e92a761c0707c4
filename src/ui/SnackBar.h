#pragma once

#include <QColor>
#include <QString>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

class QLabel;
class QPushButton;

namespace kivo {

class Clock;
class ClockTimer;

// One short message at the bottom of the window.
struct SnackBar {
    QString text;
    // How long it stays, on the injected clock.
    qint64 durationMs = 4000;
    // An optional action button at its right; pressing it runs onAction and
    // closes the snack bar.
    QString actionLabel;
    std::function<void()> onAction;
    // Drawn detached from the bottom edge, with a margin around it.
    bool floating = false;
    // The bar's colour (a theme:: status colour, such as theme::success for
    // an outcome that went well); invalid gives the usual dark bar.
    QColor background;
    // A control the bar must leave in view (the point of sale's Checkout):
    // the bar rises above it where it would cover it.
    QPointer<QWidget> keepClear;
};

// Shows snack bars over the bottom of its window, one at a time: a new one
// waits until the shown one has gone. Install one per top-level window:
//
//   SnackBarHost::install(window, state.clock());
//   showSnackBar(anyWidgetInTheWindow, tr(lang, "saved"));
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    // Creates the host as a child of the window (or returns the one there).
    static SnackBarHost *install(QWidget *window, Clock &clock);
    // The host of the widget's window (see findWindowService), or nullptr.
    static SnackBarHost *of(const QWidget *widget);

    void showSnackBar(SnackBar snackBar);
    void showText(const QString &text, qint64 durationMs = 4000);
    // Closes the shown snack bar now; the next waiting one follows.
    void dismiss();
    // Closes the shown one and drops every waiting one.
    void clear();

    // The text shown now (cut as snackBarShownText cuts it); empty when none
    // is shown.
    QString currentText() const;
    // The colour of the bar shown now (invalid when none is shown).
    QColor currentBackground() const;
    // Snack bars waiting behind the shown one.
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBarHost(QWidget *window, Clock &clock);
    void showNext();
    void place();
    void runAction();

    Clock &m_clock;
    ClockTimer *m_timer = nullptr;
    std::deque<SnackBar> m_waiting;
    SnackBar m_current;
    bool m_showing = false;
    QWidget *m_box = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_action = nullptr;
};

// The text a snack bar shows for the given one: plain text of at most a few
// lines and a few hundred characters (a server's long refusal is cut, ending
// in "…"; the whole text stays where the refusal is listed). A word longer
// than a line is given places to wrap, so the bar never grows wider than the
// window.
QString snackBarShownText(const QString &text);

// Shows a snack bar in the widget's window; does nothing (but log) when the
// window has no host.
void showSnackBar(const QWidget *context, const QString &text, qint64 durationMs = 4000);
void showSnackBar(const QWidget *context, SnackBar snackBar);

} // namespace kivo
