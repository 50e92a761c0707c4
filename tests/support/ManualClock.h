#pragma once

#include "core/Clock.h"

#include <QList>
#include <QPointer>

namespace kivo::test {

// A clock whose time moves only when the test advances it; timers fire in
// time order as the clock passes their due times.
class ManualClock final : public Clock {
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    ClockTimer *createTimer(QObject *parent = nullptr) override;

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward, firing due timers in order and letting the event
    // loop run after each so coroutines resumed by them can go on.
    void advance(qint64 ms);
    void advanceSeconds(double seconds) { advance(static_cast<qint64>(seconds * 1000)); }
    // Number of timers currently waiting.
    int pendingTimers() const;

private:
    friend class ManualTimer;
    struct Pending;
    QDateTime m_now;
    QList<QPointer<ClockTimer>> m_timers;
};

// Lets queued events, deferred calls and resumed coroutines run.
void processEvents(int rounds = 5);

} // namespace kivo::test
