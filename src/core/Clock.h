#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QCoroTask>
#include <memory>

namespace kivo {

// A timer created by a Clock: one-shot or periodic. The application's timers
// run on QTimer; tests use a manual clock that fires them when time is advanced.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override = default;
    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = false;
};

// The source of "now" and of timers. Every throttle, debounce and poll asks it,
// so tests advance time instead of sleeping.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clock() override = default;

    // The current time (local time spec).
    virtual QDateTime now() const = 0;
    // The same moment in UTC. Times that are stored, compared or sent need no
    // local time: a clock that can give UTC directly spares the conversion
    // (each local conversion consults the time zone).
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // Offset of local time from UTC at the current moment, in minutes.
    virtual int utcOffsetMinutes() const { return now().offsetFromUtc() / 60; }

    // A new timer owned by the caller (parent it or keep it in a unique_ptr).
    virtual ClockTimer *createTimer(QObject *parent = nullptr) = 0;

    // Runs fn once after delayMs unless the context object is gone. The timer
    // is a child of the context; fn should not own the context (reach it by
    // a plain pointer): what fn holds is released only after it ran.
    void callLater(qint64 delayMs, QObject *context, std::function<void()> fn);

    // Suspends the calling coroutine for delayMs.
    QCoro::Task<void> sleep(qint64 delayMs);
};

// The clock of the running application.
class SystemClock final : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    ClockTimer *createTimer(QObject *parent = nullptr) override;
};

} // namespace kivo
