// A table of the demo bar changed on two devices while each had lost its
// connection, through their pages, then pushed over the real HTTP client:
// the waiter's drink, the counter's giving and part payment, and the
// waiter's "paying now" each reach the server once.

#include "tabs/BarDevice.h"

#include "sync/BackgroundSync.h"
#include "ui/SnackBar.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject pushedServerTab(BarDevice &device, const QString &tabId)
{
    return await(device.state().api().get("/api/v1/service-tabs/" + tabId)).data.toObject();
}

QList<double> paymentAmounts(const QJsonObject &tab)
{
    QList<double> amounts;
    for (const QJsonValue &payment : tab.value("payments").toArray())
        amounts << payment.toObject().value("amount").toDouble();
    return amounts;
}

// "entity type/action" of each queued operation, in queue order.
QStringList queuedKinds(BarDevice &device)
{
    QStringList kinds;
    for (const SyncQueueData &row : device.queued())
        kinds << row.entityType + "/" + row.action;
    return kinds;
}

TEST(TableOfflinePushLoopback, LinesGivingAPaymentAndPayingNowMadeOfflineArePushedOnce)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    BarDevice waiter(server, kDemoStaffLogin);
    BarDevice counter(server, kDemoCounterLogin);

    // The waiter's connection drops with a lager in the cart: the stations
    // cannot be read, so no station is asked for; the line is kept on the
    // device and shown on the table.
    ServiceTabDetailScreen *detail = waiter.openDetail("tab_bar_2", false);
    ASSERT_NE(detail, nullptr);
    ServiceTabAddItemsScreen *add = waiter.openAddItems();
    ASSERT_NE(add, nullptr);
    BarDevice::plus(add, "bp_lager");
    waiter.goOffline();
    waiter.send(QString(), "paymentIntentNotPaid");
    ASSERT_TRUE(waitUntil([&] { return waiter.queued().size() == 1u; }));
    EXPECT_EQ(queuedKinds(waiter), QStringList{"service_tab_line/create"});
    ASSERT_TRUE(waitUntil([&] { return lineTitles(detail->tab()).size() == 2 && !detail->isLoading(); }));
    EXPECT_EQ(lineTitles(detail->tab()), (QStringList{"Soda 350 ml|given", "Safari Lager 500 ml|pending"}));
    waiter.goOnline();
    EXPECT_EQ(await(waiter.state().sync().pushPending()), 1);
    EXPECT_EQ(await(waiter.state().sync().pushPending()), 0);
    EXPECT_EQ(lineTitles(pushedServerTab(waiter, "tab_bar_2")), (QStringList{"Soda 350 ml|given", "Safari Lager 500 ml|pending"}));

    // The counter loads the table and its board, then loses the connection:
    // it gives the lager and takes 2,000 of the 5,000 owed.
    ServiceTabDetailScreen *counterDetail = counter.openDetail("tab_bar_2", false, true);
    ASSERT_NE(counterDetail, nullptr);
    ServiceTabsCounterScreen *board = counter.openCounterBoard();
    ASSERT_EQ(board->view(), ShellPage::View::Content) << board->failureText().toStdString();
    counter.goOffline();
    ASSERT_TRUE(BarDevice::pressTableAction(board, "waiting", "tab_bar_2"));
    ASSERT_TRUE(counter.snackSays("Saved on this device. It will go to the server when it answers.")) << counter.snackText().toStdString();
    counter.stack->pop();
    ASSERT_TRUE(waitUntil([&] { return counter.stack->topPage()->findChild<ServiceTabDetailScreen *>() == counterDetail; }));
    counter.window.findChild<QAbstractButton *>("tabPaymentButton")->click();
    QLineEdit *amount = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (amount = counter.window.findChild<QLineEdit *>("tabPaymentAmount")) != nullptr; }));
    EXPECT_EQ(amount->text(), "5,000");
    amount->setText("2000");
    counter.window.findChild<QAbstractButton *>("tabPaymentAccept")->click();
    // The giving said the same sentence: the payment's own keep is awaited.
    ASSERT_TRUE(waitUntil([&] { return queuedKinds(counter).size() == 2; })) << queuedKinds(counter).join(',').toStdString();
    ASSERT_TRUE(counter.snackSays("Saved on this device. It will go to the server when it answers.")) << counter.snackText().toStdString();
    EXPECT_EQ(queuedKinds(counter), (QStringList{"service_tab_line/mark_given", "service_tab_payment/create"}));
    counter.goOnline();
    EXPECT_EQ(await(counter.state().sync().pushPending()), 2);
    EXPECT_EQ(await(counter.state().sync().pushPending()), 0);

    // The waiter sees both drinks given and, offline again, tells the
    // counter the customer is paying now.
    ASSERT_TRUE(BarDevice::reloaded(detail));
    EXPECT_EQ(lineTitles(detail->tab()), (QStringList{"Soda 350 ml|given", "Safari Lager 500 ml|given"}));
    waiter.goOffline();
    waiter.dialogs->answerConfirm(true);
    waiter.window.findChild<QAbstractButton *>("tabPaymentButton")->click();
    ASSERT_TRUE(waiter.snackSays("Saved on this device. It will go to the server when it answers.")) << waiter.snackText().toStdString();
    EXPECT_EQ(queuedKinds(waiter), QStringList{"service_tab/request_payment"});
    waiter.goOnline();
    EXPECT_EQ(await(waiter.state().sync().pushPending()), 1);
    EXPECT_EQ(await(waiter.state().sync().pushPending()), 0);

    // On the server: each change once.
    const QJsonObject tab = pushedServerTab(waiter, "tab_bar_2");
    EXPECT_EQ(lineTitles(tab), (QStringList{"Soda 350 ml|given", "Safari Lager 500 ml|given"}));
    EXPECT_EQ(paymentAmounts(tab), (QList<double>{1000, 2000}));
    EXPECT_EQ(tab.value("amount_paid").toDouble(), 3000);
    EXPECT_EQ(tab.value("balance").toDouble(), 3000);
    EXPECT_EQ(jsonText(tab, "payment_intent"), "ready_to_pay");
    EXPECT_TRUE(waiter.queued().empty());
    EXPECT_TRUE(counter.queued().empty());
}

} // namespace
