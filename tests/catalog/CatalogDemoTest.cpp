// The product catalogue against the demo server through the real HTTP
// client: the owner adds a product online, then adds one while the server
// cannot be reached and the sync push creates it there under the same id.

#include "features/catalog/CatalogScreen.h"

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
#include "ui/AppForm.h"

#include <QCheckBox>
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
const qint64 kReceiveTimeoutMs = 12000;

QJsonObject serverProductBySku(AppState &state, const QString &sku)
{
    const QJsonArray rows = await(state.api().get("/api/v1/products")).data.toArray();
    for (const QJsonValue &row : rows) {
        if (row.toObject().value("sku").toString() == sku)
            return row.toObject();
    }
    return QJsonObject();
}

void fillNewProduct(QWidget &window, const QString &name, const QString &price)
{
    QTest::mouseClick(window.findChild<QPushButton *>("newProductButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("productForm") != nullptr; }));
    AppForm *form = window.findChild<AppForm *>("productForm");
    QTest::keyClicks(form->findChild<QLineEdit *>("productNameField"), name);
    QTest::keyClicks(form->findChild<QLineEdit *>("productSellingPriceField"), price);
    form->findChild<QCheckBox *>("productKnowsCostCheck")->setChecked(false);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
}

// The owner signed in to the demo shop, the catalogue page open.
struct DemoCatalog {
    DemoCatalog()
    {
        EXPECT_TRUE(signIn.signedIn) << signIn.signInError.toStdString();
        for (const char *path : {"/api/v1/products", "/api/v1/categories", "/api/v1/units"}) {
            app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
            app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
        }
        page = signIn.show(new CatalogScreen(*app.state));
    }

    DemoApiServer server;
    DemoSignIn signIn{server, DemoSignInOptions{.switchable = true}};
    TestApp &app = signIn.app;
    std::shared_ptr<SwitchableTransport> &switchable = signIn.switchable;
    const Session &session = signIn.session();
    QWidget &window = signIn.window;
    SnackBarHost *snacks = signIn.snacks;
    CatalogScreen *page = nullptr;
};

} // namespace

TEST(CatalogDemo, TheOwnerAddsProductsOnlineAndOffline)
{
    DemoCatalog demo;
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    CatalogScreen *page = demo.page;
    const auto &switchable = demo.switchable;
    const Session &session = demo.session;
    ASSERT_TRUE(waitUntil([&] { return page->model()->rows().size() == 6; })) << page->model()->rows().size();

    // Online.
    fillNewProduct(window, "Orange juice 500ml", "2500");
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Product added successfully."; }))
        << snacks->currentText().toStdString();
    const QJsonObject juice = serverProductBySku(*app.state, "ORANGE-JUICE-500ML");
    ASSERT_FALSE(juice.isEmpty());
    EXPECT_EQ(juice.value("selling_price").toDouble(), 2500);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rows().size() == 7; }));
    app.clock.advance(5000);

    // The same SKU again: the server refuses it.
    fillNewProduct(window, "Orange juice 500ml", "2600");
    AppForm *refused = window.findChild<AppForm *>("productForm");
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !refused->formError().isEmpty(); }));
    EXPECT_EQ(refused->formError(), "That SKU, barcode, or QR code is already used. Scan again or enter a different code.");
    refused->reject();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<AppForm *>("productForm") == nullptr; }));

    // Offline: kept on the device, then created by the push under its own id.
    switchable->down = true;
    fillNewProduct(window, "Tea 100g", "800");
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Saved on this device. It will go to the server when it answers."; })) << snacks->currentText().toStdString();
    const auto queued = app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    const QString deviceId = queued[0].entityId;
    switchable->down = false;
    EXPECT_TRUE(serverProductBySku(*app.state, "TEA-100G").isEmpty());
    await(syncOfflineRecords(*app.state));
    const QJsonObject tea = serverProductBySku(*app.state, "TEA-100G");
    ASSERT_FALSE(tea.isEmpty());
    EXPECT_EQ(tea.value("id").toString(), deviceId);
    const auto pushed = app.state->database().syncQueue.select();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].status, "applied");
    EXPECT_TRUE(app.state->database().localRecordsFor(session.businessId, "product").isEmpty());
}

// The owner leaves the catalogue while a new product is on its way and the
// server cannot be reached: the product is kept all the same, and the push
// creates it on the server exactly once.
TEST(CatalogDemo, AProductWhosePageClosedIsKeptAndCreatedOnce)
{
    DemoCatalog demo;
    ASSERT_TRUE(waitUntil([&] { return demo.page->model()->rows().size() == 6; }));
    demo.switchable->down = true;
    demo.app.http->on("POST", "/api/v1/products", FakeAnswer::fail(FakeFailure::noAnswer));
    fillNewProduct(demo.window, "Tea 100g", "800");
    ASSERT_TRUE(waitUntil([&] { return !demo.app.http->requestsTo("POST", "/api/v1/products").empty(); }));
    delete demo.page; // the owner left the catalogue
    demo.page = nullptr;
    demo.app.clock.advance(kReceiveTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return demo.app.state->writes().running() == 0; }));

    AppDatabase &db = demo.app.state->database();
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    const QString deviceId = db.syncQueue.select()[0].entityId;
    demo.switchable->down = false;
    await(demo.app.state->sync().pushPending());
    int teas = 0;
    for (const QJsonValue &row : await(demo.app.state->api().get("/api/v1/products")).data.toArray())
        teas += row.toObject().value("sku").toString() == "TEA-100G" ? 1 : 0;
    EXPECT_EQ(teas, 1);
    EXPECT_EQ(serverProductBySku(*demo.app.state, "TEA-100G").value("id").toString(), deviceId);
    EXPECT_EQ(db.syncQueue.select()[0].status, "applied");
    EXPECT_TRUE(db.localRecordsFor(demo.session.businessId, "product").isEmpty());
}
