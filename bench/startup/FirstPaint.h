#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <unistd.h>

namespace kivo::bench {

// Ends the process as soon as a widget the predicate accepts has been painted
// (once the paint that is under way is finished), without tearing anything
// down: the probe's run time is the time to the first painted page. A probe
// that paints nothing within 30 s ends with status 2.
class ExitOnFirstPaint : public QObject {
public:
    explicit ExitOnFirstPaint(std::function<bool(const QWidget *)> accepts) : m_accepts(std::move(accepts))
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(30000, [] { _exit(2); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done && watched->isWidgetType()
            && m_accepts(static_cast<const QWidget *>(watched))) {
            m_done = true;
            QTimer::singleShot(0, [] { _exit(0); });
        }
        return false;
    }

private:
    std::function<bool(const QWidget *)> m_accepts;
    bool m_done = false;
};

} // namespace kivo::bench
