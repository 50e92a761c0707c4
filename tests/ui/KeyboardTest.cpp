// The shared dialogs and sheets from the keyboard: Escape, pressed wherever
// the focus is inside them, closes each one without an answer, and Tab walks
// their controls in reading order, right to left in Arabic.

#include "support/TestApp.h"
#include "ui/AppForm.h"
#include "ui/BottomSheet.h"
#include "ui/DialogService.h"
#include "ui/PageStack.h"
#include "support/PlatformInput.h"
#include "ui/UiTestSupport.h"

#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Whether an opened dialog or sheet has given its answer, and whether that
// answer was "nothing" (cancelled, dismissed).
struct Answer {
    // Both stay false while the dialog is still waiting, so the second flag means something only
    // once this one is true.
    bool given = false;
    bool nothing = false;
};

// Turns a task of any result type into the same two flags, so one loop can check every kind of
// dialog. The task and the predicate are taken by value because they must live in the coroutine's
// frame while it is suspended; out is only a pointer, so the record must outlive the wait.
template<typename T>
QCoro::Task<void> await(QCoro::Task<T> task, Answer *out, std::function<bool(const T &)> isNothing)
{
    const T value = co_await std::move(task);
    out->nothing = isNothing(value);
    out->given = true;
}

// A form with three fields, as the pages build them.
AppForm *threeFieldForm(QWidget *parent)
{
    auto *form = new AppForm(QStringLiteral("New expense"), QStringLiteral("receipt_long"), parent);
    form->addText(QStringLiteral("expenseTitle"), QStringLiteral("Title"));
    form->addMoney(QStringLiteral("expenseAmount"), QStringLiteral("Amount"));
    form->addText(QStringLiteral("expenseNote"), QStringLiteral("Note"));
    return form;
}

// Runs the form with a save action that succeeds at once. If Escape submitted the form instead of
// cancelling it, the outcome would be Saved and the caller's check for Cancelled would fail.
QCoro::Task<FormOutcome> runKeyboardForm(AppForm *form)
{
    QCoro::Task<FormOutcome> running =
        form->run([]() -> QCoro::Task<FormOutcome> { co_return FormOutcome::Saved; });
    const FormOutcome outcome = co_await std::move(running);
    co_return outcome;
}

// The focus chain from the widget that has the focus now, Tab by Tab, until
// it comes back (at most 30 steps).
QList<QWidget *> tabChain()
{
    QList<QWidget *> chain;
    QWidget *first = QApplication::focusWidget();
    if (!first)
        return chain;
    chain.append(first);
    // Each Tab goes to the widget focused at that moment. Besides coming back to the start, the
    // walk ends when the focus is lost, when a Tab leaves it where it was, or when it enters a
    // loop that misses the first widget, since chain.contains catches the last two.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == first || chain.contains(now))
            break;
        chain.append(now);
    }
    return chain;
}

// The first step of the chain that goes against reading order: the next
// control must lie lower, or on the same line further along the direction of
// writing. Empty when every step reads in order.
QString readingOrderFault(const QList<QWidget *> &chain, bool rightToLeft)
{
    for (int i = 1; i < chain.size(); ++i) {
        const QWidget *a = chain.at(i - 1);
        const QWidget *b = chain.at(i);
        const QRect ra(a->mapToGlobal(QPoint(0, 0)), a->size());
        const QRect rb(b->mapToGlobal(QPoint(0, 0)), b->size());
        // The 2 pixels let stacked controls touch or overlap slightly. With a at top 100 and
        // height 40, its bottom is 139, so b counts as lower from top 137 on.
        const bool lower = rb.top() >= ra.bottom() - 2;
        // Any vertical overlap counts as one line, so controls of different heights in a row still
        // compare. If b starts at 120 beside that same a, it is not lower, and the centres decide:
        // larger x when writing runs left to right, smaller x when it runs right to left.
        const bool sameLine = rb.top() < ra.bottom() && ra.top() < rb.bottom();
        const bool further = rightToLeft ? rb.center().x() < ra.center().x() : rb.center().x() > ra.center().x();
        if (!lower && !(sameLine && further))
            return a->objectName() + " → " + b->objectName();
    }
    return {};
}

} // namespace

TEST(Keyboard, EscapeClosesEverySharedDialogAndSheetWithoutAnAnswer)
{
    TestApp app;
    TestWindow w(QSize(1024, 640));
    StandardDialogService dialogs;
    // A question answers with a plain bool, so refusing and dismissing look the same here: false
    // counts as no answer.
    std::function<bool(const bool &)> noBool = [](const bool &v) { return !v; };
    // Each entry opens its dialog and returns the pending task without waiting for it. The entries
    // are ordinary lambdas, not coroutines, so their captured references are used only during the
    // call itself.
    const struct {
        const char *what;
        std::function<QCoro::Task<void>(Answer *)> open;
    } cases[] = {
        {"a form of the pages",
         [&](Answer *out) {
             AppForm *form = threeFieldForm(&w.window);
             std::function<bool(const FormOutcome &)> cancelled = [](const FormOutcome &o) {
                 return o == FormOutcome::Cancelled;
             };
             return await<FormOutcome>(runKeyboardForm(form), out, cancelled);
         }},
        {"a question",
         [&](Answer *out) {
             ConfirmRequest ask;
             ask.title = QStringLiteral("Delete this payment?");
             ask.message = QStringLiteral("Remove TZS 5,000?");
             return await<bool>(dialogs.confirm(&w.window, ask), out, noBool);
         }},
        {"a form of the dialog service",
         [&](Answer *out) {
             FormRequest request;
             request.title = QStringLiteral("Rename");
             request.fields.push_back(FormFieldRequest{QStringLiteral("Name"), {}, {}, false, false, {}});
             std::function<bool(const std::optional<QStringList> &)> none = [](const auto &v) { return !v; };
             return await<std::optional<QStringList>>(dialogs.form(&w.window, request), out, none);
         }},
        {"a date picker",
         [&](Answer *out) {
             DatePickRequest request;
             request.initial = QDate(2026, 3, 1);
             std::function<bool(const std::optional<QDate> &)> none = [](const auto &v) { return !v; };
             return await<std::optional<QDate>>(dialogs.pickDate(&w.window, request), out, none);
         }},
        {"a sheet with the focus in its search field",
         [&](Answer *out) {
             auto *content = new QWidget();
             auto *column = new QVBoxLayout(content);
             auto *search = new QLineEdit(content);
             column->addWidget(search);
             std::function<bool(const QVariant &)> none = [](const QVariant &v) { return !v.isValid(); };
             QCoro::Task<void> task =
                 await<QVariant>(BottomSheet::open(&w.window, content, BottomSheetOptions()), out, none);
             // The sheet takes the focus itself as it opens, so that has to happen before the
             // focus is moved to the search field.
             processEvents();
             QApplication::setActiveWindow(&w.window);
             search->setFocus();
             return task;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer;
        // The record is declared before the task and so is destroyed after it.
        QCoro::Task<void> task = c.open(&answer);
        processEvents();
        // The key goes to whatever the dialog focused on opening; only the sheet entry chooses its
        // own widget.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
        processEvents();
        EXPECT_TRUE(answer.given);
        EXPECT_TRUE(answer.nothing);
        EXPECT_EQ(BottomSheet::openSheet(&w.window), nullptr);
        // Dialogs that are closed but not yet deleted are still found as children of the window,
        // so the check is on visibility rather than on absence.
        for (QDialog *dialog : w.window.findChildren<QDialog *>())
            EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString();
    }
}

TEST(Keyboard, TabWalksAFormInReadingOrderInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        TestApp app;
        TestWindow w(QSize(1024, 640));
        // As the application does for Arabic: dialogs are windows of their own
        // and take the application's direction.
        QGuiApplication::setLayoutDirection(direction);
        w.window.setLayoutDirection(direction);
        AppForm *form = threeFieldForm(&w.window);
        Answer answer;
        std::function<bool(const FormOutcome &)> cancelled = [](const FormOutcome &o) {
            return o == FormOutcome::Cancelled;
        };
        QCoro::Task<void> task = await<FormOutcome>(runKeyboardForm(form), &answer, cancelled);
        processEvents();
        // The walk starts at the first field, which is why its index in the chain must be 0.
        form->findChild<QLineEdit *>(QStringLiteral("expenseTitle"))->setFocus();
        processEvents();
        const QList<QWidget *> chain = tabChain();
        QStringList names;
        for (const QWidget *widget : chain)
            names << widget->objectName();
        // Every field is reached, in the order it was placed, then the actions.
        const qsizetype title = names.indexOf("expenseTitle");
        // A name that was not reached has index -1, so the comparisons below fail for a missing
        // field as well as for a misplaced one.
        const qsizetype amount = names.indexOf("expenseAmount");
        const qsizetype note = names.indexOf("expenseNote");
        EXPECT_TRUE(title == 0 && amount > title && note > amount) << names.join(", ").toStdString();
        EXPECT_TRUE(names.contains("dialogCancelButton")) << names.join(", ").toStdString();
        EXPECT_EQ(readingOrderFault(chain, direction == Qt::RightToLeft), QString());
        // Closing the form lets its coroutine finish while the record and the window still exist.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        processEvents();
        EXPECT_TRUE(answer.given);
    }
    // The direction belongs to the whole application, so without this the last pass could leave
    // later tests running right to left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(Keyboard, EscapeAndAltLeftCloseThePushedPageWhereverTheFocusIs)
{
    TestApp app;
    TestWindow w(QSize(800, 600));
    auto *column = new QVBoxLayout(&w.window);
    auto *first = new QPushButton(QStringLiteral("First page"));
    auto *stack = new PageStack(first, &w.window);
    column->addWidget(stack);
    // The focused widgets have their own use for some keys: a text field moves its cursor with
    // Left, for example. The page must close all the same. One stack serves all the cases, so each
    // must bring it back to depth 1 for the next.
    const struct {
        const char *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"a text field", Qt::Key_Escape, Qt::NoModifier},   {"a list", Qt::Key_Escape, Qt::NoModifier},
        {"a button", Qt::Key_Escape, Qt::NoModifier},       {"a text field", Qt::Key_Left, Qt::AltModifier},
        {"a list", Qt::Key_Left, Qt::AltModifier},          {"a button", Qt::Key_Left, Qt::AltModifier},
    };
    for (const auto &c : cases) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *edit = new QLineEdit(page);
        auto *list = new QListWidget(page);
        list->addItems({QStringLiteral("Rice"), QStringLiteral("Soap")});
        auto *button = new QPushButton(QStringLiteral("Save"), page);
        layout->addWidget(edit);
        layout->addWidget(list);
        layout->addWidget(button);
        bool closed = false;
        // The coroutine lambda takes parameters instead of captures. Parameters are copied into
        // the coroutine's frame, while captures would live in the temporary lambda, which is gone
        // by the time the page closes and the coroutine resumes.
        QCoro::Task<void> pushed = [](PageStack *stack, QWidget *page, bool *closed) -> QCoro::Task<void> {
            co_await stack->push(page);
            *closed = true;
        }(stack, page, &closed);
        processEvents();
        const QString focus = QString::fromLatin1(c.focus);
        // The casts give the branches a common pointer type; any name other than the list or the
        // button means the text field.
        QWidget *target = focus == QLatin1String("a list") ? static_cast<QWidget *>(list)
                        : focus == QLatin1String("a button") ? static_cast<QWidget *>(button) : edit;
        target->setFocus(Qt::TabFocusReason);
        processEvents();
        // The key is handed to the window, not to the target, so the way it travels through the
        // focused widget is tested too.
        pressKey(&w.window, c.key, c.modifiers);
        processEvents();
        // The flag is set only after the awaited push returns, so this shows that whoever pushed
        // the page is told of its closing, and the depth shows that the page left the stack.
        EXPECT_TRUE(closed) << c.focus << " " << c.key;
        EXPECT_EQ(stack->depth(), 1) << c.focus << " " << c.key;
    }
    // On the first page the keys close nothing.
    first->setFocus();
    // With the first page alone, depth 1 is the floor: both keys must leave it in place and
    // visible.
    pressKey(&w.window, Qt::Key_Escape);
    pressKey(&w.window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(first->isVisible());
}
