/*
 * GoogleTest cases work the things that can lie over a window: snack bars, bottom sheets, icon
 * glyphs and the dialogs behind DialogService. Cases about timing install a SnackBarHost with a
 * ManualClock and step that clock to just before and exactly onto a deadline. Cases that wait for
 * an answer start a small coroutine which awaits the overlay, stores the answer in a struct on the
 * test's stack and then sets its finished flag. In between, the test finds the open widget, sends
 * it clicks, keys or signals, and runs processEvents so the coroutine can resume before the struct
 * is read. The struct must therefore outlive the coroutine, which writes through a plain pointer.
 */
#include "core/ShownError.h"
#include "net/ApiError.h"
#include "UiTestSupport.h"

#include "support/FakeDialogService.h"
#include "support/FormFill.h"
#include "support/PlatformInput.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

#include <QCalendarWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivo;
using namespace kivo::test;

namespace {

// Filled by a coroutine that outlasts the call that started it. An invalid result can mean "still
// open" or "dismissed with nothing", so finished is what tells the two apart.
struct Outcome {
    bool finished = false;
    QVariant result;
};

// A QCoro::Task starts running at once, so the sheet is already open when this returns and the
// test can look it up on its next line. Options are taken by value so the coroutine frame keeps
// its own copy across the wait.
QCoro::Task<void> openSheet(QWidget *anchor, QWidget *content, BottomSheetOptions options, Outcome *out)
{
    out->result = co_await BottomSheet::open(anchor, content, options);
    // Set after the result is stored, so whoever sees finished as true can read the result.
    out->finished = true;
}

// Produces a failing task for runAction. The error travels as an exception_ptr so that one helper
// can throw every kind the tables need, even a plain int. Because this is a coroutine, the
// rethrown error is kept in the task and reaches whoever awaits it, not the caller of failAfter.
QCoro::Task<void> failAfter(Clock *clock, qint64 delayMs, std::exception_ptr error)
{
    // A delay of 0 skips the wait, so the task has already failed when it is handed over; a
    // positive delay leaves time to check the state before the failure.
    if (delayMs > 0)
        co_await clock->sleep(delayMs);
    std::rethrow_exception(error);
}

} // namespace

TEST(SnackBar, StaysForItsDurationAndTheNextOneWaitsItsTurn)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    auto *screen = new QLabel(&w.window);

    showSnackBar(screen, QStringLiteral("Saved"));
    // The first bar is still up, so this one waits. Its 6000 ms start when it appears, not when it
    // is asked for.
    showSnackBar(screen, QStringLiteral("Switched to Duka"), 6000);
    EXPECT_EQ(host->currentText(), QStringLiteral("Saved"));
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->findChild<QLabel *>(QStringLiteral("snackBarText"))->text(), QStringLiteral("Saved"));
    EXPECT_EQ(host->waitingCount(), 1);

    // A bar given no duration stays 4000 ms: at 3999 it is still there, and one more millisecond
    // brings the next. That one then leaves 6000 ms later, at 10000 on this clock.
    clock.advance(3999);
    EXPECT_EQ(host->currentText(), QStringLiteral("Saved"));
    clock.advance(1);
    EXPECT_EQ(host->currentText(), QStringLiteral("Switched to Duka"));
    EXPECT_EQ(host->waitingCount(), 0);

    clock.advance(5999);
    EXPECT_EQ(host->currentText(), QStringLiteral("Switched to Duka"));
    clock.advance(1);
    // With nothing left waiting, the text is emptied and the host hides itself.
    EXPECT_EQ(host->currentText(), QString());
    EXPECT_FALSE(host->isVisible());
}

TEST(SnackBar, ActionRunsAndClosesTheSnackBar)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    int undone = 0;
    SnackBar bar;
    bar.text = QStringLiteral("Item removed");
    bar.actionLabel = QStringLiteral("Undo");
    bar.onAction = [&undone] { ++undone; };
    host->showSnackBar(bar);
    // Queued behind the bar with the action, so that closing the first bar shows up as this text
    // taking its place.
    host->showText(QStringLiteral("Next"));

    auto *action = host->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(host->currentText(), QStringLiteral("Next"));
    // The same button serves bar after bar: "Next" has no action, so the button is hidden. The
    // pointer found before the click is still used here, so the host must not recreate the button
    // between bars.
    EXPECT_FALSE(action->isVisible());
}

TEST(SnackBar, FoundFromInsideADialogOfTheWindow)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    // Declared after the window, so it is destroyed first and leaves the window's child list;
    // otherwise the window would try to delete an object on the stack.
    QDialog dialog(&w.window);
    auto *inside = new QLabel(&dialog);
    // The lookup climbs from the label through the dialog to the window that owns the host. A
    // widget with no such window above it gets nullptr, so callers must allow for that.
    EXPECT_EQ(SnackBarHost::of(inside), host);
    QWidget stranger;
    EXPECT_EQ(SnackBarHost::of(&stranger), nullptr);
}

// A notice shown while a dialog covers the window is also shown in the
// dialog, at its top: never over the dialog's own buttons at its bottom.
TEST(SnackBar, ANoticeInADialogLeavesItsButtonsUncovered)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    QDialog dialog(&w.window);
    dialog.setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(&dialog);
    // The stretch pushes Close to the bottom edge, just where a bar placed at the bottom would
    // cover it.
    column->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), &dialog);
    column->addWidget(close);
    dialog.resize(500, 400);
    dialog.show();
    // Lets the layout place the button, since its geometry is compared further down.
    QCoreApplication::processEvents();
    SnackBar bar;
    bar.text = QStringLiteral("PDF saved to Documents");
    bar.floating = true;
    host->showSnackBar(bar);
    // The dialog's copy is itself a SnackBarHost, parented directly to the dialog. Searching
    // direct children only keeps the match to that one.
    SnackBarHost *copy = dialog.findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->currentText(), QStringLiteral("PDF saved to Documents"));
    EXPECT_TRUE(copy->isVisible());
    // Both rectangles are in the dialog's coordinates, so they can be compared without mapping.
    EXPECT_FALSE(copy->geometry().intersects(close->geometry()));
    // Said once: the window's own bar stays hidden while the dialog shows it.
    EXPECT_EQ(host->currentText(), QStringLiteral("PDF saved to Documents"));
    EXPECT_FALSE(host->isVisible());
    dialog.hide();
}

TEST(UserAction, FailureOfAnActionIsShownInTheSnackBar)
{
    // The error has a text of its own, "HTTP 422", as well as the server's detail in the body. The
    // table expects the detail to win.
    ApiError refused(ApiErrorKind::badResponse, ApiRequest(), QStringLiteral("HTTP 422"));
    refused.status = 422;
    refused.body = QJsonObject{{QStringLiteral("detail"), QStringLiteral("Name is taken")}};
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString expected;
    };
    // The rule for what a user gets to read: a server's detail and a ShownText appear word for
    // word, while any other error, whether a std::exception or a thrown int, becomes the general
    // sentence. The text "Server said no" of the runtime_error must not appear.
    const std::vector<Case> cases = {
        {"server refusal shows its detail", std::make_exception_ptr(refused), "Name is taken"},
        {"std exception", std::make_exception_ptr(std::runtime_error("Server said no")), "Something went wrong."},
        {"text in the language", std::make_exception_ptr(ShownText(QStringLiteral("Could not load tables"))),
         "Could not load tables"},
        {"anything else", std::make_exception_ptr(42), "Something went wrong."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        ManualClock clock;
        SnackBarHost *host = SnackBarHost::install(&w.window, clock);
        auto *button = new QPushButton(&w.window);
        runAction(button, failAfter(&clock, 500, c.error));
        // The action is still waiting on the clock here, so nothing may be shown yet; the failure
        // comes at 500 ms.
        EXPECT_EQ(host->currentText(), QString());
        clock.advance(500);
        EXPECT_EQ(host->currentText(), c.expected);
    }
}

TEST(SnackBar, AServersWordsShowAsPlainTextCutToAFewLines)
{
    // Joined with commas, these make one unbroken run of 98,889 characters; joined with newlines,
    // 10,000 lines. Both are far beyond what a bar can hold.
    QStringList items;
    for (int i = 0; i < 10000; ++i)
        items << QStringLiteral("item-%1").arg(i);
    // Takes a QJsonValue rather than a string so that a case can send a null detail, as the last
    // one does.
    const auto refusal = [](const QJsonValue &detail) {
        ApiError refused(ApiErrorKind::badResponse, ApiRequest(), QStringLiteral("Conflict"));
        refused.request.url = QStringLiteral("http://127.0.0.2/api/v1/sales");
        refused.status = 409;
        refused.body = QJsonObject{{QStringLiteral("detail"), detail}};
        return std::make_exception_ptr(refused);
    };
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString startsWith;
    };
    // Only the beginning is compared, because long texts are cut. With a null detail the bar falls
    // back to a sentence built around the status, here 409.
    const std::vector<Case> cases = {
        {"ten thousand items in one word", refusal(items.join(QLatin1Char(','))), QStringLiteral("item-0,item-1,")},
        {"ten thousand lines", refusal(items.join(QLatin1Char('\n'))), QStringLiteral("item-0\nitem-1\nitem-2")},
        {"markup", refusal(QStringLiteral("<b>Sold out</b><br><img src=x>")), QStringLiteral("<b>Sold out</b><br><img src=x>")},
        {"no words", refusal(QJsonValue::Null), QStringLiteral("The server did not accept the request (error 409).")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w(QSize(1024, 640));
        ManualClock clock;
        SnackBarHost *host = SnackBarHost::install(&w.window, clock);
        auto *button = new QPushButton(&w.window);
        runAction(button, failAfter(&clock, 0, c.error));
        clock.advance(0);
        auto *label = host->findChild<QLabel *>(QStringLiteral("snackBarText"));
        ASSERT_NE(label, nullptr);
        // Plain text keeps Qt from reading a server's markup as rich text: the tags show as typed
        // and the img is not loaded.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(host->currentText().startsWith(c.startsWith)) << host->currentText().left(80).toStdString();
        EXPECT_LE(host->currentText().size(), 250);
        // Two newlines at most means three lines at most, which is why the case with ten thousand
        // lines expects exactly item-0 to item-2 at its start. The limit of 250 characters is
        // separate and catches the text that has no line breaks.
        EXPECT_LE(host->currentText().count(QLatin1Char('\n')), 2);
        // The name of the error kind is internal and must not leak into what the user reads.
        EXPECT_FALSE(host->currentText().contains(QStringLiteral("badResponse")));
        // The bar stays a bar at the bottom of the window.
        EXPECT_LE(host->height(), 140);
        EXPECT_LE(host->width(), w.window.width());
        // A long word without spaces gives a label nowhere to wrap, so its wished width could
        // exceed the window even when the text is cut. This checks the hint as well as the host's
        // actual width.
        EXPECT_LE(label->sizeHint().width(), w.window.width());
    }
    // Blank space at both ends is trimmed, so trailing newlines do not make the bar taller.
    EXPECT_EQ(snackBarShownText(QStringLiteral("  Saved \n\n")), QStringLiteral("Saved"));
}

TEST(UserAction, FailureAfterTheScreenClosedShowsNothing)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    auto *screen = new QWidget(&w.window);
    runAction(screen, failAfter(&clock, 100, std::make_exception_ptr(std::runtime_error("late"))));
    // The widget goes while its action is still waiting. When the clock reaches 100 the task fails
    // with no screen left, and runAction must neither touch the deleted widget nor report to the
    // window.
    delete screen;
    clock.advance(100);
    EXPECT_EQ(host->currentText(), QString());
}

TEST(BottomSheet, ClosesWithTheContentsResultOrNothingWhenDismissed)
{
    enum class How { FromContent, TapOutside, Escape };
    // Three ways out, each with a fresh window: the content's own button gives a value, while a
    // tap outside the panel and Escape both give an invalid QVariant.
    for (const How how : {How::FromContent, How::TapOutside, How::Escape}) {
        SCOPED_TRACE(static_cast<int>(how));
        TestWindow w(QSize(600, 1000));
        auto *content = new QWidget();
        auto *column = new QVBoxLayout(content);
        auto *choose = new QPushButton(QStringLiteral("Mama Ntilie"), content);
        QObject::connect(choose, &QPushButton::clicked, choose,
                         [choose] { BottomSheet::close(choose, QStringLiteral("customer-7")); });
        column->addWidget(choose);

        BottomSheetOptions options;
        options.heightFraction = 0.72;
        Outcome out;
        auto task = openSheet(&w.window, content, options, &out);
        BottomSheet *sheet = BottomSheet::openSheet(&w.window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->geometry(), w.window.rect());
        // 0.72 of the window's 1000 pixels is 720. The sheet itself covers the whole window and
        // its panel sits at the bottom, leaving the top 280 rows as the outside area.
        EXPECT_EQ(sheet->panel()->height(), 720);
        EXPECT_EQ(sheet->panel()->geometry().bottom(), w.window.rect().bottom());
        EXPECT_FALSE(out.finished);

        if (how == How::FromContent)
            QTest::mouseClick(choose, Qt::LeftButton);
        else if (how == How::TapOutside)
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        processEvents();
        EXPECT_TRUE(out.finished);
        EXPECT_EQ(out.result, how == How::FromContent ? QVariant(QStringLiteral("customer-7")) : QVariant());
        // The window must be left with no open sheet, or the next lookup would find a finished
        // one.
        EXPECT_EQ(BottomSheet::openSheet(&w.window), nullptr);
    }
}

TEST(BottomSheet, BlocksTheWindowAndIgnoresOutsideTapsWhenNotDismissible)
{
    TestWindow w(QSize(600, 800));
    int underneath = 0;
    auto *button = new QPushButton(QStringLiteral("Under"), &w.window);
    button->setGeometry(0, 0, 200, 40);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&underneath] { ++underneath; });

    BottomSheetOptions options;
    options.dismissible = false;
    Outcome out;
    auto task = openSheet(&w.window, new QLabel(QStringLiteral("Busy")), options, &out);
    BottomSheet *sheet = BottomSheet::openSheet(&w.window);
    ASSERT_NE(sheet, nullptr);
    // QTest::mouseClick sends the event straight to the widget it is given, so clicking the button
    // itself would bypass the sheet and prove nothing. Asking the window which child lies on top
    // at (20, 20), inside the button's 200 by 40 area, gives the widget a real click would reach.
    QWidget *hit = w.window.childAt(QPoint(20, 20));
    EXPECT_NE(hit, button);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&w.window, QPoint(20, 20)));
    QTest::keyClick(sheet, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(underneath, 0);
    // Refusing to be dismissed only stops the user's taps and Escape; code can still close the
    // sheet. It also lets the waiting coroutine end while out is still alive.
    sheet->finish(QVariant());
    processEvents();
    EXPECT_TRUE(out.finished);
}

TEST(BottomSheet, CallerIsReleasedWhenTheWindowCloses)
{
    // Made on the heap instead of as a TestWindow so that it can be deleted while the sheet is
    // open.
    auto *window = new QWidget();
    window->resize(400, 600);
    window->show();
    Outcome out;
    auto task = openSheet(window, new QLabel(QStringLiteral("x")), {}, &out);
    delete window;
    processEvents();
    // Destroying the sheet along with its window must still resume the caller, with an invalid
    // result. Otherwise the awaiting coroutine would hang forever.
    EXPECT_TRUE(out.finished);
    EXPECT_FALSE(out.result.isValid());
}

TEST(Icons, NamesDrawAsOneGlyphOfTheIconFont)
{
    for (const char *name : {"calendar_today", "arrow_upward", "arrow_downward", "compare_arrows", "date_range"})
        EXPECT_TRUE(isMaterialIconName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(isMaterialIconName(QStringLiteral("no_such_icon_here")));
    EXPECT_FALSE(isMaterialIconName(QString()));

    // Counts pixels that are more than half opaque. Alpha is read rather than colour, because an
    // empty pixmap would be transparent and give 0; more than 20 shows that a glyph was really
    // drawn. The loops use the image's own size, which can differ from 24 on a scaled screen.
    const QImage image = materialIconPixmap(QStringLiteral("add"), 24, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20);
}

// ------------------------------------------------------------- dialog service

namespace {

// The value starts out empty, or false for a bool, which is also what a cancelled dialog gives.
// Finished is needed to know that the dialog answered at all.
template<typename T>
struct DialogAnswer {
    bool finished = false;
    T value{};
};

// This and the four helpers after it share one shape: find the service that belongs to the parent,
// await its answer, store it, then set finished. The request is taken by value because the
// coroutine goes on using it after the call has returned, when a caller's temporary would be gone.
QCoro::Task<void> askDate(QWidget *parent, DatePickRequest request, DialogAnswer<std::optional<QDate>> *out)
{
    out->value = co_await DialogService::of(parent).pickDate(parent, request);
    out->finished = true;
}

QCoro::Task<void> askRange(QWidget *parent, DateRangePickRequest request, DialogAnswer<std::optional<DateRange>> *out)
{
    out->value = co_await DialogService::of(parent).pickDateRange(parent, request);
    out->finished = true;
}

QCoro::Task<void> askForm(QWidget *parent, FormRequest request, DialogAnswer<std::optional<QStringList>> *out)
{
    out->value = co_await DialogService::of(parent).form(parent, request);
    out->finished = true;
}

// The answer is a plain bool, so refusing and closing the dialog both arrive as false.
QCoro::Task<void> askConfirm(QWidget *parent, ConfirmRequest request, DialogAnswer<bool> *out)
{
    out->value = co_await DialogService::of(parent).confirm(parent, request);
    out->finished = true;
}

QCoro::Task<void> askTime(QWidget *parent, TimePickRequest request, DialogAnswer<std::optional<QTime>> *out)
{
    out->value = co_await DialogService::of(parent).pickTime(parent, request);
    out->finished = true;
}

} // namespace

TEST(DialogService, ScriptedServiceOfTheWindowAnswersInOrder)
{
    TestWindow w;
    // Parented to the window, which is how the lookup from a widget inside that window reaches
    // this service in place of the standard one.
    auto *fake = new FakeDialogService(&w.window);
    auto *screen = new QWidget(&w.window);
    EXPECT_EQ(&DialogService::of(screen), fake);

    // One answer is scripted for two questions. The first takes it; the second finds none left and
    // gets an empty value, just as if the user had cancelled, yet both calls are recorded.
    fake->answerDateRange(DateRange{QDate(2024, 3, 3), QDate(2024, 3, 9)});
    DateRangePickRequest request;
    request.title = QStringLiteral("Custom period");
    DialogAnswer<std::optional<DateRange>> first;
    DialogAnswer<std::optional<DateRange>> second;
    auto t1 = askRange(screen, request, &first);
    auto t2 = askRange(screen, request, &second);
    processEvents();
    ASSERT_TRUE(first.finished && second.finished);
    EXPECT_EQ(first.value, (DateRange{QDate(2024, 3, 3), QDate(2024, 3, 9)}));
    EXPECT_FALSE(second.value.has_value());
    ASSERT_EQ(fake->calls.size(), 2u);
    EXPECT_EQ(fake->calls[0].kind, QStringLiteral("dateRange"));
    EXPECT_EQ(fake->calls[0].title, QStringLiteral("Custom period"));

    // While holding, the service keeps even a scripted answer back until release, so a test can
    // look at the screen while a question is open.
    fake->setHolding(true);
    fake->answerConfirm(true);
    DialogAnswer<bool> confirmed;
    auto t3 = askConfirm(screen, ConfirmRequest{QStringLiteral("Delete?"), {}, {}, {}, true}, &confirmed);
    processEvents();
    EXPECT_FALSE(confirmed.finished);
    fake->release();
    processEvents();
    EXPECT_TRUE(confirmed.finished);
    EXPECT_TRUE(confirmed.value);
}

TEST(DialogService, StandardDatePickerOpensWithoutBlockingAndGivesTheChosenDay)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        TestWindow w;
        auto *screen = new QWidget(&w.window);
        // With no scripted service in the window, the lookup gives the one that opens real
        // dialogs.
        EXPECT_NE(dynamic_cast<StandardDialogService *>(&DialogService::of(screen)), nullptr);

        DatePickRequest request;
        request.initial = QDate(2024, 3, 6);
        request.firstDate = QDate(2024, 1, 1);
        request.lastDate = QDate(2024, 12, 31);
        DialogAnswer<std::optional<QDate>> out;
        auto task = askDate(screen, request, &out);
        // The call returned while the dialog is open: nothing nested ran.
        auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("datePickerDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(out.finished);
        auto *calendar = child<QCalendarWidget>(dialog, QStringLiteral("datePickerCalendar"));
        EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 6));
        // The day is changed in both rounds, so the cancelled one shows that a selection is
        // dropped, rather than merely that nothing was selected.
        calendar->setSelectedDate(QDate(2024, 3, 9));
        QTest::mouseClick(child<QPushButton>(dialog, confirm ? QStringLiteral("dialogConfirmButton")
                                                             : QStringLiteral("dialogCancelButton")),
                          Qt::LeftButton);
        processEvents();
        EXPECT_TRUE(out.finished);
        EXPECT_EQ(out.value, confirm ? std::optional<QDate>(QDate(2024, 3, 9)) : std::nullopt);
        // Once answered, the dialog must be gone from the window, or a later search by name could
        // find the old one.
        EXPECT_EQ(w.window.findChild<QDialog *>(QStringLiteral("datePickerDialog")), nullptr);
    }
}

TEST(DialogService, StandardRangePickerTakesFirstAndLastDay)
{
    TestWindow w;
    DialogAnswer<std::optional<DateRange>> out;
    auto task = askRange(&w.window, DateRangePickRequest{}, &out);
    auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("dateRangePickerDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *calendar = child<QCalendarWidget>(dialog, QStringLiteral("dateRangeCalendar"));
    auto *ok = child<QPushButton>(dialog, QStringLiteral("dialogConfirmButton"));
    auto *label = child<QLabel>(dialog, QStringLiteral("dateRangeLabel"));
    // The range cannot be confirmed until it has both ends.
    EXPECT_FALSE(ok->isEnabled());

    // Signals are sent directly, so the test does not depend on where the calendar draws its
    // cells. The 9th becomes the first day; the 3rd is earlier, so it replaces it instead of
    // closing the range; the next 9th completes 3 to 9 March.
    Q_EMIT calendar->clicked(QDate(2024, 3, 9));
    Q_EMIT calendar->clicked(QDate(2024, 3, 3)); // before the first: starts again from it
    EXPECT_FALSE(ok->isEnabled());
    Q_EMIT calendar->clicked(QDate(2024, 3, 9));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("3 Mar 2024 – 9 Mar 2024"));
    QTest::mouseClick(ok, Qt::LeftButton);
    processEvents();
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.value, (DateRange{QDate(2024, 3, 3), QDate(2024, 3, 9)}));
}

TEST(DialogService, StandardFormTimeAndConfirmDialogsAnswer)
{
    TestWindow w;
    FormRequest request;
    request.title = QStringLiteral("Forgot password");
    request.fields = {FormFieldRequest{QStringLiteral("Email or phone"), QStringLiteral("a@b.co"), {}, false, false, {}},
                      FormFieldRequest{QStringLiteral("Note"), {}, {}, true, false, {}}};
    DialogAnswer<std::optional<QStringList>> form;
    auto t1 = askForm(&w.window, request, &form);
    auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("formDialog"));
    ASSERT_NE(dialog, nullptr);
    // Fields are named by their position in the request, counting from 0, and open with the value
    // the request gave them.
    auto *email = child<QLineEdit>(dialog, QStringLiteral("formField0"));
    EXPECT_EQ(email->text(), QStringLiteral("a@b.co"));
    email->setText(QStringLiteral("asha@duka.tz"));
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("dialogConfirmButton")), Qt::LeftButton);
    processEvents();
    ASSERT_TRUE(form.finished);
    // The answer has one entry per field in request order. The untouched note comes back as an
    // empty string, so positions stay fixed.
    EXPECT_EQ(form.value, (QStringList{QStringLiteral("asha@duka.tz"), QString()}));

    DialogAnswer<std::optional<QTime>> time;
    auto t2 = askTime(&w.window, TimePickRequest{{}, QTime(9, 30)}, &time);
    auto *timeDialog = w.window.findChild<QDialog *>(QStringLiteral("timePickerDialog"));
    ASSERT_NE(timeDialog, nullptr);
    child<QTimeEdit>(timeDialog, QStringLiteral("timePickerEdit"))->setTime(QTime(14, 5));
    QTest::mouseClick(child<QPushButton>(timeDialog, QStringLiteral("dialogConfirmButton")), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(time.value, std::optional<QTime>(QTime(14, 5)));

    DialogAnswer<bool> confirmed;
    // Starts as true so that the false at the end proves the rejected dialog wrote its answer; the
    // default false would prove nothing.
    confirmed.value = true;
    auto t3 = askConfirm(&w.window, ConfirmRequest{QStringLiteral("Remove?"), QStringLiteral("It goes."), {}, {}, false}, &confirmed);
    auto *confirmDialog = w.window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
    ASSERT_NE(confirmDialog, nullptr);
    EXPECT_EQ(child<QLabel>(confirmDialog, QStringLiteral("confirmMessage"))->text(), QStringLiteral("It goes."));
    confirmDialog->reject(); // Escape or the window's close button
    processEvents();
    EXPECT_TRUE(confirmed.finished);
    EXPECT_FALSE(confirmed.value);
}

// A destructive confirm opens on its safe choice: its first Enter (or
// Space) cancels; a plain question's Enter confirms.
TEST(DialogService, ADestructiveConfirmsFirstEnterDoesNothingDestructive)
{
    struct Case {
        const char *name;
        bool destructive;
        Qt::Key key;
        bool confirmed;
    };
    // Both keys are tried because they can take different routes in Qt: Space presses the focused
    // button, while Enter can also trigger a dialog's default button. Both must end at Cancel for
    // a destructive question.
    const Case cases[] = {
        {"Clear unpaid, Enter", true, Qt::Key_Return, false},
        {"Clear unpaid, Space", true, Qt::Key_Space, false},
        {"a plain question, Enter", false, Qt::Key_Return, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        DialogAnswer<bool> answer;
        auto task = askConfirm(&w.window,
                               ConfirmRequest{QStringLiteral("Clear unpaid balance?"), QStringLiteral("Clear 12,000 for Table 9?"),
                                              QStringLiteral("Clear unpaid"), QStringLiteral("Cancel"), c.destructive},
                               &answer);
        // Pending events run first, so the dialog has its focus before it is checked and the key
        // is sent.
        processEvents();
        auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        if (c.destructive) {
            EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(dialog, QStringLiteral("dialogCancelButton")));
        }
        pressKey(dialog, c.key);
        processEvents();
        ASSERT_TRUE(answer.finished);
        EXPECT_EQ(answer.value, c.confirmed);
    }
}

TEST(DialogService, StandardFormKeepsItsDialogOpenWhileItsCheckRefuses)
{
    TestWindow w;
    FormRequest request;
    request.title = QStringLiteral("Contact");
    // The second field sets the fourth value to true and is edited in a QPlainTextEdit, which the
    // typing further down relies on.
    request.fields = {FormFieldRequest{QStringLiteral("Subject"), {}, {}, false, false, {}},
                      FormFieldRequest{QStringLiteral("Message"), {}, {}, true, false, {}}};
    int checks = 0;
    // "x" as subject is refused for the whole form; a message under 3
    // characters is refused under the message.
    request.check = [&checks](const QStringList &values) -> std::optional<FormRefusal> {
        ++checks;
        if (values.value(0) == QStringLiteral("x"))
            return FormRefusal{-1, QStringLiteral("Not that subject")};
        if (values.value(1).trimmed().size() < 3)
            return FormRefusal{1, QStringLiteral("Write a little more")};
        return std::nullopt;
    };
    DialogAnswer<std::optional<QStringList>> form;
    auto task = askForm(&w.window, request, &form);
    auto *dialog = w.window.findChild<QDialog *>(QStringLiteral("formDialog"));
    ASSERT_NE(dialog, nullptr);

    // This fills the named fields and confirms the form, which is why the check has run once
    // afterwards. "no" has 2 characters, fewer than 3, so the refusal goes to field 1.
    typeIntoDialog(dialog, {{QStringLiteral("formField0"), QStringLiteral("Printer")},
                            {QStringLiteral("formField1"), QStringLiteral("no")}});
    processEvents();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(form.finished);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialogFieldError(dialog, QStringLiteral("formField1")), QStringLiteral("Write a little more"));
    EXPECT_EQ(dialogFieldError(dialog, QStringLiteral("formField0")), QString());
    // A refusal must not cost the user what was typed: both fields keep their text.
    EXPECT_EQ(dialogFieldText(dialog, QStringLiteral("formField0")), QStringLiteral("Printer"));
    EXPECT_EQ(dialogFieldText(dialog, QStringLiteral("formField1")), QStringLiteral("no"));
    EXPECT_FALSE(child<QLabel>(dialog, QStringLiteral("formErrorLine"))->isVisibleTo(dialog));
    // Typing into the field clears its refusal.
    QTest::keyClicks(child<QPlainTextEdit>(dialog, QStringLiteral("formField1")), QStringLiteral("pe"));
    EXPECT_EQ(dialogFieldError(dialog, QStringLiteral("formField1")), QString());

    // Only the subject is replaced. The message is now "no" plus "pe", so "nope" with 4 characters
    // passes, and the refusal that follows comes from the subject alone.
    typeIntoDialog(dialog, {{QStringLiteral("formField0"), QStringLiteral("x")}});
    processEvents();
    EXPECT_FALSE(form.finished);
    auto *line = child<QLabel>(dialog, QStringLiteral("formErrorLine"));
    EXPECT_TRUE(line->isVisibleTo(dialog));
    EXPECT_EQ(line->text(), QStringLiteral("Not that subject"));

    // With the subject put right and the message left alone, the check accepts and the same dialog
    // finally answers.
    typeIntoDialog(dialog, {{QStringLiteral("formField0"), QStringLiteral("Printer")}});
    processEvents();
    ASSERT_TRUE(form.finished);
    EXPECT_EQ(form.value, (QStringList{QStringLiteral("Printer"), QStringLiteral("nope")}));
}

TEST(DialogService, CallerIsReleasedWhenTheDialogsParentGoesAway)
{
    TestWindow w;
    auto *screen = new QWidget(&w.window);
    DialogAnswer<std::optional<QDate>> out;
    auto task = askDate(screen, DatePickRequest{}, &out);
    // Only the widget that asked is deleted; the window stays. The waiting caller must still
    // resume, with an empty date, rather than stay suspended for good.
    delete screen;
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_FALSE(out.value.has_value());
}

TEST(AppFormDialog, ResultComesFromTheActionThatClosesIt)
{
    TestWindow w;
    auto *content = new QLineEdit();
    auto *dialog = new AppFormDialog(QStringLiteral("New customer"), QStringLiteral("person_add"), content, &w.window);
    dialog->addCancelAction(QStringLiteral("Cancel"));
    QPushButton *save = dialog->addConfirmAction(QStringLiteral("Save"));
    // The confirm button closes nothing by itself here: the connected code passes the result to
    // finish. With the dialog as context, the connection ends when the dialog does.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, content] { dialog->finish(content->text()); });

    Outcome out;
    // Pointers come in as parameters, not captures. A coroutine keeps its parameters in its frame,
    // while captures live in the lambda object and would be lost if that went first.
    auto run = [](AppFormDialog *d, Outcome *o) -> QCoro::Task<void> {
        o->result = co_await d->run();
        o->finished = true;
    };
    auto task = run(dialog, &out);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog fixes the width of its content, so a line edit does not keep its own narrower
    // default.
    EXPECT_EQ(content->width(), 440);
    QTest::keyClicks(content, QStringLiteral("Asha"));
    QTest::mouseClick(save, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.result, QVariant(QStringLiteral("Asha")));
}

// A notice shown while a dialog covers the window ("PDF saved" from a
// receipt) is shown in the dialog too, where it can be read; the window
// keeps it for when the dialog closes.
TEST(SnackBar, ANoticeShownUnderAnOpenDialogIsShownInTheDialog)
{
    TestWindow w;
    ManualClock clock;
    SnackBarHost *host = SnackBarHost::install(&w.window, clock);
    auto *dialog = new QDialog(&w.window);
    dialog->setMinimumSize(500, 400);
    // Unlike exec, open returns at once and starts no nested event loop, so the test can go on
    // while the dialog covers the window.
    dialog->open();
    processEvents();
    ASSERT_TRUE(dialog->isVisible());

    showSnackBar(&w.window, QStringLiteral("PDF saved"));
    auto *inDialog = dialog->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(inDialog, nullptr);
    EXPECT_EQ(inDialog->currentText(), QStringLiteral("PDF saved"));
    EXPECT_TRUE(inDialog->isVisible());
    EXPECT_TRUE(dialog->rect().contains(inDialog->geometry()));
    EXPECT_EQ(host->currentText(), QStringLiteral("PDF saved"));
    // What the dialog's own widgets say still goes to the window's host.
    EXPECT_EQ(SnackBarHost::of(inDialog), host);

    // An action runs once: its bar stays in the window.
    clock.advance(5000);
    SnackBar undo;
    undo.text = QStringLiteral("Deleted");
    undo.actionLabel = QStringLiteral("Undo");
    undo.onAction = [] {};
    showSnackBar(&w.window, undo);
    EXPECT_EQ(inDialog->currentText(), QString());
    EXPECT_EQ(host->currentText(), QStringLiteral("Deleted"));

    // Closing and deleting the dialog must leave the window's own bar as it was, its action still
    // on offer.
    dialog->reject();
    delete dialog;
    processEvents();
    EXPECT_EQ(host->currentText(), QStringLiteral("Deleted"));
}
