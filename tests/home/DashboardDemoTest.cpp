// The dashboard against the demo server, through the real HTTP client.

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "features/home/DashboardPage.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DrainingTransport.h"
#include "support/DemoSignIn.h"
#include "support/FormFill.h"
#include "support/Loopback.h"
#include "ui/RecordList.h"
#include "sync/BackgroundSync.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

double serverStockOf(AppState &state, const QString &productId)
{
    for (const QJsonValue &row : await(state.api().get(QStringLiteral("/api/v1/products"))).data.toArray()) {
        if (row.toObject().value("id").toString() == productId)
            return valueNumber(row.toObject().value("rezor"));
    }
    return -1;
}

} // namespace

TEST(DashboardDemo, AddingStockToALowProductTakesItOffTheListOnlineAndOffline)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = std::nullopt});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    auto *page = demo.show(new DashboardPage(*app.state));
    int loads = 0;
    QObject::connect(page, &ShellPage::loadFinished, &window, [&loads] { ++loads; });
    // The row of a product in the painted low-stock list (-1: not listed).
    const auto row = [&window](const QString &id) {
        auto *list = window.findChild<RecordTileView *>("lowRezorList");
        for (int i = 0; list && i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            if (valueText(index.data(RecordListModel::RecordRole).toJsonObject().value("id")) == id)
                return i;
        }
        return -1;
    };
    const auto item = [&row](const QString &id) { return row(id) >= 0; };
    const auto addStock = [&window, &row](const QString &id) {
        auto *list = window.findChild<RecordTileView *>("lowRezorList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(list->model()->index(row(id), 0)).center());
    };

    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    ASSERT_TRUE(item("p_soap"));
    ASSERT_TRUE(item("p_soda"));
    EXPECT_FALSE(item("p_sugar"));
    // The two seeded open debts.
    EXPECT_TRUE(waitUntil([&] { return page->shownDebtCount() == 2; }));

    // Online: the server raises the stock and the product leaves the list.
    addStock("p_soap");
    ASSERT_TRUE(waitUntil([&] { return shownForm(&window) != nullptr; }));
    typeIntoForm(&window, {{"addRezorQuantity", "5"}});
    ASSERT_TRUE(waitUntil([&] { return !item("p_soap"); })) << snacks->currentText().toStdString();
    EXPECT_TRUE(item("p_soda"));
    EXPECT_EQ(serverStockOf(*app.state, "p_soap"), 8.0);

    // The server applies the next receipt but its answer is lost: the receipt
    // is kept on the device under the same operation id.
    server.cutNextAnswer("POST", "/api/v1/inventory/rezor-in");
    addStock("p_soda");
    ASSERT_TRUE(waitUntil([&] { return shownForm(&window) != nullptr; }));
    typeIntoForm(&window, {{"addRezorQuantity", "5"}});
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Saved on this device. It will go to the server when it answers."; }));
    AppDatabase &db = app.state->database();
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    EXPECT_EQ(db.rezorDeltasByProductId(QString::fromLatin1(kDemoBusinessId)).value("p_soda"), 5.0);

    // The push finds the operation already applied: the local copies go and
    // the stock is counted once.
    EXPECT_EQ(await(app.state->sync().pushPending()), 1);
    EXPECT_TRUE(db.localRezorMovements.select().empty());
    EXPECT_TRUE(db.localRecordsFor(QString::fromLatin1(kDemoBusinessId), "rezor").isEmpty());
    EXPECT_EQ(serverStockOf(*app.state, "p_soda"), 9.0);

    const int before = loads;
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return loads > before; }));
    EXPECT_FALSE(item("p_soda"));
}

// The first dashboard of a fresh install: whenever the business's currency
// becomes known during the sign-in, no amount on the page is ever shown with
// a guessed one, and the open debts carry the business's currency.
TEST(DashboardDemo, TheFirstDashboardOfAFreshInstallShowsNoGuessedCurrency)
{
    DemoApiServer server;
    TestApp app(loopbackUrl(server.url()));
    const auto live = std::make_shared<DrainingTransport>(makeCurlTransport());
    app.transport = live;
    EXPECT_EQ(app.state->currencyProvider.code(), "");

    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    SnackBarHost::install(&window, app.clock);
    new FakeDialogService(&window);
    // The page's last requests come back before the window and the state go.
    const DrainOnExit drained{live};
    const auto shownTexts = [&window] {
        QStringList texts;
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        // The painted lists' rows (the debts, the products needing stock).
        for (RecordTileView *list : window.findChildren<RecordTileView *>())
            if (list->isVisible())
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    const RecordTile tile = list->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>();
                    texts << tile.title << tile.subtitle << tile.trailing;
                }
        return texts.join(" | ");
    };
    // Signed in with the page open as soon as the session is there, before
    // the business settings have been read.
    DashboardPage *page = nullptr;
    QStringList seen;
    QObject::connect(&app.state->sessionProvider, &SessionController::changed, &window, [&] {
        if (page || !app.state->sessionProvider.state())
            return;
        page = new DashboardPage(*app.state);
        layout->addWidget(page);
        window.show();
        QObject::connect(page, &ShellPage::loadFinished, &window, [&] { seen << shownTexts(); });
    });
    {
        SignInFlow flow(*app.state, deviceSignInServices(*app.state));
        await(flow.login(QString::fromLatin1(kDemoOwnerLogin.identifier), QString::fromLatin1(kDemoOwnerLogin.password)));
        ASSERT_TRUE(app.state->sessionProvider.state()) << flow.errorText().toStdString();
    }
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->shownDebtCount() == 2 && app.state->currencyProvider.code() == "TZS"; }));
    processEvents();
    seen << shownTexts();
    for (const QString &texts : seen)
        EXPECT_FALSE(texts.contains("USD")) << texts.toStdString();
    const QStringList debtTexts = [&] {
        auto *list = window.findChild<RecordTileView *>("debtsList");
        const RecordTile tile = list->model()->index(0, 0).data(RecordListModel::TileRole).value<RecordTile>();
        return QStringList{tile.title, tile.subtitle, tile.trailing};
    }();
    EXPECT_TRUE(debtTexts.filter(QRegularExpression("^TZS [0-9,]+$")).size() == 1) << debtTexts.join(" | ").toStdString();
}
