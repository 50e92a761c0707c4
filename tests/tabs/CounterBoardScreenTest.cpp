// The counter board and the counter stations against scripted answers,
// driven as counter staff would: tabs, check boxes and buttons by name, the
// payment dialog typed into, messages read from the snack bar.

#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/CounterPaymentDialog.h"
#include "features/tabs/ServiceCountersManageScreen.h"
#include "features/tabs/ServiceTabsCounterScreen.h"

#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "support/PlatformInput.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/Chip.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QUrlQuery>

using namespace kivo;
using namespace kivo::test;

namespace {

// An opening or a refresh asks this path once per board, and the first answer fills Waiting. A
// poll asks once, for Waiting. The order of the answers in each onSequence below depends on this.
const QString kBoard = QStringLiteral("/api/v1/service-tabs/counter-board");
const QString kGiven = QStringLiteral("/api/v1/service-tabs/lines/mark-given");
// The path names table t1, so a test that takes a payment must call its table "t1"; an approval
// for another table would not be found under this path.
const QString kApprove = QStringLiteral("/api/v1/service-tabs/t1/counter-approve");

// Name, quantity and price are the same for each line, so tests tell lines apart by id and status.
// A line is pending, that is still to be given, unless the caller says otherwise.
QJsonObject boardLine(const QString &id, const QString &status = "pending")
{
    return QJsonObject{{"id", id}, {"quantity", 1}, {"product_name", "Soda"}, {"line_total", 1000}, {"line_status", status}};
}

// The balance is a JSON value and not a double, so a test can send it as a number (80.25) or as
// text ("80.25"). It is not computed from the lines.
QJsonObject group(const QString &tabId, const QString &intent, QJsonArray lines, const QJsonValue &balance = 2000)
{
    return QJsonObject{{"tab_id", tabId},     {"label", "Table " + tabId}, {"payment_intent", intent},
                       {"balance", balance}, {"attendant_name", "Baraka"}, {"lines", lines}};
}

FakeAnswer boardOf(QJsonArray groups, QJsonArray waiters = {})
{
    return FakeAnswer::json(200, QJsonObject{{"groups", groups}, {"waiters", waiters}});
}

// A body that is not a JSON object reads as an empty object, so a comparison with the expected
// fields fails instead of crashing.
QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// The page is a plain pointer. After `delete c.page` it dangles until open() sets it again, so the
// helpers that go through it (list, card, pressAction, tickLine) must not be called in between.
struct Counter {
    ScreenFixture f;
    ServiceTabsCounterScreen *page = nullptr;

    // Answers must be registered before this call, because the screen loads its boards as it
    // opens. Settling is enough for answers that come at once; tests with a refused or silent
    // server also advance the clock afterwards.
    ServiceTabsCounterScreen *open()
    {
        page = f.show(new ServiceTabsCounterScreen(f.state()));
        f.settle();
        return page;
    }
    // Looked up anew at each call, since the dialog exists only after a board's button opened it.
    // Null means there is none; a closed dialog may also still be found but hidden.
    CounterPaymentDialog *dialog() const { return f.window.findChild<CounterPaymentDialog *>(); }
    Chip *chip(const QString &name) const { return f.window.findChild<Chip *>(name); }
    // The field opens with the balance in it, so it is cleared before the keys are sent; otherwise
    // "50" would be added to "80.25". An empty text sends no keys and leaves the field empty.
    void typeAmount(const QString &text)
    {
        auto *field = f.find<QLineEdit>("counterPayAmount");
        field->clear();
        QTest::keyClicks(field, text);
        f.settle();
    }
    std::vector<TransportRequest> sent(const QString &method, const QString &path) const
    {
        return f.app.http->requestsTo(method, path);
    }
    // A badge that is not shown reads as an empty text, so a test can compare it without first
    // asking whether it is visible.
    QString badge() const { return f.shows("counterWaitingBadge") ? f.textOf("counterWaitingBadge") : QString(); }

    // A board's tables as painted tiles, pressed where a person would.
    RecordTileView *list(const QString &board) const { return page->boardList(board); }
    // Rows follow the order of the groups in the board's answer, so row 0 is the first group a
    // test passed to boardOf().
    RecordTile card(const QString &board, int row) const { return page->boardModel(board)->tileAt(row); }
    QString actionText(const QString &board, int row) const { return card(board, row).button.label; }
    // The button is painted inside the tile and is no widget to find by name. The view is asked
    // for the button's rectangle in that row, and the click goes to its centre on the viewport, in
    // viewport coordinates.
    void pressAction(const QString &board, int row)
    {
        RecordTileView *view = list(board);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(view->model()->index(row, 0)).center());
        f.settle();
    }
    // Works on the Waiting board alone, as the other boards have no tick boxes. It toggles: a
    // second call for the same line takes the tick away.
    void tickLine(const QString &lineId)
    {
        // The pair holds the table's row first and the line's place within that tile second. The
        // assertion below leaves this helper only, so the calling test runs on after a failure.
        const std::optional<std::pair<int, int>> at = page->boardModel("waiting")->findLine(lineId);
        ASSERT_TRUE(at.has_value()) << lineId.toStdString();
        RecordTileView *view = list("waiting");
        const QRect line = view->lineRect(view->model()->index(at->first, 0), at->second);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, line.center());
        f.settle();
    }
};

// A table kept on the device as the tables list stores it.
QJsonObject localTab(const QString &id, const QString &waiter, const QString &waiterName, QJsonArray lines, double paid = 0)
{
    // The total is fixed at 3000, so `paid` decides what is owed: the default 0 leaves 3000 owing,
    // and 3000 leaves nothing. The update time lies one hour before the moment the test clock
    // starts, so the table counts as today's.
    return QJsonObject{{"id", id},         {"label", "Table " + id}, {"status", "open"},       {"total_amount", 3000},
                       {"amount_paid", paid}, {"attendant_user_id", waiter}, {"attendant_name", waiterName},
                       {"lines", lines},     {"updated_at", "2024-03-06T06:00:00Z"}};
}

} // namespace

// New lines are found by comparing ids with those of the last load, whether that was an opening, a
// poll or a refresh. Here the opening knows {l1}, the poll brings {l1, l2, l3} and announces two,
// and the refresh adds l4 silently.
TEST(CounterBoardScreen, PollAnnouncesOnlyLinesNewSinceTheLastLoad)
{
    Counter c;
    // Four lines but one usable id: "null" and the empty id are skipped, and l1 in table t2 is the
    // same id as in t1. The badge must therefore read 1.
    const QJsonArray first{group("t1", "pay_later", {boardLine("l1"), boardLine("null"), boardLine("")}),
                           group("t2", "pay_later", {boardLine("l1")})};
    const QJsonArray three{group("t1", "pay_later", {boardLine("l1"), boardLine("l2"), boardLine("l3")})};
    const QJsonArray four{group("t1", "pay_later", {boardLine("l1"), boardLine("l2"), boardLine("l3"), boardLine("l4")})};
    // The answers are handed out in the order of the requests, so one request more or less from
    // the page shifts all that follow.
    c.f.http().onSequence("GET", kBoard,
                          {boardOf(first), boardOf({}), boardOf({}),      // opening: three boards
                           boardOf(three),                                // first poll
                           boardOf(four), boardOf({}), boardOf({}),       // a refresh
                           boardOf(four)});                               // later polls
    c.open();
    EXPECT_EQ(c.f.snackText(), ""); // the first load never announces
    EXPECT_EQ(c.badge(), "1");      // distinct ids, no "null" or empty one

    // Polls come ten seconds apart on the test clock. This one adds l2 and l3 to the known l1,
    // hence two items in the notice and 3 on the badge.
    c.f.advance(10000);
    EXPECT_EQ(c.f.snackText(), "New table request — 2 items are waiting at the counter.");
    EXPECT_EQ(c.f.textOf("snackBarAction"), "VIEW");
    EXPECT_EQ(c.badge(), "3");
    EXPECT_EQ(c.page->groupsOf("waiting").size(), 1);

    c.f.advance(6000); // the notice goes
    c.page->tapBoardTab("paid");
    c.f.click("counterRefreshButton");
    EXPECT_EQ(c.badge(), "4");
    c.f.advance(10000);
    EXPECT_EQ(c.f.snackText(), ""); // l4 came by the refresh: never announced
    // The refresh and the poll filled the Waiting board in the background; neither may pull the
    // staff away from the tab they are reading.
    EXPECT_EQ(c.page->currentBoard(), "paid");
}

// A 422 on a board name means the server does not know it. Each board then has its own way out:
// Waiting asks the older pending-lines request, Paid asks for the board "resolved", and Unpaid is
// built from the tables on the device.
TEST(CounterBoardScreen, OlderServerBoardsComeFromTheOlderRequestsAndTheDevice)
{
    Counter c;
    // Its single line is already given and 3000 is still owed, so this table can appear on Unpaid
    // but has nothing for Waiting.
    upsertServiceTabLocal(c.f.state(), localTab("local1", "w1", "Zuri", {boardLine("g1", "given")}));
    c.f.http().onSequence("GET", kBoard,
                          {FakeAnswer::json(422, QJsonObject{{"detail", "unknown board"}}),
                           FakeAnswer::json(422, QJsonObject{{"detail", "unknown board"}}),
                           boardOf({group("paid1", "cash", {boardLine("p1", "given")})}),
                           FakeAnswer::json(422, QJsonObject{{"detail", "unknown board"}})});
    c.f.http().on("GET", "/api/v1/service-tabs/pending-lines", boardOf({group("wait1", "pay_later", {boardLine("w1")})}));
    c.open();

    EXPECT_EQ(c.page->groupsOf("waiting").first().value("tab_id").toString(), "wait1");
    EXPECT_EQ(c.page->groupsOf("paid").first().value("tab_id").toString(), "paid1");
    ASSERT_EQ(c.page->groupsOf("unpaid").size(), 1);
    EXPECT_EQ(c.page->groupsOf("unpaid").first().value("tab_id").toString(), "local1");

    const auto boards = c.sent("GET", kBoard);
    // Three boards make four requests, because one board is asked for a second time under the
    // older name "resolved". That request is the third, the one answered with paid1.
    ASSERT_EQ(boards.size(), 4u);
    const QUrlQuery resolved(QUrl(boards[2].url).query());
    EXPECT_EQ(resolved.queryItemValue("board"), "resolved");
    EXPECT_EQ(resolved.queryItemValue("period"), "day");
    // The older request is sent without any query, so neither the board name nor the period may
    // leak into it.
    EXPECT_TRUE(QUrl(c.sent("GET", "/api/v1/service-tabs/pending-lines").front().url).query().isEmpty());
}

// With the server refusing, Unpaid is worked out from amounts alone: a table is listed while its
// paid amount is below its total. Of the four tables, "paid" has 3000 of 3000 and drops out; b,
// old and z remain.
TEST(CounterBoardScreen, OfflineUnpaidBoardListsOwingTablesAndSortsItsWaiters)
{
    Counter c;
    upsertServiceTabLocal(c.f.state(), localTab("z", "w2", "Zuri", {boardLine("a", "given")}));
    upsertServiceTabLocal(c.f.state(), localTab("b", "w1", "Baraka", {boardLine("b1", "given"), boardLine("b2")}));
    upsertServiceTabLocal(c.f.state(), localTab("paid", "w3", "Amani", {boardLine("c", "given")}, 3000));
    QJsonObject old = localTab("old", "w1", "Baraka", {boardLine("d", "given")});
    old.insert("updated_at", "2023-01-01T06:00:00Z"); // any period
    upsertServiceTabLocal(c.f.state(), old);
    c.f.http().on("GET", kBoard, FakeAnswer::fail(FakeFailure::refused));
    c.open();
    // Gives the refused requests time to end, after which the boards are filled from the device.
    c.f.advance(3000);

    QStringList unpaid;
    for (const CounterGroup &g : c.page->groupsOf("unpaid"))
        unpaid.append(g.tabId());
    // Sorted so that the check is about which tables are listed and does not depend on their order
    // on the board.
    unpaid.sort();
    EXPECT_EQ(unpaid, (QStringList{"b", "old", "z"}));
    QStringList chips;
    for (Chip *chip : c.f.window.findChild<QWidget *>("counterWaiterBar")->findChildren<Chip *>())
        chips.append(chip->text());
    // The number counts tables, not lines: Baraka has b and old, which hold three lines between
    // them, and shows 2. The names are in alphabetical order although Zuri's table was stored
    // first, and Amani, whose table is paid, gets no chip.
    EXPECT_EQ(chips, (QStringList{"All Waiters", "Baraka (2)", "Zuri (1)"}));
    // The Waiting board: the one pending line of today.
    EXPECT_EQ(c.page->groupsOf("waiting").size(), 1);
}

// A server that does not answer: every board shows the device's tables after
// one moment, so the page is ready within two seconds, not one moment per
// board.
TEST(CounterBoardScreen, OnAHungServerEveryBoardShowsTheDevicesTablesAfterOneMoment)
{
    Counter c;
    upsertServiceTabLocal(c.f.state(), localTab("b", "w1", "Baraka", {boardLine("b1", "given"), boardLine("b2")}));
    c.f.http().on("GET", kBoard, FakeAnswer::fail(FakeFailure::noAnswer));
    c.open();
    // Checked before the clock moves, to prove that the page really was waiting and did not show
    // content from the start.
    EXPECT_NE(c.page->view(), ShellPage::View::Content);
    c.f.advance(1'500);
    EXPECT_EQ(c.page->view(), ShellPage::View::Content);
    EXPECT_EQ(c.page->groupsOf("waiting").size(), 1);
    // Table b belongs on both boards: b2 is still pending, which puts it on Waiting, and its 3000
    // are unpaid.
    EXPECT_EQ(c.page->groupsOf("unpaid").size(), 1);
}

// Whether the full balance is taken depends on the amount typed against a balance of 80.25. 50 is
// partial; 80.2495 is 0.0005 short and still counts as full; 200 is above it and full. The amount
// posted is the one typed, neither rounded nor capped.
TEST(CounterBoardScreen, PaymentDialogAmountsAndWhatIsPosted)
{
    struct Case {
        const char *typed; // nullptr: keep the balance as it opens
        QJsonObject expected;
        const char *message;
    };
    // The whole body is compared, so the missing take_full_balance in the partial case is checked
    // too: sending it there would fail the test.
    const Case cases[] = {
        {"50", QJsonObject{{"line_ids", QJsonArray{"l1"}}, {"amount", 50}, {"payment_method", "cash"}},
         "Partial payment accepted — remaining unpaid is tracked"},
        {"80.2495",
         QJsonObject{{"line_ids", QJsonArray{"l1"}}, {"amount", 80.2495}, {"payment_method", "cash"}, {"take_full_balance", true}},
         "Paid accepted — items given and order locked"},
        {"200", QJsonObject{{"line_ids", QJsonArray{"l1"}}, {"amount", 200}, {"payment_method", "cash"}, {"take_full_balance", true}},
         "Paid accepted — items given and order locked"},
        {nullptr,
         QJsonObject{{"line_ids", QJsonArray{"l1"}}, {"amount", 80.25}, {"payment_method", "cash"}, {"take_full_balance", true}},
         "Paid accepted — items given and order locked"},
    };
    for (const Case &k : cases) {
        // A fresh counter for each case, so the requests counted and the message read belong to
        // that case alone.
        Counter c;
        // The balance comes as text here. The dialog must still read it as a number, as the
        // comparison with the amount typed depends on it.
        c.f.http().on("GET", kBoard, boardOf({group("t1", "cash", {boardLine("l1")}, "80.25")}));
        c.f.http().on("POST", kApprove, FakeAnswer::json(200, QJsonObject{}));
        c.open();
        EXPECT_EQ(c.actionText("waiting", 0), "Provide & take payment");
        c.pressAction("waiting", 0);
        ASSERT_NE(c.dialog(), nullptr);
        EXPECT_EQ(c.f.textOf("counterPayAmount"), "80.25");
        EXPECT_TRUE(c.chip("counterPayFull")->isSelected());
        if (k.typed) {
            c.typeAmount(k.typed);
            // Typing moves the choice between the chips: an amount below the balance selects the
            // key-in chip, while 80.2495 and 200 keep it unselected.
            EXPECT_EQ(c.chip("counterPayKeyIn")->isSelected(), QString(k.typed) == "50") << k.typed;
        }
        c.f.click("counterPayConfirm");
        const auto posts = c.sent("POST", kApprove);
        ASSERT_EQ(posts.size(), 1u) << (k.typed ? k.typed : "balance");
        EXPECT_EQ(bodyOf(posts.front()), k.expected);
        EXPECT_EQ(c.f.snackText(), k.message);
    }
}

// A counter payment whose answer never came (the server hung after taking
// it) may have been recorded: the counter reads so in its language, never a
// transport text nor a missing network, and the board reads the tables again,
// so the table the server settled no longer shows unpaid. The payment went
// once.
TEST(CounterBoardScreen, APaymentWhoseAnswerNeverCameMayHaveBeenSavedAndTheBoardReadsAgain)
{
    Counter c;
    c.f.state().languageProvider().set(QStringLiteral("fr"));
    c.f.http().on("GET", kBoard, boardOf({group("t1", "ready_to_pay", {boardLine("l1", "given")}, "80.25")}));
    // The answer is due after 60 seconds, far later than the 12 the test waits, so the page has to
    // give up on it by itself.
    c.f.http().on("POST", kApprove, FakeAnswer::json(200, QJsonObject{}).after(60000));
    c.open();
    c.page->tapBoardTab("unpaid");
    c.f.settle();
    ASSERT_EQ(c.page->groupsOf("unpaid").size(), 1);
    c.pressAction("unpaid", 0);
    ASSERT_NE(c.dialog(), nullptr);
    c.f.click("counterPayConfirm");
    // Checked before the clock moves: the payment has left the counter once, and what follows is
    // only about the answer.
    ASSERT_EQ(c.sent("POST", kApprove).size(), 1u);
    // The server took the payment; its answer does not come.
    c.f.http().on("GET", kBoard, boardOf({}));
    c.f.advance(12000);
    c.f.settle();

    EXPECT_EQ(c.f.snackText(), QString::fromUtf8("Le serveur n'a pas répondu : le paiement au comptoir a peut-être été "
                                                 "enregistré. Vérifiez la table avant de réessayer."));
    EXPECT_TRUE(c.page->groupsOf("unpaid").isEmpty());
    // Still one request after the wait. Sending the payment again by itself could record it twice
    // if the first one had reached the server.
    EXPECT_EQ(c.sent("POST", kApprove).size(), 1u);
    // Nor is it queued for later, unlike items given offline: a queued copy would go out as a
    // second payment.
    EXPECT_TRUE(c.f.state().database().syncQueue.select().empty());
}

// An empty amount is neither a partial nor a full payment, so both chips lose their selection and
// confirming keeps the dialog open with an error. Cancel then closes the matter without posting or
// reloading.
TEST(CounterBoardScreen, PaymentDialogRefusesAnEmptyAmountAndCancelChangesNothing)
{
    Counter c;
    c.f.http().on("GET", kBoard, boardOf({group("t1", "ready_to_pay", {boardLine("l1", "given")}, 80.25)}));
    c.open();
    // showBoard() changes the board as a swipe does and keeps ticked lines, while tapBoardTab()
    // acts as a tap on the tab.
    c.page->showBoard("unpaid");
    // The label follows from the lines: with everything given there is nothing left to provide, so
    // the button is about the money only.
    EXPECT_EQ(c.actionText("unpaid", 0), "Accept paid");
    c.pressAction("unpaid", 0);
    EXPECT_FALSE(c.f.shows("counterPayAmountError"));
    c.typeAmount("");
    EXPECT_FALSE(c.chip("counterPayFull")->isSelected());
    EXPECT_FALSE(c.chip("counterPayKeyIn")->isSelected());
    c.f.click("counterPayConfirm");
    // The refusal shows in the dialog, under the amount, not behind it.
    ASSERT_NE(c.dialog(), nullptr);
    EXPECT_TRUE(c.dialog()->isVisible());
    EXPECT_TRUE(c.f.shows("counterPayAmountError"));
    EXPECT_EQ(c.f.textOf("counterPayAmountError"), "Enter the amount received, or choose Didn’t pay.");
    EXPECT_EQ(c.f.snackText(), "");
    // Typing again clears it.
    c.typeAmount("1");
    EXPECT_FALSE(c.f.shows("counterPayAmountError"));

    // Counted just before Cancel, so the loads made by the opening are left out of the comparison.
    const size_t loads = c.sent("GET", kBoard).size();
    c.f.click("counterPayCancel");
    EXPECT_TRUE(c.sent("POST", kApprove).empty());
    EXPECT_EQ(c.sent("GET", kBoard).size(), loads); // no reload
}

// A typed 0 is refused like an empty amount. The refusal must not block the dialog: once 20 is
// typed, the same button posts, and it posts once.
TEST(CounterBoardScreen, PaymentDialogTakesACorrectedAmountAfterARefusal)
{
    Counter c;
    c.f.http().on("GET", kBoard, boardOf({group("t1", "ready_to_pay", {boardLine("l1", "given")}, 80.25)}));
    c.f.http().on("POST", kApprove, FakeAnswer::json(200, QJsonObject{}));
    c.open();
    c.page->showBoard("unpaid");
    c.pressAction("unpaid", 0);
    c.typeAmount("0");
    c.f.click("counterPayConfirm");
    EXPECT_TRUE(c.f.shows("counterPayAmountError"));
    EXPECT_TRUE(c.sent("POST", kApprove).empty());
    c.typeAmount("20");
    c.f.click("counterPayConfirm");
    ASSERT_EQ(c.sent("POST", kApprove).size(), 1u);
    EXPECT_EQ(bodyOf(c.sent("POST", kApprove).front()).value("amount").toDouble(), 20);
}

// What "didn't pay" sends depends on the lines. Pending lines still have to be recorded as given,
// so they are posted without an amount; when each line is given already, there is nothing to tell
// the server.
TEST(CounterBoardScreen, DidntPayGivesTheItemsOrPostsNothing)
{
    {
        Counter c;
        c.f.http().on("GET", kBoard, boardOf({group("t1", "cash", {boardLine("l1"), boardLine("l2")})}));
        c.f.http().on("POST", kApprove, FakeAnswer::json(200, QJsonObject{}));
        c.open();
        c.pressAction("waiting", 0);
        c.f.click("counterPayNone");
        EXPECT_EQ(c.f.textOf("counterPayConfirm"), "Leave unpaid");
        // This 0 is accepted because it comes with the "didn't pay" choice; the same 0 typed by
        // hand is refused.
        EXPECT_EQ(c.f.textOf("counterPayAmount"), "0");
        c.f.click("counterPayConfirm");
        ASSERT_EQ(c.sent("POST", kApprove).size(), 1u);
        // No amount, method or full-balance field may appear: with them the request would read as
        // a payment.
        EXPECT_EQ(bodyOf(c.sent("POST", kApprove).front()), (QJsonObject{{"line_ids", QJsonArray{"l1", "l2"}}}));
        EXPECT_EQ(c.f.snackText(), "Items given — order left unpaid");
    }
    {
        Counter c;
        c.f.http().on("GET", kBoard, boardOf({group("t1", "pay_later", {boardLine("l1", "given")})}));
        c.open();
        c.page->showBoard("unpaid");
        c.pressAction("unpaid", 0);
        c.f.click("counterPayNone");
        // Taken after the dialog is open and before it is confirmed, so any increase comes from
        // the reload that confirming starts.
        const size_t loads = c.sent("GET", kBoard).size();
        c.f.click("counterPayConfirm");
        EXPECT_TRUE(c.sent("POST", kApprove).empty());
        EXPECT_EQ(c.f.snackText(), "Left unpaid — shows on dashboard until cleared");
        EXPECT_GT(c.sent("GET", kBoard).size(), loads); // the boards reload
    }
}

// Follows the ticked lines through the ways they can end: a swipe keeps them, a tap on a tab
// clears them, and giving another table's lines clears them as well.
TEST(CounterBoardScreen, SelectionFloatingButtonsAndProvideAll)
{
    Counter c;
    // The same answer serves each board, so both tables stand on all three and the later reloads
    // bring them back unchanged.
    c.f.http().on("GET", kBoard,
                  boardOf({group("t1", "cash", {boardLine("l1"), boardLine("l2")}), group("t2", "pay_later", {boardLine("m1"), boardLine("m2")})}));
    c.f.http().on("POST", kGiven, FakeAnswer::json(200, QJsonObject{{"updated", 2}}));
    c.open();
    EXPECT_TRUE(c.f.shows("counterRefreshButton"));
    EXPECT_EQ(c.f.textOf("counterTablesButton"), "Counter tables / direct orders");
    EXPECT_FALSE(c.f.shows("provideSelectedButton"));

    c.tickLine("l1");
    EXPECT_EQ(c.f.textOf("provideSelectedButton"), "Provide selected (1)");
    EXPECT_FALSE(c.f.shows("counterTablesButton"));
    c.page->showBoard("paid"); // a swipe keeps the selection
    EXPECT_EQ(c.page->selectedLineIds(), QStringList{"l1"});
    c.f.click("counterTabWaiting"); // a tap clears it
    EXPECT_TRUE(c.page->selectedLineIds().isEmpty());
    EXPECT_TRUE(c.f.shows("counterTablesButton"));

    c.tickLine("l1");
    // A pay_later table is given directly, without the payment dialog that a cash table such as t1
    // opens.
    EXPECT_EQ(c.actionText("waiting", 1), "Provide all");
    c.pressAction("waiting", 1);
    const auto posts = c.sent("POST", kGiven);
    ASSERT_EQ(posts.size(), 1u);
    // l1 is ticked at this moment but is not sent: "Provide all" takes the lines of its own table
    // and ignores the selection.
    EXPECT_EQ(bodyOf(posts.front()), (QJsonObject{{"line_ids", QJsonArray{"m1", "m2"}}}));
    // The key lets the server recognise a repeated request as the same giving, so it has to be
    // sent from the first attempt on.
    EXPECT_FALSE(headerValue(posts.front().headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(c.f.snackText(), "Drinks given");
    EXPECT_TRUE(c.page->selectedLineIds().isEmpty());
}

// A double and a triple click on the first table's "Provide all" as the
// platform sends them: the board reloads after the first click and the other
// table moves under the pointer; the later clicks give nothing of it.
TEST(CounterBoardScreen, ProvideAllDoubleOrTripleClickedGivesOneTable)
{
    for (const int clicks : {2, 3}) {
        SCOPED_TRACE("clicks: " + std::to_string(clicks));
        Counter c;
        c.f.http().on("GET", kBoard,
                      boardOf({group("t1", "pay_later", {boardLine("l1"), boardLine("l2")}),
                               group("t2", "pay_later", {boardLine("m1"), boardLine("m2")})}));
        c.f.http().on("POST", kGiven, FakeAnswer::json(200, QJsonObject{{"updated", 2}}));
        c.open();
        ASSERT_EQ(c.actionText("waiting", 0), "Provide all");
        RecordTileView *view = c.list("waiting");
        // The point is fixed before the board changes. After the reload t2 moves up into row 0, so
        // the later clicks land on this same spot but over t2's button.
        const QPoint button = view->buttonRect(view->model()->index(0, 0)).center();

        // Replaces the answer after the opening, so the next load finds t1 gone, as it would be
        // once its lines are given.
        c.f.http().on("GET", kBoard, boardOf({group("t2", "pay_later", {boardLine("m1"), boardLine("m2")})}));
        // The callback moves the test clock by 100 ms during the sequence, which gives the board
        // the chance to reload between two clicks.
        clickRepeatedlyAt(view->viewport(), clicks, button, 100, [&c] { c.f.advance(100); });
        c.f.settle();
        // Without this reload t2 would never come under the pointer, and the single post below
        // would prove nothing.
        ASSERT_EQ(c.page->boardModel("waiting")->rowCount(), 1) << "the board reloaded in between";
        const auto posts = c.sent("POST", kGiven);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(bodyOf(posts.front()), (QJsonObject{{"line_ids", QJsonArray{"l1", "l2"}}}));

        // A click of its own on the table left gives it.
        c.f.advance(1000);
        c.pressAction("waiting", 0);
        // The count covers the whole test: one post for t1 from the repeated clicks and one for t2
        // from this click.
        ASSERT_EQ(c.sent("POST", kGiven).size(), 2u);
        EXPECT_EQ(bodyOf(c.sent("POST", kGiven).back()), (QJsonObject{{"line_ids", QJsonArray{"m1", "m2"}}}));
    }
}

// The board's tables are tiles of one model: a poll that found nothing new
// tells the view nothing (nothing is repainted), and a table that changed is
// repainted alone.
TEST(CounterBoardScreen, APollRepaintsOnlyTheTablesThatChanged)
{
    Counter c;
    const QJsonArray two{group("t1", "pay_later", {boardLine("l1")}), group("t2", "pay_later", {boardLine("m1")})};
    const QJsonArray moreForT2{group("t1", "pay_later", {boardLine("l1")}), group("t2", "pay_later", {boardLine("m1"), boardLine("m2")})};
    // Three answers for the opening, then one for each of the two polls: the first equal to what
    // is shown, the second with m2 added to t2.
    c.f.http().onSequence("GET", kBoard, {boardOf(two), boardOf({}), boardOf({}), boardOf(two), boardOf(moreForT2)});
    c.open();
    CounterBoardModel *waiting = c.page->boardModel("waiting");
    ASSERT_EQ(waiting->rowCount(), 2);
    // The spies are attached after the opening, so its own inserts and changes are not counted.
    QSignalSpy resets(waiting, &QAbstractItemModel::modelReset);
    QSignalSpy changes(waiting, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(waiting, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(waiting, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(waiting, &QAbstractItemModel::layoutChanged);
    // Any of these signals would make the view lay out or repaint more than one tile. The sum must
    // stay 0, leaving dataChanged as the only way to report a change.
    const auto structural = [&] { return resets.size() + inserted.size() + removed.size() + moved.size(); };

    c.f.advance(10000); // the same answer
    EXPECT_EQ(structural(), 0);
    EXPECT_EQ(changes.size(), 0);

    const qsizetype t2Lines = c.card("waiting", 1).lines.size();
    c.f.advance(10000); // Table t2 has one more line
    EXPECT_EQ(structural(), 0);
    ASSERT_EQ(changes.size(), 1);
    // Arguments 0 and 1 of dataChanged are the first and last changed index. Both on row 1 means
    // that t1 was not touched.
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(counterLineIds(c.page->groupsOf("waiting")), (QStringList{"l1", "m1", "m2"}));
    EXPECT_EQ(c.card("waiting", 1).lines.size(), t2Lines + 1);
    EXPECT_EQ(c.badge(), "3");
}

// Three tables of one line each; with `t2Longer`, table t2 has a second line.
static QJsonArray threeTables(bool t2Longer)
{
    QJsonArray t2Lines{boardLine("m1")};
    if (t2Longer)
        t2Lines.append(boardLine("m2"));
    return QJsonArray{group("t1", "pay_later", {boardLine("l1")}), group("t2", "pay_later", t2Lines),
                      group("t3", "pay_later", {boardLine("n1")})};
}

// A table's tile is measured once: a poll that changed one table measures
// that table alone again, and its tile takes its new height.
TEST(CounterBoardScreen, APollMeasuresOnlyTheTableThatChanged)
{
    Counter c;
    const QJsonArray three = threeTables(false);
    const QJsonArray t2Longer = threeTables(true);
    c.f.http().onSequence("GET", kBoard, {boardOf(three), boardOf({}), boardOf({}), boardOf(three), boardOf(t2Longer)});
    c.open();
    RecordTileView *list = c.list("waiting");
    const auto *tiles = qobject_cast<RecordTileDelegate *>(list->itemDelegate());
    ASSERT_TRUE(tiles);
    const auto height = [&](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    // The opening has measured the tables by now. The count is kept as a base, so the checks below
    // are about the increase: 0 for an equal answer, 1 when t2 grows.
    const int measured = tiles->measuredRows();
    const QList<int> before{height(0), height(1), height(2)};

    c.f.advance(10000); // the same answer
    EXPECT_EQ(tiles->measuredRows(), measured);

    c.f.advance(10000); // Table t2 has one more line
    EXPECT_EQ(tiles->measuredRows(), measured + 1);
    EXPECT_EQ(height(0), before[0]);
    EXPECT_GT(height(1), before[1]);
    EXPECT_EQ(height(2), before[2]);
    // Table t3 must move down with the taller t2. QRect::bottom() is the last row of pixels
    // inside, hence the +1, and the list pads each tile on both sides, hence two spacings between
    // neighbours.
    EXPECT_EQ(list->visualRect(list->model()->index(2, 0)).top(),
              list->visualRect(list->model()->index(1, 0)).bottom() + 1 + 2 * list->spacing());
}

// The tables' heights outlive the page: the board opened again measures
// only the table that changed since.
TEST(CounterBoardScreen, ABoardOpenedAgainMeasuresOnlyTheTableThatChangedSince)
{
    Counter c;
    const QJsonArray three = threeTables(false);
    const QJsonArray t2Longer = threeTables(true);
    // Three answers for the first opening and three for the second; t2 is longer only in the
    // second.
    c.f.http().onSequence("GET", kBoard, {boardOf(three), boardOf({}), boardOf({}), boardOf(t2Longer), boardOf({}), boardOf({})});
    // Asks for the list at each call instead of keeping it, because the page and its view are
    // replaced halfway through the test.
    const auto height = [&c](int row) {
        RecordTileView *list = c.list("waiting");
        return list->visualRect(list->model()->index(row, 0)).height();
    };
    c.open();
    const QList<int> before{height(0), height(1), height(2)};
    // The view, its model and its delegate go with the page. The heights in `before` are plain
    // numbers and survive for the comparison.
    delete c.page;
    c.f.settle();

    c.open();
    const auto *tiles = qobject_cast<RecordTileDelegate *>(c.list("waiting")->itemDelegate());
    ASSERT_TRUE(tiles);
    // A new page has a new delegate, whose count starts afresh. A count of 1 means that t1 and t3
    // took their heights from what was kept, and that only t2 was measured.
    EXPECT_EQ(tiles->measuredRows(), 1);
    EXPECT_EQ(height(0), before[0]);
    EXPECT_GT(height(1), before[1]);
    EXPECT_EQ(height(2), before[2]);
}

// A board whose load failed shows its failure; the next poll, answered with
// the tables the board held before, shows them again.
TEST(CounterBoardScreen, APollAfterAFailedLoadShowsTheTablesAgain)
{
    Counter c;
    const FakeAnswer two = boardOf({group("t1", "pay_later", {boardLine("l1")}), group("t2", "pay_later", {boardLine("m1")})});
    c.f.http().onSequence("GET", kBoard,
                          {two, boardOf({}), boardOf({}),                                      // opening
                           FakeAnswer::json(500, QJsonObject{{"detail", "busy"}}), boardOf({}), boardOf({}), // a refresh
                           two});                                                               // the poll
    c.open();
    c.f.click("counterRefreshButton");
    ASSERT_TRUE(c.f.shows("waitingFailure"));

    c.f.advance(10000);
    EXPECT_FALSE(c.f.shows("waitingFailure"));
    EXPECT_TRUE(c.list("waiting")->isVisible());
    EXPECT_EQ(c.page->boardModel("waiting")->rowCount(), 2);
    EXPECT_EQ(c.badge(), "2");
    // l1 and m1 were known from the opening; the failed load in between must not make them count
    // as new.
    EXPECT_EQ(c.f.snackText(), "");
}

// The board the server sent is kept on the device: while the server cannot
// be reached, the board shows it again, and a poll changes nothing.
TEST(CounterBoardScreen, TheLastBoardShowsWhileTheServerCannotBeReached)
{
    Counter c;
    const QJsonArray two{group("t1", "pay_later", {boardLine("l1")}), group("t2", "cash", {boardLine("m1"), boardLine("m2")})};
    c.f.http().on("GET", kBoard, boardOf(two));
    c.open();
    ASSERT_EQ(c.page->groupsOf("waiting").size(), 2);

    // From here on the refusal takes the place of the answer registered above, for the refresh and
    // the poll alike.
    c.f.http().on("GET", kBoard, FakeAnswer::fail(FakeFailure::refused));
    c.page->tapBoardTab("paid");
    c.f.click("counterRefreshButton");
    // Lets the refused refresh finish before the spies are attached, so they see the effect of the
    // poll alone.
    c.f.advance(3000);
    CounterBoardModel *waiting = c.page->boardModel("waiting");
    QSignalSpy resets(waiting, &QAbstractItemModel::modelReset);
    QSignalSpy changes(waiting, &QAbstractItemModel::dataChanged);
    c.f.advance(10000);
    EXPECT_EQ(counterLineIds(c.page->groupsOf("waiting")), (QStringList{"l1", "m1", "m2"}));
    // Row 1 is still the cash table, so the kept board has the same order and payment intent as
    // the one the server sent, not just the same line ids.
    EXPECT_EQ(c.actionText("waiting", 1), "Provide & take payment");
    EXPECT_EQ(c.badge(), "3");
    EXPECT_EQ(resets.size() + changes.size(), 0);
}

// Ticking lines repaints only their table; the button counts them.
TEST(CounterBoardScreen, TickedLinesAreTheModelsSelection)
{
    Counter c;
    c.f.http().on("GET", kBoard,
                  boardOf({group("t1", "cash", {boardLine("l1"), boardLine("l2")}), group("t2", "pay_later", {boardLine("m1")})}));
    c.open();
    CounterBoardModel *waiting = c.page->boardModel("waiting");
    QSignalSpy changes(waiting, &QAbstractItemModel::dataChanged);
    c.tickLine("l2");
    c.tickLine("m1");
    EXPECT_EQ(c.page->selectedLineIds(), (QStringList{"l2", "m1"}));
    EXPECT_EQ(c.f.textOf("provideSelectedButton"), "Provide selected (2)");
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changes[1][0].toModelIndex().row(), 1);
    // A tile can also hold lines without a box, so those with TileCheck::None are left out and the
    // list holds one entry per line that can be ticked.
    const auto ticks = [&](int row, const QString &board = QStringLiteral("waiting")) {
        QList<TileCheck> checks;
        for (const TileLine &shown : c.card(board, row).lines)
            if (shown.check != TileCheck::None)
                checks.append(shown.check);
        return checks;
    };
    EXPECT_EQ(ticks(0), (QList<TileCheck>{TileCheck::Unchecked, TileCheck::Checked}));
    c.tickLine("l2"); // untick
    EXPECT_EQ(c.page->selectedLineIds(), QStringList{"m1"});
    EXPECT_EQ(ticks(0), (QList<TileCheck>{TileCheck::Unchecked, TileCheck::Unchecked}));
    // The other boards have no tick boxes.
    ASSERT_EQ(c.page->groupsOf("paid").size(), 2);
    // The paid board was just shown to hold two tables, so the empty list means lines without
    // boxes and not a missing tile.
    EXPECT_TRUE(ticks(0, "paid").isEmpty());
}

// Line l1 stands in two tables kept on the device. Giving it offline must mark both copies, with
// the same time, while the queue holds a single operation for the server.
TEST(CounterBoardScreen, GivingOfflineQueuesOnceAndMarksEveryLocalCopy)
{
    Counter c;
    upsertServiceTabLocal(c.f.state(), localTab("t1", "w1", "Baraka", {boardLine("l1"), boardLine("l2")}));
    // Here l1 comes second, after l9, so marking it has to go by its id and not by its place in
    // the table.
    upsertServiceTabLocal(c.f.state(), localTab("t2", "w1", "Baraka", {boardLine("l9"), boardLine("l1")}));
    c.f.http().on("GET", kBoard, FakeAnswer::fail(FakeFailure::refused));
    c.f.http().on("POST", kGiven, FakeAnswer::fail(FakeFailure::refused));
    c.open();
    c.f.advance(3000);
    ASSERT_EQ(c.page->groupsOf("waiting").size(), 2);

    c.tickLine("l1");
    c.f.click("provideSelectedButton");
    c.f.advance(3000);
    EXPECT_EQ(c.f.snackText(), "Saved on this device. It will go to the server when it answers.");

    const std::vector<SyncQueueData> queued = c.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().entityType, "service_tab_line");
    EXPECT_EQ(queued.front().action, "mark_given");
    EXPECT_EQ(QJsonDocument::fromJson(queued.front().payloadJson.toUtf8()).object(),
              (QJsonObject{{"line_ids", QJsonArray{"l1"}}}));
    const auto posts = c.sent("POST", kGiven);
    // At least one attempt is required, not exactly one, because the page may have tried the
    // refused request more than once.
    ASSERT_FALSE(posts.empty());
    // The queued operation carries the key of the request that failed. If that request did reach
    // the server, the later one is recognised as the same giving and not counted twice.
    EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(posts.front().headers, "Idempotency-Key")));

    QStringList stamps;
    for (const QString id : {"t1", "t2"}) {
        const std::optional<QJsonObject> tab = loadLocalServiceTab(c.f.state(), id);
        ASSERT_TRUE(tab);
        EXPECT_TRUE(tab->value("pending_offline").toBool());
        // One given line in each table: l1. Its neighbours l2 and l9 must stay pending, as the
        // board shows at the end.
        EXPECT_EQ(tab->value("given_count").toInt(), 1) << id.toStdString();
        for (const QJsonValue &l : tab->value("lines").toArray()) {
            if (l.toObject().value("id") == "l1")
                stamps.append(l.toObject().value("given_at").toString());
        }
    }
    ASSERT_EQ(stamps.size(), 2);
    EXPECT_EQ(stamps[0], stamps[1]);
    // The clock starts at 07:00:00 and the test advanced it by 3000 ms before the button was
    // pressed. The further 3000 ms afterwards must not show in the time.
    EXPECT_EQ(stamps[0], "2024-03-06T07:00:03.000Z"); // the moment of the giving on the test clock
    QStringList left = counterLineIds(c.page->groupsOf("waiting"));
    left.sort();
    EXPECT_EQ(left, (QStringList{"l2", "l9"}));
}

// The boards of one load rebuilt on the device read its tables once; the
// next load reads them anew.
TEST(CounterBoardScreen, TheBoardsOfOneLoadShareOneReadOfTheDevicesTables)
{
    ScreenFixture f;
    upsertServiceTabLocal(f.state(), localTab("t1", "w1", "Baraka", {boardLine("l1")}));
    CounterDeviceTables load;
    ASSERT_EQ(load.of(f.state()).size(), 1);
    upsertServiceTabLocal(f.state(), localTab("t2", "w1", "Baraka", {boardLine("m1")}));
    // The second table is in the database already, but this object keeps what it read first. One
    // object may therefore serve one load only; kept longer, it would show old tables.
    EXPECT_EQ(load.of(f.state()).size(), 1);
    CounterDeviceTables next;
    EXPECT_EQ(next.of(f.state()).size(), 2);
}

TEST(CounterBoardScreen, PollOfAClosedBoardIsDroppedWithoutHarm)
{
    Counter c;
    // Opening uses the three empty boards; the poll's answer is held back for 4000 ms so that the
    // page can be deleted while it is on its way.
    c.f.http().onSequence("GET", kBoard, {boardOf({}), boardOf({}), boardOf({}),
                                          boardOf({group("t1", "pay_later", {boardLine("l1")})}).after(4000)});
    c.open();
    c.f.advance(10000);
    // Makes sure the request is still running. If it had been answered already, deleting the page
    // would test nothing.
    EXPECT_TRUE(c.page->pollBusy());
    delete c.page;
    c.f.advance(5000); // the answer arrives for a board that is gone
    EXPECT_EQ(c.f.snackText(), "");
}

// ---- Counter stations

namespace {

const QString kCounters = QStringLiteral("/api/v1/service-counters");

struct Stations {
    ScreenFixture f;
    ServiceCountersManageScreen *page = nullptr;

    // Both answers are registered before the page is made, since it loads its stations as it
    // opens. A test passes the member list's answer itself, so that it can be a failure.
    Stations(QJsonArray counters, FakeAnswer members)
    {
        f.http().on("GET", kCounters, FakeAnswer::json(200, counters));
        f.http().on("GET", "/api/v1/members", std::move(members));
        page = f.show(new ServiceCountersManageScreen(f.state()));
        f.settle();
    }
    QCheckBox *check(const QString &name) { return f.find<QCheckBox>(name); }
    // The tick of a member in the editor's staff or waiters list, pressed as
    // the list's delegate does.
    struct Tick {
        QStandardItemModel *model = nullptr;
        int row = -1;
        bool isChecked() const { return model && model->item(row)->checkState() == Qt::Checked; }
        void click() const
        {
            ASSERT_TRUE(model && row >= 0);
            // Sets the check state through the model, so whatever listens to its changes reacts as
            // it would to a tick in the list. Both the editor's lists take part in this.
            model->setData(model->index(row, 0), isChecked() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
    };
    // Finds the member by the id stored under Qt::UserRole + 1, not by the name shown. Row -1
    // means the member is not in the list; a null model means the list itself was not found.
    Tick tick(const QString &list, const QString &memberId)
    {
        auto *view = f.find<QListView>(list);
        auto *model = view ? qobject_cast<QStandardItemModel *>(view->model()) : nullptr;
        if (!model)
            return {};
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row)->data(Qt::UserRole + 1).toString() == memberId)
                return {model, row};
        return {model, -1};
    }
};

// The two members differ in how they are known: Neema has an id only and is listed as "m1", while
// Baraka's user_id "u2" takes precedence over the id "x".
const QJsonArray kMembers{QJsonObject{{"id", "m1"}, {"full_name", "Neema"}, {"role", "staff"}},
                          QJsonObject{{"id", "x"}, {"user_id", "u2"}, {"full_name", "Baraka"}, {"role", "staff"}}};

} // namespace

// Main Bar leaves out is_active and the assignments: a missing flag counts as active, and no
// assignment means all staff and any attendant. Grill is inactive, which replaces the assignments
// in its subtitle.
TEST(ServiceCountersManageScreen, StationsShowTheirStateAndAssignments)
{
    Stations s(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Main Bar"}},
                          QJsonObject{{"id", "c2"}, {"name", "Grill"}, {"is_active", false}}},
               FakeAnswer::json(200, kMembers));
    ASSERT_EQ(s.page->model()->rowCount(), 2);
    const RecordTile active = s.page->model()->index(0).data(RecordListModel::TileRole).value<RecordTile>();
    const RecordTile inactive = s.page->model()->index(1).data(RecordListModel::TileRole).value<RecordTile>();
    EXPECT_EQ(active.subtitle, "Counter staff: all  ·  Attendants: any");
    EXPECT_EQ(active.accent, theme::accent);
    EXPECT_EQ(inactive.subtitle, "Inactive");
    EXPECT_EQ(inactive.accent, theme::neutral);
}

// A member can be staff or waiter of a station but not both: ticking one list clears the same
// member in the other. u2 is tried from waiter to staff and m1 the other way round.
TEST(ServiceCountersManageScreen, EditorKeepsStaffAndWaitersApartAndSavesOnlyANamedStation)
{
    Stations s(QJsonArray{}, FakeAnswer::json(200, kMembers));
    s.f.http().on("POST", kCounters, FakeAnswer::json(201, QJsonObject{{"id", "c9"}}));
    s.f.click("addCounterButton");
    EXPECT_TRUE(s.check("counterActiveSwitch")->isChecked());
    s.tick("counterWaiterList", "u2").click(); // known by its user_id
    s.tick("counterStaffList", "u2").click();
    EXPECT_FALSE(s.tick("counterWaiterList", "u2").isChecked());
    s.tick("counterStaffList", "m1").click();
    s.tick("counterWaiterList", "m1").click();
    EXPECT_FALSE(s.tick("counterStaffList", "m1").isChecked());
    s.f.click("counterEditorSave"); // no name: nothing saved
    EXPECT_TRUE(s.f.http().requestsTo("POST", kCounters).empty());

    // The lists start without ticks again. Had u2 kept its staff tick from before, the click below
    // would have removed it and u2 would be missing from the body.
    s.f.click("addCounterButton");
    // The blanks around the name are typed on purpose; the saved name is "Kitchen" without them.
    QTest::keyClicks(s.f.find<QLineEdit>("counterNameField"), "  Kitchen ");
    s.tick("counterStaffList", "u2").click();
    s.tick("counterStaffList", "m1").click();
    s.f.click("counterEditorSave");
    const auto posts = s.f.http().requestsTo("POST", kCounters);
    ASSERT_EQ(posts.size(), 1u);
    // The order within the arrays counts in this comparison: u2 has to come before m1. The empty
    // waiter list is sent as an empty array and not left out.
    EXPECT_EQ(bodyOf(posts.front()), (QJsonObject{{"name", "Kitchen"},
                                                  {"is_active", true},
                                                  {"assigned_user_ids", QJsonArray{"u2", "m1"}},
                                                  {"assigned_attendant_ids", QJsonArray{}}}));
}

// Without the members there is nobody to assign, so no editor opens at all, and the server's own
// explanation reaches the snack bar.
TEST(ServiceCountersManageScreen, MemberListThatFailsSaysSo)
{
    Stations s(QJsonArray{}, FakeAnswer::json(500, QJsonObject{{"detail", "Team list unavailable"}}));
    s.f.click("addCounterButton");
    EXPECT_EQ(s.f.window.findChild<CounterStationEditor *>(), nullptr);
    EXPECT_TRUE(s.f.snackText().contains("Team list unavailable")) << s.f.snackText().toStdString();
}

TEST(CounterBoardInKiswahili, BoardsDialogAndSnackBarShowNoEnglish)
{

    Counter c;
    c.f.state().languageProvider().set("sw");
    // One table for each kind of button: cash with a pending line, pay_later with a pending line,
    // and ready_to_pay with its line given. Each board gets all three.
    c.f.http().on("GET", kBoard,
                  boardOf({group("t1", "cash", {boardLine("l1")}), group("t2", "pay_later", {boardLine("l2")}),
                           group("t3", "ready_to_pay", {boardLine("l3", "given")})}));
    c.f.http().on("POST", kGiven, FakeAnswer::json(200, QJsonObject{}));
    c.open();
    EXPECT_EQ(untranslatedTexts(&c.f.window, "sw"), QStringList());
    // The tables are painted and not built from widgets, so their texts are read from the tile
    // data row by row.
    for (const QString board : {"waiting", "paid", "unpaid"}) {
        for (int row = 0; row < c.page->boardModel(board)->rowCount(); ++row)
            EXPECT_EQ(untranslatedAmong(tileTexts(c.card(board, row)), "sw"), QStringList()) << board.toStdString() << " " << row;
    }
    // The counter's main button keeps its "&" in Kiswahili too.
    EXPECT_EQ(c.actionText("waiting", 0), tr("sw", "counter_provide_and_take_payment"));
    EXPECT_TRUE(c.actionText("waiting", 0).contains('&'));

    c.pressAction("waiting", 0);
    ASSERT_NE(c.dialog(), nullptr);
    EXPECT_EQ(untranslatedTexts(c.dialog(), "sw"), QStringList());
    c.f.click("counterPayCancel");
    // Both a deleted dialog and one that is merely hidden count as closed.
    ASSERT_EQ(c.dialog() ? c.dialog()->isVisible() : false, false);

    c.pressAction("waiting", 1);
    // An empty message has nothing untranslated in it, so the next check would pass without a word
    // shown; this one rules that out.
    EXPECT_FALSE(c.f.snackText().isEmpty());
    EXPECT_EQ(untranslatedAmong({c.f.snackText()}, "sw"), QStringList());

    // Empty boards.
    Counter empty;
    empty.f.state().languageProvider().set("sw");
    empty.f.http().on("GET", kBoard, boardOf({}));
    empty.open();
    EXPECT_EQ(untranslatedTexts(&empty.f.window, "sw"), QStringList());
}
