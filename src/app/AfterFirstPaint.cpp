#include "app/AfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kivo {

namespace {

// The longest a shown window waits for its first paint before fn runs anyway.
constexpr int kPaintWaitMs = 500;

// Watches, from the moment it is made, for the first paint of any widget of
// one window; runs fn once it is time (see runAfterFirstPaint), then goes.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget *widget, std::function<void()> fn)
        : QObject(widget), m_widget(widget), m_fn(std::move(fn))
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { decide(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType() && m_widget
            && static_cast<QWidget *>(watched)->window() == m_widget->window()) {
            m_painted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint under way ends first.
            if (m_decided)
                QTimer::singleShot(0, this, [this] { finish(); });
        }
        return false;
    }

private:
    // The next turn of the event loop after the call.
    void decide()
    {
        m_decided = true;
        if (m_painted || !m_widget->window()->isVisible()) {
            finish();
            return;
        }
        QTimer::singleShot(kPaintWaitMs, this, [this] { finish(); });
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        std::function<void()> fn = std::move(m_fn);
        deleteLater();
        fn();
    }

    QWidget *m_widget;
    std::function<void()> m_fn;
    bool m_painted = false;
    bool m_decided = false;
    bool m_done = false;
};

} // namespace

void runAfterFirstPaint(QWidget *widget, std::function<void()> fn)
{
    // A child of the widget: gone with it, and fn with it.
    new FirstPaintWatch(widget, std::move(fn));
}

} // namespace kivo
