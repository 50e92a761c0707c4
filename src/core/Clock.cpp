/*
 * Gives the clock its QTimer-backed timers and builds two waits on them, a delayed callback and a
 * coroutine sleep. Both waits go through createTimer, so they follow whichever clock they are
 * called on.
 */
#include "core/Clock.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <utility>

namespace kivo {

namespace {

class QtClockTimer final : public ClockTimer {
public:
    explicit QtClockTimer(QObject *parent) : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // The inner QTimer stays periodic, so a one-shot is ended here, before the signal: a
            // slot then sees isActive() false and may start the timer again.
            if (m_singleShot)
                m_timer.stop();
            Q_EMIT timeout();
        });
    }
    void start(qint64 intervalMs) override { m_timer.start(static_cast<int>(std::max<qint64>(0, intervalMs))); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

ClockTimer *SystemClock::createTimer(QObject *parent) { return new QtClockTimer(parent); }

void Clock::callLater(qint64 delayMs, QObject *context, std::function<void()> fn)
{
    auto *timer = createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)]() mutable {
        timer->deleteLater();
        // Moved to a local first: the callback may delete the context, and with it the timer and
        // this lambda's captures, while it still runs.
        std::function<void()> call = std::exchange(fn, {});
        if (call)
            call();
        // What the callback holds (possibly the context, the timer's parent)
        // is let go from the event loop, never from the timer's destruction.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [held = std::move(call)] {}, Qt::QueuedConnection);
    });
    timer->start(delayMs);
}

QCoro::Task<void> Clock::sleep(qint64 delayMs)
{
    // No parent: the coroutine frame owns the timer, which goes when the frame does.
    std::unique_ptr<ClockTimer> timer(createTimer());
    timer->setSingleShot(true);
    timer->start(delayMs);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

} // namespace kivo
