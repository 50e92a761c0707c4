// The sync badge as a person uses it (a tap sends the waiting work and says
// what went up) and the sign-in page after the server ended the session.

#include "core/Session.h"
#include "database/AppDatabase.h"
#include "features/shell/ConnectionStatusLight.h"
#include "features/signin/LoginScreen.h"
#include "net/HttpClient.h"
#include "net/NetTestSupport.h"
#include "support/ScreenFixture.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/BottomSheet.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kHealth = "/health";
const QString kPush = "/api/v1/sync/push";

QJsonArray appliedResults(const QStringList &ids)
{
    QJsonArray results;
    for (const QString &id : ids)
        results.append(QJsonObject{{"operation_id", id}, {"status", "applied"}});
    return results;
}

QCoro::Task<void> readProfile(AppState &state)
{
    co_await state.api().get(QStringLiteral("/api/v1/business/profile"));
}

} // namespace

TEST(SyncBadge, TapSendsTheWaitingChangesAndSaysHowManyWentUp)
{
    ScreenFixture f;
    AppDatabase &db = f.state().database();
    const QString a = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    const QString b = db.enqueue("create", "b1", "pay-1", "debt_payment", QJsonObject{{"debt_id", "d1"}});
    f.state().sync().refreshPendingCount();
    auto *light = f.show(new ConnectionStatusLight(f.state()));
    f.settle();
    EXPECT_EQ(light->labelText(), "2 waiting");

    // The server cannot be reached: the outcome says so and the work waits.
    f.http().on("GET", kHealth, FakeAnswer::fail(FakeFailure::refused));
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), "The server could not be reached. Changes waiting on this device: 2.");
    EXPECT_EQ(light->labelText(), "Server not answering · 2 waiting");
    EXPECT_EQ(light->view().icon, ConnectionStatusView::Icon::Offline);
    f.snackBars->clear();

    // The server refuses the push: the badge shows the failure.
    f.http().on("GET", kHealth, FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    f.http().on("POST", kPush, FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}));
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.snackText().startsWith("The sync was refused: ")) << f.snackText().toStdString();
    EXPECT_EQ(light->view().argb, kConnectionRed);
    EXPECT_TRUE(light->toolTip().startsWith("The last sync was refused: ")) << light->toolTip().toStdString();
    f.snackBars->clear();

    // The server takes both.
    f.http().on("POST", kPush, FakeAnswer::json(200, QJsonObject{{"results", appliedResults({a, b})}}));
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), "2 changes synced");
    EXPECT_EQ(f.state().pendingSyncCountProvider.get(), 0);
    EXPECT_EQ(light->view().argb, kConnectionGreen);
    EXPECT_EQ(light->labelText(), "Just now");
    f.snackBars->clear();

    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), "Everything is synced");
}

// A change the server holds for the owner's approval at the push is told as
// a held write is, beside what went up; it is neither refused nor waiting.
TEST(SyncBadge, AChangeHeldForApprovalAtThePushIsToldAsSentToTheOwner)
{
    struct Case {
        const char *name;
        bool anotherApplied;
        const char *told;
    };
    const Case cases[] = {
        {"held alone", false, "Sent to the owner for approval."},
        {"held beside one taken", true, "1 change synced Sent to the owner for approval."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        AppDatabase &db = f.state().database();
        const QString held = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
        QJsonArray results{QJsonObject{{"operation_id", held}, {"status", "pending_approval"}}};
        if (c.anotherApplied)
            results.append(
                appliedResults({db.enqueue("create", "b1", "sale-2", "sale", QJsonObject{{"total", 6}})}).at(0));
        f.state().sync().refreshPendingCount();
        auto *light = f.show(new ConnectionStatusLight(f.state()));
        f.settle();
        f.http().on("GET", kHealth, FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
        f.http().on("POST", kPush, FakeAnswer::json(200, QJsonObject{{"results", results}}));
        QTest::mouseClick(light, Qt::LeftButton);
        f.settle();
        EXPECT_EQ(f.snackText(), c.told);
        EXPECT_EQ(f.state().pendingSyncCountProvider.get(), 0);
        EXPECT_EQ(light->view().argb, kConnectionGreen);
    }
}

TEST(SyncBadge, ServerSignOutIsExplainedOnTheSignInPage)
{
    ScreenFixture f;
    AppDatabase &db = f.state().database();
    db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    db.enqueue("create", "b1", "sale-2", "sale", QJsonObject{{"total", 6}});
    f.settle();
    f.state().sync().refreshPendingCount();
    ASSERT_EQ(f.state().pendingSyncCountProvider.get(), 2);

    f.http().on("GET", "/api/v1/business/profile", FakeAnswer::json(401, QJsonObject{{"detail", "expired"}}));
    EXPECT_THROW(await(readProfile(f.state())), ApiError);
    f.settle();
    EXPECT_FALSE(f.state().sessionProvider.state().has_value());
    EXPECT_EQ(f.state().serverSignOutProvider.get(), std::optional<int>(2));
    // The work stays on the device.
    EXPECT_EQ(db.syncQueue.select().size(), 2u);

    auto *login = f.show(new LoginScreen(f.state()));
    f.settle();
    EXPECT_TRUE(f.shows("serverSignOutNotice"));
    EXPECT_EQ(f.textOf("serverSignOutNoticeText"),
              "You were signed out because the server no longer accepts this session. Changes kept on this device: 2. "
              "They are sent after you sign in again with the same account; another account never sends them.");
    delete login;

    // The next sign-in ends the notice.
    signIn(f.app, "tok-2", "b1", "u1");
    f.settle();
    EXPECT_FALSE(f.state().serverSignOutProvider.get().has_value());
    auto *again = f.show(new LoginScreen(f.state()));
    f.settle();
    EXPECT_FALSE(f.shows("serverSignOutNotice"));
    delete again;
}

TEST(SyncBadge, AChangeTheServerRefusedIsToldListedAndStaysMarkedOnItsPage)
{
    ScreenFixture f;
    AppDatabase &db = f.state().database();
    // An expense kept on the device, and a sale, both waiting for the push.
    db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"id", "exp-1"}, {"title", "Fuel"}, {"pending_offline", true}});
    const QString expense = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"title", "Fuel"}});
    const QString sale = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    f.state().sync().refreshPendingCount();
    auto *light = f.show(new ConnectionStatusLight(f.state()));
    f.settle();

    // The server takes the sale and refuses the expense.
    QJsonArray results = appliedResults({sale});
    results.append(QJsonObject{{"operation_id", expense}, {"status", "rejected"},
                               {"conflict", QJsonObject{{"detail", "The category Fuel is closed"}}}});
    f.http().on("GET", kHealth, FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    f.http().on("POST", kPush, FakeAnswer::json(200, QJsonObject{{"results", results}}));
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), "1 change synced The server refused 1 change. Tap the badge to see it.");
    EXPECT_EQ(light->labelText(), "1 refused");
    EXPECT_EQ(light->view().argb, kConnectionRed);
    EXPECT_EQ(light->toolTip(), "The server refused 1 change made on this device. Tap to see it.");
    EXPECT_EQ(f.state().pendingSyncCountProvider.get(), 0);
    f.snackBars->clear();

    // A tap lists it: which record, the server's words. Nothing is sent.
    const size_t pushes = f.http().requestsTo("POST", kPush).size();
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    ASSERT_NE(BottomSheet::openSheet(light), nullptr);
    auto *list = f.find<RecordTileView>("refusedChangesList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    const RecordTile tile = list->model()->index(0, 0).data(RecordListModel::TileRole).value<RecordTile>();
    EXPECT_EQ(tile.title, "Expense · Fuel");
    EXPECT_EQ(tile.subtitle, "The category Fuel is closed");
    EXPECT_EQ(f.http().requestsTo("POST", kPush).size(), pushes);

    // Seen: the badge stops counting it; a later tap pushes again.
    f.click("refusedChangesSeen");
    f.settle();
    EXPECT_EQ(BottomSheet::openSheet(light), nullptr);
    EXPECT_EQ(f.state().unseenRefusalsProvider.get(), 0);
    EXPECT_NE(light->view().argb, kConnectionRed);

    // The record stays on the device, marked with the server's words, on
    // any list that shows it.
    const QList<QJsonObject> kept = db.localRecordsFor("b1", "expense");
    ASSERT_EQ(kept.size(), 1);
    RecordListModel model([](const QJsonObject &row) {
        RecordTile shown;
        shown.title = row.value("title").toString();
        shown.pending = row.value("pending_offline").toBool();
        return shown;
    });
    model.setRows(kept);
    EXPECT_EQ(model.tileAt(0).refusal, "The category Fuel is closed");
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "The category Fuel is closed");
}

TEST(SyncBadge, AfterAnOfflineSignInTheServersReturnAsksToSignInToSendTheWork)
{
    ScreenFixture f;
    // Opened on the device after a sign-out: the session has no server token.
    signIn(f.app, "", "b1", "u1");
    AppDatabase &db = f.state().database();
    db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    db.enqueue("create", "b2", "sale-2", "sale", QJsonObject{{"total", 6}});
    f.state().sync().refreshPendingCount();
    auto *light = f.show(new ConnectionStatusLight(f.state()));
    f.settle();
    const QString ask = "The server answers again. Sign in to send the changes waiting on this device: 2.";

    // The server is silent, then answers a health check.
    f.http().on("GET", kHealth, FakeAnswer::fail(FakeFailure::refused));
    EXPECT_THROW(await(f.state().api().get(kHealth)), ApiError);
    f.settle();
    ASSERT_FALSE(f.state().serverReachableProvider.get());
    f.http().on("GET", kHealth, FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    await(f.state().api().get(kHealth));
    f.settle();
    EXPECT_EQ(f.snackText(), ask);
    f.snackBars->clear();

    // A tap says the same, and nothing is called synced nor sent.
    QTest::mouseClick(light, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.snackText(), ask);
    EXPECT_TRUE(f.http().requestsTo("POST", kPush).empty());

    // Its button leads to the sign-in page; the work stays for the same account.
    auto *button = f.snackBars->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Sign in");
    button->click();
    f.settle();
    EXPECT_FALSE(f.state().sessionProvider.state().has_value());
    EXPECT_EQ(f.state().serverSignOutProvider.get(), std::optional<int>(2));
    EXPECT_EQ(db.syncQueue.select().size(), 2u);
}

namespace {

QCoro::Task<void> sendReview(AppState &state, std::shared_ptr<std::optional<WriteOutcome>> outcome)
{
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = QStringLiteral("/api/v1/approvals/r1/review");
    write.body = ApiBody(QJsonObject{{"decision", "approve"}});
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write));
    const WriteOutcome ended = co_await std::move(writing);
    *outcome = ended;
}

} // namespace

// A write the server has not answered is work under way: the badge never
// shows the last sync's time over it ("Just now"), and shows it again once
// the answer came.
TEST(SyncBadge, AWriteWithoutAnAnswerYetIsNeverToldAsSyncedJustNow)
{
    ScreenFixture f;
    f.state().lastSyncedAtProvider.set(f.clock().now());
    auto *light = f.show(new ConnectionStatusLight(f.state()));
    f.settle();
    ASSERT_EQ(light->labelText(), "Just now");

    f.http().on("POST", "/api/v1/approvals/r1/review", FakeAnswer::json(200, QJsonObject{{"ok", true}}).after(8000));
    auto outcome = std::make_shared<std::optional<WriteOutcome>>();
    runDetached(sendReview(f.state(), outcome));
    f.advance(4000);
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(light->labelText(), "Syncing");
    EXPECT_EQ(light->view().icon, ConnectionStatusView::Icon::Spinner);

    f.advance(5000);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(light->labelText(), "Just now");
}
