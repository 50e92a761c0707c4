// Adding items to a table and the table's payment actions against scripted
// server answers, driven as a person would: buttons by name, dialogs
// answered, messages read from the snack bar, the queue and the device's
// copy of the table read back.

#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"

#include "core/Async.h"
#include "database/AppDatabase.h"
#include "ui/CodeScanSource.h"
#include "features/pos/PosProductList.h"
#include "support/FakeCodeScanSource.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/EditableQuantityField.h"
#include "ui/PageStack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// Wraps the push in a coroutine task that can be started without waiting for it. Both pointers are
// used as they are, so stack and page must live until the push is done.
QCoro::Task<void> pushPage(PageStack *stack, QWidget *page)
{
    co_await stack->push(page);
}

// A body that is not a JSON object reads as an empty one, so a malformed request fails the
// comparison in the test and does not crash it. The payload reader below works the same way.
QJsonObject orderBodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }
QJsonObject payloadOf(const SyncQueueData &row) { return QJsonDocument::fromJson(row.payloadJson.toUtf8()).object(); }

// The soda has its price as text and is the only one with a barcode. Tests pick these products by
// position, 0 for the lager and 1 for the soda, so the order matters.
const QJsonArray kProducts{QJsonObject{{"id", "p_lager"}, {"name", "Safari Lager"}, {"selling_price", 3000}, {"rezor", 0}},
                           QJsonObject{{"id", "p_soda"}, {"name", "Soda"}, {"selling_price", "1000"}, {"rezor", 0}, {"barcode", "6001234"}}};

// Requests are looked up by exact path, so the table id in it must stay the same as the one
// AddItems opens.
const QString kLinesPath = QStringLiteral("/api/v1/service-tabs/t1/lines");
const QString kMarkGivenPath = QStringLiteral("/api/v1/service-tabs/lines/mark-given");

// Opens the add items screen on top of an empty page, so a stack depth of 2 means it is still open
// and 1 that it has closed. Tests look at the depth, the queue and the stored table after a
// successful send, not at the screen.
struct AddItems {
    ScreenFixture f;
    PageStack *stack = nullptr;
    ServiceTabAddItemsScreen *screen = nullptr;

    // The flag itemsAlreadyGiven separates the two modes: false for a waiter, whose lines wait for
    // the counter, and true for the counter, which hands the items out itself.
    explicit AddItems(bool signedIn = true, bool itemsAlreadyGiven = false, QJsonArray products = kProducts) : f(signedIn)
    {
        // Scripted before the screen exists, so that its first load finds an answer.
        f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, products));
        stack = f.show(new PageStack(new QWidget));
        screen = new ServiceTabAddItemsScreen(f.state(), "t1", itemsAlreadyGiven);
        // The push is not waited for; settle() lets it and the first load run. An exception from
        // it is dropped here, so a failed push shows only in the expectations that follow.
        runDetached(pushPage(stack, screen), [](std::exception_ptr) {});
        f.settle();
    }
    // An inactive counter is listed even for 0 active ones, so the screen has to filter and cannot
    // just count rows. The active rows carry no is_active at all: a missing flag counts as active.
    void counters(int active)
    {
        QJsonArray rows{QJsonObject{{"id", "ctr_off"}, {"name", "Old bar"}, {"is_active", false}}};
        for (int i = 0; i < active; ++i)
            rows.append(QJsonObject{{"id", QStringLiteral("ctr_%1").arg(i)}, {"name", QStringLiteral("Bar %1").arg(i)}});
        f.http().on("GET", "/api/v1/service-counters", FakeAnswer::json(200, rows));
    }
    // Presses a control drawn inside a list row. The controls are painted and not widgets, so they
    // cannot be found by name; their places are asked of the delegate that lays them out.
    void click(const QString &id, PosProductDelegate::Control control)
    {
        const QModelIndex index = screen->productModel()->index(screen->productModel()->rowOfId(id));
        // visualRect() gives viewport coordinates, which is why the click below goes to the
        // viewport and not to the view.
        const QRect rect = screen->productView()->visualRect(index);
        const QPoint at = control == PosProductDelegate::Control::Plus ? PosProductDelegate::plusRect(rect, false).center()
            : control == PosProductDelegate::Control::Minus            ? PosProductDelegate::minusRect(rect, false).center()
                                                                       : PosProductDelegate::quantityRect(rect, false).center();
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, at);
        f.settle();
    }
    // Sends the cart, answering the intent question with the named button.
    void send(const QString &intentButton = "paymentIntentPaidNow")
    {
        // The first click opens the intent question and the second answers it, so the cart must
        // not be empty: the submit button is disabled without items.
        f.click("addItemsSubmitButton");
        f.click(intentButton);
    }
    // Requests that failed are listed too, which lets the offline tests read the key a refused
    // request carried.
    std::vector<TransportRequest> sent(const QString &method, const QString &path) const
    {
        return f.app.http->requestsTo(method, path);
    }
    // Reads the queue without a condition, so the size checks also catch rows nobody expected.
    std::vector<SyncQueueData> queued() { return f.state().database().syncQueue.select(); }
};

// The button's text and state follow the cart through a plus, a typed quantity and a minus.
TEST(ServiceTabAddItems, CartControlsHaveNoStockLimitAndTheButtonFollowsTheCart)
{
    AddItems a;
    ASSERT_EQ(a.screen->productModel()->rowCount(), 2);
    EXPECT_EQ(a.f.textOf("addItemsSubmitButton"), "Select items");
    EXPECT_FALSE(a.f.find<QPushButton>("addItemsSubmitButton")->isEnabled());

    // Nothing in stock, yet the plus adds.
    a.click("p_lager", PosProductDelegate::Control::Plus);
    // Two pieces at 3,000 make the 6,000 shown on the button.
    a.click("p_lager", PosProductDelegate::Control::Plus);
    EXPECT_EQ(a.screen->cart().quantity("p_lager"), 2);
    EXPECT_EQ(a.f.textOf("addItemsSubmitButton"), "Add to order · 6,000");
    EXPECT_TRUE(a.f.find<QPushButton>("addItemsSubmitButton")->isEnabled());

    // A typed 2.5 stays 2.5.
    a.click("p_lager", PosProductDelegate::Control::Quantity);
    // The field is named after its product, so it can be found only once the quantity of that row
    // was clicked.
    auto *box = a.f.find<EditableQuantityField>("addItemsQuantity_p_lager");
    ASSERT_NE(box, nullptr);
    // Typing must replace the 2 already there; without the selection the new digits would be added
    // to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "2.5");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    a.f.settle();
    EXPECT_EQ(a.screen->cart().quantity("p_lager"), 2.5);
    // 2.5 × 3,000 = 7,500: the total uses the unrounded quantity.
    EXPECT_EQ(a.screen->cartTotal(), 7500);

    // The minus at 1 takes the product out.
    a.click("p_soda", PosProductDelegate::Control::Plus);
    // At a quantity of 1 the minus removes the product, so only the lager is left in the cart.
    a.click("p_soda", PosProductDelegate::Control::Minus);
    EXPECT_EQ(a.screen->cart().ids(), (QStringList{"p_lager"}));

}

// The two failures reach the same text by different routes: a refused connection fails straight
// away, while a silent server is given up on only after time has passed.
TEST(ServiceTabAddItems, ASilentServerWithNoProductsKeptIsToldInTheUsersWords)
{
    struct Case {
        const char *name;
        FakeAnswer products;
    };
    const std::vector<Case> cases{
        {"refused at once", FakeAnswer::fail(FakeFailure::refused)},
        {"taken and never answered", FakeAnswer::fail(FakeFailure::noAnswer)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has loaded products for its own business by now, and those could be shown in
        // place of the message. Hence the switch below.
        AddItems a;
        // A business of which the device keeps no products at all.
        await(a.f.state().sessionProvider.switchBusiness("b2"));
        a.f.http().on("GET", "/api/v1/products", c.products);
        a.screen->reload();
        // Moves the test clock in steps of 1,000 until the load ends. The limit of 60 steps makes
        // a load that hangs fail at the assertion below and not block the run.
        for (int i = 0; i < 60 && a.screen->isLoading(); ++i) {
            a.f.app.clock.advance(1'000);
            a.f.settle();
        }
        ASSERT_FALSE(a.screen->isLoading());
        EXPECT_EQ(a.screen->view(), ShellPage::View::Empty);
        EXPECT_EQ(a.screen->emptyText(), "Products could not be read: the server is not answering, and this device keeps none yet.");
        // The message belongs to the empty view. The failure text stays empty, so the trouble is
        // not told twice.
        EXPECT_TRUE(a.screen->failureText().isEmpty());
        // The search and the cart's button stay usable.
        EXPECT_TRUE(a.f.shows("addItemsSearch"));
        EXPECT_TRUE(a.f.shows("addItemsSubmitButton"));
        // The server answers again: Retry lists its products.
        a.f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, kProducts));
        // The failed load must leave nothing behind that blocks a new one: the same screen fills
        // up without being reopened.
        a.screen->reload();
        a.f.settle();
        EXPECT_EQ(a.screen->productModel()->rowCount(), 2);
    }
}

// Checks first that answers arriving out of order cannot overwrite a newer search, then how the
// button and the empty text follow a running or fruitless load.
TEST(ServiceTabAddItems, AnOlderSearchThatAnswersLateIsDropped)
{
    // An empty catalogue: every search asks the server.
    AddItems a(true, false, QJsonArray());
    const QJsonArray soda{kProducts.at(1)};
    const QJsonArray lager{kProducts.at(0)};
    // Answers are given in the order of the requests: "s" gets the soda after 3000 and "sa" the
    // lager after 100. The newer search is therefore answered first.
    a.f.http().onSequence("GET", "/api/v1/products",
                          {FakeAnswer::json(200, soda).after(3000), FakeAnswer::json(200, lager).after(100)});
    QTest::keyClicks(a.f.find<QLineEdit>("addItemsSearch"), "s");
    QTest::keyClicks(a.f.find<QLineEdit>("addItemsSearch"), "a");
    a.f.settle();
    // Enough for the answer to "sa" only; the one to "s" is still on its way.
    a.f.advance(100);
    ASSERT_EQ(a.screen->productModel()->rowCount(), 1);
    EXPECT_EQ(a.screen->productModel()->rows().first().value("id").toString(), "p_lager");
    // The soda for "s" arrives now. It must not replace the lager, as the search has moved on to
    // "sa".
    a.f.advance(3000);
    ASSERT_EQ(a.screen->productModel()->rowCount(), 1);
    EXPECT_EQ(a.screen->productModel()->rows().first().value("id").toString(), "p_lager");
    // Dropping the late answer must not leave the screen marked as loading.
    EXPECT_FALSE(a.screen->productsLoading());

    // While a product load runs the button waits; the cart stays.
    a.click("p_lager", PosProductDelegate::Control::Plus);
    EXPECT_TRUE(a.f.find<QPushButton>("addItemsSubmitButton")->isEnabled());
    // Held back for 2000 so that the state during the load can be looked at.
    a.f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, kProducts).after(2000));
    QTest::keyClicks(a.f.find<QLineEdit>("addItemsSearch"), "f");
    a.f.settle();
    EXPECT_TRUE(a.screen->productsLoading());
    EXPECT_FALSE(a.f.find<QPushButton>("addItemsSubmitButton")->isEnabled());
    EXPECT_TRUE(a.f.shows("pageBusyLine"));
    a.f.advance(2000);
    EXPECT_TRUE(a.f.find<QPushButton>("addItemsSubmitButton")->isEnabled());
    // The reload replaced the rows of the list, but the cart lives apart from them and keeps its
    // piece.
    EXPECT_EQ(a.screen->cart().quantity("p_lager"), 1);

    // Nothing found: the text names the search, and Clear Search empties it.
    a.f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray()));
    // setText replaces the "saf" typed so far.
    a.f.find<QLineEdit>("addItemsSearch")->setText("zz");
    a.f.settle();
    EXPECT_EQ(a.f.textOf("pageEmptyText"), "No products match \"zz\".");
    a.f.click("pageEmptyAction");
    EXPECT_EQ(a.f.textOf("addItemsSearch"), "");
    // The list is still empty, but with no search text the cause is the catalogue, so the message
    // changes.
    EXPECT_EQ(a.f.textOf("pageEmptyText"), "No products in catalogue.\nAdd products first, or connect to sync.");
}

// A scan does two things when it finds a product: it puts the code into the search and one piece
// into the cart.
TEST(ServiceTabAddItems, ScannedCodeAddsOneOfItsProductAndFiltersTheList)
{
    AddItems a;
    FakeCodeScanSource *source = nullptr;
    // The maker replaces the camera with a fake. The screen receives the fake, and the test keeps
    // a pointer to it so that it can deliver codes itself.
    installCodeScanSourceMaker(&a.f.window, [&source] { return source = new FakeCodeScanSource; });
    a.f.click("addItemsScanButton");
    ASSERT_NE(source, nullptr);
    // The bottom page, the add items screen and the scan page.
    EXPECT_EQ(a.stack->depth(), 3);
    EXPECT_EQ(a.f.textOf("tabScanTitle"), "Scan Product");
    EXPECT_EQ(source->startCalls, 1);
    // The zero-width space, the blank and the byte order mark around the code must go, or it would
    // not equal the barcode of the soda.
    source->read({QString::fromUtf8("\u200B 6001234\uFEFF"), "other"}); // the first code counts, cleaned
    a.f.settle();
    EXPECT_EQ(a.stack->depth(), 2);
    EXPECT_EQ(a.f.textOf("addItemsSearch"), "6001234");
    // Exactly the product with that barcode; "other" must not reach the cart or the search.
    EXPECT_EQ(a.screen->cart().ids(), (QStringList{"p_soda"}));
    ASSERT_EQ(a.screen->productModel()->rowCount(), 1);
    EXPECT_EQ(a.screen->productModel()->rows().first().value("id").toString(), "p_soda");

    // A code that matches nothing only fills the search.
    a.f.click("addItemsScanButton");
    ASSERT_NE(source, nullptr);
    source->read({"   "}); // blank: the camera goes on
    a.f.settle();
    // The scan page must still be open after the blank read, ready for the next code.
    EXPECT_EQ(a.stack->depth(), 3);
    source->read({"999"});
    a.f.settle();
    EXPECT_EQ(a.stack->depth(), 2);
    EXPECT_EQ(a.f.textOf("addItemsSearch"), "999");
    EXPECT_EQ(a.f.textOf("pageEmptyText"), "No products match \"999\".");
    // Still the one piece of the first scan: an unknown code neither adds to the cart nor empties
    // it.
    EXPECT_EQ(a.screen->cart().quantity("p_soda"), 1);
}

// With no active counter the order goes out without a target; with exactly one, that counter is
// taken without asking. The inactive one in the list must not be chosen in either case.
TEST(ServiceTabAddItems, CounterQuestionFollowsTheActiveCounters)
{
    const struct {
        int active;
        std::optional<QString> target;
    } cases[] = {{0, std::nullopt}, {1, QString("ctr_0")}};
    for (const auto &c : cases) {
        AddItems a;
        a.counters(c.active);
        // No created lines are needed here, as a waiter's order marks nothing as given.
        a.f.http().on("POST", kLinesPath, FakeAnswer::json(201, QJsonObject{{"created_lines", QJsonArray()}}));
        a.click("p_soda", PosProductDelegate::Control::Plus);
        a.send("paymentIntentNotPaid");
        const auto posts = a.sent("POST", kLinesPath);
        ASSERT_EQ(posts.size(), 1u) << c.active;
        const QJsonObject body = orderBodyOf(posts.front());
        // The key must be absent when there is no target, not present with an empty value.
        EXPECT_EQ(body.contains("target_counter_id"), c.target.has_value()) << c.active;
        if (c.target) {
            EXPECT_EQ(body.value("target_counter_id").toString(), *c.target);
        }
        // "Not paid" on screen becomes pay_later in the request.
        EXPECT_EQ(body.value("payment_intent").toString(), "pay_later");
        EXPECT_FALSE(body.value("items_already_given").toBool());
        // A key must go with the request so that a repeat of it can be recognised as the same
        // order.
        EXPECT_FALSE(headerValue(posts.front().headers, "Idempotency-Key").isEmpty());
        EXPECT_TRUE(a.sent("POST", kMarkGivenPath).empty()); // waiter mode
        EXPECT_EQ(a.stack->depth(), 1) << c.active;           // closed
    }

    // Dismissing the intent question sends nothing and keeps the cart.
    AddItems a;
    // One active counter, so the intent question is the only thing left to dismiss.
    a.counters(1);
    a.click("p_soda", PosProductDelegate::Control::Plus);
    a.send("paymentIntentCancel");
    EXPECT_TRUE(a.sent("POST", kLinesPath).empty());
    EXPECT_EQ(a.screen->cart().quantity("p_soda"), 1);
    // The screen is still open, so the kept cart can be sent later.
    EXPECT_EQ(a.stack->depth(), 2);
}

// In counter mode a send takes two requests: the lines are created first, and the ids from that
// answer are then marked given.
TEST(ServiceTabAddItems, CounterTablesMarkOnlyTheCreatedPendingLinesGiven)
{
    AddItems a(true, true);
    a.counters(0);
    const QJsonArray created{QJsonObject{{"id", "l1"}, {"line_status", "pending"}},
                             QJsonObject{{"id", "l2"}, {"line_status", "given"}}};
    // The created lines come wrapped in an object under "items" here, the second shape the screen
    // must read.
    a.f.http().on("POST", kLinesPath, FakeAnswer::json(201, QJsonObject{{"created_lines", QJsonObject{{"items", created}}}}));
    a.f.http().on("POST", kMarkGivenPath, FakeAnswer::json(200, QJsonObject{{"updated", 1}}));
    a.click("p_soda", PosProductDelegate::Control::Plus);
    a.send();
    ASSERT_EQ(a.sent("POST", kLinesPath).size(), 1u);
    EXPECT_TRUE(orderBodyOf(a.sent("POST", kLinesPath).front()).value("items_already_given").toBool());
    const auto marks = a.sent("POST", kMarkGivenPath);
    ASSERT_EQ(marks.size(), 1u);
    // "l2" came back as given already, so only "l1" is named.
    EXPECT_EQ(orderBodyOf(marks.front()), (QJsonObject{{"line_ids", QJsonArray{"l1"}}}));
    EXPECT_EQ(a.stack->depth(), 1);
}

// The second of the two requests fails here. The order exists on the server by then, so sending
// the lines once more would double it: the screen closes in both cases, and only the giving is
// left to deal with.
TEST(ServiceTabAddItems, LinesCreatedButNotMarkedGivenAreNeverSentAgain)
{
    const struct {
        FakeAnswer markGiven;
        // A lost connection is queued for later; an answer from the server, even a 500, is shown
        // and not queued.
        bool queued;
        const char *shown;
    } cases[] = {
        {FakeAnswer::fail(FakeFailure::refused), true, "Saved on this device. It will go to the server when it answers."},
        {FakeAnswer::json(500, QJsonObject{{"detail", "Counter is closed"}}), false, "Counter is closed"},
    };
    for (const auto &c : cases) {
        AddItems a(true, true);
        a.counters(0);
        const QJsonArray created{QJsonObject{{"id", "l1"}, {"product_name", "Soda"}, {"line_total", 1000}, {"line_status", "pending"}}};
        a.f.http().on("POST", kLinesPath, FakeAnswer::json(201, QJsonObject{{"created_lines", created}}));
        a.f.http().on("POST", kMarkGivenPath, c.markGiven);
        a.click("p_soda", PosProductDelegate::Control::Plus);
        a.send();
        // The count must be exactly one: no retry of the creation after the second request failed.
        EXPECT_EQ(a.sent("POST", kLinesPath).size(), 1u) << c.shown;
        EXPECT_EQ(a.f.snackText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(a.stack->depth(), 1) << c.shown; // closed: the order is saved
        const std::vector<SyncQueueData> queued = a.queued();
        if (!c.queued) {
            // The server has refused the giving, so nothing may be tried again behind the user's
            // back.
            EXPECT_TRUE(queued.empty()) << c.shown;
            continue;
        }
        // Only the giving waits for the push, under the key the request carried.
        ASSERT_EQ(queued.size(), 1u);
        // A queued "create" here would bring the same lines to the server twice.
        EXPECT_EQ(queued.front().entityType, "service_tab_line");
        EXPECT_EQ(queued.front().action, "mark_given");
        EXPECT_EQ(payloadOf(queued.front()), (QJsonObject{{"line_ids", QJsonArray{"l1"}}}));
        const auto marks = a.sent("POST", kMarkGivenPath);
        ASSERT_FALSE(marks.empty());
        // Sharing the key lets a request that did arrive, but whose answer was lost, be recognised
        // when the queue sends it again.
        EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(marks.front().headers, "Idempotency-Key")));
        // The test stored no table beforehand, so this copy was made from the created lines.
        const std::optional<QJsonObject> local = loadLocalServiceTab(a.f.state(), "t1");
        ASSERT_TRUE(local.has_value());
        const QJsonArray lines = local->value("lines").toArray();
        ASSERT_EQ(lines.size(), 1);
        // The device shows the line as given at once, without waiting for the queue, and the count
        // is taken from that line.
        EXPECT_EQ(lines.at(0).toObject().value("line_status").toString(), "given");
        EXPECT_EQ(local->value("given_count").toInt(), 1);
    }
}

// Neither the counters nor the order reach the server. The screen must then do the server's part
// on its own copy and queue the request for later.
TEST(ServiceTabAddItems, OfflineAddUpdatesTheDevicesTableAndQueuesTheItems)
{
    AddItems a(true, true);
    a.counters(0);
    // Replaces the answer scripted just above, so no target counter can be learned.
    a.f.http().on("GET", "/api/v1/service-counters", FakeAnswer::fail(FakeFailure::refused));
    a.f.http().on("POST", kLinesPath, FakeAnswer::fail(FakeFailure::refused));
    // The device's copy: a cancelled 5,000 line and counts that its lines no longer match.
    upsertServiceTabLocal(a.f.state(),
                          QJsonObject{{"id", "t1"},
                                      {"label", "Table 4"},
                                      {"status", "open"},
                                      {"total_amount", 3000},
                                      {"amount_paid", 0},
                                      {"given_count", 5},
                                      {"waiting_count", 5},
                                      {"lines", QJsonArray{QJsonObject{{"id", "x"}, {"line_total", 5000}, {"line_status", "cancelled"}},
                                                           QJsonObject{{"id", "y"}, {"line_total", 3000}, {"line_status", "pending"}}}}});
    // Two pieces of the soda, so the new line is worth 2 × 1,000 = 2,000.
    a.click("p_soda", PosProductDelegate::Control::Plus);
    a.click("p_soda", PosProductDelegate::Control::Plus);
    a.send();
    EXPECT_EQ(a.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    EXPECT_EQ(a.stack->depth(), 1);

    const std::optional<QJsonObject> local = loadLocalServiceTab(a.f.state(), "t1");
    ASSERT_TRUE(local.has_value());
    // The pending 3,000 plus the new 2,000; the cancelled 5,000 stays out.
    EXPECT_EQ(local->value("total_amount").toDouble(), 5000);
    // The new line is the given one and "y" the waiting one. Both stored counts of 5 are replaced.
    EXPECT_EQ(local->value("given_count").toInt(), 1);
    EXPECT_EQ(local->value("waiting_count").toInt(), 1);
    EXPECT_EQ(local->value("label").toString(), "Table 4");
    // The "paid now" button stands for the intent "cash".
    EXPECT_EQ(local->value("payment_intent").toString(), "cash");
    EXPECT_TRUE(local->value("pending_offline").toBool());
    const QJsonObject added = local->value("lines").toArray().last().toObject();
    EXPECT_EQ(added.value("line_status").toString(), "given");
    // The user signed in by the fixture.
    EXPECT_EQ(added.value("given_by").toString(), "u1");
    // Only checked for being there, as the time is the screen's own.
    EXPECT_FALSE(added.value("given_at").toString().isEmpty());
    EXPECT_TRUE(added.value("target_counter_id").isNull());
    EXPECT_EQ(added.value("quantity").toDouble(), 2);

    // A single row: the items are queued as already given, with no separate entry for marking
    // them.
    const std::vector<SyncQueueData> queued = a.queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().entityType, "service_tab_line");
    EXPECT_EQ(queued.front().action, "create");
    EXPECT_EQ(queued.front().baseVersion, 2);
    const QJsonObject payload = payloadOf(queued.front());
    EXPECT_EQ(payload.value("tab_id").toString(), "t1");
    // The payload leaves the key out, whereas the row on the device holds it as null.
    EXPECT_FALSE(payload.contains("target_counter_id"));
    // The queued item and the local line share one id, which ties the line shown now to the one
    // the server will create.
    EXPECT_EQ(payload.value("items").toArray().at(0).toObject().value("client_id").toString(), added.value("id").toString());
    const auto posts = a.sent("POST", kLinesPath);
    ASSERT_FALSE(posts.empty());
    // The queue goes on with the key of the failed attempt and does not make a new one.
    EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(posts.front().headers, "Idempotency-Key")));
}

// Three separate screens: a table the device does not know, a user without a session, and a plain
// refusal by the server.
TEST(ServiceTabAddItems, OfflineAddToAnUnknownTableOrWithoutASession)
{
    {
        AddItems a;
        a.counters(0);
        a.f.http().on("POST", kLinesPath, FakeAnswer::fail(FakeFailure::refused));
        a.click("p_lager", PosProductDelegate::Control::Plus);
        a.send("paymentIntentNotPaid");
        const std::optional<QJsonObject> local = loadLocalServiceTab(a.f.state(), "t1");
        ASSERT_TRUE(local.has_value());
        // Nothing was stored for this table, so the default one is used as a base.
        EXPECT_EQ(local->value("label").toString(), "Table");
        EXPECT_EQ(local->value("status").toString(), "open");
        EXPECT_EQ(local->value("waiting_count").toInt(), 1);
        const QJsonObject added = local->value("lines").toArray().at(0).toObject();
        // The waiter mode leaves the line waiting, so it has no giving time.
        EXPECT_EQ(added.value("line_status").toString(), "pending");
        EXPECT_FALSE(added.contains("given_at"));
    }
    {
        // Without a session the order cannot be kept for later, so a failed send must lose
        // nothing: the screen stays, the cart stays and the queue remains empty.
        AddItems a(false);
        a.counters(0);
        a.f.http().on("POST", kLinesPath, FakeAnswer::fail(FakeFailure::refused));
        a.click("p_lager", PosProductDelegate::Control::Plus);
        a.send();
        EXPECT_EQ(a.f.snackText(), "Sign in once while online first.");
        EXPECT_EQ(a.stack->depth(), 2);
        EXPECT_EQ(a.screen->cart().quantity("p_lager"), 1);
        EXPECT_TRUE(a.queued().empty());
    }
    {
        // A refusal of the server: its text, nothing stored, the cart kept.
        AddItems a;
        a.counters(0);
        // A 409 is an answer, not a lost connection, so the offline path must not start.
        a.f.http().on("POST", kLinesPath, FakeAnswer::json(409, QJsonObject{{"detail", "This order is paid and locked."}}));
        a.click("p_lager", PosProductDelegate::Control::Plus);
        a.send();
        EXPECT_EQ(a.f.snackText(), "This order is paid and locked.");
        EXPECT_EQ(a.stack->depth(), 2);
        // No local copy was written, as it would show items that the server turned down.
        EXPECT_FALSE(loadLocalServiceTab(a.f.state(), "t1").has_value());
    }
}

// ---- Payment actions on the detail

QJsonObject givenTab(double total, double paid, const QString &intent = QString())
{
    // A table with one given line that carries the whole total, and no counts, so they are taken
    // from the line. The status is either unpaid or partially paid, so use it for tables on which
    // something is still owed.
    QJsonObject tab{{"id", "t1"},
                    {"label", "Table 1"},
                    {"status", "open"},
                    {"payment_status", paid > 0 ? "partially_paid" : "unpaid"},
                    {"total_amount", total},
                    {"amount_paid", paid},
                    {"balance", total - paid},
                    {"lines", QJsonArray{QJsonObject{{"id", "l1"}, {"product_name", "Soda"}, {"quantity", 1},
                                                     {"line_total", total}, {"line_status", "given"}}}}};
    // Without an intent the key is absent, not an empty text.
    if (!intent.isEmpty())
        tab.insert("payment_intent", intent);
    return tab;
}

// Opens the detail of table t1 with a scripted server. With counterMode true the payment button
// opens the amount dialog; with false the same button asks the counter to take the payment.
struct Detail {
    ScreenFixture f;
    PageStack *stack = nullptr;
    ServiceTabDetailScreen *page = nullptr;

    Detail(const QJsonObject &tab, bool counterMode)
    {
        // Both answers must be in place before the page is shown, since it reads them while
        // opening.
        f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, tab));
        f.http().on("GET", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{}));
        stack = f.show(new PageStack(new QWidget));
        // Not waited for, and an exception is dropped; settle() gives the page time to open and
        // load.
        runDetached(showServiceTabDetail(f.state(), stack->widget(0), "t1", counterMode, false), [](std::exception_ptr) {});
        f.settle();
        // Null if the detail did not open, which the first payment test asserts against.
        page = stack->topPage()->findChild<ServiceTabDetailScreen *>();
    }
    // Pays through the dialog with the amount typed.
    void pay(const QString &amount)
    {
        f.click("tabPaymentButton");
        auto *field = f.find<QLineEdit>("tabPaymentAmount");
        // If no dialog opened there is nothing to fill in. Returning leaves the failure to the
        // caller's expectations and avoids using a null pointer.
        if (!field)
            return;
        // Replaces the balance that the dialog fills in beforehand.
        field->setText(amount);
        f.click("tabPaymentAccept");
    }
    std::vector<SyncQueueData> queued() { return f.state().database().syncQueue.select(); }
};

const QString kApprovePath = QStringLiteral("/api/v1/service-tabs/t1/counter-approve");

// The amount is checked on the device first, and only an accepted one leads to a request.
// Cancelling and both refusals must therefore leave the list of requests empty.
TEST(ServiceTabPayment, CounterAmountIsCheckedAgainstTheBalanceThenSent)
{
    Detail d(givenTab(10, 0), true);
    ASSERT_NE(d.page, nullptr);
    d.f.click("tabPaymentButton");
    // The dialog starts with the full balance, written as a money field shows it.
    EXPECT_EQ(d.f.textOf("tabPaymentAmount"), "10");
    d.f.click("tabPaymentCancel");
    EXPECT_TRUE(d.f.http().requestsTo("POST", kApprovePath).empty());

    // Over the balance by 0.0011, just past the allowed 0.001.
    d.pay("10.0011");
    EXPECT_EQ(d.f.snackText(), "Payment cannot be more than the balance 10");
    // Time passes between attempts, so that the next text read from the snack bar is the new
    // message and not the one before.
    d.f.advance(4500);
    d.pay("0");
    EXPECT_EQ(d.f.snackText(), "Enter a valid payment amount");
    EXPECT_TRUE(d.f.http().requestsTo("POST", kApprovePath).empty());

    // An answer without the table: the payment is applied to the device's copy.
    d.f.http().on("POST", kApprovePath, FakeAnswer::json(200, QJsonObject{{"ok", true}}));
    d.f.advance(4500);
    // Exactly at the limit: accepted, and sent as typed, not lowered to 10.
    d.pay("10.001");
    const auto posts = d.f.http().requestsTo("POST", kApprovePath);
    ASSERT_EQ(posts.size(), 1u);
    // The whole body is compared, so nothing but the amount and the method may be in it.
    EXPECT_EQ(orderBodyOf(posts.front()), (QJsonObject{{"amount", 10.001}, {"payment_method", "cash"}}));
    EXPECT_FALSE(headerValue(posts.front().headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(d.f.snackText(), "Payment accepted — order locked");
    // The answer held no table, so this status was worked out on the device: 10.001 covers the
    // balance of 10.
    EXPECT_EQ(d.page->tab().value("payment_status").toString(), "paid");
    EXPECT_EQ(d.f.textOf("tabLockedText"), "Paid & locked");
    // The stored copy must follow the page, or reopening the table without a connection would show
    // it unpaid.
    EXPECT_EQ(loadLocalServiceTab(d.f.state(), "t1")->value("payment_status").toString(), "paid");
}

// When the answer holds the table, that table is shown. A second payment, refused by the server,
// must then change nothing.
TEST(ServiceTabPayment, ServerTableAnswerAndThousandsSeparators)
{
    Detail d(givenTab(5000, 0), true);
    QJsonObject answered = givenTab(5000, 1500);
    answered.insert("payment_status", "partially_paid");
    d.f.http().on("POST", kApprovePath, FakeAnswer::json(200, QJsonObject{{"tab", answered}}));
    // Typed with a separator and sent as the number 1500.
    d.pay("1,500");
    const auto posts = d.f.http().requestsTo("POST", kApprovePath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(orderBodyOf(posts.front()).value("amount").toDouble(), 1500);
    // 3,500 are still owed, so the message does not speak of locking the order.
    EXPECT_EQ(d.f.snackText(), "Payment accepted");
    EXPECT_EQ(d.page->tab().value("amount_paid").toDouble(), 1500);

    // Any other refusal: its text, the table unchanged.
    d.f.http().on("POST", kApprovePath, FakeAnswer::json(409, QJsonObject{{"detail", "Shift closed"}}));
    d.f.advance(4500);
    // Well below the 3,500 owed, so it passes the check on the device and the refusal comes from
    // the server.
    d.pay("100");
    EXPECT_EQ(d.f.snackText(), "Shift closed");
    EXPECT_EQ(d.page->tab().value("amount_paid").toDouble(), 1500);
    // The server has answered no, so the payment must not be queued and tried again.
    EXPECT_TRUE(d.queued().empty());
}

// A payment taken without a connection counts at once on the device and waits in the queue.
TEST(ServiceTabPayment, PaymentWithoutAConnectionIsQueuedAndShownPaid)
{
    Detail d(givenTab(3000, 0), true);
    d.f.http().on("POST", kApprovePath, FakeAnswer::fail(FakeFailure::refused));
    // Short of 3,000 by 0.0005, which lies within the 0.001 allowed.
    d.pay("2999.9995");
    EXPECT_EQ(d.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    const std::vector<SyncQueueData> queued = d.queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().entityType, "service_tab_payment");
    EXPECT_EQ(queued.front().action, "create");
    const QJsonObject payload = payloadOf(queued.front());
    // The amount keeps all its decimals, and client_id is the id of the queued entity.
    EXPECT_EQ(payload, (QJsonObject{{"tab_id", "t1"}, {"amount", 2999.9995}, {"payment_method", "cash"},
                                    {"client_id", queued.front().entityId}}));
    const auto posts = d.f.http().requestsTo("POST", kApprovePath);
    ASSERT_FALSE(posts.empty());
    // Sent later under the key of the first attempt, so that a payment which did arrive is not
    // taken twice.
    EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(posts.front().headers, "Idempotency-Key")));
    // Covered within 0.001: paid.
    EXPECT_EQ(d.page->tab().value("payment_status").toString(), "paid");
    const QJsonArray payments = d.page->tab().value("payments").toArray();
    ASSERT_EQ(payments.size(), 1);
    // The payment listed on the table has the same id as the queued one, so the two can be
    // matched.
    EXPECT_EQ(payments.at(0).toObject().value("id").toString(), queued.front().entityId);
}

// Each block opens its own table in waiter mode: items still waiting, already sent, a question
// declined and then confirmed, and no connection.
TEST(ServiceTabPayment, WaiterAsksTheCounterToTakeThePayment)
{
    const QString path = QStringLiteral("/api/v1/service-tabs/t1/request-payment");
    {
        // A line still waiting, counted from the lines.
        QJsonObject waiting = givenTab(3000, 0);
        // value() returns a copy, so the longer list has to be put back into the table.
        QJsonArray lines = waiting.value("lines").toArray();
        lines.append(QJsonObject{{"id", "l2"}, {"line_status", "pending"}, {"line_total", 0}});
        waiting.insert("lines", lines);
        // The table is worth the same as before, since the pending line has a total of 0: only its
        // status causes the refusal.
        Detail d(waiting, false);
        d.f.click("tabPaymentButton");
        EXPECT_EQ(d.f.snackText(), "The counter must provide all requested items before you can request payment.");
        EXPECT_TRUE(d.f.http().requestsTo("POST", path).empty());
    }
    {
        Detail d(givenTab(3000, 0, "ready_to_pay"), false);
        // Nothing is waiting and money is owed, so the intent alone stops this request.
        d.f.click("tabPaymentButton");
        EXPECT_EQ(d.f.snackText(), "Already sent to counter as Ready to pay.");
    }
    {
        Detail d(givenTab(3000, 0, "pay_later"), false);
        // The answer is a JSON null and holds no table, so the new intent seen below is set by the
        // device.
        d.f.http().on("POST", path, FakeAnswer::json(200, QJsonValue()));
        // The reply has to be set before the click, because the question is answered as soon as it
        // comes up.
        d.f.dialogs->answerConfirm(false);
        d.f.click("tabPaymentButton");
        EXPECT_EQ(d.f.dialogs->lastConfirm.title, "Tell Counter Paying Now");
        // The 3,000 is the balance of the table, grouped like other money texts.
        EXPECT_EQ(d.f.dialogs->lastConfirm.message, "All items have been provided. Counter will accept 3,000 and lock the order.");
        // Declined, so no request goes out.
        EXPECT_TRUE(d.f.http().requestsTo("POST", path).empty());
        d.f.dialogs->answerConfirm(true);
        d.f.click("tabPaymentButton");
        const auto posts = d.f.http().requestsTo("POST", path);
        // Exactly one request after both clicks: the declined one left nothing behind.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_FALSE(headerValue(posts.front().headers, "Idempotency-Key").isEmpty());
        EXPECT_EQ(d.f.snackText(), "Counter notified — waiting for Accept paid");
        // Changed from pay_later, and the chip on the page follows it.
        EXPECT_EQ(d.page->tab().value("payment_intent").toString(), "ready_to_pay");
        EXPECT_EQ(d.f.textOf("tabIntentChip"), "Ready to pay");
    }
    {
        Detail d(givenTab(3000, 0, "pay_later"), false);
        d.f.http().on("POST", path, FakeAnswer::fail(FakeFailure::refused));
        d.f.dialogs->answerConfirm(true);
        d.f.click("tabPaymentButton");
        EXPECT_EQ(d.f.snackText(), "Saved on this device. It will go to the server when it answers.");
        const std::vector<SyncQueueData> queued = d.queued();
        ASSERT_EQ(queued.size(), 1u);
        // The table itself is the entity here, unlike a payment, which gets an id of its own.
        EXPECT_EQ(queued.front().entityType, "service_tab");
        EXPECT_EQ(queued.front().action, "request_payment");
        EXPECT_EQ(queued.front().entityId, "t1");
        EXPECT_EQ(payloadOf(queued.front()), (QJsonObject{{"tab_id", "t1"}}));
        const std::optional<QJsonObject> local = loadLocalServiceTab(d.f.state(), "t1");
        ASSERT_TRUE(local.has_value());
        // The device marks the table as sent although the server does not know of it yet.
        EXPECT_EQ(local->value("payment_intent").toString(), "ready_to_pay");
        EXPECT_TRUE(local->value("pending_offline").toBool());
        // Asking again: already sent.
        d.f.advance(4500);
        // The second click is stopped by the intent just stored, so one request is not queued
        // twice.
        d.f.click("tabPaymentButton");
        EXPECT_EQ(d.f.snackText(), "Already sent to counter as Ready to pay.");
    }
}

} // namespace
