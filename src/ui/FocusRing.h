#pragma once

// The ring around the widget that has the keyboard focus, drawn the same
// over every control (flat tool buttons, filled buttons, chips, lists and
// fields alike), so that a key such as Space or Enter always acts on what
// the ring shows. The ring follows the focus and the widget's place (moves,
// scrolling, resizing), stays inside the part of the widget that is seen,
// and takes no clicks.

#include <QObject>
#include <QPointer>

class QCoreApplication;
class QWidget;

namespace kivo {

class FocusRing : public QObject {
    Q_OBJECT
public:
    // Watches the whole application; installed once (a second call does nothing).
    static void install(QCoreApplication *app);
    // The widget the ring is drawn around now; nullptr when none is shown.
    static QWidget *ringedWidget();
    // The ring itself (object name "focusRing"), for a test or a screenshot.
    static QWidget *ring();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QObject *parent);
    void follow(QWidget *focus);
    void place();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
    bool m_placing = false;
};

} // namespace kivo
