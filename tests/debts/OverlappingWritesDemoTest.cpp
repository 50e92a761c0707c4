// Writes that overlap on one record, against the loopback demo server
// through the real HTTP client, with the server's answer held back while the
// device goes on: each write is settled by its own queued operations, so
// whatever was kept meanwhile stays, nothing is left waiting without its
// operation, and after a push the server holds every payment exactly once.

#include "features/debts/DebtRules.h"
#include "features/pos/PosData.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/HeldAnswerTransport.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineDebtPayment.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kSales = QStringLiteral("/api/v1/sales");

QCoro::Task<void> runInto(AppState *state, ConfirmedWrite write, std::shared_ptr<std::optional<WriteOutcome>> into)
{
    const WriteOutcome outcome = co_await state->writes().run(std::move(write));
    into->emplace(outcome);
}

struct Shop {
    std::shared_ptr<HeldAnswerTransport> held;
    DemoApiServer server;
    DemoSignIn demo{server, DemoSignInOptions{.wrapTransport = [this](std::shared_ptr<HttpTransport> live) {
                                                  held = std::make_shared<HeldAnswerTransport>(std::move(live));
                                                  return std::shared_ptr<HttpTransport>(held);
                                              }}};
    AppState &state = demo.state();
    AppDatabase &db = state.database();

    Shop() { EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString(); }

    std::shared_ptr<std::optional<WriteOutcome>> start(ConfirmedWrite write)
    {
        auto into = std::make_shared<std::optional<WriteOutcome>>();
        runDetached(runInto(&state, std::move(write), into));
        return into;
    }

    // A credit sale of one Sugar 1 kg (3,500) to Baraka Traders, built as the point of sale builds it.
    ConfirmedWrite creditSale(QString *saleId)
    {
        const QJsonObject payload{{"items", QJsonArray{QJsonObject{{"product_id", "p_sugar"}, {"quantity", 1}, {"unit_price", 3500}}}},
                                  {"payment_method", "credit"},
                                  {"customer_id", "c_baraka"},
                                  {"amount_paid", 0},
                                  {"discount", 0}};
        OfflineSaleInput offline;
        offline.saleId = newUuidV4();
        offline.payload = payload;
        offline.lines = {SaleLine{"p_sugar", 1, 3500}};
        offline.due = 3500;
        offline.customerName = "Baraka Traders";
        *saleId = offline.saleId;
        ConfirmedWrite write = posSaleWrite(payload, offline);
        write.pushQueueFirstMs = 0;
        return write;
    }

    // A payment on a debt as the customer debts page makes it: to the
    // server's debt, or into the queue for a debt only this device knows.
    ConfirmedWrite payment(const QJsonObject &debt, double amount)
    {
        const QString debtId = jsonText(debt, "id");
        DebtPaymentKeep kept;
        kept.debtId = debtId;
        kept.debtAfter = debtAfterOfflinePayment(debt, amount, QString(), state.clock().nowUtc());
        kept.amount = amount;
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.keep = [kept](DeviceKeep &keep) { return keepDebtPayment(keep, kept); };
        if (!debtOfDeviceSale(state, debtId)) {
            write.path = debtPaymentsPath(debtId);
            write.body = ApiBody(QJsonObject{{"amount", amount}, {"note", ""}});
        }
        return write;
    }

    // The debt as the customer debts page shows it (the server's, under what the device keeps).
    QJsonObject shownDebt(const QString &customer)
    {
        const QJsonObject list = await(loadMergedCustomerDebts(state, QStringLiteral("all")));
        for (const QJsonValue &row : list.value("debts").toArray())
            if (jsonText(row.toObject(), "customer_name") == customer)
                return row.toObject();
        return QJsonObject();
    }

    QJsonObject serverDebt(const QString &customer)
    {
        for (const QJsonValue &row : await(state.api().get("/api/v1/debts")).data.toObject().value("debts").toArray())
            if (jsonText(row.toObject(), "customer_name") == customer)
                return row.toObject();
        return QJsonObject();
    }

    std::vector<SyncQueueData> waiting()
    {
        return db.syncQueue.select(Condition::equals("status", "pending"));
    }

    // Every local record the device keeps is stood on by a waiting operation.
    void expectNoStrayCopies()
    {
        for (const LocalRecord &record : db.localRecords.select()) {
            bool stoodOn = false;
            for (const SyncQueueData &op : waiting()) {
                const QJsonObject payload = jsonObjectFromText(op.payloadJson);
                if (op.entityId == record.id || jsonText(payload, "debt_id") == record.id
                    || QStringLiteral("doc_") + op.entityId == record.id)
                    stoodOn = true;
            }
            EXPECT_TRUE(stoodOn) << "a kept copy without its operation: " << record.id.toStdString();
        }
    }
};

} // namespace

// A payment made on the debt of a credit sale whose answer has not come yet
// becomes an operation of its own behind the sale, whatever the sale's
// answer: the payment reaches the server once and the debt reads the rest.
TEST(OverlappingWritesDemo, APaymentOnTheDebtOfASaleOnItsWayIsNeverLost)
{
    struct Case {
        const char *name;
        bool answerAfterTheWait; // the sale is kept on the device, then its answer comes late
    };
    for (const Case c : {Case{"the sale's answer in time", false}, Case{"the sale's late answer", true}}) {
        SCOPED_TRACE(c.name);
        Shop shop;
        const double owedBefore = valueNumber(shop.serverDebt("Baraka Traders").value("balance"));
        shop.held->holdNextAnswer("POST", kSales);
        QString saleId;
        auto sale = shop.start(shop.creditSale(&saleId));
        ASSERT_TRUE(waitUntil([&] { return shop.held->holding(); }));
        if (c.answerAfterTheWait) {
            shop.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            EXPECT_TRUE((*sale)->kept());
        }
        // The device's debt of the sale, paid 1,000 while the sale waits.
        const QJsonObject deviceDebt = shop.shownDebt("Baraka Traders");
        ASSERT_EQ(jsonText(deviceDebt, "id"), saleId);
        const WriteOutcome paid = await(shop.state.writes().run(shop.payment(deviceDebt, 1000)));
        EXPECT_TRUE(paid.kept());
        EXPECT_EQ(valueNumber(shop.shownDebt("Baraka Traders").value("balance")), 2500);

        shop.held->release();
        ASSERT_TRUE(waitUntil([&] { return shop.waiting().size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return !shop.state.sync().isPushRunning(); }));
        await(shop.state.sync().pushPending());
        EXPECT_TRUE(shop.waiting().empty());
        shop.expectNoStrayCopies();
        const QJsonObject onServer = shop.serverDebt("Baraka Traders");
        EXPECT_EQ(valueNumber(onServer.value("balance")) - owedBefore, 2500);
        EXPECT_EQ(valueNumber(shop.shownDebt("Baraka Traders").value("balance")), valueNumber(onServer.value("balance")));
    }
}

// Two payments on one debt of the server, the first answered after the
// second, or a push landing between: when every answer is in, the device
// keeps nothing of either and shows the server's figure.
TEST(OverlappingWritesDemo, TwoPaymentsOnOneDebtSettleInAnyOrder)
{
    struct Case {
        const char *name;
        bool pushBetween;
        bool firstLate;
    };
    const Case cases[] = {
        {"second answered first", false, false},
        {"a push lands while the first waits", true, false},
        {"the first answered after its wait", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        const QJsonObject debt = shop.serverDebt("Amina Said");
        ASSERT_FALSE(debt.isEmpty());
        const QString path = debtPaymentsPath(jsonText(debt, "id"));
        const double owed = valueNumber(debt.value("balance"));
        shop.held->holdNextAnswer("POST", path);
        auto first = shop.start(shop.payment(debt, 1000));
        ASSERT_TRUE(waitUntil([&] { return shop.held->holding(); }));
        if (c.firstLate) {
            shop.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
            EXPECT_TRUE((*first)->kept());
        }
        const WriteOutcome second = await(shop.state.writes().run(shop.payment(shop.shownDebt("Amina Said"), 2000)));
        EXPECT_TRUE(second.sent());
        if (c.pushBetween)
            await(shop.state.sync().pushPending());
        shop.held->release();
        ASSERT_TRUE(waitUntil([&] { return shop.waiting().empty() && (first->has_value()); }));
        ASSERT_TRUE(waitUntil([&] { return shop.db.localRecords.select().empty(); }));
        await(shop.state.sync().pushPending());
        EXPECT_EQ(valueNumber(shop.serverDebt("Amina Said").value("balance")), owed - 3000);
        EXPECT_EQ(valueNumber(shop.shownDebt("Amina Said").value("balance")), owed - 3000);
    }
}

// A payment the server refuses is settled at once, in time or late: the
// device keeps no copy of it, and a late refusal is listed as refused.
TEST(OverlappingWritesDemo, ARefusedPaymentLeavesNoCopyOrIsToldAsRefused)
{
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "refused after the wait" : "refused in time");
        Shop shop;
        const QJsonObject debt = shop.serverDebt("Amina Said");
        const double owed = valueNumber(debt.value("balance"));
        const QString path = debtPaymentsPath(jsonText(debt, "id"));
        shop.held->holdNextAnswer("POST", path);
        // More than is owed: the server refuses it.
        auto paying = shop.start(shop.payment(debt, owed + 5000));
        ASSERT_TRUE(waitUntil([&] { return shop.held->holding(); }));
        if (late) {
            shop.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return paying->has_value(); }));
        }
        shop.held->release();
        ASSERT_TRUE(waitUntil([&] { return paying->has_value(); }));
        ASSERT_TRUE(waitUntil([&] { return shop.waiting().empty(); }));
        EXPECT_EQ(valueNumber(shop.serverDebt("Amina Said").value("balance")), owed);
        if (late) {
            ASSERT_EQ(shop.db.refusedOperationsFor(shop.demo.session().businessId, shop.demo.session().userId).size(), 1u);
        } else {
            EXPECT_TRUE((*paying)->refused());
            EXPECT_TRUE(shop.db.syncQueue.select().empty());
            EXPECT_TRUE(shop.db.localRecords.select().empty());
        }
    }
}
