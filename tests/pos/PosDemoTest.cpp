// The point of sale against the demo server through the real HTTP client:
// a sale online takes its goods out of stock; a sale made while the server
// cannot be reached is pushed later and the server holds it once.

#include "features/pos/PosProductList.h"
#include "features/pos/PosReviewSheet.h"
#include "features/pos/PosScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/WriteRoad.h"
#include "ui/PageStack.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The server is declared before the sign-in built on it, and the sign-in before the members that
// refer into it, since C++ builds members in order of declaration and destroys them in reverse.
struct DemoShop {
    DemoApiServer server;
    DemoSignIn demo{server, DemoSignInOptions{.switchable = true, .windowSize = QSize(1000, 700)}};
    TestApp &app = demo.app;
    std::shared_ptr<SwitchableTransport> &switchable = demo.switchable;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    FakeDialogService *dialogs = demo.dialogs;
    PosScreen *screen = nullptr;

    DemoShop()
    {
        // A fatal ASSERT returns from its function and cannot stand in a constructor, so a failed
        // sign-in is only recorded here and the set-up goes on.
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        // Answers for the time the switch is down, when requests go to the scripted transport
        // instead of the server. GET and POST are both refused on each path, so the page meets no
        // connection whichever it uses.
        for (const char *path : {"/api/v1/products", "/api/v1/products/popular", "/api/v1/business/settings",
                                 "/api/v1/sales", "/health", "/api/v1/sync/push", "/api/v1/documents"}) {
            app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
            app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
        }
        screen = new PosScreen(*app.state);
        demo.show(new PageStack(screen));
    }

    // Asks the server itself, so the switch must be up. An id missing from the list gives -1,
    // which cannot be mistaken for a stock of 0.
    double serverStock(const QString &id)
    {
        const QJsonArray rows = await(app.state->api().get("/api/v1/products")).data.toArray();
        for (const QJsonValue &row : rows) {
            if (row.toObject().value("id").toString() == id)
                return valueNumber(row.toObject().value("rezor"));
        }
        return -1;
    }
    double shownStock(const QString &id)
    {
        PosProductModel *model = screen->productModel();
        return model->index(model->rowOfId(id)).data(PosProductModel::StockRole).toDouble();
    }
    // Goes from checkout to the press on confirm and returns before the sale is over, so callers
    // wait for the outcome themselves and set the answer to the dialog that follows a sale
    // beforehand. A failed ASSERT leaves only this method, not the calling test.
    void sell()
    {
        QTest::mouseClick(window.findChild<QPushButton *>("posCheckoutButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen->reviewSheet() != nullptr; }));
        QPushButton *confirm = window.findChild<QPushButton *>("reviewConfirm");
        ASSERT_TRUE(waitUntil([&] { return confirm->isEnabled(); }));
        QTest::mouseClick(confirm, Qt::LeftButton);
    }
};

} // namespace

TEST(PosDemo, ASaleOnlineTakesTheGoodsOutOfStock)
{
    DemoShop shop;
    // The products arrive asynchronously; until they are here, a lookup by id finds nothing to put
    // in the cart.
    ASSERT_TRUE(waitUntil([&] { return shop.screen->shownProducts().size() == 6; }));
    EXPECT_EQ(shop.shownStock("p_soap"), 3);
    shop.screen->addProductToCart(shop.screen->productsById().value("p_soap"));
    shop.screen->addProductToCart(shop.screen->productsById().value("p_soap"));
    shop.dialogs->answerConfirm(false);
    shop.sell();
    ASSERT_TRUE(waitUntil([&] { return shop.snacks->currentText().startsWith("Sale completed"); }))
        << shop.snacks->currentText().toStdString();
    // Two of the three soaps are sold: 2 x 1,200 makes the 2,400 of the message, and 3 - 2 leaves
    // the 1 expected on the server.
    EXPECT_EQ(shop.snacks->currentText(), "Sale completed \u2022 RCT-0003 \u2022 TZS 2,400");
    EXPECT_EQ(shop.serverStock("p_soap"), 1);
    // The list follows once the catalogue has been read again.
    EXPECT_TRUE(waitUntil([&] { return shop.shownStock("p_soap") == 1; })) << shop.shownStock("p_soap");
    EXPECT_TRUE(shop.screen->cart().isEmpty());
    EXPECT_TRUE(shop.app.state->database().syncQueue.select().empty());
}

TEST(PosDemo, ASaleMadeOfflineReachesTheServerOnce)
{
    DemoShop shop;
    ASSERT_TRUE(waitUntil([&] { return shop.screen->shownProducts().size() == 6; }));
    shop.switchable->down = true;
    shop.screen->addProductToCart(shop.screen->productsById().value("p_rice"));
    shop.dialogs->answerConfirm(false);
    shop.sell();
    ASSERT_TRUE(waitUntil([&] { return shop.snacks->currentText().startsWith("Sale completed \u2022 OFF-"); }))
        << shop.snacks->currentText().toStdString();
    ASSERT_EQ(shop.app.state->database().syncQueue.select().size(), 1u);
    // The device takes its own unsent sale off the stock it shows, 12 - 1 = 11, while the server
    // still answers 12 below.
    EXPECT_TRUE(waitUntil([&] { return shop.shownStock("p_rice") == 11; }));

    shop.switchable->down = false;
    EXPECT_EQ(shop.serverStock("p_rice"), 12);
    await(syncOfflineRecords(*shop.app.state));
    // Pushed again (an answer lost, a second device push): still one sale.
    AppDatabase &db = shop.app.state->database();
    const auto pushed = db.syncQueue.select();
    // A pushed row stays in the queue with a new status, which is what allows it to be set back to
    // pending for a second push.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].status, "applied");
    SyncQueueCompanion again;
    again.status = QStringLiteral("pending");
    db.syncQueue.update(again, Condition());
    await(syncOfflineRecords(*shop.app.state));
    const QJsonArray sales = await(shop.app.state->api().get("/api/v1/sales")).data.toArray();
    // A sale booked twice would give two rows here and a stock of 10 instead of 11.
    EXPECT_EQ(sales.size(), 1);
    EXPECT_EQ(shop.serverStock("p_rice"), 11);
    EXPECT_TRUE(db.localSales.select().empty());
    EXPECT_TRUE(db.localRezorMovements.select().empty());
}

// The user leaves the point of sale while the confirmed sale is on its way and
// the server cannot be reached: the sale is kept all the same, and the push
// gives the server exactly one sale.
TEST(PosDemo, ASaleWhosePageClosedIsKeptAndReachesTheServerOnce)
{
    DemoShop shop;
    ASSERT_TRUE(waitUntil([&] { return shop.screen->shownProducts().size() == 6; }));
    shop.switchable->down = true;
    // Held back 500 ms on the test clock, the failure arrives after the page is gone. With an
    // immediate refusal the sale could end while the page is still open.
    shop.app.http->on("POST", "/api/v1/sales", FakeAnswer::json(503, QJsonObject()).after(500));
    shop.screen->addProductToCart(shop.screen->productsById().value("p_rice"));
    shop.sell();
    ASSERT_TRUE(waitUntil([&] { return !shop.app.http->requestsTo("POST", "/api/v1/sales").empty(); }));
    delete shop.window.findChild<PageStack *>(); // the user left the point of sale
    shop.screen = nullptr;
    shop.app.clock.advance(500);
    // The write runs under the app state and not the page, so its end is watched there; the queue
    // and the local sale are read only after it.
    ASSERT_TRUE(waitUntil([&] { return shop.app.state->writes().running() == 0; }));

    AppDatabase &db = shop.app.state->database();
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    EXPECT_EQ(db.localSales.select().size(), 1u);
    shop.switchable->down = false;
    await(syncOfflineRecords(*shop.app.state));
    const QJsonArray sales = await(shop.app.state->api().get("/api/v1/sales")).data.toArray();
    EXPECT_EQ(sales.size(), 1);
    EXPECT_EQ(shop.serverStock("p_rice"), 11);
    EXPECT_TRUE(db.localSales.select().empty());
}
