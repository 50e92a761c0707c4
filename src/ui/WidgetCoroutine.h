#pragma once

#include "core/Async.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// A coroutine of a widget never goes on after the widget is gone.
//
// Every member function of a QWidget subclass (a page, card, sheet, dialog,
// form) that is a coroutine returning QCoro::Task<T> runs with the promise
// below instead of QCoro's own. Each of its co_awaits waits as usual, but
// when the wait ends the coroutine is resumed only while its widget still
// exists. When the widget was destroyed meanwhile (the user left the page, the
// shell rebuilt it for another business), the coroutine is not resumed: its
// frame is destroyed (its locals' destructors run, none of its code does) and
// whoever awaits its task gets OwnerGone, so a caller that is itself a
// coroutine of the same widget ends the same way, up to the action or load
// that started it (runAction, runInBackground, runDetached end quietly).
//
// So a page's code after a wait never touches a page that is gone, whether
// or not it tests a ticket. Tickets (ScreenGuard) still tell a load that a
// newer one started or that the business changed while the page lives.
//
// Not covered: a coroutine lambda that captures `this` (its object is the
// lambda), and free functions given a widget; they test a ticket after each
// wait, or call a member coroutine.

namespace kivo::detail {

// How a widget's coroutine ended, shared with the task its caller awaits.
struct WidgetTaskEnd {
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiting; // the caller's task, waiting for the end

    void finish()
    {
        done = true;
        if (std::coroutine_handle<> next = std::exchange(waiting, {}))
            next.resume();
    }
};

template<typename T>
struct WidgetTaskOutcome : WidgetTaskEnd {
    std::optional<T> value;
};

template<>
struct WidgetTaskOutcome<void> : WidgetTaskEnd {};

struct WidgetTaskEndAwaiter {
    WidgetTaskEnd *end;
    bool await_ready() const noexcept { return end->done; }
    void await_suspend(std::coroutine_handle<> caller) noexcept { end->waiting = caller; }
    void await_resume() const noexcept {}
};

// The QCoro task the caller holds: it ends when the widget's coroutine ends,
// with its value or exception, or with OwnerGone when the widget was gone.
template<typename T>
QCoro::Task<T> widgetTaskOf(std::shared_ptr<WidgetTaskOutcome<T>> outcome)
{
    co_await WidgetTaskEndAwaiter{outcome.get()};
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

class WidgetPromiseBase;

// A tiny coroutine that a wait resumes in place of the widget's coroutine:
// it resumes that coroutine while the widget lives, or ends it.
struct OwnerResumer {
    struct promise_type {
        OwnerResumer get_return_object() noexcept
        {
            return OwnerResumer{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

OwnerResumer resumeWhileOwnerLives(std::coroutine_handle<> waiting, WidgetPromiseBase *promise);

// QCoro's own way of turning what is awaited into something awaitable
// (a task, a signal, a future, a timer).
inline QCoro::detail::TaskPromiseBase &qcoroAwaitables()
{
    thread_local QCoro::detail::TaskPromiseBase awaitables;
    return awaitables;
}

template<typename A>
struct InnerAwaiterOf {
    using type = A &;
};

template<typename A>
    requires requires(A &a) { a.operator co_await(); }
struct InnerAwaiterOf<A> {
    using type = decltype(std::declval<A &>().operator co_await());
};

// One co_await of a widget's coroutine: the wait of what is awaited, whose
// end goes through resumeWhileOwnerLives.
template<typename Given>
class OwnerAwaiter {
    using Awaitable = std::remove_reference_t<Given>;
    static constexpr bool kMakesAwaiter = requires(Awaitable &a) { a.operator co_await(); };
    using Inner = typename InnerAwaiterOf<Awaitable>::type;

public:
    template<typename Make>
    OwnerAwaiter(WidgetPromiseBase *promise, Make &&make) : m_promise(promise), m_given(make())
    {
    }

    bool await_ready()
    {
        if constexpr (kMakesAwaiter)
            m_inner.emplace(m_given.operator co_await());
        return inner().await_ready();
    }

    auto await_suspend(std::coroutine_handle<> self)
    {
        const std::coroutine_handle<> resumer = resumeWhileOwnerLives(self, m_promise).handle;
        using Answer = decltype(inner().await_suspend(resumer));
        if constexpr (std::is_void_v<Answer>) {
            inner().await_suspend(resumer);
        } else if constexpr (std::is_same_v<Answer, bool>) {
            const bool suspended = inner().await_suspend(resumer);
            if (!suspended)
                resumer.destroy();
            return suspended;
        } else {
            return inner().await_suspend(resumer);
        }
    }

    decltype(auto) await_resume() { return inner().await_resume(); }

private:
    auto &inner()
    {
        if constexpr (kMakesAwaiter)
            return *m_inner;
        else
            return static_cast<Awaitable &>(m_given);
    }

    WidgetPromiseBase *m_promise;
    Given m_given;
    std::conditional_t<kMakesAwaiter, std::optional<std::remove_reference_t<Inner>>, std::monostate> m_inner;
};

class WidgetPromiseBase {
public:
    template<typename Owner, typename... Rest>
    explicit WidgetPromiseBase(Owner &owner, Rest &...) : m_owner(const_cast<std::remove_cv_t<Owner> *>(&owner))
    {
    }

    std::suspend_never initial_suspend() const noexcept { return {}; }

    template<typename A>
    auto await_transform(A &&awaited)
    {
        using Given = decltype(qcoroAwaitables().await_transform(std::forward<A>(awaited)));
        return OwnerAwaiter<Given>(this, [&]() -> Given {
            return qcoroAwaitables().await_transform(std::forward<A>(awaited));
        });
    }

    bool ownerAlive() const { return !m_owner.isNull(); }

    // The widget is gone: the coroutine ends without running on, and its
    // caller hears OwnerGone.
    void abandon(std::coroutine_handle<> self)
    {
        const std::shared_ptr<WidgetTaskEnd> end = m_end;
        self.destroy();
        end->error = std::make_exception_ptr(OwnerGone());
        end->finish();
    }

    void unhandled_exception() { m_end->error = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template<typename Promise>
        void await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            const std::shared_ptr<WidgetTaskEnd> end = static_cast<WidgetPromiseBase &>(self.promise()).m_end;
            self.destroy();
            end->finish();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

protected:
    QPointer<QWidget> m_owner;
    std::shared_ptr<WidgetTaskEnd> m_end;
};

inline OwnerResumer resumeWhileOwnerLives(std::coroutine_handle<> waiting, WidgetPromiseBase *promise)
{
    if (promise->ownerAlive())
        waiting.resume();
    else
        promise->abandon(waiting);
    co_return;
}

template<typename T>
class WidgetTaskPromise : public WidgetPromiseBase {
public:
    template<typename Owner, typename... Rest>
    explicit WidgetTaskPromise(Owner &owner, Rest &...rest) : WidgetPromiseBase(owner, rest...)
    {
        m_end = m_outcome;
    }

    QCoro::Task<T> get_return_object() { return widgetTaskOf<T>(m_outcome); }

    void return_value(T value) { m_outcome->value.emplace(std::move(value)); }

    template<typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, T> && std::constructible_from<T, U &&>)
    void return_value(U &&value)
    {
        m_outcome->value.emplace(std::forward<U>(value));
    }

private:
    std::shared_ptr<WidgetTaskOutcome<T>> m_outcome = std::make_shared<WidgetTaskOutcome<T>>();
};

template<>
class WidgetTaskPromise<void> : public WidgetPromiseBase {
public:
    template<typename Owner, typename... Rest>
    explicit WidgetTaskPromise(Owner &owner, Rest &...rest) : WidgetPromiseBase(owner, rest...)
    {
        m_end = m_outcome;
    }

    QCoro::Task<void> get_return_object() { return widgetTaskOf<void>(m_outcome); }

    void return_void() const noexcept {}

private:
    std::shared_ptr<WidgetTaskOutcome<void>> m_outcome = std::make_shared<WidgetTaskOutcome<void>>();
};

// A type whose definition is complete here (a lambda is not, inside its own body).
template<typename T>
concept CompleteType = requires { sizeof(T); };

// The object a member function coroutine belongs to comes first among the
// coroutine's parameter types, as an lvalue reference.
template<typename First>
concept WidgetMember = std::is_lvalue_reference_v<First> && CompleteType<std::remove_cvref_t<First>>
    && std::derived_from<std::remove_cvref_t<First>, QWidget>;

} // namespace kivo::detail

template<typename T, typename First, typename... Rest>
    requires kivo::detail::WidgetMember<First>
struct std::coroutine_traits<QCoro::Task<T>, First, Rest...> {
    using promise_type = kivo::detail::WidgetTaskPromise<T>;
};
