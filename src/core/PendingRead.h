#pragma once

// A read that runs on its own while its waiter may stop waiting. A page
// starts the read, waits a bounded moment on the application's clock and
// shows what it has meanwhile (what the device keeps, or a sentence that
// the server has not answered); the read goes on, and the page shows its
// result when it ends.
//
//     auto read = startPendingRead(loadOfflineValueTold(state, path, noQuery));
//     if (!co_await awaitPendingRead(state.clock(), read, 1'800)) {
//         if (!ticket) co_return;
//         showNotReadYet();
//         co_await awaitPendingRead(state.clock(), read, 0);
//     }
//     if (!ticket) co_return;
//     show(read->value(), read->failure());

#include "core/Async.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kivo {

class Clock;

template<typename T>
class PendingRead {
public:
    bool done() const { return m_done; }
    // The read's result once done: its value, or the failure it threw.
    const std::optional<T> &value() const { return m_value; }
    std::exception_ptr failure() const { return m_failure; }

private:
    template<typename U>
    friend std::shared_ptr<PendingRead<U>> startPendingRead(QCoro::Task<U> task);
    template<typename U>
    friend QCoro::Task<bool> awaitPendingRead(Clock &clock, std::shared_ptr<PendingRead<U>> read, qint64 waitMs);
    template<typename U>
    friend QCoro::Task<void> drivePendingRead(std::shared_ptr<PendingRead<U>> read, QCoro::Task<U> task);

    std::unique_ptr<detail::FlightSignal> m_finished = std::make_unique<detail::FlightSignal>();
    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_failure;
};

namespace detail {
// Resumes when `finished` fires or, with waitMs > 0, when waitMs of the
// clock have passed, whichever comes first.
QCoro::Task<void> awaitFinishedWithin(Clock &clock, FlightSignal *finished, qint64 waitMs);
} // namespace detail

template<typename U>
QCoro::Task<void> drivePendingRead(std::shared_ptr<PendingRead<U>> read, QCoro::Task<U> task)
{
    try {
        read->m_value.emplace(co_await std::move(task));
    } catch (...) {
        // Kept for the waiter, who shows it.
        read->m_failure = std::current_exception();
    }
    read->m_done = true;
    Q_EMIT read->m_finished->finished();
}

// Starts awaiting the read (already running) on its own. The read belongs to
// the returned handle and to itself: it ends even when no one waits any more.
template<typename U>
std::shared_ptr<PendingRead<U>> startPendingRead(QCoro::Task<U> task)
{
    auto read = std::make_shared<PendingRead<U>>();
    runDetached(drivePendingRead(read, std::move(task)));
    return read;
}

// Waits until the read ends, or at most waitMs of the clock when waitMs > 0.
// Gives whether the read has ended.
template<typename U>
QCoro::Task<bool> awaitPendingRead(Clock &clock, std::shared_ptr<PendingRead<U>> read, qint64 waitMs)
{
    if (!read->m_done)
        co_await detail::awaitFinishedWithin(clock, read->m_finished.get(), waitMs);
    co_return read->m_done;
}

} // namespace kivo
