#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kivo {

// A version 4 UUID in its canonical lower-case text form without braces.
QString newUuidV4();

// What awaiting a widget's coroutine gives when the widget was destroyed
// while the coroutine waited (ui/WidgetCoroutine.h): the coroutine ended
// without going on. Nothing failed, so nothing is told.
struct OwnerGone {};

// Runs fn on the event loop after the current work finishes (a "microtask").
// Nothing runs when the context object is destroyed first.
void deferCall(QObject *context, std::function<void()> fn);

// Starts a coroutine and lets it run on its own. Any exception it throws is
// caught and handed to onError (when given) instead of ending the process.
void runDetached(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError = {});

namespace detail {
class FlightSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};
} // namespace detail

// Single-flight: while one run is in progress, every further caller awaits
// that same run and receives its result (or its exception) instead of
// starting a second one.
//
// The run belongs to the callers, not to the flight: a flight destroyed while
// its run is in progress (its owner went away) lets the run finish, and the
// callers still awaiting it receive its result; the finished run then leaves
// the destroyed flight alone.
template<typename T>
class SingleFlight {
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;
    ~SingleFlight()
    {
        if (m_state)
            m_state->flight = nullptr;
    }

    bool isRunning() const { return static_cast<bool>(m_state); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> work)
    {
        std::shared_ptr<State> state = m_state;
        if (!state) {
            state = std::make_shared<State>();
            state->flight = this;
            m_state = state;
            runDetached(drive(state, std::move(work)));
        }
        if (!state->done)
            co_await qCoro(state->signal.get(), &detail::FlightSignal::finished);
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            co_return *state->value;
    }

private:
    struct Empty {};
    struct State {
        // The flight that started the run, until the run ends or the flight is destroyed.
        SingleFlight *flight = nullptr;
        std::unique_ptr<detail::FlightSignal> signal = std::make_unique<detail::FlightSignal>();
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    };

    // Static: the run may outlive the flight, so it reaches the flight only
    // through its state.
    static QCoro::Task<void> drive(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work();
                state->value.emplace();
            } else {
                state->value.emplace(co_await work());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (SingleFlight *flight = std::exchange(state->flight, nullptr); flight && flight->m_state == state)
            flight->m_state.reset();
        Q_EMIT state->signal->finished();
    }

    std::shared_ptr<State> m_state;
};

} // namespace kivo
