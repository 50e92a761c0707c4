// The stock page against the demo server through the real HTTP client: the
// owner runs a stock count of the demo shop and sees the corrected stock; a
// stock-in made offline is applied once by the push.

#include "features/stock/RezorCountScreen.h"
#include "features/stock/RezorScreen.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "server/DemoApiServer.h"
#include "support/Rows.h"
#include "support/DemoSignIn.h"
#include "support/FormFill.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "sync/WriteRoad.h"
#include "ui/MyActivityPerformance.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kDemoReceiveTimeoutMs = 12000;

double serverStock(AppState &state, const QString &id)
{
    const QJsonArray rows = await(state.api().get("/api/v1/products")).data.toArray();
    for (const QJsonValue &row : rows) {
        if (row.toObject().value("id").toString() == id)
            return row.toObject().value("rezor").toDouble();
    }
    return -1;
}

double listedStock(const RezorScreen *page, const QString &id)
{
    for (const QJsonObject &row : page->products()) {
        if (valueText(row.value("id")) == id)
            return row.value("rezor").toDouble();
    }
    return -1;
}

} // namespace

TEST(StockDemo, TheOwnerCountsTheShopAndStockInsOffline)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.switchable = true, .windowSize = QSize(900, 800)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    FakeDialogService *dialogs = demo.dialogs;
    const std::shared_ptr<SwitchableTransport> switchable = demo.switchable;
    const Session &session = demo.session();
    for (const char *path : {"/api/v1/products", "/api/v1/inventory/rezor-in", "/api/v1/reports/my-activity"}) {
        app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
        app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
    }
    auto *page = new RezorScreen(*app.state);
    auto *stack = demo.show(new PageStack(page));
    ASSERT_TRUE(waitUntil([&] { return page->products().size() == 6; })) << page->products().size();
    EXPECT_EQ(listedStock(page, "p_soap"), 3);

    // The count: every product as the system holds it, but soap is 5.
    QTest::mouseClick(window.findChild<QToolButton *>("rezorCountButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stack->findChild<RezorCountScreen *>() != nullptr; }));
    auto *count = stack->findChild<RezorCountScreen *>();
    const QJsonArray items = count->items();
    ASSERT_EQ(items.size(), 6);
    for (const QJsonValue &item : items) {
        const QJsonObject line = item.toObject();
        const QString id = line.value("product_id").toString();
        count->setCountText(id, id == "p_soap" ? QStringLiteral("5") : valueText(line.value("system_quantity")));
    }
    dialogs->answerConfirm(true);
    QTest::mouseClick(window.findChild<QPushButton *>("rezorFinishCountButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Stock count completed and inventory corrected."; }))
        << snacks->currentText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    EXPECT_EQ(serverStock(*app.state, "p_soap"), 5);
    EXPECT_EQ(serverStock(*app.state, "p_sugar"), 40);
    ASSERT_TRUE(waitUntil([&] { return listedStock(page, "p_soap") == 5; })) << listedStock(page, "p_soap");

    // The owner's own stock activity of today counts the correction.
    const ApiResponse activity = await(app.state->api().get(
        "/api/v1/reports/my-activity", QueryParams{{"kind", "rezor"}, {"period", "day"}, {"utc_offset_minutes", "0"}}));
    EXPECT_EQ(activity.data.toObject().value("summary").toObject().value("units").toDouble(), 2);

    // Offline stock-in: listed at once, applied once by the push.
    app.clock.advance(5000); // the count's message goes
    switchable->down = true;
    QJsonObject soap;
    for (const QJsonObject &row : page->products()) {
        if (row.value("id") == "p_soap")
            soap = row;
    }
    runAction(page, page->rezorIn(soap));
    ASSERT_TRUE(waitUntil([&] { return shownForm(&window) != nullptr; }));
    typeIntoForm(&window, {{"rezorInQuantity", "2.5"}});
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Saved on this device. It will go to the server when it answers."; })) << snacks->currentText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return listedStock(page, "p_soap") == 7.5; })) << listedStock(page, "p_soap");
    switchable->down = false;
    await(syncOfflineRecords(*app.state));
    const auto pushed = app.state->database().syncQueue.select();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].status, "applied");
    EXPECT_EQ(serverStock(*app.state, "p_soap"), 7.5);
    EXPECT_TRUE(app.state->database().localRecordsFor(session.businessId, "rezor").isEmpty());
    // The push takes the server's figures into the catalogue: the receipt
    // counts once, and the list does not fall back to the stock before it.
    const std::optional<QJsonObject> listed = rowWithId(await(loadProductsForOfflineUse(*app.state)), "p_soap");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->value("rezor").toDouble(), 7.5);
    EXPECT_TRUE(waitUntil([&] { return listedStock(page, "p_soap") == 7.5; })) << listedStock(page, "p_soap");

    // A stock-in whose page closes before the unreachable server fails it is
    // kept all the same, and the push applies it once.
    app.clock.advance(5000);
    switchable->down = true;
    app.http->on("POST", "/api/v1/inventory/rezor-in", FakeAnswer::fail(FakeFailure::noAnswer));
    const std::size_t posted = app.http->requestsTo("POST", "/api/v1/inventory/rezor-in").size();
    for (const QJsonObject &row : page->products()) {
        if (row.value("id") == "p_soap")
            soap = row;
    }
    runAction(page, page->rezorIn(soap));
    ASSERT_TRUE(waitUntil([&] { return shownForm(&window) != nullptr; }));
    typeIntoForm(&window, {{"rezorInQuantity", "1.5"}});
    ASSERT_TRUE(waitUntil([&] { return app.http->requestsTo("POST", "/api/v1/inventory/rezor-in").size() == posted + 1; }));
    delete stack; // the owner left the stock page
    app.clock.advance(kDemoReceiveTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return app.state->writes().running() == 0; }));
    ASSERT_EQ(app.state->database().syncQueue.select(Condition::equals(QStringLiteral("status"), QStringLiteral("pending"))).size(), 1u);
    switchable->down = false;
    await(app.state->sync().pushPending());
    EXPECT_EQ(serverStock(*app.state, "p_soap"), 9);
    EXPECT_TRUE(app.state->database().localRezorMovements.select().empty());
}

// The owner's own stock-in shows on the page's activity card by itself: the
// write road tells the card that a stock write went through.
TEST(StockDemo, AStockInShowsOnTheActivityCardWithoutARefresh)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.windowSize = QSize(900, 800)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    auto *page = new RezorScreen(*app.state);
    demo.show(new PageStack(page));
    ASSERT_TRUE(waitUntil([&] { return page->products().size() == 6; })) << page->products().size();
    auto *card = page->findChild<MyActivityPerformance *>();
    ASSERT_NE(card, nullptr);
    auto *headline = card->findChild<QLabel *>("myActivityHeadline");
    auto *count = card->findChild<QLabel *>("myActivityCount");
    ASSERT_TRUE(waitUntil([&] { return card->report().has_value(); }));
    EXPECT_EQ(headline->text(), "0 units");

    QJsonObject soap;
    for (const QJsonObject &row : page->products()) {
        if (row.value("id") == "p_soap")
            soap = row;
    }
    runAction(page, page->rezorIn(soap));
    ASSERT_TRUE(waitUntil([&] { return shownForm(&demo.window) != nullptr; }));
    typeIntoForm(&demo.window, {{"rezorInQuantity", "4"}});
    ASSERT_TRUE(waitUntil([&] { return headline->text() == "4 units"; })) << headline->text().toStdString();
    EXPECT_EQ(count->text(), "1 stock change recorded");
    ASSERT_TRUE(waitUntil([&] { return listedStock(page, "p_soap") == 7; })) << listedStock(page, "p_soap");
}

// Sell and Stock open from what the device kept of the catalogue, then show
// the server's stock as soon as its answer comes, with no Refresh: a cashier
// never sells stock that is not there, nor refuses a sale for stock that is.
TEST(StockDemo, SellAndStockShowTheServersStockOnceItAnswers)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.windowSize = QSize(1000, 700)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = *demo.app.state;
    const QString business = demo.session().businessId;
    ASSERT_EQ(serverStock(state, "p_soap"), 3);
    // The device kept soap at 11 from before (a purchase since, elsewhere).
    const auto keepStaleCatalogue = [&] {
        QList<QJsonObject> kept;
        for (const QJsonValue &row : await(state.api().get("/api/v1/products")).data.toArray()) {
            QJsonObject product = row.toObject();
            if (product.value("id").toString() == "p_soap")
                product.insert("rezor", 11);
            kept.append(product);
        }
        OfflineProductCatalog::saveServerList(state, business, kept, 500);
    };
    const struct {
        const char *page;
        std::function<ShellPage *()> open;
        std::function<double(ShellPage *)> shown;
    } pages[] = {
        {"Stock", [&] { return new RezorScreen(state); },
         [](ShellPage *page) { return listedStock(static_cast<RezorScreen *>(page), "p_soap"); }},
        {"Sell", [&] { return new PosScreen(state); },
         [](ShellPage *page) {
             PosProductModel *model = static_cast<PosScreen *>(page)->productModel();
             const int row = model->rowOfId("p_soap");
             return row < 0 ? -1.0 : model->index(row).data(PosProductModel::StockRole).toDouble();
         }},
    };
    for (const auto &p : pages) {
        keepStaleCatalogue();
        ShellPage *page = p.open();
        auto *stack = demo.show(new PageStack(page));
        EXPECT_TRUE(waitUntil([&] { return p.shown(page) == 3; })) << p.page << " shows " << p.shown(page);
        delete stack;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
