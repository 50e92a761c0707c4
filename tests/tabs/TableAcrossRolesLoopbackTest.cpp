// One table of the demo bar walked across two signed-in devices on one
// loopback server, through their pages and the real HTTP client: the waiter
// opens a table and sends drinks, the counter gives them, the waiter tells
// the counter the customer is paying, the counter takes the payment, and the
// waiter finds the table paid and locked.

#include "tabs/BarDevice.h"

#include "ui/SnackBar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject serverTab(BarDevice &device, const QString &tabId)
{
    return await(device.state().api().get("/api/v1/service-tabs/" + tabId)).data.toObject();
}

TEST(TableAcrossRolesLoopback, WaiterCounterAndWaiterAgainSeeOneTablePaid)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    server.setRecording(true);
    BarDevice waiter(server, kDemoStaffLogin);
    BarDevice counter(server, kDemoCounterLogin);

    // The waiter opens a table and sends two drinks, not paid yet.
    ServiceTabsAttendantScreen *list = waiter.openList(false);
    ASSERT_EQ(list->view(), ShellPage::View::Content) << list->failureText().toStdString();
    // The demo server is the default server, on this computer: opening the
    // tables changes no server, so no connection notice shows.
    const QString reconnected = "Connected to the main server again";
    EXPECT_NE(waiter.snackText(), reconnected);
    EXPECT_EQ(waiter.state().apiBaseUrlProvider.url(), waiter.state().apiBaseUrlProvider.defaultUrl());
    waiter.dialogs->answerForm(QStringList{"Garden 4"});
    list->findChild<QAbstractButton *>("openTableButton")->click();
    ServiceTabDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = waiter.stack->topPage() ? waiter.stack->topPage()->findChild<ServiceTabDetailScreen *>() : nullptr;
        return detail && detail->hasTab();
    }));
    const QString tabId = jsonText(detail->tab(), "id");
    ASSERT_FALSE(tabId.isEmpty());
    ServiceTabAddItemsScreen *add = waiter.openAddItems();
    ASSERT_NE(add, nullptr);
    BarDevice::plus(add, "bp_lager");
    BarDevice::plus(add, "bp_water");
    waiter.send("ctr_main_bar", "paymentIntentNotPaid");
    ASSERT_TRUE(waitUntil([&] { return lineTitles(detail->tab()).size() == 2 && !detail->isLoading(); }));
    EXPECT_EQ(lineTitles(detail->tab()), (QStringList{"Safari Lager 500 ml|pending", "Drinking water 500 ml|pending"}));

    // The counter's Waiting board shows the table; "Provide all" gives both lines.
    ServiceTabsCounterScreen *board = counter.openCounterBoard();
    ASSERT_EQ(board->view(), ShellPage::View::Content) << board->failureText().toStdString();
    EXPECT_NE(counter.snackText(), reconnected);
    const int waitingRow = BarDevice::rowOfTable(board, "waiting", tabId);
    ASSERT_GE(waitingRow, 0);
    EXPECT_EQ(board->boardModel("waiting")->tileAt(waitingRow).button.label, "Provide all");
    ASSERT_TRUE(BarDevice::pressTableAction(board, "waiting", tabId));
    ASSERT_TRUE(counter.snackSays("Drinks given"))
        << counter.snackText().toStdString() << " / mark-given requests: "
        << server.receivedTo("POST", "/api/v1/service-tabs/lines/mark-given").size();
    EXPECT_EQ(lineTitles(serverTab(counter, tabId)),
              (QStringList{"Safari Lager 500 ml|given", "Drinking water 500 ml|given"}));

    // The waiter sees the drinks given and tells the counter the customer pays.
    ASSERT_TRUE(BarDevice::reloaded(detail));
    EXPECT_EQ(lineTitles(detail->tab()), (QStringList{"Safari Lager 500 ml|given", "Drinking water 500 ml|given"}));
    waiter.dialogs->answerConfirm(true);
    waiter.window.findChild<QAbstractButton *>("tabPaymentButton")->click();
    ASSERT_TRUE(waiter.snackSays("Counter notified — waiting for Accept paid")) << waiter.snackText().toStdString();
    EXPECT_EQ(jsonText(serverTab(waiter, tabId), "payment_intent"), "ready_to_pay");

    // On the counter's Unpaid board the table waits for "Accept paid"; the
    // counter takes the whole balance.
    ASSERT_TRUE(BarDevice::reloaded(board));
    board->tapBoardTab("unpaid");
    const int row = BarDevice::rowOfTable(board, "unpaid", tabId);
    ASSERT_GE(row, 0);
    EXPECT_EQ(board->boardModel("unpaid")->tileAt(row).button.label, "Accept paid");
    ASSERT_TRUE(BarDevice::pressTableAction(board, "unpaid", tabId));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = counter.window.findChild<QAbstractButton *>("counterPayConfirm")) != nullptr; }));
    EXPECT_EQ(counter.window.findChild<QLineEdit *>("counterPayAmount")->text(), "3,700");
    confirm->click();
    ASSERT_TRUE(counter.snackSays("Payment accepted — order locked"))
        << counter.snackText().toStdString();
    ASSERT_EQ(server.receivedTo("POST", ("/api/v1/service-tabs/" + tabId + "/counter-approve").toStdString()).size(), 1u);

    // Back at the waiter, the reloaded table is paid and locked.
    // (The detail may first show the table as it kept it and then the
    // server's answer: the waiter sees it paid once the answer is in.)
    ASSERT_TRUE(BarDevice::reloaded(detail));
    ASSERT_TRUE(waitUntil([&] { return jsonText(detail->tab(), "payment_status") == "paid"; }));
    EXPECT_EQ(detail->tab().value("amount_paid").toDouble(), 3700);
    EXPECT_EQ(detail->tab().value("balance").toDouble(), 0);
    auto *locked = waiter.window.findChild<QLabel *>("tabLockedText");
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->text(), "Paid & locked");
    // The screen takes its old buttons away with deleteLater(): the paid table
    // has no "add items" button once those deletions have run.
    EXPECT_TRUE(waitUntil([&] { return !waiter.window.findChild<QAbstractButton *>("tabAddItemsButton"); }, 5000));
    EXPECT_TRUE(waiter.queued().empty());
    EXPECT_TRUE(counter.queued().empty());
}

} // namespace
