/*
 * Checks that a page pushed on a PageStack gives its caller a result however it closes, and that a
 * slow load leaves alone a page that has closed or started a newer load. Each push runs in a small
 * coroutine that awaits the page and records the outcome in a struct owned by the test. The tests
 * close pages, let events run, and only then read the outcome, because a waiting caller may resume
 * from the event loop. The load test uses a manual clock, so the page's fate is settled before the
 * load wakes.
 */
#include "UiTestSupport.h"

#include "core/Clock.h"
#include "ui/PageStack.h"
#include "ui/ScreenGuard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// A page closed without a value leaves result invalid, just as a page still open does; finished
// tells the two apart.
struct PushOutcome {
    bool finished = false;
    QVariant result;
};

// Runs up to the co_await as soon as it is called, so the page is on the stack when this returns.
// The outcome is written through a pointer and must outlive the wait.
QCoro::Task<void> pushAndRecord(PageStack *stack, QWidget *page, PushOutcome *out)
{
    out->result = co_await stack->push(page);
    out->finished = true;
}

// A page that remembers which of its loads may still touch it.
class GuardedPage : public QLabel {
public:
    GuardedPage() : QLabel(QStringLiteral("loading")) {}
    ScreenGuard guard{this};
};

// Kept outside the page so it can be read after the page is deleted. resumed shows that the load
// did wake, so an unset touched means the ticket stopped it.
struct LoadProbe {
    bool resumed = false;
    bool touched = false;
};

QCoro::Task<void> slowLoad(GuardedPage *page, ScreenGuard::Ticket ticket, Clock *clock, LoadProbe *probe)
{
    co_await clock->sleep(1000);
    probe->resumed = true;
    // The page may have been deleted during the sleep and the pointer would not show it, so the
    // ticket is tested before the page is used.
    if (!ticket)
        co_return;
    probe->touched = true;
    page->setText(QStringLiteral("loaded"));
}

} // namespace

TEST(PageStack, PushedPageHandsItsResultToTheCaller)
{
    struct Case {
        const char *name;
        std::function<void(PageStack *, QWidget *page, QPushButton *inside)> close;
        QVariant expected;
    };
    // Each way of closing with the result the caller must get; an invalid QVariant stands for no
    // value.
    const std::vector<Case> cases = {
        {"closed from inside with a value", [](PageStack *s, QWidget *, QPushButton *b) { s->closePage(b, 42); }, 42},
        {"popped with a value", [](PageStack *s, QWidget *, QPushButton *) { s->pop(QStringLiteral("x")); },
         QStringLiteral("x")},
        {"back button of the frame", [](PageStack *, QWidget *page, QPushButton *) {
             QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("subPageBackButton")), Qt::LeftButton);
         },
         QVariant()},
        {"page deleted by someone else", [](PageStack *, QWidget *page, QPushButton *) { delete page; }, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        auto *root = new QLabel(QStringLiteral("root"));
        auto *stack = new PageStack(root, &w.window);
        stack->resize(w.window.size());
        stack->show();

        auto *body = new QWidget();
        auto *inside = new QPushButton(QStringLiteral("Choose"), body);
        auto *page = new SubPageFrame(QStringLiteral("Pick"), body);
        PushOutcome out;
        auto task = pushAndRecord(stack, page, &out);
        EXPECT_EQ(stack->depth(), 2);
        EXPECT_EQ(stack->currentWidget(), page);
        EXPECT_FALSE(out.finished);

        // The raw page pointer says nothing once the page is deleted; the QPointer turns null,
        // which shows that closing also destroyed the page.
        QPointer<QWidget> watch(page);
        c.close(stack, page, inside);
        processEvents();
        EXPECT_TRUE(out.finished);
        EXPECT_EQ(out.result, c.expected);
        EXPECT_EQ(stack->depth(), 1);
        EXPECT_EQ(stack->currentWidget(), root);
        EXPECT_TRUE(watch.isNull());
    }
}

TEST(PageStack, PopToFirstClosesEverySubPageAtOnce)
{
    TestWindow w;
    auto *root = new QLabel(QStringLiteral("root"));
    auto *stack = new PageStack(root, &w.window);
    PushOutcome first;
    PushOutcome second;
    QPointer<QWidget> a = new QLabel(QStringLiteral("a"));
    QPointer<QWidget> b = new QLabel(QStringLiteral("b"));
    auto t1 = pushAndRecord(stack, a, &first);
    auto t2 = pushAndRecord(stack, b, &second);
    ASSERT_EQ(stack->depth(), 3);

    stack->popToFirst();
    // The stack is back at its root before any event runs; the callers' results and the pages'
    // deletion are checked after events.
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->currentWidget(), root);
    processEvents();
    EXPECT_TRUE(first.finished);
    EXPECT_TRUE(second.finished);
    EXPECT_FALSE(first.result.isValid());
    EXPECT_FALSE(second.result.isValid());
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(PageStack, ClosingAMiddlePageClosesThePagesAboveIt)
{
    TestWindow w;
    auto *stack = new PageStack(new QLabel(QStringLiteral("root")), &w.window);
    PushOutcome lower;
    PushOutcome upper;
    auto *middle = new QLabel(QStringLiteral("middle"));
    auto t1 = pushAndRecord(stack, middle, &lower);
    auto t2 = pushAndRecord(stack, new QLabel(QStringLiteral("top")), &upper);

    // The value belongs to the page named, so "done" reaches the caller of middle, while the
    // caller of the page above it is released with nothing.
    EXPECT_TRUE(stack->closePage(middle, QStringLiteral("done")));
    processEvents();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(lower.result, QVariant(QStringLiteral("done")));
    EXPECT_TRUE(upper.finished);
    EXPECT_FALSE(upper.result.isValid());
}

TEST(PageStack, CallerIsReleasedWhenTheStackGoesAway)
{
    TestWindow w;
    auto *stack = new PageStack(new QLabel(QStringLiteral("root")), &w.window);
    PushOutcome out;
    auto task = pushAndRecord(stack, new QLabel(QStringLiteral("page")), &out);
    delete stack;
    EXPECT_FALSE(out.finished); // never resumed inside the destructor
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_FALSE(out.result.isValid());
}

TEST(PageStack, TypedPushGivesNothingWhenClosedWithoutAValue)
{
    TestWindow w;
    auto *stack = new PageStack(new QLabel(QStringLiteral("root")), &w.window);
    // The outer optional says whether the caller resumed, the inner one whether it got a value.
    std::optional<std::optional<int>> got;
    // The stack and the output are parameters, which are copied into the coroutine's frame;
    // captures would stay in the lambda object and depend on its lifetime.
    auto run = [](PageStack *s, std::optional<std::optional<int>> *out) -> QCoro::Task<void> {
        *out = co_await s->pushFor<int>(new QLabel(QStringLiteral("p")));
    };
    auto t1 = run(stack, &got);
    stack->pop(7);
    processEvents();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::optional<int>(7));

    // Cleared so that the 7 from the first push can't pass for an answer to the second.
    got.reset();
    auto t2 = run(stack, &got);
    stack->pop();
    processEvents();
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
}

TEST(ScreenGuard, LoadDoesNotTouchAPageThatWasClosedOrSuperseded)
{
    enum class Then { StaysOpen, PageClosed, NewerLoad };
    for (const Then then : {Then::StaysOpen, Then::PageClosed, Then::NewerLoad}) {
        SCOPED_TRACE(static_cast<int>(then));
        TestWindow w;
        ManualClock clock;
        auto *stack = new PageStack(new QLabel(QStringLiteral("root")), &w.window);
        auto *page = new GuardedPage();
        PushOutcome pushed;
        auto pushTask = pushAndRecord(stack, page, &pushed);

        LoadProbe probe;
        // The load holds the ticket current at its start; a later renew() makes that ticket stale.
        auto load = slowLoad(page, page->guard.renew(), &clock, &probe);
        QPointer<GuardedPage> watch(page);
        if (then == Then::PageClosed) {
            stack->pop();
            // Lets the page's deletion happen now, so the load wakes with its page already gone.
            processEvents();
            ASSERT_TRUE(watch.isNull());
        } else if (then == Then::NewerLoad) {
            // The new ticket is not needed: renewing alone outdates the first load, though the
            // page stays open.
            page->guard.renew();
        }
        // Exactly the load's sleep of 1000, so it wakes within this call.
        clock.advance(1000);
        EXPECT_TRUE(probe.resumed);
        EXPECT_EQ(probe.touched, then == Then::StaysOpen);
        if (watch) {
            EXPECT_EQ(watch->text(), then == Then::StaysOpen ? QStringLiteral("loaded") : QStringLiteral("loading"));
        }
        // Ends the push in the cases where the page is still open; with the page already closed,
        // only the root is left.
        stack->popToFirst();
        processEvents();
        EXPECT_TRUE(pushed.finished);
    }
}
