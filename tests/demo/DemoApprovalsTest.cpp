// The demo server's approval rules, sellers and sales history against the
// real client: the cashier's writes go through the client's write road, the
// owner reviews them in the approval banner, and each side reads the
// server's answers as its pages do.

#include "demo/DemoRoads.h"
#include "core/AppState.h"
#include "features/reports/MySalesScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/ApprovalAlerts.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using namespace kivo::test;

namespace {


// The owner turns on the approval rules of the groups.
void protect(DemoSignIn &owner, const QStringList &groups)
{
    const ApiResponse answer = await(owner.state().api().put(QStringLiteral("/api/v1/approval-settings"),
                                                             ApiBody(QJsonObject{{"actions", QJsonArray::fromStringList(groups)}})));
    ASSERT_EQ(answer.status, 200);
}

// The demo shop with the owner's approval rules on for the groups, and a
// cashier signed in whose writes of those groups are held.
struct ProtectedShop {
    DemoApiServer server{kDemoServerNow};
    DemoSignIn owner{server};
    std::unique_ptr<DemoSignIn> cashierSignIn;
    DemoSignIn &cashier;

    explicit ProtectedShop(const QStringList &groups) : cashier(signCashierIn(groups)) {}

private:
    DemoSignIn &signCashierIn(const QStringList &groups)
    {
        EXPECT_TRUE(owner.signedIn) << owner.signInError.toStdString();
        protect(owner, groups);
        cashierSignIn = std::make_unique<DemoSignIn>(server, DemoSignInOptions{.login = kDemoStaffLogin});
        EXPECT_TRUE(cashierSignIn->signedIn) << cashierSignIn->signInError.toStdString();
        return *cashierSignIn;
    }
};

// The owner's approval banner of one module, loaded.
ModuleApprovalAlerts *approvalBanner(DemoSignIn &owner, const QString &module)
{
    auto *alerts = new ModuleApprovalAlerts(owner.state(), module, [] {}, ApprovalBannerStyle::general, &owner.window);
    (void)waitUntil([&] { return !alerts->isLoading(); });
    return alerts;
}

// The waiting requests of one module ("sales", "debts") as the server lists them.
QJsonArray waitingOf(DemoSignIn &owner, const QString &module)
{
    QJsonArray out;
    for (const QJsonValue &request : readAs(owner, "/api/v1/approvals").toArray()) {
        if (request.toObject().value("action_type").toString().section('.', 0, 0) == module)
            out.append(request);
    }
    return out;
}

QJsonObject saleBody(const QString &productId, double quantity, double price)
{
    return QJsonObject{{"items", QJsonArray{QJsonObject{{"product_id", productId}, {"quantity", quantity}, {"unit_price", price}}}},
                       {"payment_method", "cash"},
                       {"amount_paid", quantity * price}};
}

double rezorOf(DemoSignIn &who, const QString &productId)
{
    for (const QJsonValue &product : readAs(who, "/api/v1/products").toArray()) {
        if (product.toObject().value("id").toString() == productId)
            return product.toObject().value("rezor").toDouble();
    }
    return -1;
}

QStringList receiptsOf(const QJsonObject &report)
{
    QStringList out;
    for (const QJsonValue &row : report.value("recent_sales").toArray())
        out << row.toObject().value("receipt_number").toString();
    return out;
}

QJsonObject mySalesOf(DemoSignIn &who)
{
    return readAs(who, "/api/v1/reports/my-sales", QueryParams{{"period", "today"}, {"utc_offset_minutes", "180"}}).toObject();
}

} // namespace

// A protected sale, debt payment and void of the cashier are held with what
// they would change and who asked; the owner's approval applies each one as
// it was asked (the sale exists once, sold by the cashier; the void removes
// the sale) and a rejection changes nothing.
TEST(DemoApprovals, HeldWritesCarryTheirRequestAndTheOwnersReviewAppliesThem)
{
    ProtectedShop shop({"sales", "debts"});
    DemoSignIn &owner = shop.owner;
    DemoSignIn &cashier = shop.cashier;
    const double soapBefore = rezorOf(owner, "p_soap");
    const double sugarBefore = rezorOf(owner, "p_sugar");

    // The owner's own sale is never held.
    EXPECT_TRUE(writeAs(owner, "POST", "/api/v1/sales", saleBody("p_water", 1, 600)).sent());

    const WriteOutcome sale = writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_soap", 2, 1200));
    const WriteOutcome payment = writeAs(cashier, "POST", "/api/v1/debts/d_amina/payments", QJsonObject{{"amount", 5000}});
    const WriteOutcome voiding = writeAs(cashier, "POST", "/api/v1/sales/s_hist_1/void", QJsonObject{});
    EXPECT_TRUE(sale.held());
    EXPECT_TRUE(payment.held());
    EXPECT_TRUE(voiding.held());
    EXPECT_EQ(rezorOf(owner, "p_soap"), soapBefore) << "nothing is applied while held";
    EXPECT_EQ(rezorOf(owner, "p_sugar"), sugarBefore);

    ModuleApprovalAlerts *sales = approvalBanner(owner, "sales");
    ASSERT_EQ(sales->requests().size(), 2);
    QJsonObject heldSale;
    QJsonObject heldVoid;
    for (const QJsonObject &request : sales->requests()) {
        EXPECT_EQ(request.value("requested_by").toString(), "Baraka Mushi");
        (request.value("action_type").toString() == "sales.create" ? heldSale : heldVoid) = request;
    }
    EXPECT_EQ(heldVoid.value("action_type").toString(), "sales.void");
    const QJsonObject saleShown = heldSale.value("display").toObject();
    EXPECT_EQ(saleShown.value("Items").toString(), "2 x Bar soap");
    EXPECT_EQ(saleShown.value("Total").toDouble(), 2400);
    EXPECT_EQ(saleShown.value("Customer").toString(), "Walk-in customer");
    EXPECT_EQ(heldVoid.value("display").toObject().value("Receipt").toString(), "SALE-1001");
    ModuleApprovalAlerts *debts = approvalBanner(owner, "debts");
    ASSERT_EQ(debts->requests().size(), 1);
    const QJsonObject paymentShown = debts->requests().front().value("display").toObject();
    EXPECT_EQ(paymentShown.value("Amount").toDouble(), 5000);
    EXPECT_EQ(paymentShown.value("Customer").toString(), "Amina Said");

    await(sales->review(heldSale, "approved"));
    await(sales->review(heldVoid, "approved"));
    await(debts->review(debts->requests().front(), "rejected"));
    ASSERT_TRUE(waitUntil([&] { return !sales->isLoading() && sales->requests().isEmpty(); }));

    // The sale exists once, as the cashier's, and took its goods once.
    int cashierSales = 0;
    for (const QJsonValue &row : readAs(owner, "/api/v1/sales").toArray()) {
        const QJsonObject recorded = row.toObject();
        if (recorded.value("total").toDouble() == 2400) {
            ++cashierSales;
            EXPECT_EQ(recorded.value("recorded_by_user_id").toString(), QString::fromLatin1(kDemoStaffUserId));
        }
    }
    EXPECT_EQ(cashierSales, 1);
    EXPECT_EQ(rezorOf(owner, "p_soap"), soapBefore - 2);
    // The void removed the sale and put its two sugars back; the rejected
    // payment left the debt as it was.
    EXPECT_EQ(rezorOf(owner, "p_sugar"), sugarBefore + 2);
    EXPECT_FALSE(receiptsOf(mySalesOf(owner)).contains("SALE-1001"));
    for (const QJsonValue &debt : readAs(owner, "/api/v1/debts").toObject().value("debts").toArray()) {
        if (debt.toObject().value("id").toString() == "d_amina") {
            EXPECT_EQ(debt.toObject().value("balance").toDouble(), 20000);
        }
    }
    // Every request was reviewed.
    EXPECT_TRUE(waitingOf(owner, "sales").isEmpty());
    EXPECT_TRUE(waitingOf(owner, "debts").isEmpty());
}

// A credit sale the approval rules hold, first sent online (answered 202) or
// first brought by the push: every push of it is answered "pending_approval"
// and the owner has one request to review. The approved sale's debt names
// the operation (and the device's id of a pushed sale), as the sale's own
// answer would have; pushed again, the sale is applied.
TEST(DemoApprovals, ASaleHeldAtThePushIsFiledOnceAndItsApprovedDebtNamesTheDevicesSale)
{
    for (const bool firstOnline : {true, false}) {
        SCOPED_TRACE(firstOnline ? "held online, then pushed" : "pushed first");
        ProtectedShop shop({"sales"});
        DemoSignIn &owner = shop.owner;
        DemoSignIn &cashier = shop.cashier;
        const auto debtsOfBaraka = [&owner] {
            std::vector<QJsonObject> debts;
            for (const QJsonValue &row :
                 readAs(owner, "/api/v1/debts", QueryParams{{"status", "all"}}).toObject().value("debts").toArray())
                if (row.toObject().value("customer_id").toString() == "c_baraka")
                    debts.push_back(row.toObject());
            return debts;
        };
        const size_t debtsBefore = debtsOfBaraka().size();

        const QString operationId = newOperationId();
        const QString deviceSaleId = newUuidV4();
        const QJsonObject sale{
            {"items", QJsonArray{QJsonObject{{"product_id", "p_sugar"}, {"quantity", 1}, {"unit_price", 3500}}}},
            {"payment_method", "credit"},
            {"customer_id", "c_baraka"},
            {"amount_paid", 0}};
        if (firstOnline) {
            ConfirmedWrite online;
            online.operationId = operationId;
            online.path = QStringLiteral("/api/v1/sales");
            online.body = ApiBody(sale);
            EXPECT_TRUE(await(cashier.state().writes().run(std::move(online), {})).held());
        }
        const auto push = [&] {
            const QJsonObject operation{{"operation_id", operationId}, {"entity_type", "sale"},
                                        {"entity_id", deviceSaleId},   {"action", "create"},
                                        {"base_version", 2},           {"payload", sale}};
            const QJsonObject body{{"device_id", "d1"}, {"operations", QJsonArray{operation}}};
            return await(cashier.state().api().post(kSyncPushPath, ApiBody(body)))
                .data.toObject()
                .value("results")
                .toArray()
                .at(0)
                .toObject();
        };
        for (int again = 0; again < 2; ++again) {
            const QJsonObject result = push();
            EXPECT_EQ(result.value("status").toString(), "pending_approval");
            EXPECT_EQ(result.value("message").toString(), "Sent to the owner for approval.");
        }
        const QJsonArray waiting = waitingOf(owner, "sales");
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_EQ(debtsOfBaraka().size(), debtsBefore) << "nothing is applied while held";

        await(owner.state().api().post(
            QStringLiteral("/api/v1/approvals/%1/review").arg(waiting.at(0).toObject().value("id").toString()),
            ApiBody(QJsonObject{{"decision", "approved"}})));
        const std::vector<QJsonObject> after = debtsOfBaraka();
        ASSERT_EQ(after.size(), debtsBefore + 1);
        QJsonObject opened;
        for (const QJsonObject &debt : after)
            if (debt.value("operation_id").toString() == operationId)
                opened = debt;
        EXPECT_EQ(opened.value("balance").toDouble(), 3500);
        EXPECT_EQ(opened.value("offline_sale_id").toString(), firstOnline ? QString() : deviceSaleId);

        EXPECT_EQ(push().value("status").toString(), "applied");
        EXPECT_EQ(debtsOfBaraka().size(), debtsBefore + 1);
    }
}

// A held void that can no longer be applied (the sale was voided meanwhile)
// is refused with the reason and stays for the owner to reject.
TEST(DemoApprovals, AHeldWriteThatNoLongerAppliesIsRefusedAndKept)
{
    ProtectedShop shop({"sales"});
    DemoSignIn &owner = shop.owner;
    DemoSignIn &cashier = shop.cashier;

    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/sales/s_hist_3/void", QJsonObject{}).held());
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales/s_hist_3/void", QJsonObject{}).sent());
    const QJsonArray waiting = waitingOf(owner, "sales");
    ASSERT_EQ(waiting.size(), 1);
    const QString id = waiting.at(0).toObject().value("id").toString();
    EXPECT_THROW(await(reviewApprovalRequest(owner.state(), id, "approved")), std::exception);
    EXPECT_EQ(waitingOf(owner, "sales").size(), 1);
    await(reviewApprovalRequest(owner.state(), id, "rejected"));
    EXPECT_TRUE(waitingOf(owner, "sales").isEmpty());
}

// The cashier's own sales and debt collections show in the cashier's My
// sales page, and are credited to the cashier in the owner's overview.
TEST(DemoApprovals, TheCashiersSalesAndCollectionsShowInTheirMySales)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn cashier(server, DemoSignInOptions{.login = kDemoStaffLogin});
    ASSERT_TRUE(cashier.signedIn) << cashier.signInError.toStdString();
    const WriteOutcome sold = writeAs(cashier, "POST", "/api/v1/sales", saleBody("p_rice", 1, 17000));
    ASSERT_TRUE(sold.sent());
    const QString receipt = sold.answer().value("receipt_number").toString();
    ASSERT_FALSE(receipt.isEmpty());
    DemoSignIn owner(server);
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    ASSERT_TRUE(writeAs(owner, "POST", "/api/v1/sales", saleBody("p_oil", 1, 6500)).sent());
    // The cashier collects part of a customer's debt.
    ASSERT_TRUE(writeAs(cashier, "POST", "/api/v1/debts/d_juma/payments", QJsonObject{{"amount", 4000}}).sent());

    auto *page = cashier.show(new MySalesScreen(cashier.state()));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && !page->report().isEmpty(); }));
    QStringList mine;
    for (const QJsonObject &row : page->recentSales())
        mine << row.value("receipt_number").toString();
    EXPECT_TRUE(mine.contains(receipt)) << mine.join(", ").toStdString();
    EXPECT_TRUE(mine.contains("SALE-1001"));
    EXPECT_EQ(mine.size(), 2) << "the owner's sales are not the cashier's";
    const QJsonObject summary = page->report().value("summary").toObject();
    EXPECT_EQ(summary.value("sales_total").toDouble(), 17000 + 7000);
    EXPECT_EQ(summary.value("amount_received").toDouble(), 5000 + 4000) << "the seeded payment and the collection";

    for (const QJsonValue &row : mySalesOf(owner).value("recent_sales").toArray()) {
        if (row.toObject().value("receipt_number").toString() == receipt) {
            EXPECT_EQ(row.toObject().value("recorded_by").toString(), "Baraka Mushi");
        }
    }
}
