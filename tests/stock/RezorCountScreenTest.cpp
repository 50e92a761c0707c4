// The stock count page on the scripted transport: saving progress,
// finishing, the confirmation, failures and what the user typed.

#include "features/stock/RezorCountScreen.h"

#include "features/stock/RezorScreen.h"
#include "features/stock/StockWidgets.h"
#include "net/ApiTypes.h"
#include "support/ScreenFixture.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// Progress saves are PUT to this path and a page refresh is a GET of it. The id at its end has to
// stay the one countRecord() gives, or the scripted answers would no longer match what the page
// asks for.
const QString kCount = QStringLiteral("/api/v1/rezor-counts/rc_1");
const QString kComplete = QStringLiteral("/api/v1/rezor-counts/rc_1/complete");

// One line of a count as the server sends it. A null counted quantity means that nobody has
// counted the product yet, which is different from a counted 0. The SKU is made from the name, so
// "Soap" gets "SOAP".
QJsonObject line(const char *id, const char *name, double system, const QJsonValue &counted = QJsonValue::Null)
{
    return QJsonObject{{"product_id", id}, {"product_name", name}, {"sku", QString::fromLatin1(name).toUpper()},
                       {"system_quantity", system}, {"counted_quantity", counted}};
}

// The total follows the items, but counted_products is written as 0 even when the items carry
// counts. A test that expects another progress text has to insert its own number into the record.
QJsonObject countRecord(const QJsonArray &items, const char *status = "open")
{
    return QJsonObject{{"id", "rc_1"}, {"status", status}, {"period_start", "2024-03-06T07:30:00Z"},
                       {"counted_products", 0}, {"total_products", items.size()}, {"items", items}};
}

// The order matters: tests replace lines by position (items[0] is Soap) and open the editor of row
// 1 expecting p2.
QJsonArray threeLines()
{
    return QJsonArray{line("p1", "Soap", 10), line("p2", "Rice", 4), line("p3", "Oil", 7)};
}

// The page's result is kept in shared memory: the push may end after the
// fixture that started it is gone (its stack torn down with the window).
QCoro::Task<void> pushPage(PageStack *stack, QWidget *page, std::shared_ptr<QVariant> result)
{
    *result = co_await stack->push(page);
}

// Puts a count page on a stack above a blank root page, the way the app would open it. The push
// ends when the page closes, so it has to run in the background; waiting for it here would never
// reach the test body.
struct CountFixture {
    explicit CountFixture(const QJsonObject &record = countRecord(threeLines()))
    {
        stack = f.show(new PageStack(new QWidget));
        screen = new RezorCountScreen(f.state(), record);
        runInBackground(stack, pushPage(stack, screen, result), "count page");
        // Lets the push take place, so that the page is on the stack before a test clicks or reads
        // anything.
        f.settle();
    }
    // Depth 1 is the blank root and depth 2 the count page over it, so a closed count page makes
    // this false.
    bool open() const { return stack->depth() == 2; }
    // The body of the latest progress save. With no save sent it gives an empty object, so a
    // comparison fails normally instead of reading the last element of an empty list.
    QJsonObject sentProgress()
    {
        const auto puts = f.http().requestsTo("PUT", kCount);
        return puts.empty() ? QJsonObject() : QJsonDocument::fromJson(puts.back().body).object();
    }

    // Declared first and so destroyed last, after the other members. The two pointers below own
    // nothing.
    ScreenFixture f;
    PageStack *stack = nullptr;
    RezorCountScreen *screen = nullptr;
    // Holds an invalid QVariant until the push ends, which reads as empty text. The coroutine has
    // its own share of it.
    std::shared_ptr<QVariant> result = std::make_shared<QVariant>();
};

} // namespace

TEST(RezorCountScreen, ShowsWhenTheCountBeganAndHowFarItGot)
{
    CountFixture c;
    // The tests run in Africa/Dar_es_Salaam (UTC+03:00).
    EXPECT_EQ(c.f.textOf("rezorCountSince"), "Checking activity from 6 Mar 2024, 10:30 until now.");
    // Built from the record's 0 counted and its three items.
    EXPECT_EQ(c.f.textOf("rezorCountProgress"), "0 of 3 products counted");
    EXPECT_TRUE(c.f.shows("rezorSaveProgressButton"));
    EXPECT_TRUE(c.f.shows("rezorFinishCountButton"));
}

// Line p2 starts at 4 and is scanned twice, so its typed count has to end at 6: a scan adds to
// what was typed and does not replace it.
TEST(RezorCountScreen, EachItemAHandheldScannerReadsCountsOneMore)
{
    CountFixture c;
    // The count's lines carry no barcode, so a scanned code has to be looked up among the
    // products. Only Rice is listed here, which makes any other code unknown.
    c.f.http().on("GET", "/api/v1/products",
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "p2"}, {"name", "Rice"}, {"barcode", "6200000000028"}}}));
    c.screen->setCountText("p2", "4");
    auto *field = c.f.find<QLineEdit>("rezorCountScanField");
    // Plays a scanner: each key comes 8 ms after the one before on the test clock, and Return ends
    // the code. The clock has to be moved by hand, since the speed of the keys is what sets a scan
    // apart from a person typing.
    const auto scan = [&](const QString &code) {
        for (const QChar ch : code) {
            c.f.clock().setNow(c.f.clock().now().addMSecs(8));
            QTest::keyClick(field, ch.toLatin1());
        }
        c.f.clock().setNow(c.f.clock().now().addMSecs(8));
        QTest::keyClick(field, Qt::Key_Return);
        c.f.settle();
    };
    // The same barcode with a leading zero, 14 digits against the stored 13, still has to find
    // Rice.
    scan("06200000000028");
    scan("6200000000028");
    EXPECT_EQ(c.screen->countModel()->typedFor("p2"), "6");
    // The field is emptied after a scan, or the next code would be appended to the last one.
    EXPECT_EQ(field->text(), "");

    // An unknown code is named in the message and must not be counted on some other line.
    scan("99999999");
    EXPECT_EQ(c.f.snackText(), "No product found for scanned code 99999999");
    EXPECT_EQ(c.screen->countModel()->typedFor("p1"), "");
}

// Text of nothing but spaces is no entry, so there is no line to send and the button makes neither
// a request nor a message.
TEST(RezorCountScreen, SavingWithNothingEnteredSendsNothing)
{
    CountFixture c;
    c.screen->setCountText("p2", "   ");
    c.f.click("rezorSaveProgressButton");
    EXPECT_TRUE(c.f.http().requests().empty());
    EXPECT_EQ(c.f.snackText(), "");
}

// Text that is no number still counts as entered and goes out as 0, while the untouched p2 is left
// out of the body. The lines are typed p3 first and expected p1 first, which shows that the order
// comes from the count and not from the typing.
TEST(RezorCountScreen, SavingSendsTheEnteredLinesInOrderAndKeepsTheTyping)
{
    CountFixture c;
    c.screen->setCountText("p3", "6");
    c.screen->setCountText("p1", "abc");
    QJsonArray saved = threeLines();
    saved[0] = line("p1", "Soap", 10, 0);
    saved[2] = line("p3", "Oil", 7, 6);
    QJsonObject answer = countRecord(saved);
    // countRecord() wrote 0 here, so the 2 that the progress text is to show after the save has to
    // be set by hand.
    answer.insert("counted_products", 2);
    c.f.http().on("PUT", kCount, FakeAnswer::json(200, answer));
    c.f.click("rezorSaveProgressButton");
    EXPECT_EQ(c.sentProgress(), (QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", "p1"}, {"counted_quantity", 0}},
                                                                   QJsonObject{{"product_id", "p3"}, {"counted_quantity", 6}}}}}));
    EXPECT_EQ(c.f.snackText(), "Stock count progress saved.");
    EXPECT_EQ(c.f.textOf("rezorCountProgress"), "2 of 3 products counted");
    EXPECT_EQ(c.screen->countModel()->typedFor("p1"), "abc"); // the answer does not overwrite the typing
}

// Typing goes through the real editor of the list here, not through setCountText(). Return is
// never pressed: the text has to be in the model while the editor is still open, or a click on a
// button could miss the last count.
TEST(RezorCountScreen, TheInputOfALineTakesTheTyping)
{
    CountFixture c;
    QListView *view = c.screen->listView();
    // Row 1 is p2, the second of threeLines().
    view->edit(view->model()->index(1, 0));
    c.f.settle();
    auto *input = c.f.find<QLineEdit>("rezorCountInput");
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input, "4.5");
    c.f.settle();
    EXPECT_EQ(c.screen->countModel()->typedFor("p2"), "4.5");
    // "4.5" is sent as a number, so parts of a unit can be counted.
    EXPECT_EQ(c.screen->enteredLines(), (QJsonArray{QJsonObject{{"product_id", "p2"}, {"counted_quantity", 4.5}}}));
}

// With p2 left empty, finishing stops before its first step: nothing is saved and no question is
// asked. The message gives the number of lines in the count (3), not the number still missing (1).
TEST(RezorCountScreen, FinishingNeedsEveryLineCounted)
{
    CountFixture c;
    c.screen->setCountText("p1", "10");
    c.screen->setCountText("p3", "7");
    c.f.click("rezorFinishCountButton");
    EXPECT_EQ(c.f.snackText(), "Enter the physical count for all 3 products first.");
    EXPECT_TRUE(c.f.http().requests().empty());
    EXPECT_TRUE(c.f.dialogs->calls.empty());
}

// Finishing saves the progress first and asks afterwards, so someone who answers "Continue
// Checking" already has all three counts on the server.
TEST(RezorCountScreen, ContinueCheckingLeavesTheCountOpenWithProgressSaved)
{
    CountFixture c;
    for (const char *id : {"p1", "p2", "p3"})
        c.screen->setCountText(id, "5");
    c.f.http().on("PUT", kCount, FakeAnswer::json(200, countRecord(threeLines())));
    // The answer is scripted before the click because the question comes up while the click is
    // being handled.
    c.f.dialogs->answerConfirm(false);
    c.f.click("rezorFinishCountButton");
    EXPECT_EQ(c.sentProgress().value("items").toArray().size(), 3);
    ASSERT_EQ(c.f.dialogs->calls.size(), 1u);
    EXPECT_EQ(c.f.dialogs->lastConfirm.title, "Finish Stock Count?");
    EXPECT_EQ(c.f.dialogs->lastConfirm.cancelLabel, "Continue Checking");
    EXPECT_TRUE(c.f.http().requestsTo("POST", kComplete).empty());
    EXPECT_EQ(c.f.snackText(), ""); // saved quietly
    EXPECT_TRUE(c.open());
    // The button was in use by the finish action and has to be usable again for the next try.
    EXPECT_TRUE(c.f.find<QPushButton>("rezorFinishCountButton")->isEnabled());
}

// With no items there is no line left uncounted and none to save, so finishing skips the PUT and
// goes on to the question and the completion.
TEST(RezorCountScreen, ACountWithoutItemsGoesStraightToTheConfirmation)
{
    CountFixture c(countRecord(QJsonArray()));
    c.f.http().on("POST", kComplete, FakeAnswer::json(200, countRecord(QJsonArray(), "completed")));
    c.f.dialogs->answerConfirm(true);
    c.f.click("rezorFinishCountButton");
    EXPECT_TRUE(c.f.http().requestsTo("PUT", kCount).empty());
    EXPECT_EQ(c.f.http().requestsTo("POST", kComplete).size(), 1u);
    EXPECT_EQ(c.f.snackText(), "Stock count completed and inventory corrected.");
    EXPECT_FALSE(c.open());
    // The page closes with this result, which the fixture receives from the push.
    EXPECT_EQ(c.result->toString(), kRezorCountCompletedResult);
}

// The server's detail is the message shown. The typed counts stay in the page, because after a
// failed save it holds the only copy of them.
TEST(RezorCountScreen, AFailedSaveSaysWhyAndKeepsTheCounts)
{
    CountFixture c;
    c.screen->setCountText("p1", "9");
    c.f.http().on("PUT", kCount, FakeAnswer::json(500, QJsonObject{{"detail", "The count is locked"}}));
    c.f.click("rezorSaveProgressButton");
    EXPECT_EQ(c.f.snackText(), "The count is locked");
    EXPECT_EQ(c.screen->countModel()->typedFor("p1"), "9");
    EXPECT_TRUE(c.f.find<QPushButton>("rezorSaveProgressButton")->isEnabled());

    // Finishing stops at the failed save: no confirmation, no completion.
    for (const char *id : {"p2", "p3"})
        c.screen->setCountText(id, "1");
    // Lets the first message run out, so that the same text below can only come from the second
    // failure.
    c.f.advance(5000);
    c.f.click("rezorFinishCountButton");
    EXPECT_EQ(c.f.snackText(), "The count is locked");
    EXPECT_TRUE(c.f.dialogs->calls.empty());
    EXPECT_TRUE(c.open());
}

// A progress save that the server holds for the owner's approval changed
// nothing: it is told as held, never as saved, and finishing stops there.
TEST(RezorCountScreen, AProgressSaveHeldForApprovalIsToldAsHeld)
{
    // Both buttons start with the same save, so both have to treat the held answer alike.
    for (const char *button : {"rezorSaveProgressButton", "rezorFinishCountButton"}) {
        SCOPED_TRACE(button);
        CountFixture c;
        for (const char *id : {"p1", "p2", "p3"})
            c.screen->setCountText(id, "4");
        c.f.http().on("PUT", kCount,
                      FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Sent to the owner"}}));
        // Scripted as a yes, so that a question asked by mistake would go on to the completion and
        // show up in the checks below.
        c.f.dialogs->answerConfirm(true);
        c.f.click(QString::fromLatin1(button));
        EXPECT_EQ(c.f.http().requestsTo("PUT", kCount).size(), 1u);
        EXPECT_EQ(c.f.snackText(), "Sent to the owner");
        EXPECT_TRUE(c.f.dialogs->calls.empty());
        EXPECT_TRUE(c.f.http().requestsTo("POST", kComplete).empty());
        EXPECT_TRUE(c.open());
        EXPECT_EQ(c.screen->countModel()->typedFor("p1"), "4");
        EXPECT_TRUE(c.f.find<QPushButton>("rezorSaveProgressButton")->isEnabled());
    }
}

// The save succeeds in each case and only the completion fails. The server's detail is shown where
// there is one; an answer without it and a refused connection both get the page's own text.
TEST(RezorCountScreen, AFailedCompletionKeepsThePageOpen)
{
    const struct {
        FakeAnswer answer;
        const char *snack;
    } cases[] = {{FakeAnswer::json(409, QJsonObject{{"detail", "Counts changed meanwhile"}}), "Counts changed meanwhile"},
                 {FakeAnswer::json(500, QJsonObject()), "Could not complete the count."},
                 {FakeAnswer::fail(FakeFailure::refused), "Could not complete the count."}};
    for (const auto &k : cases) {
        CountFixture c;
        for (const char *id : {"p1", "p2", "p3"})
            c.screen->setCountText(id, "2");
        c.f.http().on("PUT", kCount, FakeAnswer::json(200, countRecord(threeLines())));
        c.f.http().on("POST", kComplete, k.answer);
        c.f.dialogs->answerConfirm(true);
        c.f.click("rezorFinishCountButton");
        EXPECT_EQ(c.f.snackText(), k.snack);
        EXPECT_TRUE(c.open());
        EXPECT_TRUE(c.f.find<QPushButton>("rezorFinishCountButton")->isEnabled());
        EXPECT_TRUE(c.f.find<QPushButton>("rezorSaveProgressButton")->isEnabled());
    }
}

// Goes through the stock page, because reloading the products is the work of the page under the
// count. A held completion has changed no stock yet, so the count closes and the list is not read
// again.
TEST(RezorCountScreen, ACompletionHeldForApprovalClosesWithoutReloadingTheStock)
{
    ScreenFixture f;
    f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Soap"}, {"rezor", 10}}}));
    f.http().on("POST", "/api/v1/rezor-counts", FakeAnswer::json(201, countRecord(QJsonArray{line("p1", "Soap", 10)})));
    f.http().on("PUT", kCount, FakeAnswer::json(200, countRecord(QJsonArray{line("p1", "Soap", 10, 8)})));
    f.http().on("POST", kComplete,
                FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Sent to the owner"}}).after(500));
    auto *page = new RezorScreen(f.state());
    auto *stack = f.show(new PageStack(page));
    f.settle();
    f.click("rezorCountButton");
    // The stock page creates the count page itself, so the test has to look it up in the stack.
    auto *screen = stack->findChild<RezorCountScreen *>();
    ASSERT_NE(screen, nullptr);
    screen->setCountText("p1", "8");
    f.dialogs->answerConfirm(true);
    f.click("rezorFinishCountButton");
    // The progress is saved (the page under the count follows that write);
    // the completion's held answer reads nothing more.
    ASSERT_EQ(f.http().requestsTo("POST", kComplete).size(), 1u);
    // Taken after the save has had its own effect on the list, so a later rise could only come
    // from the completion.
    const std::size_t loads = f.http().requestsTo("GET", "/api/v1/products").size();
    f.advance(500);
    EXPECT_EQ(f.snackText(), "Sent to the owner");
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(f.http().requestsTo("GET", "/api/v1/products").size(), loads);
}

// The refreshed record has 99 for p1 while the user has typed 7: the typing wins in the field, and
// the progress text follows the server's 2.
TEST(RezorCountScreen, ARefreshTakesTheServersRecordAndKeepsTheTyping)
{
    CountFixture c;
    c.screen->setCountText("p1", "7");
    QJsonArray items = threeLines();
    items[0] = line("p1", "Soap", 10, 99);
    items[1] = line("p2", "Rice", 4, 3);
    QJsonObject fresh = countRecord(items);
    fresh.insert("counted_products", 2);
    c.f.http().on("GET", kCount, FakeAnswer::json(200, fresh));
    c.f.click("pageRefresh");
    EXPECT_EQ(c.f.textOf("rezorCountProgress"), "2 of 3 products counted");
    EXPECT_EQ(c.screen->countModel()->typedFor("p1"), "7");
    // A line with neither typing nor a server count stays empty and does not become 0.
    EXPECT_EQ(c.screen->countModel()->typedFor("p3"), "");
}

// Such a record hides the bar with the save and finish buttons and makes the rows uneditable. The
// row shows the counted 9, not the system quantity of 10.
TEST(RezorCountScreen, ACompletedCountIsReadOnly)
{
    CountFixture c(countRecord(QJsonArray{line("p1", "Soap", 10, 9)}, "completed"));
    EXPECT_FALSE(c.f.shows("rezorCountBottomBar"));
    const QModelIndex index = c.screen->listView()->model()->index(0, 0);
    EXPECT_FALSE(index.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(index.data().toString(), "9");
}
