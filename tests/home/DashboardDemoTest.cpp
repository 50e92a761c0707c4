// The dashboard against the demo server, through the real HTTP client.

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "features/home/DashboardPage.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/RecordList.h"
#include "sync/BackgroundSync.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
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
    FakeDialogService *dialogs = demo.dialogs;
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
    dialogs->answerForm(QStringList{"5"});
    addStock("p_soap");
    ASSERT_TRUE(waitUntil([&] { return !item("p_soap"); })) << snacks->currentText().toStdString();
    EXPECT_TRUE(item("p_soda"));
    EXPECT_EQ(serverStockOf(*app.state, "p_soap"), 8.0);

    // The server applies the next receipt but its answer is lost: the receipt
    // is kept on the device under the same operation id.
    server.cutNextAnswer("POST", "/api/v1/inventory/rezor-in");
    dialogs->answerForm(QStringList{"5"});
    addStock("p_soda");
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == kivo::tr("en", "rezor_recorded"); }));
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
