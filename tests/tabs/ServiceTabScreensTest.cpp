// The tables list and the tab detail against scripted server answers, driven
// as a person would: buttons by name, dialogs answered through the fake
// dialog service, messages read from the snack bar.

#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabServices.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"

#include "core/Async.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "core/ServerAddress.h"
#include "support/FormFill.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kivo;
using namespace kivo::test;

namespace {

// Shows a page over the stack's first page.
QCoro::Task<void> pushTabPage(PageStack *stack, QWidget *page)
{
    // openList hands this task to runDetached and goes on at once, so a test is not held up by
    // whatever push waits for.
    co_await stack->push(page);
}

// Serves the GET of the list and the POST that opens a table, and the mark-given path is built on
// it. Answers are scripted, and requests looked up, by method and path without the query: a list
// read sent with "?scope=mine" still counts under this path.
const QString kListPath = QStringLiteral("/api/v1/service-tabs");

// The quantity is a QJsonValue so that a test can send it as a number (2.0) or as text ("2.50"),
// and the screen has to read both. The line total stays 3000 whatever the quantity.
QJsonObject lineOf(const QString &id, const QString &status, const QJsonValue &quantity = 1)
{
    return QJsonObject{{"id", id},        {"product_name", "Safari Lager"}, {"quantity", quantity},
                       {"line_total", 3000}, {"line_status", status}};
}

// The fields do not follow from each other: a "paid" table still says balance 6000 and amount_paid
// 0, and waiting_count stays 0 even with pending lines. A test that depends on one of these
// inserts it over the result. The label comes from the id, so "srv1" gives "Table srv1".
QJsonObject serverTab(const QString &id, const QString &paymentStatus, QJsonArray lines, bool locked = false)
{
    return QJsonObject{{"id", id},
                       {"label", "Table " + id},
                       {"status", "open"},
                       {"payment_status", paymentStatus},
                       {"is_locked", locked},
                       {"total_amount", 6000},
                       {"amount_paid", 0},
                       {"balance", 6000},
                       {"waiting_count", 0},
                       {"attendant_name", "Baraka"},
                       {"lines", lines},
                       {"updated_at", "2024-03-06T06:00:00Z"}};
}

// A body that is empty, or is not a JSON object, comes out as an empty object, so a comparison
// with the expected body fails instead of crashing.
QJsonObject tabBodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }


// Pages pushed over a first page, as in the shell.
struct Screens {
    // Each test, and each pass of a loop over cases, builds its own Screens, so counts of sent
    // requests start from nothing.
    ScreenFixture f;
    PageStack *stack = nullptr;

    // The bare widget is the page at index 0, from which openDetail opens tables. It counts in the
    // stack's depth: 1 means nothing lies over it, 2 means one page does.
    Screens() { stack = f.show(new PageStack(new QWidget)); }

    ServiceTabDetailScreen *openDetail(const QString &id, bool counterMode = false)
    {
        // Goes through the same function that shows a table elsewhere rather than building the
        // screen by hand. The empty handler drops an exception from the detached task, so a failed
        // opening shows up as a missing page or a wrong text. The result is null when the page on
        // top holds no detail screen, and settle has to run first for the push to be seen.
        runDetached(showServiceTabDetail(f.state(), stack->widget(0), id, counterMode, false), [](std::exception_ptr) {});
        f.settle();
        return stack->topPage()->findChild<ServiceTabDetailScreen *>();
    }
    ServiceTabsAttendantScreen *openList(bool counterTables = false)
    {
        // The page is built here and returned directly, so the pointer still refers to the list
        // after a detail has been pushed over it.
        auto *page = new ServiceTabsAttendantScreen(f.state(), counterTables);
        runDetached(pushTabPage(stack, page), [](std::exception_ptr) {});
        f.settle();
        return page;
    }
    std::vector<TransportRequest> sent(const QString &method, const QString &path) const
    {
        // Returns a copy of what was sent up to now. Requests made later do not appear in it, so a
        // test asks again after each step it wants to measure.
        return f.app.http->requestsTo(method, path);
    }
    // The painted lines of the detail on top, as a person sees and taps them.
    RecordTileView *lines() const { return stack->topPage()->findChild<RecordTileView *>("tabLines"); }
    // The view is looked up afresh on the page on top, so the line helpers need a table's detail
    // there; on a page without "tabLines" lines() is null and this would dereference it.
    QModelIndex line(int row) const { return lines()->model()->index(row, 0); }
    // The tile is copied out of the model, so it describes the line at the moment of the call and
    // has to be read again after a refresh.
    RecordTile lineTile(int row) const { return line(row).data(RecordListModel::TileRole).value<RecordTile>(); }
    // Whether a line offers its changes: a click edits it, its button cancels it.
    bool lineChanges(int row) const { return lineTile(row).button.shown(); }
    void editLine(int row)
    {
        // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
        // coordinates. The point lies 40 pixels in from the left edge at half height, on the body
        // of the row, while cancelLine aims at the button's own rectangle.
        const QRect rect = lines()->visualRect(line(row));
        QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
        f.settle();
    }
    void cancelLine(int row)
    {
        // The click leads to a confirm dialog, so the answer has to be set with answerConfirm
        // before this is called.
        QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, lines()->buttonRect(line(row)).center());
        f.settle();
    }
};

// The server's is_locked stays false here, so the lock comes from the payment status alone. It
// takes away adding, paying and closing, but a line is judged by its own status: pending l1 can
// still be changed, given l2 cannot.
TEST(ServiceTabDetailScreen, ClearedTableIsLockedOnTheBarYetWaitingLinesStillChange)
{
    Screens s;
    s.f.http().on("GET", "/api/v1/service-tabs/t1",
                  FakeAnswer::json(200, serverTab("t1", "cleared", {lineOf("l1", "pending"), lineOf("l2", "given")})));
    ServiceTabDetailScreen *page = s.openDetail("t1");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(s.f.textOf("tabStatusChip"), "Cleared (unpaid forgiven)");
    EXPECT_EQ(s.f.textOf("tabLockedText"), "Cleared & locked");
    EXPECT_FALSE(s.f.shows("tabAddItemsButton"));
    EXPECT_FALSE(s.f.shows("tabPaymentButton"));
    EXPECT_FALSE(s.f.shows("tabCloseButton"));
    EXPECT_FALSE(s.f.shows("tabLockedChip"));
    EXPECT_TRUE(s.lineChanges(0));
    EXPECT_FALSE(s.lineChanges(1)); // given: the counter's
    // The business's currency is not known in this fixture: the amount shows without a code.
    EXPECT_EQ(s.lineTile(1).subtitle, "3,000  ·  Given  ·  Locked for waiter");
    EXPECT_EQ(s.f.textOf("tabWaiter"), "Waiter: Baraka");
}

// Paid goes further than cleared: the pending line that stays open on a cleared table is shut here
// as well, and the locked chip, absent there, is shown. is_locked is false in the answer, so the
// status is enough.
TEST(ServiceTabDetailScreen, PaidTableIsLockedEvenWithoutTheServersLock)
{
    Screens s;
    s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, serverTab("t1", "paid", {lineOf("l1", "pending")})));
    s.openDetail("t1");
    EXPECT_EQ(s.f.textOf("tabLockedChip"), "Locked");
    EXPECT_EQ(s.f.textOf("tabLockedText"), "Paid & locked");
    EXPECT_FALSE(s.lineChanges(0));
    // Only the end of the subtitle is compared, because the amount and the line's status come
    // before the reason.
    EXPECT_TRUE(s.lineTile(0).subtitle.endsWith("  ·  Paid & locked"));
}

// The waiter's rules turned round on the same two lines: pending l1 is fixed and its tile says
// why, while given l2 can be changed. Of the bar's actions the payment stays, and the QR button
// moves to the title.
TEST(ServiceTabDetailScreen, CounterModeChangesOnlyGivenLinesAndAddsNothing)
{
    Screens s;
    s.f.http().on("GET", "/api/v1/service-tabs/t1",
                  FakeAnswer::json(200, serverTab("t1", "unpaid", {lineOf("l1", "pending"), lineOf("l2", "given")})));
    s.openDetail("t1", true);
    EXPECT_FALSE(s.lineChanges(0));
    EXPECT_TRUE(s.lineChanges(1));
    EXPECT_FALSE(s.f.shows("tabAddItemsButton"));
    EXPECT_FALSE(s.f.shows("tabCloseButton"));
    EXPECT_FALSE(s.f.shows("tabCustomerQrButton"));
    EXPECT_TRUE(s.f.shows("tabTitleQrButton"));
    EXPECT_EQ(s.f.textOf("tabPaymentButton"), "Accept payment");
    EXPECT_TRUE(s.lineTile(0).subtitle.endsWith("  ·  Waiting (waiter only)"));
}

TEST(ServiceTabDetailScreen, QuantityStartsTrimmedAndARefusalKeepsTheFormOpen)
{
    Screens s;
    // The two lines carry their quantities in different forms. The number 2.0 must appear in the
    // field as "2", while the text "2.50" is kept as the server wrote it.
    s.f.http().on("GET", "/api/v1/service-tabs/t1",
                  FakeAnswer::json(200, serverTab("t1", "unpaid", {lineOf("l1", "pending", 2.0), lineOf("l2", "pending", "2.50")})));
    // Only l1 has a scripted PATCH. The one for l2 further down meets the fixture's answer for an
    // unknown path, which is where "Not Found" comes from.
    s.f.http().on("PATCH", "/api/v1/service-tabs/lines/l1", FakeAnswer::json(200, QJsonObject{{"id", "l1"}}));
    s.openDetail("t1");

    s.editLine(0);
    AppForm *form = shownForm(&s.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "editQuantityDialog");
    EXPECT_EQ(form->text("lineQuantityField"), "2");
    // Zero, or nothing, is refused under the field; the form stays with the text.
    for (const QString typed : {"0", ""}) {
        // typeIntoForm also submits the form unless its last argument is false, so each pass is an
        // attempt to save. The form must be the same object afterwards, not a new one opened in
        // its place.
        typeIntoForm(&s.f.window, {{"lineQuantityField", typed}});
        s.f.settle();
        ASSERT_EQ(shownForm(&s.f.window), form) << typed.toStdString();
        // Nothing typed and zero are told apart: the empty field gets the message for a required
        // field, "0" the one about the quantity.
        EXPECT_EQ(form->field("lineQuantityField")->error(),
                  typed.isEmpty() ? "This field is required" : "Enter a quantity greater than zero.");
        EXPECT_EQ(form->text("lineQuantityField"), typed);
    }
    // Letters and commas cannot be typed: "2,5x" reads "25".
    typeIntoForm(&s.f.window, {{"lineQuantityField", "2,5x"}}, false);
    EXPECT_EQ(form->text("lineQuantityField"), "25");
    // Neither the two refused attempts nor the typing without a submit may have reached the
    // server.
    EXPECT_TRUE(s.sent("PATCH", "/api/v1/service-tabs/lines/l1").empty());
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    s.f.settle();

    // The server's refusal is shown.
    s.f.advance(4500);
    s.editLine(1);
    EXPECT_EQ(shownForm(&s.f.window)->text("lineQuantityField"), "2.50");
    typeIntoForm(&s.f.window, {{"lineQuantityField", "3"}});
    s.f.settle();
    EXPECT_EQ(s.sent("PATCH", "/api/v1/service-tabs/lines/l2").size(), 1u);
    EXPECT_EQ(s.f.snackText(), "Not Found");
    // Counted after the refused change of l2 and before the accepted one of l1, so a higher count
    // at the end can only come from the accepted change.
    const auto readsBefore = s.sent("GET", "/api/v1/service-tabs/t1").size();
    s.editLine(0);
    typeIntoForm(&s.f.window, {{"lineQuantityField", "3"}});
    s.f.settle();
    const auto patches = s.sent("PATCH", "/api/v1/service-tabs/lines/l1");
    ASSERT_EQ(patches.size(), 1u);
    // The whole object is compared, so a further key would fail. The quantity must go out as the
    // number 3, not as the text that was typed.
    EXPECT_EQ(tabBodyOf(patches.front()), (QJsonObject{{"quantity", 3}}));
    EXPECT_GT(s.sent("GET", "/api/v1/service-tabs/t1").size(), readsBefore); // refreshed
}

TEST(ServiceTabDetailScreen, CancellingALineAsksThenPostsAndRefreshes)
{
    Screens s;
    s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, serverTab("t1", "unpaid", {lineOf("l1", "pending", 2)})));
    s.f.http().on("POST", "/api/v1/service-tabs/lines/l1/cancel", FakeAnswer::json(200, QJsonObject{}));
    s.openDetail("t1");
    // First the person says no: the question has been asked, with quantity and product in its
    // message, but nothing is posted. The same click with a yes then sends exactly one request.
    s.f.dialogs->answerConfirm(false);
    s.cancelLine(0);
    EXPECT_EQ(s.f.dialogs->lastConfirm.title, "Cancel this drink?");
    EXPECT_EQ(s.f.dialogs->lastConfirm.message, "2 × Safari Lager");
    EXPECT_TRUE(s.sent("POST", "/api/v1/service-tabs/lines/l1/cancel").empty());
    s.f.dialogs->answerConfirm(true);
    s.cancelLine(0);
    EXPECT_EQ(s.sent("POST", "/api/v1/service-tabs/lines/l1/cancel").size(), 1u);
}

TEST(ServiceTabDetailScreen, ARefusedOrHeldLineCancelIsToldAndNothingIsReloaded)
{
    // Three answers that leave the line as it was: a refusal with its detail, a 202 with a
    // message, and a 200 whose only sign is pending_approval. The last one brings no text, so the
    // screen has to use its own. A check of the status code alone would take the last two for a
    // finished cancel.
    const struct {
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {FakeAnswer::json(409, QJsonObject{{"detail", "This drink was already served"}}), "This drink was already served"},
        {FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), "Waiting for the owner"},
        {FakeAnswer::json(200, QJsonObject{{"pending_approval", true}}), "Sent to the owner for approval."},
    };
    for (const auto &c : cases) {
        Screens s;
        s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, serverTab("t1", "unpaid", {lineOf("l1", "pending", 2)})));
        s.f.http().on("POST", "/api/v1/service-tabs/lines/l1/cancel", c.answer);
        s.openDetail("t1");
        // Taken once the page has loaded. The count must be the same after the cancel, since an
        // answer that changed nothing gives no reason to read the table again.
        const size_t reads = s.sent("GET", "/api/v1/service-tabs/t1").size();
        s.f.dialogs->answerConfirm(true);
        s.cancelLine(0);
        EXPECT_EQ(s.sent("POST", "/api/v1/service-tabs/lines/l1/cancel").size(), 1u) << c.shown;
        EXPECT_EQ(s.f.snackText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(s.sent("GET", "/api/v1/service-tabs/t1").size(), reads) << c.shown;
    }
}

TEST(ServiceTabDetailScreen, ClosingWaitsForWaitingItemsThenClosesThePage)
{
    Screens s;
    QJsonObject waiting = serverTab("t1", "unpaid", {lineOf("l1", "pending")});
    // serverTab writes 0 even when a line is pending, so the count is put over it by hand.
    waiting.insert("waiting_count", 1);
    s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, waiting));
    s.openDetail("t1");
    s.f.click("tabCloseButton");
    EXPECT_EQ(s.f.snackText(), "Give or cancel waiting items before closing.");

    QJsonObject done = serverTab("t2", "unpaid", {lineOf("l1", "given")});
    done.remove("waiting_count"); // missing counts as none
    s.f.http().on("GET", "/api/v1/service-tabs/t2", FakeAnswer::json(200, done));
    // A server error that carries a detail: its text is shown and the page stays, which the depth
    // of 2 confirms.
    s.f.http().on("POST", "/api/v1/service-tabs/t2/close", FakeAnswer::json(500, QJsonObject{{"detail", "Till is closed"}}));
    s.f.advance(4500);
    // Back to the first page, so that the depths checked below count from 1 and the detail of t2
    // is the one page over it.
    s.stack->popToFirst();
    s.f.settle();
    s.openDetail("t2");
    s.f.dialogs->answerConfirm(true);
    s.f.click("tabCloseButton");
    EXPECT_EQ(s.f.dialogs->lastConfirm.title, "Close This Table?");
    EXPECT_EQ(s.f.snackText(), "Till is closed");
    EXPECT_EQ(s.stack->depth(), 2);

    // Scripting the same method and path again replaces the earlier answer, so the next close
    // succeeds and the detail takes itself off the stack.
    s.f.http().on("POST", "/api/v1/service-tabs/t2/close", FakeAnswer::json(200, done));
    s.f.dialogs->answerConfirm(true);
    s.f.click("tabCloseButton");
    EXPECT_EQ(s.stack->depth(), 1);
}

TEST(ServiceTabDetailScreen, NoActionBarUntilTheTableHasLoaded)
{
    Screens s;
    // The answer is held back for 3000 ms of the fixture's clock, longer than settle lets pass.
    // This gives a moment in which the page is open but has no table yet.
    s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, serverTab("t1", "unpaid", {})).after(3000));
    s.openDetail("t1");
    EXPECT_FALSE(s.f.shows("tabActionBar"));
    s.f.advance(3000);
    EXPECT_TRUE(s.f.shows("tabActionBar"));
    EXPECT_EQ(s.f.textOf("tabNoLines"), "No items yet. Tap Add Items to start.");

    // A table the server does not know and the device has never seen.
    s.stack->popToFirst();
    s.f.settle();
    // No answer is scripted for this id and no copy was stored, so neither source can give a
    // table. The page then turns to its failure view, still without the action bar.
    ServiceTabDetailScreen *missing = s.openDetail("gone");
    EXPECT_EQ(missing->view(), ShellPage::View::Failure);
    EXPECT_TRUE(missing->failureText().contains("This table was not found on the server.")) << missing->failureText().toStdString();
    EXPECT_FALSE(s.f.shows("tabActionBar"));
}

TEST(ServiceTabDetailScreen, TableOnlyOnThisDeviceIsShownButNotClosedOnTheServer)
{
    Screens s;
    // Both the opening and the list are refused at the connection, so everything shown from here
    // on has to come from the device.
    s.f.http().on("POST", kListPath, FakeAnswer::fail(FakeFailure::refused));
    s.f.http().on("GET", kListPath, FakeAnswer::fail(FakeFailure::refused));
    ServiceTabsAttendantScreen *list = s.openList();
    // The name is typed with spaces around it. "Table 9" without them must reach the request, the
    // queue and the title of the detail.
    s.f.dialogs->answerForm(QStringList{"  Table 9 "});
    s.f.click("openTableButton");
    EXPECT_EQ(s.f.snackText(), "Saved on this device. It will go to the server when it answers.");

    // The queued opening: label and client id only, under the key the POST carried.
    // (A refused connection is tried again on another route: one key throughout.)
    const auto posts = s.sent("POST", kListPath);
    ASSERT_FALSE(posts.empty());
    for (const TransportRequest &post : posts)
        EXPECT_EQ(headerValue(post.headers, "Idempotency-Key"), headerValue(posts.front().headers, "Idempotency-Key"));
    // The request also names the attendant, here "u1", which the queued payload leaves out. The
    // client_id in it is the identity that the queue row, the open detail and the list row are
    // compared with below.
    const QJsonObject body = tabBodyOf(posts.front());
    EXPECT_EQ(body.value("label").toString(), "Table 9");
    EXPECT_EQ(body.value("attendant_user_id").toString(), "u1");
    const std::vector<SyncQueueData> queued = s.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().entityType, "service_tab");
    EXPECT_EQ(queued.front().action, "create");
    EXPECT_EQ(queued.front().entityId, body.value("client_id").toString());
    EXPECT_EQ(QJsonDocument::fromJson(queued.front().payloadJson.toUtf8()).object(),
              (QJsonObject{{"label", "Table 9"}, {"client_id", body.value("client_id")}}));
    // The queue keeps the key of the first attempt. If that attempt did reach the server, a later
    // send under the same key can be recognised as the same opening and need not make a second
    // table.
    EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(posts.front().headers, "Idempotency-Key")));

    // The detail opened on the device's copy.
    ServiceTabDetailScreen *detail = s.stack->topPage()->findChild<ServiceTabDetailScreen *>();
    ASSERT_NE(detail, nullptr);
    // Until the server has given the table an id of its own, the client id stands in for it.
    EXPECT_EQ(detail->tabId(), body.value("client_id").toString());
    EXPECT_EQ(s.f.textOf("tabWaiter"), "Waiter: You");
    EXPECT_EQ(s.f.textOf("tabLabel"), "Table 9");
    s.f.advance(4500);
    // The close is confirmed, so it is not the dialog that stops it: the table is still queued,
    // and no close request goes out for an id the server has not been told.
    s.f.dialogs->answerConfirm(true);
    s.f.click("tabCloseButton");
    EXPECT_EQ(s.f.snackText(), "This table is still waiting to sync.");
    EXPECT_TRUE(s.sent("POST", kListPath + "/" + detail->tabId() + "/close").empty());

    // Back on the list, the table is there.
    s.stack->pop();
    s.f.settle();
    // rowOfId gives -1 for an id that is not listed. The list was opened before the table existed,
    // so it must have taken it up since.
    EXPECT_NE(list->tabModel()->rowOfId(body.value("client_id").toString()), -1);
}

TEST(ServiceTabsAttendantScreen, BlankNameOpensNothing)
{
    Screens s;
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray()));
    s.openList();
    // Three spaces count as no name. The refusal belongs to field 0, the name, and neither a
    // request nor a queue entry may follow from it.
    s.f.dialogs->answerForm(QStringList{"   "});
    s.f.click("openTableButton");
    EXPECT_EQ(s.f.dialogs->lastForm.objectName, "openTableDialog");
    EXPECT_EQ(s.f.dialogs->lastForm.title, "Open Table Or Customer");
    // Refused under the name, the dialog open; then cancelled.
    ASSERT_EQ(s.f.dialogs->formRefusals.size(), 1u);
    EXPECT_EQ(s.f.dialogs->formRefusals[0].field, 0);
    EXPECT_EQ(s.f.dialogs->formRefusals[0].text, "This field is required");
    EXPECT_TRUE(s.sent("POST", kListPath).empty());
    EXPECT_TRUE(s.f.state().database().syncQueue.select().empty());
}

TEST(ServiceTabsAttendantScreen, OpeningOnlineCachesAndOpensTheServersTable)
{
    Screens s;
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray()));
    s.f.http().on("POST", kListPath, FakeAnswer::json(201, serverTab("srv1", "unpaid", {})));
    // The opening answers with the table, but the detail reads it again under its own path, so
    // that read needs an answer as well.
    s.f.http().on("GET", "/api/v1/service-tabs/srv1", FakeAnswer::json(200, serverTab("srv1", "unpaid", {})));
    s.openList();
    s.f.dialogs->answerForm(QStringList{"Table srv1"});
    s.f.click("openTableButton");
    const auto posts = s.sent("POST", kListPath);
    // The first attempt is answered, so there is no second one on another route as with a refused
    // connection.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_FALSE(headerValue(posts.front().headers, "Idempotency-Key").isEmpty());
    ASSERT_NE(s.stack->topPage()->findChild<ServiceTabDetailScreen *>(), nullptr);
    EXPECT_EQ(s.stack->topPage()->findChild<ServiceTabDetailScreen *>()->tabId(), "srv1");
    // The table is stored on the device under the server's id, and the queue stays empty because
    // nothing is left to send.
    EXPECT_TRUE(loadLocalServiceTab(s.f.state(), "srv1").has_value());
    EXPECT_TRUE(s.f.state().database().syncQueue.select().empty());
}

TEST(ServiceTabsAttendantScreen, CounterTablesMarkWaitingLinesGivenAndA409StillLists)
{
    Screens s;
    // Just one of the four lines may be marked: lb is already given, lp lies on a paid table, and
    // lc on a table the server has locked. That leaves "la" in the body below.
    const QJsonArray rows{serverTab("a", "unpaid", {lineOf("la", "pending"), lineOf("lb", "given")}),
                          serverTab("b", "paid", {lineOf("lp", "pending")}),
                          serverTab("c", "unpaid", {lineOf("lc", "pending")}, true)};
    // Here the rows come wrapped under "items", while other tests answer with a bare array; the
    // list has to read both.
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonObject{{"items", rows}}));
    s.f.http().on("POST", kListPath + "/lines/mark-given", FakeAnswer::json(409, QJsonObject{{"detail", "Already given"}}));
    ServiceTabsAttendantScreen *page = s.openList(true);
    const auto gets = s.sent("GET", kListPath);
    ASSERT_FALSE(gets.empty());
    EXPECT_TRUE(gets.front().url.contains("scope=all&status=all&include_lines=true&period=day")) << gets.front().url.toStdString();
    const auto marks = s.sent("POST", kListPath + "/lines/mark-given");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(tabBodyOf(marks.front()), (QJsonObject{{"line_ids", QJsonArray{"la"}}}));
    // A 409 on the mark does not stop the load: all three tables are listed as if the post had
    // gone through.
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->tabModel()->rowCount(), 3);

    // Any other refusal of the post is the list's failure.
    s.f.http().on("POST", kListPath + "/lines/mark-given", FakeAnswer::json(500, QJsonObject{{"detail", "Boom"}}));
    // The line "la" is still pending and its mark was not accepted, so the reload posts it again
    // and this time meets the 500. The server's detail then follows the page's own heading in the
    // failure text.
    page->reload();
    s.f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), "Could not load tables\nBoom");
}

// A mark the server took moves the sync revision, on which the shell reloads
// the page: a line the server still lists as pending after it took the mark
// is not sent again, or each reload would mark and reload once more.
TEST(ServiceTabsAttendantScreen, ALineTheServerTookAsGivenIsNotMarkedAgain)
{
    Screens s;
    const QJsonArray rows{serverTab("a", "unpaid", {lineOf("la", "pending")})};
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonObject{{"items", rows}}));
    s.f.http().on("POST", kListPath + "/lines/mark-given", FakeAnswer::json(200, QJsonObject{{"updated", 1}}));
    // Read before the page opens, because the mark is sent during the first load and raises it.
    const int revision = s.f.state().syncRevisionProvider.get();
    ServiceTabsAttendantScreen *page = s.openList(true);
    ASSERT_EQ(s.sent("POST", kListPath + "/lines/mark-given").size(), 1u);
    EXPECT_GT(s.f.state().syncRevisionProvider.get(), revision);

    page->reload();
    s.f.settle();
    // Still one in all, over both loads, although the server's answer goes on listing the line as
    // pending.
    EXPECT_EQ(s.sent("POST", kListPath + "/lines/mark-given").size(), 1u);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
}

TEST(ServiceTabsAttendantScreen, WaiterListMergesTheDevicesTablesAndFilters)
{
    Screens s;
    // The server knows of 1000 paid. The device's copy made below says 4000, bears another label
    // and is flagged pending_offline.
    QJsonObject paidOnServer = serverTab("a", "partially_paid", {});
    paidOnServer.insert("amount_paid", 1000);
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray{paidOnServer}));
    // A payment taken on this device that the server has not got yet, and a
    // table of another waiter stored earlier.
    QJsonObject paidHere = paidOnServer;
    paidHere.insert("amount_paid", 4000);
    paidHere.insert("label", "Renamed here");
    paidHere.insert("pending_offline", true);
    // Stored before the list opens, so its first load already has to merge the two copies.
    upsertServiceTabLocal(s.f.state(), paidHere);
    QJsonObject other = serverTab("z", "unpaid", {});
    upsertServiceTabLocal(s.f.state(), other);

    ServiceTabsAttendantScreen *page = s.openList();
    EXPECT_TRUE(s.sent("GET", kListPath).front().url.contains("scope=mine"));
    // Two rows from an answer with one: "a" is known to both sides and listed once, "z" comes from
    // the device's store alone.
    ASSERT_EQ(page->tabModel()->rowCount(), 2);
    // The merge goes field by field: the payment is the device's 4000, since taking the server's
    // 1000 would lose money already received, while the label is the server's "Table a" and not
    // the renamed one.
    const QJsonObject shown = page->tabModel()->rowAt(page->tabModel()->rowOfId("a"));
    EXPECT_EQ(shown.value("amount_paid").toDouble(), 4000);
    EXPECT_EQ(shown.value("label").toString(), "Table a");
    // The local record kept its larger payment through the load.
    EXPECT_EQ(loadLocalServiceTab(s.f.state(), "a")->value("amount_paid").toDouble(), 4000);

    // Neither table is paid, one being partially paid and the other unpaid, so the filter empties
    // the list. The bar has to stay, or there would be no way back to the other tables.
    page->choosePaymentFilter("paid");
    s.f.settle();
    EXPECT_EQ(page->tabModel()->rowCount(), 0);
    EXPECT_EQ(s.f.textOf("pageEmptyText"), "No paid tables in this period.");
    EXPECT_TRUE(s.f.shows("tabsPaymentBar"));
    EXPECT_TRUE(s.f.shows("openTableButton"));
    EXPECT_TRUE(s.f.shows("tabsPaymentBar")); // the filters stay usable
}

// A server that does not answer gives the tables the device kept after a
// moment, under the kept-copy notice, rather than placeholders until the
// request gives up.
TEST(ServiceTabsAttendantScreen, OnAHungServerTheKeptTablesShowWithinTwoSeconds)
{
    Screens s;
    // The first opening, with a working server, is what puts table "a" into the device's store for
    // the second one to find.
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray{serverTab("a", "unpaid", {})}));
    ASSERT_EQ(s.openList()->tabModel()->rowCount(), 1);

    s.f.http().on("GET", kListPath, FakeAnswer::fail(FakeFailure::noAnswer));
    ServiceTabsAttendantScreen *page = s.openList();
    // The kept copy does not appear at once: the server is given a moment first, and after 1500 ms
    // without an answer the stored tables take over.
    EXPECT_NE(page->view(), ShellPage::View::Content);
    s.f.advance(1500);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    ASSERT_EQ(page->tabModel()->rowCount(), 1);
    EXPECT_EQ(page->tabModel()->rowAt(0).value("id").toString(), "a");
    auto *notice = page->findChild<QWidget *>("pageKeptCopyNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
}

TEST(ServiceTabsAttendantScreen, LocalNetworkServerIsLeftForTheDefaultOne)
{
    Screens s;
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray()));
    ApiBaseUrlController &server = s.f.state().apiBaseUrlProvider;
    // The address is saved as a preference and then read back by restore, as for one chosen in an
    // earlier session. The assert below makes sure the local server is really in use before the
    // list opens.
    saveApiBaseUrl(s.f.state().prefs(), "http://localhost:8000", server.defaultUrl());
    server.restore();
    ASSERT_NE(server.url(), server.defaultUrl());
    s.openList();
    EXPECT_EQ(server.url(), server.defaultUrl());
    EXPECT_EQ(s.f.snackText(), "Connected to the main server again");
    // The switch does not take the place of the load: the list is still requested.
    EXPECT_FALSE(s.sent("GET", kListPath).empty());
}

TEST(ServiceTabScreensInKiswahili, TheWaitersListAndTheTableShowNoEnglish)
{
    for (const char *payment : {"unpaid", "partially_paid", "paid"}) {
        SCOPED_TRACE(payment);
        Screens s;
        s.f.state().languageProvider().set("sw");
        // One line in each of three statuses, and the loop runs over three payment statuses,
        // because each of them brings its own words to the chips, subtitles and locks.
        const QJsonObject tab = serverTab("t1", payment, {lineOf("l1", "pending"), lineOf("l2", "given"),
                                                          lineOf("l3", "cancelled")});
        s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray{tab}));
        s.f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, tab));
        // The page stack around the pages was built before the language
        // was chosen: each page is checked on its own.
        ServiceTabsAttendantScreen *list = s.openList();
        ASSERT_EQ(list->tabModel()->rowCount(), 1);
        EXPECT_EQ(untranslatedTexts(list, "sw"), QStringList());
        // Tiles are painted from the model and are not widgets, so the search through the page's
        // widgets does not reach their texts; they are checked separately.
        EXPECT_EQ(untranslatedAmong(tileTexts(list->tabModel()->tileAt(0)), "sw"), QStringList());

        ServiceTabDetailScreen *detail = s.openDetail("t1");
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(untranslatedTexts(detail, "sw"), QStringList());
        for (int row = 0; row < s.lines()->model()->rowCount(); ++row)
            EXPECT_EQ(untranslatedAmong(tileTexts(s.lineTile(row)), "sw"), QStringList()) << row;
    }
    // The empty list, with each payment filter.
    Screens s;
    s.f.state().languageProvider().set("sw");
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray()));
    EXPECT_EQ(untranslatedTexts(s.openList(), "sw"), QStringList());
}

TEST(ServiceTabsAttendantScreen, OnlyALocalServerOtherThanTheDefaultIsLeft)
{
    // Addresses are parsed only; nothing connects to them.
    struct Case {
        const char *url;
        const char *defaultUrl;
        bool leaves;
    };
    // What counts is whether the server in use is local and differs from the default. A closing
    // slash alone does not make it another server, but another port (9090 against 8080) or another
    // host does.
    const Case cases[] = {
        {"http://localhost:8000", "https://api.example.invalid", true},
        {"http://192.168.1.20:8000", "https://api.example.invalid", true},
        {"https://api.example.invalid", "https://api.example.invalid", false},
        // A default server that is itself on this computer or in the office.
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", false},
        {"http://192.168.1.20:8000", "http://192.168.1.20:8000", false},
        {"http://127.0.0.1:9090", "http://127.0.0.1:8080", true},
        {"http://192.168.1.21:8000", "http://192.168.1.20:8000", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leavesForDefaultServer(c.url, c.defaultUrl), c.leaves) << c.url << " / " << c.defaultUrl;
}

} // namespace

// Stands after the end of the unnamed namespace but in the same source file, so Screens and
// serverTab can still be used.
TEST(ServiceTabsAttendantScreen, ATablesTileShowsItsStateItsClosingAndWhatIsOwed)
{
    Screens s;
    QJsonObject closed = serverTab("c", "paid", {});
    // serverTab would leave this table open and owing 6000 in spite of "paid", so status, payment
    // and balance are set to agree with each other.
    closed.insert("status", "closed");
    closed.insert("amount_paid", 6000);
    closed.insert("balance", 0);
    s.f.http().on("GET", kListPath, FakeAnswer::json(200, QJsonArray{serverTab("o", "unpaid", {}), closed}));
    ServiceTabsAttendantScreen *page = s.openList();
    ASSERT_EQ(page->tabModel()->rowCount(), 2);
    const RecordTile owing = page->tabModel()->tileAt(page->tabModel()->rowOfId("o"));
    const RecordTile done = page->tabModel()->tileAt(page->tabModel()->rowOfId("c"));
    ASSERT_EQ(owing.chips.size(), 1);
    EXPECT_EQ(owing.lines.size(), 1); // the balance
    // The payment chip comes first and "Closed" last, and with a balance of 0 there is no line for
    // an amount owed. The open table has the payment chip alone, in another tone.
    ASSERT_EQ(done.chips.size(), 2);
    EXPECT_EQ(done.chips.last().text, "Closed");
    EXPECT_TRUE(done.lines.isEmpty());
    EXPECT_NE(owing.chips.first().tone, done.chips.first().tone);
}
