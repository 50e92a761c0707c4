// Items sent to a table of the demo bar through the real HTTP client: a
// waiter adds two drinks and finds the lines in the table's detail; at the
// counter's own tables a lost answer to the giving never doubles the lines,
// neither on the screen nor after the sync push.

#include "tabs/BarDevice.h"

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

TEST(ServiceTabOrdersLoopback, WaiterAddsTwoDrinksAndFindsThemInTheDetail)
{
    DemoApiServer server(kDemoServerNow);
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
    DemoApiServer server(kDemoServerNow);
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
