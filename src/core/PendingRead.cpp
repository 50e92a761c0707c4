#include "core/PendingRead.h"

#include "core/Clock.h"

#include <QCoroSignal>

namespace kivo::detail {

QCoro::Task<void> awaitFinishedWithin(Clock &clock, FlightSignal *finished, qint64 waitMs)
{
    if (waitMs <= 0) {
        co_await qCoro(finished, &FlightSignal::finished);
        co_return;
    }
    // This wait's own wake-up: the read's end or the timer, whichever comes
    // first. Both may be delivering their signal when the wait resumes, so
    // they are deleted later, never here.
    auto *wake = new FlightSignal;
    ClockTimer *timer = clock.createTimer();
    timer->setSingleShot(true);
    QObject::connect(finished, &FlightSignal::finished, wake, &FlightSignal::finished);
    QObject::connect(timer, &ClockTimer::timeout, wake, &FlightSignal::finished);
    timer->start(waitMs);
    co_await qCoro(wake, &FlightSignal::finished);
    timer->stop();
    QObject::disconnect(finished, nullptr, wake, nullptr);
    timer->deleteLater();
    wake->deleteLater();
}

} // namespace kivo::detail
