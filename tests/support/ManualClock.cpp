/*
 * Runs timers on simulated time. The clock hands out timers and keeps weak pointers to them;
 * advance jumps from one due time to the next and emits each timeout. The event loop turns after
 * every timeout, so work resumed by one timer can start or stop others before the next is chosen.
 */
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <limits>

namespace kivo::test {

class ManualTimer final : public ClockTimer {
public:
    ManualTimer(ManualClock *clock, QObject *parent) : ClockTimer(parent), m_clock(clock) {}
    void start(qint64 intervalMs) override
    {
        m_interval = std::max<qint64>(0, intervalMs);
        m_due = m_clock ? m_clock->now().addMSecs(m_interval) : QDateTime();
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    QPointer<ManualClock> m_clock;
    qint64 m_interval = 0;
    QDateTime m_due;
    bool m_active = false;
    quint64 m_order = 0;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}
ManualClock::~ManualClock() = default;

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    auto *timer = new ManualTimer(this, parent);
    m_timers.append(timer);
    return timer;
}

int ManualClock::pendingTimers() const
{
    int n = 0;
    for (const auto &t : m_timers)
        if (t && t->isActive())
            ++n;
    return n;
}

void ManualClock::advance(qint64 ms)
{
    const QDateTime target = m_now.addMSecs(ms);
    processEvents();
    for (int guard = 0; guard < 100000; ++guard) {
        ManualTimer *next = nullptr;
        for (const auto &t : m_timers) {
            auto *mt = static_cast<ManualTimer *>(t.data());
            if (!mt || !mt->m_active || mt->m_due > target)
                continue;
            // The strict comparison lets the timer created first win when two are due at the same
            // moment.
            if (!next || mt->m_due < next->m_due)
                next = mt;
        }
        if (!next)
            break;
        // A timer already overdue, for instance after setNow jumped ahead, fires without moving
        // time back.
        if (next->m_due > m_now)
            m_now = next->m_due;
        // The timer's state is settled before the emission, so a slot may restart or stop it. A
        // repeating timer moves on by at least 1 ms, or an interval of 0 would stay due at the
        // same instant. With an interval of 400, advance(1000) fires at 400 and 800 and leaves the
        // next at 1200.
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_due = m_now.addMSecs(std::max<qint64>(1, next->m_interval));
        Q_EMIT next->timeout();
        processEvents();
    }
    m_now = target;
    m_timers.removeAll(QPointer<ClockTimer>());
    processEvents();
}

void processEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Deferred deletions are sent explicitly, because processEvents alone may leave them
        // waiting for an outer event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace kivo::test
