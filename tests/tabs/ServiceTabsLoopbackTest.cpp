// The tables of the demo bar through the real HTTP client: a waiter opens a
// table and finds it in the reloaded list; the counter's tables mark the
// waiting lines given; a table opened offline arrives by the sync push, also
// when its page closed before the server's answer was given up on.

#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "tabs/BarDevice.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "core/TextLookup.h"
#include "core/Session.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <memory>
#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QStringList labelsOf(const RecordListModel *model)
{
    QStringList labels;
    for (const QJsonObject &row : model->rows())
        labels << row.value("label").toString();
    return labels;
}

TEST(ServiceTabsLoopback, WaiterOpensATableAndFindsItInTheReloadedList)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    BarDevice waiter(server, kDemoStaffLogin);
    ServiceTabsAttendantScreen *list = waiter.openList(false);
    ASSERT_EQ(list->view(), ShellPage::View::Content) << list->failureText().toStdString();
    // The waiter's own tables of today, open ones first.
    EXPECT_EQ(labelsOf(list->tabModel()), (QStringList{"Table 1", "Table 2"}));

    waiter.dialogs->answerForm(QStringList{"Garden 4"});
    auto *open = list->findChild<QAbstractButton *>("openTableButton");
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_TRUE(waitUntil([&] { return waiter.stack->depth() == 3; }));
    auto *detail = waiter.stack->topPage()->findChild<ServiceTabDetailScreen *>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitUntil([detail] { return detail->hasTab(); }));
    EXPECT_EQ(jsonText(detail->tab(), "label"), "Garden 4");
    EXPECT_EQ(jsonText(detail->tab(), "attendant_name"), "Baraka Mushi");

    waiter.stack->pop();
    ASSERT_TRUE(waiter.reloaded(list));
    EXPECT_TRUE(labelsOf(list->tabModel()).contains("Garden 4")) << labelsOf(list->tabModel()).join(",").toStdString();
    EXPECT_TRUE(waiter.app.state->database().syncQueue.select().empty());
}

TEST(ServiceTabsLoopback, CounterTablesGiveWaitingLinesAndALostOpeningIsNotDoubled)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    server.setRecording(true);
    BarDevice counter(server, kDemoCounterLogin);
    ServiceTabsAttendantScreen *list = counter.openList(true);
    ASSERT_EQ(list->view(), ShellPage::View::Content) << list->failureText().toStdString();
    EXPECT_EQ(labelsOf(list->tabModel()), (QStringList{"Table 1", "Table 2", "VIP"}));
    ASSERT_EQ(server.receivedTo("POST", "/api/v1/service-tabs/lines/mark-given").size(), 1u);

    // The next load finds nothing waiting: the server gave the line.
    ASSERT_TRUE(counter.reloaded(list));
    EXPECT_EQ(server.receivedTo("POST", "/api/v1/service-tabs/lines/mark-given").size(), 1u);
    const QJsonObject table1 = list->tabModel()->rowAt(list->tabModel()->rowOfId("tab_bar_1"));
    EXPECT_EQ(table1.value("waiting_count").toInt(), 0);

    // The answer to an opening is lost after the server applied it: the
    // table is queued under the key the request carried, and the push does
    // not open it twice.
    server.cutNextAnswer("POST", "/api/v1/service-tabs");
    counter.dialogs->answerForm(QStringList{"Walk-in"});
    list->findChild<QAbstractButton *>("openTableButton")->click();
    ASSERT_TRUE(waitUntil([&] { return counter.stack->depth() == 3; }));
    const std::vector<SyncQueueData> queued = counter.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().entityType, "service_tab");
    const auto opened = server.receivedTo("POST", "/api/v1/service-tabs");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(queued.front().operationId, QString::fromStdString(opened.front().header("Idempotency-Key")));
    EXPECT_EQ(await(counter.app.state->sync().pushPending()), 1);

    counter.stack->pop();
    ASSERT_TRUE(counter.reloaded(list));
    EXPECT_EQ(labelsOf(list->tabModel()).count("Walk-in"), 1) << labelsOf(list->tabModel()).join(",").toStdString();
}

TEST(ServiceTabsLoopback, ATableOpenedAsItsPageClosedWithoutAnAnswerArrivesOnceByThePush)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    BarDevice counter(server, kDemoCounterLogin);
    ServiceTabsAttendantScreen *list = counter.openList(true);
    ASSERT_EQ(list->view(), ShellPage::View::Content) << list->failureText().toStdString();

    // The server stops answering: the opening goes out and no answer comes.
    counter.app.http->on("POST", "/api/v1/service-tabs", FakeAnswer::fail(FakeFailure::noAnswer));
    for (const char *path : {"/api/v1/sync/push", "/health"}) {
        counter.app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
        counter.app.http->on("POST", path, FakeAnswer::fail(FakeFailure::refused));
    }
    counter.switchable->down = true;
    counter.dialogs->answerForm(QStringList{"Terrace"});
    list->findChild<QAbstractButton *>("openTableButton")->click();
    QApplication::processEvents();
    ASSERT_EQ(counter.app.http->requestsTo("POST", "/api/v1/service-tabs").size(), 1u);
    delete list; // the counter leaves before the answer is given up on
    counter.app.clock.advance(13000);
    ASSERT_TRUE(waitUntil([&] { return counter.app.state->database().syncQueue.select().size() == 1u; }));
    EXPECT_EQ(counter.app.state->database().syncQueue.select().front().entityType, "service_tab");

    // Back online, the push opens it on the server, once.
    counter.switchable->down = false;
    EXPECT_EQ(await(counter.app.state->sync().pushPending()), 1);
    EXPECT_EQ(await(counter.app.state->sync().pushPending()), 0);
    ServiceTabsAttendantScreen *again = counter.openList(true);
    ASSERT_EQ(again->view(), ShellPage::View::Content) << again->failureText().toStdString();
    EXPECT_EQ(labelsOf(again->tabModel()).count("Terrace"), 1) << labelsOf(again->tabModel()).join(",").toStdString();
}

} // namespace
