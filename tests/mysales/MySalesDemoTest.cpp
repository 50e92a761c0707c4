// My sales against the demo server over the real HTTP client: the owner's
// business overview of today, a void that the server takes (the reloaded list
// no longer holds the sale, a second void is refused), and a cashier's void
// that the shop's approval rules hold for the owner.

#include "core/AppState.h"
#include "features/reports/MySalesScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QStringList receipts(const MySalesScreen &page)
{
    QStringList out;
    for (const QJsonObject &row : page.recentSales())
        out << row.value("receipt_number").toString();
    return out;
}

int rowOf(const MySalesScreen &page, const QString &receipt)
{
    return int(receipts(page).indexOf(receipt));
}

} // namespace

TEST(MySalesOnDemoServer, TheOwnerVoidsASaleAndSeesTheReloadedList)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    auto *page = demo.show(new MySalesScreen(demo.state()));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !page->report().isEmpty(); }));

    EXPECT_TRUE(page->report().value("is_business_overview").toBool());
    EXPECT_EQ(receipts(*page), (QStringList{"SALE-1002", "SALE-1001"})) << "today's sales, newest first";
    EXPECT_TRUE(demo.window.findChild<QWidget *>("mySalesStaff_u_demo_staff"));

    // Narrowed to the cashier: only the cashier's sale.
    page->chooseStaff(QStringLiteral("u_demo_staff"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && receipts(*page) == QStringList{"SALE-1001"}; }));
    page->chooseStaff(QString());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && receipts(*page).size() == 2; }));

    auto *list = demo.window.findChild<RecordTileView *>("mySalesRecentList");
    ASSERT_NE(list, nullptr);
    const QModelIndex row = list->model()->index(rowOf(*page, "SALE-1002"), 0);
    const QJsonObject voided = row.data(RecordListModel::RecordRole).toJsonObject();
    demo.dialogs->answerConfirm(true);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(row).center());
    ASSERT_TRUE(waitUntil([&] { return receipts(*page) == QStringList{"SALE-1001"}; }));
    EXPECT_EQ(demo.snacks->currentText(), "Sale removed and stock restored.");

    // The server knows it is voided: a second void is refused with its words.
    demo.app.clock.advance(5000); // the first snack bar has gone
    demo.dialogs->answerConfirm(true);
    runAction(page, page->voidSale(voided));
    ASSERT_TRUE(waitUntil([&] { return demo.snacks->currentText() == "This sale was already voided."; }));
}

TEST(MySalesOnDemoServer, ACashiersVoidIsHeldWhenTheShopAsksForApproval)
{
    DemoApiServer server(kDemoServerNow);
    ASSERT_TRUE(server.isListening());
    {
        DemoSignIn owner(server, DemoSignInOptions{});
        ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
        const QJsonObject rules{{"actions", QJsonArray{"sales"}}};
        const ApiResponse answer = await(owner.state().api().put(QStringLiteral("/api/v1/approval-settings"), ApiBody(rules)));
        ASSERT_EQ(answer.status, 200);
    }
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    auto *page = cashier.show(new MySalesScreen(cashier.state()));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !page->report().isEmpty(); }));
    EXPECT_FALSE(page->report().value("is_business_overview").toBool());
    ASSERT_EQ(receipts(*page), QStringList{"SALE-1001"}) << "the cashier's own sale of today";

    const QJsonObject sale = page->recentSales().at(0);
    cashier.dialogs->answerConfirm(true);
    runAction(page, page->voidSale(sale));
    ASSERT_TRUE(waitUntil([&] { return cashier.snacks->currentText() == "Sent to the owner for approval."; }));
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(receipts(*page), QStringList{"SALE-1001"}) << "held: the sale stays";
}
