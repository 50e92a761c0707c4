// Items sent to a table of the demo bar through the real HTTP client: a
// waiter adds two drinks and finds the lines in the table's detail; at the
// counter's own tables a lost answer to the giving never doubles the lines,
// neither on the screen nor after the sync push.

#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Session.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "features/pos/PosProductList.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/PageStack.h"
#include "ui/PickerSheet.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// A device of the demo bar, signed in with the login.
struct BarDevice {
    DemoSignIn signIn;
    TestApp &app = signIn.app;
    QWidget &window = signIn.window;
    PageStack *stack = nullptr;

    BarDevice(DemoApiServer &demo, const DemoLogin &login)
        : signIn(demo, DemoSignInOptions{.login = login, .businessId = QString::fromLatin1(kDemoBarId), .realTime = true,
                                         .windowSize = QSize(700, 900)})
    {
        EXPECT_TRUE(signIn.signedIn) << signIn.signInError.toStdString();
        stack = signIn.show(new PageStack(new QWidget));
    }

    ServiceTabDetailScreen *openDetail(const QString &tabId, bool counterTables)
    {
        runDetached(showServiceTabDetail(*app.state, stack->widget(0), tabId, false, counterTables), [](std::exception_ptr) {});
        ServiceTabDetailScreen *detail = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            detail = stack->topPage() ? stack->topPage()->findChild<ServiceTabDetailScreen *>() : nullptr;
            return detail && detail->hasTab();
        }));
        return detail;
    }
    ServiceTabAddItemsScreen *openAddItems()
    {
        auto *add = window.findChild<QAbstractButton *>("tabAddItemsButton");
        EXPECT_NE(add, nullptr);
        if (!add)
            return nullptr;
        add->click();
        ServiceTabAddItemsScreen *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = window.findChild<ServiceTabAddItemsScreen *>();
            return screen && !screen->productsLoading() && screen->productModel()->rowCount() > 0;
        }));
        return screen;
    }
    void plus(ServiceTabAddItemsScreen *screen, const QString &productId)
    {
        const QModelIndex index = screen->productModel()->index(screen->productModel()->rowOfId(productId));
        ASSERT_TRUE(index.isValid()) << productId.toStdString();
        const QRect rect = screen->productView()->visualRect(index);
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, PosProductDelegate::plusRect(rect, false).center());
    }
    // Sends the cart as paid now, to the chosen counter.
    void send(const QString &counterId)
    {
        window.findChild<QAbstractButton *>("addItemsSubmitButton")->click();
        QAbstractButton *paidNow = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (paidNow = window.findChild<QAbstractButton *>("paymentIntentPaidNow")) != nullptr; }));
        paidNow->click();
        // Two counters: the sheet asks which.
        PickerSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<PickerSheet *>("counterPickerSheet")) != nullptr; }));
        sheet->choose(counterId);
    }
};

QStringList lineTitles(const QJsonObject &tab)
{
    QStringList titles;
    for (const QJsonValue &line : tab.value("lines").toArray())
        titles << jsonText(line.toObject(), "product_name") + "|" + jsonText(line.toObject(), "line_status");
    return titles;
}

TEST(ServiceTabOrdersLoopback, WaiterAddsTwoDrinksAndFindsThemInTheDetail)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    BarDevice waiter(server, kDemoStaffLogin);
    ServiceTabDetailScreen *detail = waiter.openDetail("tab_bar_2", false);
    ASSERT_NE(detail, nullptr);
    ServiceTabAddItemsScreen *screen = waiter.openAddItems();
    ASSERT_NE(screen, nullptr);
    waiter.plus(screen, "bp_lager");
    waiter.plus(screen, "bp_water");
    waiter.send("ctr_main_bar");
    ASSERT_TRUE(waitUntil([&] { return !waiter.window.findChild<ServiceTabAddItemsScreen *>(); }));
    ASSERT_TRUE(waitUntil([&] { return lineTitles(detail->tab()).size() == 3 && !detail->isLoading(); }));
    EXPECT_EQ(lineTitles(detail->tab()),
              (QStringList{"Soda 350 ml|given", "Safari Lager 500 ml|pending", "Drinking water 500 ml|pending"}));
    EXPECT_EQ(jsonText(detail->tab().value("lines").toArray().at(1).toObject(), "target_counter_id"), "ctr_main_bar");
    EXPECT_EQ(detail->tab().value("total_amount").toDouble(), 3000 + 3000 + 700);
    EXPECT_EQ(jsonText(detail->tab(), "payment_intent"), "cash");
    EXPECT_TRUE(waiter.app.state->database().syncQueue.select().empty());
}

TEST(ServiceTabOrdersLoopback, LostGivingAnswerNeverDoublesTheLines)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    server.setRecording(true);
    BarDevice counter(server, kDemoCounterLogin);
    ServiceTabDetailScreen *detail = counter.openDetail("tab_bar_2", true);
    ASSERT_NE(detail, nullptr);
    ServiceTabAddItemsScreen *screen = counter.openAddItems();
    ASSERT_NE(screen, nullptr);
    counter.plus(screen, "bp_chips");
    // The server gives the lines, but its answer never arrives.
    server.cutNextAnswer("POST", "/api/v1/service-tabs/lines/mark-given");
    counter.send("ctr_kitchen");
    ASSERT_TRUE(waitUntil([&] { return !counter.window.findChild<ServiceTabAddItemsScreen *>(); }));
    EXPECT_EQ(server.receivedTo("POST", "/api/v1/service-tabs/tab_bar_2/lines").size(), 1u);
    const std::vector<SyncQueueData> queued = counter.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().action, "mark_given");
    EXPECT_EQ(await(counter.app.state->sync().pushPending()), 1);

    // One line of chips, given, on the server and on the screen.
    detail->reload();
    ASSERT_TRUE(waitUntil([&] { return !detail->isLoading(); }));
    EXPECT_EQ(lineTitles(detail->tab()), (QStringList{"Soda 350 ml|given", "Chips mayai|given"}));
    EXPECT_EQ(server.receivedTo("POST", "/api/v1/service-tabs/tab_bar_2/lines").size(), 1u);
}

} // namespace
