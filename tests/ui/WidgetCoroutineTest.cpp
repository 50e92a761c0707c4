/*
 * Checks that a coroutine belonging to a widget resumes after a wait only while that widget lives,
 * and that its caller learns how it ended. A test starts a page's coroutine detached, lets it stop
 * at a gate, may delete the page, then opens the gate. The page notes each step in a list owned by
 * the test, so the list can still be read after the page is gone. The outcome lands in a shared
 * record as a value, a failure text or the owner's absence.
 */
#include "core/Async.h"
#include "ui/WidgetCoroutine.h"

#include <QCoroTask>
#include <QWidget>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kivo {
namespace {

// A wait that ends when the test opens it.
struct Gate {
    // Holds one waiter: a second coroutine suspending here would overwrite the first handle.
    std::coroutine_handle<> waiting;
    bool opened = false;

    bool await_ready() const { return opened; }
    void await_suspend(std::coroutine_handle<> h) { waiting = h; }
    void await_resume() const {}
    void open()
    {
        opened = true;
        // The handle is cleared before resuming, so a second open resumes nothing and the resumed
        // code finds the gate already open.
        if (auto h = std::exchange(waiting, {}))
            h.resume();
    }
};

// A page whose coroutines write what they reached into the page itself:
// any step after a wait on a destroyed page would write into freed memory.
class GatedPage : public QWidget {
public:
    GatedPage(Gate &gate, std::vector<QString> &steps) : m_gate(gate), m_steps(steps) {}

    QCoro::Task<int> read()
    {
        m_steps.push_back(QStringLiteral("read starts"));
        co_await m_gate;
        m_shown = 7;
        m_steps.push_back(QStringLiteral("read ends"));
        co_return m_shown;
    }

    QCoro::Task<void> load()
    {
        const int value = co_await read();
        // Writes to the page after the inner wait too: read gives 7, so 8 is stored here. With the
        // page destroyed, neither write may happen.
        m_shown = value + 1;
        m_steps.push_back(QStringLiteral("load ends"));
    }

    QCoro::Task<int> failing()
    {
        co_await m_gate;
        throw std::runtime_error("refused");
    }

    QCoro::Task<int> atOnce() const { co_return 3; }

private:
    // Both references must outlive the page, so the tests declare the gate and the steps before
    // it.
    Gate &m_gate;
    std::vector<QString> &m_steps;
    int m_shown = 0;
};

// What a caller outside the page (an action's top) heard.
struct Heard {
    std::optional<int> value;
    bool gone = false;
    QString failure;
};

QCoro::Task<void> awaitFrom(QCoro::Task<int> task, std::shared_ptr<Heard> heard)
{
    try {
        heard->value = co_await std::move(task);
    } catch (const OwnerGone &) {
        // Kept apart from other exceptions, so a vanished page is not recorded as a failure.
        heard->gone = true;
    } catch (const std::exception &e) {
        heard->failure = QString::fromUtf8(e.what());
    }
}

// Gives the void load an int result, so nested cases fit awaitFrom; the 1 is reached only if load
// completes.
QCoro::Task<int> loadThenRead(GatedPage *page)
{
    co_await page->load();
    co_return 1;
}

struct Case {
    const char *name;
    bool destroyWhileWaiting;
    bool nested; // the page's load awaits the page's read
    std::vector<QString> steps;
    bool gone;
};

TEST(WidgetCoroutine, AWidgetsCoroutineGoesOnOnlyWhileTheWidgetLives)
{
    const QString start = QStringLiteral("read starts");
    const std::vector<Case> cases = {
        {"alive", false, false, {start, QStringLiteral("read ends")}, false},
        {"destroyed while waiting", true, false, {start}, true},
        {"alive, nested", false, true, {start, QStringLiteral("read ends"), QStringLiteral("load ends")}, false},
        {"destroyed while the inner wait waits", true, true, {start}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        std::vector<QString> steps;
        auto *page = new GatedPage(gate, steps);
        auto heard = std::make_shared<Heard>();
        runDetached(awaitFrom(c.nested ? loadThenRead(page) : page->read(), heard));
        // Shows the read is already suspended at the gate, so the delete below really happens
        // during the wait.
        EXPECT_EQ(steps, std::vector<QString>{start});
        if (c.destroyWhileWaiting)
            delete page;
        gate.open();
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(heard->gone, c.gone);
        EXPECT_EQ(heard->value.has_value(), !c.gone);
        if (!c.destroyWhileWaiting)
            delete page;
    }
}

TEST(WidgetCoroutine, AFailureAndAnAnswerWithoutWaitReachTheCaller)
{
    Gate gate;
    std::vector<QString> steps;
    GatedPage page(gate, steps);
    auto failed = std::make_shared<Heard>();
    runDetached(awaitFrom(page.failing(), failed));
    gate.open();
    EXPECT_EQ(failed->failure, QStringLiteral("refused"));
    auto atOnce = std::make_shared<Heard>();
    runDetached(awaitFrom(page.atOnce(), atOnce));
    EXPECT_EQ(atOnce->value, 3);
}

TEST(WidgetCoroutine, AnActionOfAPageThatIsGoneEndsWithoutAFailure)
{
    Gate gate;
    std::vector<QString> steps;
    auto *page = new GatedPage(gate, steps);
    bool failed = false;
    // The handler would set the flag if the vanished page were reported as an error.
    runDetached(page->load(), [&failed](std::exception_ptr) { failed = true; });
    delete page;
    gate.open();
    EXPECT_EQ(steps, std::vector<QString>{QStringLiteral("read starts")});
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace kivo
