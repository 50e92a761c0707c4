// Purchases and expenses against the demo server through the real HTTP
// client: a purchase raises the product's stock and average cost in the
// catalogue; purchases and expenses recorded offline are applied once by
// the push.

#include "features/expenses/ExpensesScreen.h"
#include "features/purchases/PurchasesScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineProducts.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kDemoReceiveTimeoutMs = 12000;

// Asks the server itself, so the stock and cost are the server's and not the device's. It needs
// the connection up, and an unknown id gives an empty object whose numbers read as 0.
QJsonObject serverProduct(AppState &state, const QString &id)
{
    const QJsonArray rows = await(state.api().get("/api/v1/products")).data.toArray();
    for (const QJsonValue &row : rows) {
        if (row.toObject().value("id").toString() == id)
            return row.toObject();
    }
    return {};
}

// The counterpart of serverProduct(): the stock as the device lists it, with purchases that still
// wait for their push counted in. A product that is not listed gives -1, which cannot be mistaken
// for an empty stock.
double listedStock(AppState &state, const QString &id)
{
    for (const QJsonObject &row : await(loadProductsForOfflineUse(state))) {
        if (valueText(row.value("id")) == id)
            return row.value("rezor").toDouble();
    }
    return -1;
}

// The form open now (a closed one may wait for its deletion).
AppForm *openForm(QWidget &window)
{
    for (AppForm *form : window.findChildren<AppForm *>()) {
        if (form->isVisible())
            return form;
    }
    return nullptr;
}

// The ASSERT macros need a function returning void, and a failure leaves this helper only, not the
// test that called it. Clearing first matters on an edit, where the fields open with the stored
// values.
void type(QWidget &window, const char *name, const QString &text)
{
    AppForm *form = openForm(window);
    ASSERT_NE(form, nullptr);
    auto *field = form->findChild<QLineEdit *>(name);
    ASSERT_NE(field, nullptr) << name;
    field->clear();
    QTest::keyClicks(field, text);
}

// Returns right after the click. The answer comes through real HTTP, so callers poll for its
// effect with waitUntil() instead of reading it at once.
void confirmForm(QWidget &window)
{
    AppForm *form = openForm(window);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
}

} // namespace

TEST(PurchasesDemo, APurchaseRaisesStockAndAverageCostAndOfflineOnesArePushedOnce)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.switchable = true, .windowSize = QSize(900, 800)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    FakeDialogService *dialogs = demo.dialogs;
    const std::shared_ptr<SwitchableTransport> switchable = demo.switchable;
    const Session &session = demo.session();
    // While the switch is down, requests go to this scripted transport in place of the demo
    // server. Refusing these paths makes the outage fail at once, without waiting for a time-out.
    for (const char *path : {"/api/v1/products", "/api/v1/purchases", "/api/v1/expenses", "/api/v1/business/profile"}) {
        app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
        app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
    }

    auto *page = demo.show(new PurchasesScreen(*app.state));
    // Waiting for the content alone is not enough: the correction further down needs the right to
    // manage, which canManage() reports.
    ASSERT_TRUE(waitUntil([&] { return page->view() == ShellPage::View::Content && page->canManage(); }));
    const QJsonObject soap = serverProduct(*app.state, "p_soap");
    // The amounts below build on this start of 3 soaps at 900, so a changed demo catalogue stops
    // the test here and not at a puzzling sum later.
    ASSERT_EQ(soap.value("rezor").toDouble(), 3);
    ASSERT_EQ(soap.value("cost_price").toDouble(), 900);

    // Online: 4 soaps at 1,000 each; the average cost moves to (3 × 900 + 4 × 1,000) / 7.
    dialogs->answerConfirm(false); // "Done"
    runAction(page, page->addPurchase());
    ASSERT_TRUE(waitUntil([&] { return openForm(window) != nullptr; }));
    openForm(window)->setPickerValue("purchaseProduct", "p_soap");
    type(window, "purchaseQuantity", "4");
    type(window, "purchaseUnitCost", "1000");
    confirmForm(window);
    ASSERT_TRUE(waitUntil([&] { return !dialogs->calls.empty() && dialogs->calls.back().kind == "confirm"; }))
        << snacks->currentText().toStdString();
    EXPECT_EQ(dialogs->lastConfirm.message, "Stock was increased by 4.\nTotal: TZS 4,000\nPrevious average cost: TZS 900\n"
                                             "Actual purchase cost: TZS 1,000\nNew average cost: TZS 957.14\n\n"
                                             "The selling price was not changed.");
    const QJsonObject bought = serverProduct(*app.state, "p_soap");
    // 3 + 4 = 7 soaps, and 6,700 / 7 = 957.142…, which the server stores rounded to two decimals,
    // the same figure as the dialog shows.
    EXPECT_EQ(bought.value("rezor").toDouble(), 7);
    EXPECT_DOUBLE_EQ(bought.value("cost_price").toDouble(), 957.14);
    ASSERT_TRUE(waitUntil([&] { return page->periodRows().size() == 1; }));
    EXPECT_DOUBLE_EQ(page->periodTotal(), 4000);

    // The owner corrects it to 5 soaps: the stock follows.
    dialogs->calls.clear();
    runAction(page, page->editPurchase(page->periodRows().first()));
    ASSERT_TRUE(waitUntil([&] { return openForm(window) != nullptr; }));
    type(window, "purchaseQuantity", "5");
    confirmForm(window);
    // Only the quantity is typed again; the unit cost of 1,000 stays from the stored line, which
    // makes 5 × 1,000 = 5,000.
    ASSERT_TRUE(waitUntil([&] { return page->periodTotal() == 5000; })) << page->periodTotal();
    // The correction takes the place of the first quantity and is not added to it: 7 - 4 + 5 = 8.
    EXPECT_EQ(serverProduct(*app.state, "p_soap").value("rezor").toDouble(), 8);

    // Offline: stock rises on the device at once and once more on the server after the push.
    app.clock.advance(5000);
    // The device's own catalogue must know the corrected stock of 8 before the connection goes,
    // because the offline sum starts from it.
    await(refreshProductCatalogFromApi(app.state.get(), app.state->api().shared_from_this(), session.businessId, 500));
    switchable->down = true;
    runAction(page, page->addPurchase());
    ASSERT_TRUE(waitUntil([&] { return openForm(window) != nullptr; }));
    openForm(window)->setPickerValue("purchaseProduct", "p_soap");
    type(window, "purchaseQuantity", "2");
    type(window, "purchaseUnitCost", "950");
    confirmForm(window);
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Saved on this device. It will go to the server when it answers."; })) << snacks->currentText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->periodRows().size() == 2; }));
    EXPECT_TRUE(page->periodRows().first().value("pending_offline").toBool());
    // 8 from the refreshed catalogue plus the 2 waiting on the device.
    EXPECT_EQ(listedStock(*app.state, "p_soap"), 10);

    switchable->down = false;
    await(syncOfflineRecords(*app.state));
    const auto pushed = app.state->database().syncQueue.select();
    ASSERT_EQ(pushed.size(), 1u);
    // The queue row is not removed by the push; it stays and is marked as applied.
    EXPECT_EQ(pushed[0].status, "applied");
    EXPECT_EQ(serverProduct(*app.state, "p_soap").value("rezor").toDouble(), 10);
    // The local record and its movement have to go once the server has counted the purchase. If
    // the movement stayed, the device would list 10 + 2 = 12.
    EXPECT_TRUE(app.state->database().localRecordsFor(session.businessId, "purchase").isEmpty());
    EXPECT_TRUE(app.state->database().localRezorMovements.select().empty());
    EXPECT_EQ(listedStock(*app.state, "p_soap"), 10);
    // The page swaps the waiting row for the server's without being told to by the test. The count
    // of 2 rules out a list that shows the purchase twice.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QJsonObject> rows = page->periodRows();
        return rows.size() == 2 && !rows[0].value("pending_offline").toBool() && !rows[1].value("pending_offline").toBool();
    }));

    // An expense recorded offline is applied once as well.
    auto *expenses = demo.show(new ExpensesScreen(*app.state));
    ASSERT_TRUE(waitUntil([&] { return expenses->view() == ShellPage::View::Content; }));
    switchable->down = true;
    runAction(expenses, expenses->addExpense());
    ASSERT_TRUE(waitUntil([&] { return openForm(window) != nullptr; }));
    type(window, "expenseCategory", "Transport");
    type(window, "expenseAmount", "2500");
    confirmForm(window);
    ASSERT_TRUE(waitUntil([&] { return expenses->periodRows().size() == 1; }));
    switchable->down = false;
    await(syncOfflineRecords(*app.state));
    const ApiResponse listed = await(app.state->api().get("/api/v1/expenses"));
    // One row on the server shows that the direct attempt and the push did not both create the
    // expense.
    ASSERT_EQ(listed.data.toArray().size(), 1);
    EXPECT_EQ(listed.data.toArray()[0].toObject().value("category").toString(), "Transport");
    EXPECT_TRUE(app.state->database().localRecordsFor(session.businessId, "expense").isEmpty());

    // A purchase whose page closes before the unreachable server fails it is
    // kept all the same, and the push applies it once.
    app.clock.advance(5000);
    switchable->down = true;
    // Replaces the refusal set up earlier: the request now stays open until the time-out, which
    // gives the test time to delete the page while the write is under way.
    app.http->on("POST", "/api/v1/purchases", FakeAnswer::fail(FakeFailure::noAnswer));
    // The purchase made offline earlier already left its attempt in this count, so the wait below
    // looks for one more and not for a fixed number.
    const std::size_t posted = app.http->requestsTo("POST", "/api/v1/purchases").size();
    runAction(page, page->addPurchase());
    ASSERT_TRUE(waitUntil([&] { return openForm(window) != nullptr; }));
    openForm(window)->setPickerValue("purchaseProduct", "p_soap");
    type(window, "purchaseQuantity", "3");
    type(window, "purchaseUnitCost", "950");
    confirmForm(window);
    // The page may go only after the request is out; deleted sooner, it would leave no write in
    // flight to outlive it.
    ASSERT_TRUE(waitUntil([&] { return app.http->requestsTo("POST", "/api/v1/purchases").size() == posted + 1; }));
    delete page; // the owner left the purchases page
    app.clock.advance(kDemoReceiveTimeoutMs);
    // Advancing the clock makes the time-out due, but the write road still has to handle the
    // failure and store the purchase. The record is looked for once no write is running.
    ASSERT_TRUE(waitUntil([&] { return app.state->writes().running() == 0; }));
    EXPECT_EQ(app.state->database().localRecordsFor(session.businessId, "purchase").size(), 1);
    switchable->down = false;
    await(app.state->sync().pushPending());
    // 10 + 3 = 13: the purchase counts once, although its first attempt ended without an answer.
    EXPECT_EQ(serverProduct(*app.state, "p_soap").value("rezor").toDouble(), 13);
    EXPECT_TRUE(app.state->database().localRecordsFor(session.businessId, "purchase").isEmpty());
    EXPECT_TRUE(app.state->database().localRezorMovements.select().empty());
}
