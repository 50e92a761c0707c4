// The purchases page on the scripted transport: the period list and its
// total, recording online, held and offline, corrections and voids.

#include "features/documents/BillingDocumentsScreen.h"
#include "features/purchases/PurchaseRules.h"
#include "features/purchases/PurchasesScreen.h"

#include "core/Json.h"
#include "core/Money.h"
#include "database/AppDatabase.h"
#include "net/ApiTypes.h"
#include "support/Rows.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineProducts.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kScreenReceiveTimeoutMs = 12000;

// The same path serves the list GET and the recording POST. Corrections and voids add "/" and the
// purchase's id to it, so requestsTo() tells the four kinds of call apart by method and path.
const QString kPurchases = QStringLiteral("/api/v1/purchases");
const QString kProducts = QStringLiteral("/api/v1/products");

// Soap comes first here but Rice comes first by name, so a form that opens on Rice shows that the
// picker sorts. Soap's stock of 10 is the base of the offline test's 12.5, and the buying prices
// 500 and 100 are what the form proposes as unit cost.
QJsonArray shopProducts()
{
    return QJsonArray{QJsonObject{{"id", "p_soap"}, {"name", "Soap"}, {"rezor", 10}, {"cost_price", 500}, {"selling_price", 800}},
                      QJsonObject{{"id", "p_rice"}, {"name", "Rice"}, {"rezor", 4}, {"cost_price", 100}, {"selling_price", 150}}};
}

// Today on the test clock is 6 March 2024, three hours east of UTC.
QJsonArray purchaseRows()
{
    // The times sit around local midnight. pu_1 at 22:10Z on the 5th is 01:10 on the 6th, so it
    // belongs to today; pu_3 at 20:45Z is 23:45 on the 5th, so it belongs to yesterday. Sorting by
    // the UTC date would put both on the 5th. pu_4 has no readable date, and its 9999 would stand
    // out in a total it slipped into.
    return QJsonArray{
        QJsonObject{{"id", "pu_1"}, {"invoice_number", "INV-1"}, {"total", 1000}, {"created_at", "2024-03-05T22:10:00Z"},
                    {"items", QJsonArray{QJsonObject{{"product_id", "p_soap"}, {"quantity", 2}, {"unit_cost", 500}}}}},
        QJsonObject{{"id", "pu_2"}, {"invoice_number", QJsonValue::Null}, {"total", "oops"}, {"created_at", "2024-03-06T08:00:00Z"},
                    {"items", QJsonArray{QJsonObject{{"product_id", "p_soap"}, {"quantity", 1}, {"unit_cost", 500}},
                                         QJsonObject{{"product_id", "p_rice"}, {"quantity", 5}, {"unit_cost", 100}}}}},
        QJsonObject{{"id", "pu_3"}, {"total", 700}, {"created_at", "2024-03-05T20:45:00Z"}, {"items", QJsonArray()}},
        QJsonObject{{"id", "pu_4"}, {"total", 9999}, {"created_at", "yesterday"}, {"items", QJsonArray()}},
    };
}

// A body that is not a JSON object comes back as an empty object, so a malformed request shows up
// as a failed comparison in the test that reads it.
QJsonObject purchaseBodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Shows a PurchasesScreen inside a PageStack, with the list and the products already answered. The
// usual course of a test is run() with one of the page's tasks, which leaves a form open, then
// fill(), which types into that form and confirms it. Tests that delete the stack to close the
// page use only f afterwards, since page and stack are plain pointers that nothing resets.
struct PurchasesFixture {
    explicit PurchasesFixture(const QJsonArray &rows = purchaseRows(), const QString &role = QStringLiteral("owner"))
    {
        // Profile and answers are set before the page exists, so that its first load already finds
        // the role and both lists. Tests change an answer later by calling on() again for the same
        // method and path.
        f.setProfile(QJsonObject{{"role", role}, {"business_type", "retail_shop"}});
        f.http().on("GET", kPurchases, FakeAnswer::json(200, rows));
        f.http().on("GET", kProducts, FakeAnswer::json(200, shopProducts()));
        page = new PurchasesScreen(f.state());
        stack = f.show(new PageStack(page));
        f.settle();
    }

    // Returns once things have settled, which is not when the task has ended: after addPurchase()
    // or editPurchase() the coroutine is still waiting for the form. The task is moved because a
    // QCoro task cannot be copied.
    void run(QCoro::Task<void> task)
    {
        runAction(page, std::move(task));
        f.settle();
    }
    // Fills the open purchase form and confirms it.
    void fill(const QString &quantity, const QString &unitCost = {}, const QString &invoice = {})
    {
        // ASSERT_NE leaves only fill() when no form is open; the calling test carries on and fails
        // at its own checks.
        auto *form = f.window.findChild<AppForm *>();
        ASSERT_NE(form, nullptr);
        if (!invoice.isEmpty())
            QTest::keyClicks(f.find<QLineEdit>("purchaseInvoice"), invoice);
        // The old quantity is cleared first because typed keys are added to what the field holds:
        // a correction opens with "1", and typing 4 after it would give "14".
        auto *quantityField = f.find<QLineEdit>("purchaseQuantity");
        quantityField->clear();
        QTest::keyClicks(quantityField, quantity);
        // Null and empty mean different things here. A null cost, the default, leaves the price
        // the form proposed; an empty but non-null one, as built from the literal "", clears the
        // field and types nothing, which is how the missing-cost case is made.
        if (!unitCost.isNull()) {
            auto *cost = f.find<QLineEdit>("purchaseUnitCost");
            cost->clear();
            QTest::keyClicks(cost, unitCost);
        }
        f.click("dialogConfirmButton");
    }
    // Counts the list requests sent so far. Tests take the number before an action and compare it
    // afterwards to learn whether the page reloaded.
    std::size_t listLoads() { return f.http().requestsTo("GET", kPurchases).size(); }
    // Looks the row up in a fresh copy of the scripted list, not in what the page currently holds,
    // so a row is as the server first gave it even after a correction. An unknown id gives an
    // empty object.
    QJsonObject row(const QString &id)
    {
        for (const QJsonValue &r : purchaseRows())
            if (r.toObject().value("id").toString() == id)
                return r.toObject();
        return {};
    }

    ScreenFixture f;
    PurchasesScreen *page = nullptr;
    PageStack *stack = nullptr;
};

// Keeps the order of the rows, so comparing the result checks the sequence as well as which rows
// are there.
QStringList ids(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &row : rows)
        out << valueText(row.value("id"));
    return out;
}

} // namespace

// The list is fetched once and each period only filters the rows in memory. The request count
// taken after the first load must still be the same after the yesterday chip and the custom range
// have been used.
TEST(PurchasesScreen, ThePeriodFiltersTheLoadedListWithoutReloading)
{
    PurchasesFixture p;
    EXPECT_EQ(ids(p.page->periodRows()), (QStringList{"pu_1", "pu_2"}));
    EXPECT_EQ(p.f.textOf("moneyPageHeaderAmount"), "1,000"); // "oops" counts 0
    // pu_2 adds nothing to the total but is still a record, so the caption counts two while the
    // amount is pu_1's 1,000 alone.
    EXPECT_EQ(p.f.textOf("moneyPageHeaderCaption"), "2 records");
    EXPECT_TRUE(p.page->canManage());
    const std::size_t loads = p.listLoads();

    p.f.click("periodChip_yesterday");
    EXPECT_EQ(ids(p.page->periodRows()), QStringList{"pu_3"});
    EXPECT_EQ(p.f.textOf("moneyPageHeaderAmount"), "700");
    EXPECT_EQ(p.f.textOf("moneyPageHeaderCaption"), "1 record");

    // A row whose date does not parse is in no period.
    p.f.dialogs->answerDateRange(DateRange{QDate(2020, 1, 1), QDate(2024, 12, 31)});
    p.f.click("periodCustomChip");
    EXPECT_EQ(p.page->period().key, "custom");
    // The range covers all three readable dates, and the rows keep the order in which the server
    // sent them.
    EXPECT_EQ(ids(p.page->periodRows()), (QStringList{"pu_1", "pu_2", "pu_3"}));
    EXPECT_EQ(p.f.dialogs->lastDateRange.firstDate, QDate(2020, 1, 1));
    EXPECT_EQ(p.listLoads(), loads);

    // An empty period shows the empty card.
    p.f.dialogs->answerDateRange(DateRange{QDate(2021, 1, 1), QDate(2021, 1, 2)});
    p.f.click("periodCustomChip");
    EXPECT_TRUE(p.f.shows("purchasesEmptyCard"));
    EXPECT_FALSE(p.f.shows("purchasesList"));
}

TEST(PurchasesScreen, AFailedLoadShowsRetryAndTheRoleDecidesTheMenu)
{
    PurchasesFixture p(purchaseRows(), QStringLiteral("cashier"));
    EXPECT_FALSE(p.page->canManage());
    // A role that may not manage purchases gets no menu object at all, rather than a menu with its
    // actions missing.
    EXPECT_EQ(p.page->openRowMenu(p.row("pu_1"), QPoint()), nullptr);

    p.f.http().on("GET", kPurchases, FakeAnswer::json(500, QJsonObject{{"detail", "Database down"}}));
    p.page->reload();
    p.f.settle();
    EXPECT_EQ(p.page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(p.page->failureText().contains("Database down")) << p.page->failureText().toStdString();

    // A new profile reloads the page.
    p.f.http().on("GET", kPurchases, FakeAnswer::json(200, purchaseRows()));
    p.f.setProfile(QJsonObject{{"role", "manager"}});
    EXPECT_EQ(p.page->view(), ShellPage::View::Content);
    EXPECT_TRUE(p.page->canManage());
    QMenu *menu = p.page->openRowMenu(p.row("pu_1"), QPoint());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction *>("purchaseCorrectAction"), nullptr);
    EXPECT_NE(menu->findChild<QAction *>("purchaseVoidAction"), nullptr);
    menu->close();
}

// Three purchases in a row cover the request body, the result message with and without cost
// updates, and the way from the result to the documents.
TEST(PurchasesScreen, RecordingPostsOneLineAndShowsTheResult)
{
    PurchasesFixture p;
    p.f.http().on("POST", kPurchases,
                  FakeAnswer::json(201, QJsonObject{{"id", "pu_9"}, {"total", 1250},
                                                    {"cost_updates", QJsonArray{QJsonObject{{"previous_cost", 500},
                                                                                            {"purchase_cost", 500},
                                                                                            {"average_cost", 500}}}}}));
    p.run(p.page->addPurchase());
    // The form starts on the first product of the list (sorted by name) with its buying price.
    EXPECT_EQ(p.f.window.findChild<AppForm *>()->pickerValue("purchaseProduct"), "p_rice");
    EXPECT_EQ(p.f.textOf("purchaseUnitCost"), "100");
    p.f.window.findChild<AppForm *>()->setPickerValue("purchaseProduct", "p_soap");
    // Picking another product replaces the proposed unit cost with that product's buying price, so
    // Rice's 100 does not stay behind for Soap.
    EXPECT_EQ(p.f.textOf("purchaseUnitCost"), "500");
    const std::size_t loads = p.listLoads();
    // The null cost keeps the proposed 500, and 2.5 x 500 is the 1,250 the server answers. The
    // spaces around the invoice number are there to be trimmed: the body holds "INV-9".
    p.fill("2.50", QString(), " INV-9 ");

    const auto posts = p.f.http().requestsTo("POST", kPurchases);
    ASSERT_EQ(posts.size(), 1u);
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared whole;
    // an extra or missing field would fail it. The quantity goes out as the number 2.5, while the
    // result message below still reads 2.50.
    EXPECT_EQ(QJsonDocument(purchaseBodyOf(posts[0])).toJson(QJsonDocument::Compact),
              R"({"invoice_number":"INV-9","items":[{"product_id":"p_soap","quantity":2.5,"unit_cost":500}]})");
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_GT(p.listLoads(), loads);
    EXPECT_EQ(p.f.dialogs->lastConfirm.title, "Purchase Recorded");
    EXPECT_EQ(p.f.dialogs->lastConfirm.message,
              "Stock was increased by 2.50.\nTotal: 1,250\nPrevious average cost: 500\nActual purchase cost: 500\nNew average cost: 500\n\nThe selling price was not changed.");
    EXPECT_EQ(p.f.dialogs->lastConfirm.confirmLabel, "View Receipt");

    // Without cost updates the three cost lines are left out.
    p.f.http().on("POST", kPurchases, FakeAnswer::json(201, QJsonObject{{"total", 300}}));
    p.run(p.page->addPurchase());
    p.fill("3");
    // back() is the newest of the two posts made by now. The form has started on Rice again, so
    // the Soap chosen for the first purchase is not carried over.
    EXPECT_EQ(purchaseBodyOf(p.f.http().requestsTo("POST", kPurchases).back()).value("items").toArray()[0].toObject().value("product_id"),
              "p_rice");
    EXPECT_EQ(p.f.dialogs->lastConfirm.message, "Stock was increased by 3.\nTotal: 300\n\nThe selling price was not changed.");
    EXPECT_EQ(p.stack->depth(), 1);

    // "View Receipt" opens the documents over the page.
    p.f.dialogs->answerConfirm(true);
    p.run(p.page->addPurchase());
    p.fill("1");
    EXPECT_EQ(p.stack->depth(), 2);
    EXPECT_NE(p.stack->findChild<BillingDocumentsScreen *>(), nullptr);
}

TEST(PurchasesScreen, BadEntriesKeepTheFormOpenAndSendNothing)
{
    // Each row names the one field that must carry the error. A zero quantity is a readable number
    // and gets its own text, whereas "abc" leaves the field empty and is reported as missing.
    const struct {
        const char *quantity;
        const char *cost;
        const char *field;
        const char *error;
    } cases[] = {{"0", "500", "purchaseQuantity", "Enter a quantity greater than zero."},
                 {"abc", "500", "purchaseQuantity", "This field is required"}, // letters cannot be typed
                 {"2", "", "purchaseUnitCost", "This field is required"},
                 {"2", "0", "purchaseUnitCost", "Enter a valid amount"}};
    for (const auto &c : cases) {
        // A new fixture for each case, so that no open form, error or request of the case before
        // can satisfy the checks.
        PurchasesFixture p;
        p.run(p.page->addPurchase());
        p.fill(c.quantity, c.cost);
        auto *form = p.f.window.findChild<AppForm *>();
        ASSERT_NE(form, nullptr) << c.quantity;
        EXPECT_TRUE(form->isVisible()) << c.quantity;
        EXPECT_EQ(form->field(c.field)->error(), c.error) << c.quantity << " " << c.cost;
        // The error belongs on the field itself; no snack message appears.
        EXPECT_EQ(p.f.snackText(), "") << c.quantity;
        EXPECT_TRUE(p.f.http().requestsTo("POST", kPurchases).empty()) << c.quantity;
    }
    // A minus cannot be typed into the quantity.
    PurchasesFixture p;
    p.run(p.page->addPurchase());
    // Typed without clearing the field, so the text "2" also shows that the quantity starts out
    // empty.
    QTest::keyClicks(p.f.find<QLineEdit>("purchaseQuantity"), "-2");
    EXPECT_EQ(p.f.textOf("purchaseQuantity"), "2");
}

TEST(PurchasesScreen, AHeldPurchaseNeitherReloadsNorShowsTheResult)
{
    PurchasesFixture p;
    // The answer carries no message of its own, so the page's standard wording appears. The
    // correction test covers a held answer that brings its own text.
    p.f.http().on("POST", kPurchases, FakeAnswer::json(202, QJsonObject{{"pending_approval", true}}));
    p.run(p.page->addPurchase());
    // Taken with the form already open, so that only a reload caused by the held answer could
    // change the count.
    const std::size_t loads = p.listLoads();
    p.fill("2");
    EXPECT_EQ(p.f.snackText(), "Sent to the owner for approval.");
    EXPECT_EQ(p.listLoads(), loads);
    // Looks at the last dialog opened: either there was none or it was not a confirm, which is the
    // kind the result would have used.
    EXPECT_TRUE(p.f.dialogs->calls.empty() || p.f.dialogs->calls.back().kind != "confirm");
}

TEST(PurchasesScreen, OfflineThePurchaseIsListedFirstAndRaisesStockAtOnce)
{
    PurchasesFixture p;
    // Both the POST and the list GET are refused, so the page has to build its list from the last
    // answer it kept plus the purchase saved on the device.
    p.f.http().on("POST", kPurchases, FakeAnswer::fail(FakeFailure::refused));
    p.f.http().on("GET", kPurchases, FakeAnswer::fail(FakeFailure::refused));
    p.run(p.page->addPurchase());
    p.f.window.findChild<AppForm *>()->setPickerValue("purchaseProduct", "p_soap");
    p.fill("2.5", "600");
    EXPECT_EQ(p.f.snackText(), "Saved on this device. It will go to the server when it answers.");

    ASSERT_FALSE(p.page->periodRows().isEmpty());
    const QJsonObject first = p.page->periodRows().first();
    EXPECT_TRUE(first.value("pending_offline").toBool());
    // 2.5 x 600 = 1500, worked out on the device since no server answer gave a total. Added to the
    // 1,000 already kept for today, it makes the header's 2,500.
    EXPECT_DOUBLE_EQ(first.value("total").toDouble(), 1500);
    // The server's kept answer of today (1,000) and the new purchase.
    EXPECT_EQ(p.f.textOf("moneyPageHeaderAmount"), "2,500");

    const auto queued = p.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "purchase");
    // The queue entry and the listed row share the id made on the device. That id stays out of the
    // payload, which matches what purchasePayload() builds for a purchase without an invoice
    // number.
    EXPECT_EQ(queued[0].entityId, first.value("id").toString());
    const QJsonObject payload = jsonObjectFromText(queued[0].payloadJson);
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_EQ(payload, purchasePayload("", "p_soap", 2.5, 600));
    const std::vector<TransportRequest> posts = p.f.http().requestsTo("POST", kPurchases);
    ASSERT_EQ(posts.size(), 2u); // the first attempt and its one retry
    // Both attempts carry the queue entry's operation id as their key, so a server that honours
    // Idempotency-Key can recognise them as one purchase.
    for (const TransportRequest &post : posts)
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);

    const std::optional<QJsonObject> soap = rowWithId(await(loadProductsForOfflineUse(p.f.state())), "p_soap");
    ASSERT_TRUE(soap);
    // The server's stock of 10 plus the 2.5 just bought, before any sync has taken place.
    EXPECT_DOUBLE_EQ(soap->value("rezor").toDouble(), 12.5);

    // A purchase only on this device is neither corrected nor voided through the server.
    p.f.http().clearRequests();
    // Lets the message shown so far run out. The correction and the void give the same text, so
    // without the second pause the void could pass on the message left by the correction.
    p.f.advance(5000);
    p.run(p.page->editPurchase(first));
    EXPECT_EQ(p.f.snackText(), "This purchase is still waiting to sync.");
    p.f.advance(5000);
    p.run(p.page->voidPurchase(first));
    EXPECT_EQ(p.f.snackText(), "This purchase is still waiting to sync.");
    EXPECT_TRUE(p.f.http().requestsTo("PUT", kPurchases + "/" + first.value("id").toString()).empty());
    EXPECT_TRUE(p.f.http().requestsTo("DELETE", kPurchases + "/" + first.value("id").toString()).empty());
}

TEST(PurchasesScreen, ACorrectionKeepsEveryLineAndAHeldOneDoesNotReload)
{
    PurchasesFixture p;
    p.f.http().on("PUT", kPurchases + "/pu_2", FakeAnswer::json(200, QJsonObject{{"id", "pu_2"}}));
    p.run(p.page->editPurchase(p.row("pu_2")));
    // The form opens on the purchase's first line, Soap with 1 at 500. The Rice line is not shown
    // for editing and must still come back unchanged in the PUT.
    EXPECT_EQ(p.f.textOf("purchaseQuantity"), "1");
    EXPECT_EQ(p.f.textOf("purchaseUnitCost"), "500");
    const std::size_t loads = p.listLoads();
    p.fill("4");
    const auto puts = p.f.http().requestsTo("PUT", kPurchases + "/pu_2");
    ASSERT_EQ(puts.size(), 1u);
    const QJsonArray lines = purchaseBodyOf(puts[0]).value("items").toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject(), (QJsonObject{{"product_id", "p_soap"}, {"quantity", 4}, {"unit_cost", 500}}));
    EXPECT_EQ(lines[1].toObject(), (QJsonObject{{"product_id", "p_rice"}, {"quantity", 5}, {"unit_cost", 100}}));
    // Requires the key to be present with the value null: for a missing key value() gives
    // Undefined, and isNull() is false for that.
    EXPECT_TRUE(purchaseBodyOf(puts[0]).value("invoice_number").isNull());
    EXPECT_GT(p.listLoads(), loads);

    // Here the 202 status comes without a pending_approval flag, and the server's own message is
    // the one shown.
    p.f.http().on("PUT", kPurchases + "/pu_2", FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}));
    p.run(p.page->editPurchase(p.row("pu_2")));
    // Counted afresh, since the accepted correction above has already caused a reload.
    const std::size_t before = p.listLoads();
    p.fill("5");
    EXPECT_EQ(p.f.snackText(), "Waiting for the owner");
    EXPECT_EQ(p.listLoads(), before);
}

// Three rounds on the same purchase: declined at the question, refused by the server, and sent
// while the server cannot be reached.
TEST(PurchasesScreen, VoidingAsksThenDeletesAndShowsTheServersRefusal)
{
    PurchasesFixture p;
    p.f.dialogs->answerConfirm(false);
    p.run(p.page->voidPurchase(p.row("pu_1")));
    EXPECT_TRUE(p.f.http().requestsTo("DELETE", kPurchases + "/pu_1").empty());

    p.f.http().on("DELETE", kPurchases + "/pu_1", FakeAnswer::json(409, QJsonObject{{"detail", "Already sold"}}));
    p.f.dialogs->answerConfirm(true);
    p.run(p.page->voidPurchase(p.row("pu_1")));
    EXPECT_EQ(p.f.dialogs->lastConfirm.title, "Void This Purchase?");
    EXPECT_EQ(p.f.snackText(), "Already sold");
    p.f.advance(5000);

    p.f.http().on("DELETE", kPurchases + "/pu_1", FakeAnswer::fail(FakeFailure::refused));
    p.f.dialogs->answerConfirm(true);
    p.run(p.page->voidPurchase(p.row("pu_1")));
    // With no answer there is no detail to show, so the general text appears. Unlike a new
    // purchase, a void is not put in the sync queue for later.
    EXPECT_EQ(p.f.snackText(), "Could not void purchase.");
    EXPECT_TRUE(p.f.state().database().syncQueue.select().empty());
}

// A confirmed purchase is the write road's: closing the page, or opening
// another business, before the server's answer neither loses nor doubles it
// (the purchase, its stock movement and its queued create once, under the
// business it was recorded in).
TEST(PurchasesScreen, AConfirmedPurchaseOutlivesItsPage)
{
    // switchBusiness chooses between signing in to b2 and deleting the stack; reachable chooses
    // between a delayed 201 and no answer at all.
    const struct Case {
        const char *name;
        bool switchBusiness;
        bool reachable;
    } cases[] = {
        {"page closed, server unreachable", false, false},
        {"business switched, server unreachable", true, false},
        {"page closed, server took it", false, true},
    };
    for (const Case &w : cases) {
        SCOPED_TRACE(w.name);
        PurchasesFixture p;
        // The delay of 500 ms leaves time for the page to go before the answer arrives; without it
        // the write could be over before the page is closed.
        p.f.http().on("POST", kPurchases,
                      w.reachable ? FakeAnswer::json(201, QJsonObject{{"id", "pu_9"}, {"total", 1500}}).after(500)
                                  : FakeAnswer::fail(FakeFailure::noAnswer));
        p.run(p.page->addPurchase());
        p.f.window.findChild<AppForm *>()->setPickerValue("purchaseProduct", "p_soap");
        p.fill("2.5", "600");
        if (w.switchBusiness)
            p.f.signIn("b2");
        else
            delete p.stack;
        // Long enough for either outcome: the 201 comes after 500 ms, and the unanswered request
        // fails when the full receive time-out has passed.
        p.f.advance(kScreenReceiveTimeoutMs);

        AppDatabase &db = p.f.state().database();
        // A request that got no answer is not sent again at once, since the server may have taken
        // it; the refused connection in the offline test does get one retry.
        EXPECT_EQ(p.f.http().requestsTo("POST", kPurchases).size(), 1u);
        EXPECT_EQ(p.f.state().writes().running(), 0);
        const auto queued = db.syncQueue.select();
        // Asks for b1's records by name, because in the switched case b2 is the business now
        // signed in.
        const QList<QJsonObject> kept = db.localRecordsFor("b1", "purchase");
        const auto movements = db.localRezorMovements.select();
        // Once the server has accepted the purchase, nothing of it stays on the device, neither as
        // a record nor as a stock movement nor in the queue.
        if (w.reachable) {
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_TRUE(movements.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "purchase");
        EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), purchasePayload("", "p_soap", 2.5, 600));
        ASSERT_EQ(kept.size(), 1);
        // Queue entry, local record and stock movement are tied together by one id, so all three
        // can be traced to the same purchase.
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
        ASSERT_EQ(movements.size(), 1u);
        EXPECT_EQ(movements[0].businessId, "b1");
        EXPECT_EQ(movements[0].referenceId, std::optional<QString>(queued[0].entityId));
    }
}

// One confirmation is one purchase: the form stays with its confirm disabled
// while the purchase is on its way, and pressing it again sends nothing.
TEST(PurchasesScreen, ASecondPressWhileThePurchaseIsSentSendsNothing)
{
    PurchasesFixture p;
    // The answer takes three seconds, which keeps the first write under way while the second press
    // is made.
    p.f.http().on("POST", kPurchases, FakeAnswer::json(201, QJsonObject{{"id", "pu_9"}, {"total", 300}}).after(3000));
    p.run(p.page->addPurchase());
    auto *form = p.f.window.findChild<AppForm *>();
    p.fill("3");
    // The same form object must still be there: a closed and reopened form would have a fresh
    // confirm button and prove nothing about the second press.
    ASSERT_EQ(p.f.window.findChild<AppForm *>(), form);
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    p.f.click("dialogConfirmButton");
    p.f.advance(3000);
    EXPECT_EQ(p.f.http().requestsTo("POST", kPurchases).size(), 1u);
    EXPECT_EQ(p.f.dialogs->lastConfirm.title, "Purchase Recorded");
}

// Corrections and voids only the server makes: one that the server refuses
// after the page closed is announced to the window, and nothing is kept.
TEST(PurchasesScreen, AServerOnlyChangeRefusedAfterThePageClosedIsAnnounced)
{
    PurchasesFixture p;
    std::vector<WriteOutcome> announced;
    // unwatchedOutcome reports a write whose page is no longer there to show the result. The
    // window is the context object, so the connection does not depend on the page that is about to
    // be deleted.
    QObject::connect(&p.f.state().writes(), &WriteRoad::unwatchedOutcome, &p.f.window,
                     [&announced](const WriteOutcome &outcome) { announced.push_back(outcome); });
    p.f.http().on("DELETE", kPurchases + "/pu_1", FakeAnswer::json(403, QJsonObject{{"detail", "Only owners"}}).after(500));
    p.f.dialogs->answerConfirm(true);
    p.run(p.page->voidPurchase(p.row("pu_1")));
    // Deleted after the DELETE was sent and before its answer at 500 ms; in the other order the
    // page itself would still receive the refusal.
    delete p.stack;
    p.f.advance(500);
    EXPECT_EQ(p.f.http().requestsTo("DELETE", kPurchases + "/pu_1").size(), 1u);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_TRUE(announced[0].refused());
    EXPECT_EQ(actionErrorText(announced[0].failure), "Only owners");
    EXPECT_TRUE(p.f.state().database().syncQueue.select().empty());
}
