// The counter board of the demo bar through the real HTTP client: the
// counter gives a waiting table's items and the table leaves the Waiting
// board; items given offline reach the server by the sync push.

#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/ServiceTabsCounterScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Session.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QStringList waitingTables(const ServiceTabsCounterScreen *board)
{
    QStringList ids;
    for (const CounterGroup &group : board->groupsOf("waiting"))
        ids << group.tabId();
    return ids;
}

} // namespace

TEST(CounterBoardLoopback, GivingAWaitingTablesItemsTakesItOffTheWaitingBoard)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.login = kDemoCounterLogin, .businessId = QString::fromLatin1(kDemoBarId),
                                              .windowSize = QSize(700, 900)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    auto *board = demo.show(new ServiceTabsCounterScreen(*app.state));
    const auto loaded = [board] { return !board->isLoading() && board->view() != ShellPage::View::Skeleton; };
    ASSERT_TRUE(waitUntil(loaded));

    // Table 1 waits for its lager; Table 2 (given, part paid) is on the Unpaid board.
    ASSERT_EQ(waitingTables(board), QStringList{"tab_bar_1"});
    EXPECT_EQ(board->waitingCount(), 1);
    QStringList unpaid;
    for (const CounterGroup &group : board->groupsOf("unpaid"))
        unpaid << group.tabId();
    EXPECT_TRUE(unpaid.contains("tab_bar_2")) << unpaid.join(",").toStdString();

    RecordTileView *waiting = board->boardList("waiting");
    const QModelIndex table = waiting->model()->index(0, 0);
    EXPECT_EQ(board->boardModel("waiting")->tileAt(0).button.label, "Provide all");
    QTest::mouseClick(waiting->viewport(), Qt::LeftButton, {}, waiting->buttonRect(table).center());
    ASSERT_TRUE(waitUntil([board] { return board->waitingCount() == 0 && !board->isLoading(); }));
    EXPECT_TRUE(waitingTables(board).isEmpty());
    EXPECT_TRUE(app.state->database().syncQueue.select().empty());
}
