// The product catalogue against the demo server through the real HTTP
// client: the owner adds a product online, then adds one while the server
// cannot be reached and the sync push creates it there under the same id.

#include "features/catalog/CatalogScreen.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "server/DemoApiServer.h"
#include "support/FakeDialogService.h"
#include "support/Loopback.h"
#include "support/SwitchableTransport.h"
#include "support/TestApp.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineAuthStore.h"
#include "ui/AppForm.h"
#include "ui/SnackBar.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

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

} // namespace

TEST(CatalogDemo, TheOwnerAddsProductsOnlineAndOffline)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    const auto switchable = std::make_shared<SwitchableTransport>(makeCurlTransport(), app.http);
    app.transport = switchable;
    for (const char *path : {"/api/v1/products", "/api/v1/categories", "/api/v1/units"}) {
        app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
        app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
    }
    {
        SignInFlow flow(*app.state, deviceSignInServices(*app.state));
        await(flow.login(QString::fromLatin1(kDemoOwnerLogin.identifier), QString::fromLatin1(kDemoOwnerLogin.password)));
        ASSERT_TRUE(app.state->sessionProvider.state().has_value()) << flow.errorText().toStdString();
    }
    Session session = *app.state->sessionProvider.state();
    session.businessId = QString::fromLatin1(kDemoBusinessId);
    await(app.state->sessionProvider.set(session));
    OfflineAuthStore::rememberBusinessProfile(*app.state, QJsonObject{{"id", session.businessId}, {"role", "owner"}});

    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    SnackBarHost *snacks = SnackBarHost::install(&window, app.clock);
    new FakeDialogService(&window);
    auto *page = new CatalogScreen(*app.state);
    layout->addWidget(page);
    window.show();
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
    QTest::qWait(50);

    // Offline: kept on the device, then created by the push under its own id.
    switchable->down = true;
    fillNewProduct(window, "Tea 100g", "800");
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Product saved"; })) << snacks->currentText().toStdString();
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
