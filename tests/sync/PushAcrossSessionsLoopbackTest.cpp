// A push already under way (the server has applied it, its answer not yet
// read) while the owner switches business or signs out, against the
// loopback demo server through the real HTTP client: each expense kept
// offline through the expenses page is applied once, in its own business,
// and nothing is sent again afterwards.

#include "features/expenses/ExpensesScreen.h"
#include "features/more/MoreScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Session.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/HeldAnswerTransport.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/BusinessProfileLoader.h"
#include "ui/UserAction.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kShop = QString::fromLatin1(kDemoBusinessId);
const QString kBar = QString::fromLatin1(kDemoBarId);

QCoro::Task<void> pushInto(AppState *state, int *applied, bool *done)
{
    try {
        *applied = co_await state->sync().pushPending();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "the push failed: " << error.what();
    }
    *done = true;
}

// The owner's device on the demo server; the answers to its pushes can be held.
struct OwnerDevice {
    std::shared_ptr<HeldAnswerTransport> held;
    DemoSignIn demo;
    AppState &state = demo.state();

    explicit OwnerDevice(const DemoApiServer &server)
        : demo(server, DemoSignInOptions{.switchable = true, .wrapTransport = [this](std::shared_ptr<HttpTransport> live) {
                                             held = std::make_shared<HeldAnswerTransport>(std::move(live));
                                             return std::shared_ptr<HttpTransport>(held);
                                         }})
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    }

    std::vector<SyncQueueData> pending()
    {
        std::vector<SyncQueueData> rows;
        for (const SyncQueueData &row : state.database().syncQueue.select()) {
            if (row.status == "pending")
                rows.push_back(row);
        }
        return rows;
    }

    // Records an expense on the expenses page while the server cannot be reached.
    void keepExpenseOffline(const QString &category, const QString &amount)
    {
        auto *page = demo.show(new ExpensesScreen(state));
        ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->view() != ShellPage::View::Skeleton; }));
        for (const char *method : {"GET", "POST"})
            demo.app.http->otherwise(method, [](const QString &) { return FakeAnswer::fail(FakeFailure::refused); });
        demo.switchable->down = true;
        const size_t before = pending().size();
        runAction(page, page->addExpense());
        QLineEdit *field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = demo.window.findChild<QLineEdit *>("expenseCategory")) != nullptr; }));
        QTest::keyClicks(field, category);
        QTest::keyClicks(demo.window.findChild<QLineEdit *>("expenseAmount"), amount);
        demo.window.findChild<QAbstractButton *>("dialogConfirmButton")->click();
        ASSERT_TRUE(waitUntil([&] { return pending().size() == before + 1; }));
        delete page;
        demo.switchable->down = false;
    }

    // Starts a push whose answer waits until released; true once it is under way.
    bool startHeldPush(int *applied, bool *done)
    {
        held->holdNextAnswer("POST", "/api/v1/sync/push");
        runDetached(pushInto(&state, applied, done), [](std::exception_ptr) {});
        return waitUntil([this] { return held->holding(); });
    }

    // The expense categories the server holds for one business.
    QStringList serverExpenses(const QString &businessId)
    {
        const QString current = state.sessionProvider.state()->businessId;
        if (current != businessId)
            await(state.sessionProvider.switchBusiness(businessId));
        QStringList categories;
        for (const QJsonValue &row : await(state.api().get("/api/v1/expenses")).data.toArray())
            categories << jsonText(row.toObject(), "category");
        if (current != businessId)
            await(state.sessionProvider.switchBusiness(current));
        return categories;
    }
};

// The business each recorded push was sent for.
QStringList pushedBusinesses(const DemoApiServer &server)
{
    QStringList businesses;
    for (const auto &push : server.receivedTo("POST", "/api/v1/sync/push"))
        businesses << QString::fromStdString(push.header("x-business-id"));
    return businesses;
}

TEST(PushAcrossSessionsLoopback, ABusinessSwitchDuringThePushKeepsEachExpenseInItsBusiness)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    server.setRecording(true);
    OwnerDevice owner(server);
    owner.keepExpenseOffline("Ice", "1500");
    await(owner.state.sessionProvider.switchBusiness(kBar));
    await(loadBusinessProfileFresh(owner.state));
    owner.keepExpenseOffline("Charcoal", "2500");
    await(owner.state.sessionProvider.switchBusiness(kShop));
    await(loadBusinessProfileFresh(owner.state));
    ASSERT_EQ(owner.pending().size(), 2u);

    // The shop's push is under way when the owner moves to the bar.
    int applied = -1;
    bool done = false;
    ASSERT_TRUE(owner.startHeldPush(&applied, &done));
    await(owner.state.sessionProvider.switchBusiness(kBar));
    await(loadBusinessProfileFresh(owner.state));
    owner.held->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(owner.pending().size(), 1u);
    EXPECT_EQ(owner.pending().front().businessId, kBar);

    // The bar's own push sends only the bar's expense; then nothing is left.
    EXPECT_EQ(await(owner.state.sync().pushPending()), 1);
    EXPECT_EQ(await(owner.state.sync().pushPending()), 0);
    await(owner.state.sessionProvider.switchBusiness(kShop));
    EXPECT_EQ(await(owner.state.sync().pushPending()), 0);
    EXPECT_EQ(pushedBusinesses(server), (QStringList{kShop, kBar}));
    EXPECT_EQ(owner.serverExpenses(kShop), QStringList{"Ice"});
    EXPECT_EQ(owner.serverExpenses(kBar), QStringList{"Charcoal"});
}

TEST(PushAcrossSessionsLoopback, ASignOutDuringThePushLeavesNothingToSendAgain)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    server.setRecording(true);
    OwnerDevice owner(server);
    owner.keepExpenseOffline("Ice", "1500");

    // The push is under way when the owner signs out on the More page.
    int applied = -1;
    bool done = false;
    ASSERT_TRUE(owner.startHeldPush(&applied, &done));
    auto *more = owner.demo.show(new MoreScreen(owner.state));
    auto *signOut = owner.demo.window.findChild<QAbstractButton *>("moreSignOut");
    ASSERT_NE(signOut, nullptr);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !owner.state.sessionProvider.state().has_value(); }));
    delete more;
    owner.held->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(owner.pending().empty());

    // Signed in again, the device has nothing to send and the shop holds the expense once.
    ASSERT_TRUE(owner.demo.signInAgain()) << owner.demo.signInError.toStdString();
    EXPECT_EQ(await(owner.state.sync().pushPending()), 0);
    EXPECT_EQ(pushedBusinesses(server), QStringList{kShop});
    EXPECT_EQ(owner.serverExpenses(kShop), QStringList{"Ice"});
}

} // namespace
