// Writes that overlap on one record, against the loopback demo server
// through the real HTTP client, with the server's answer held back while the
// device goes on: each write is settled by its own queued operations, so
// whatever was kept meanwhile stays, nothing is left waiting without its
// operation, and after a push the server holds every payment exactly once.

#include "features/contacts/ContactRules.h"
#include "features/debts/DebtRules.h"
#include "features/pos/PosData.h"
#include "features/reports/ReportLoading.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/FakeTransport.h"
#include "support/HeldAnswerTransport.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/DashboardData.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineDebtPayment.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/RefusedChanges.h"
#include "sync/RecordWrite.h"
#include "sync/OfflineKitCache.h"
#include "core/SyncRefusal.h"
#include "sync/WriteRoad.h"
#include "ui/SavedCustomers.h"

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

// A credit sale of Sugar 1 kg (3,500 each) to Baraka Traders, built as the point of sale builds it.
ConfirmedWrite creditSaleOf(double quantity, QString *saleId)
{
    const QJsonObject payload{
        {"items", QJsonArray{QJsonObject{{"product_id", "p_sugar"}, {"quantity", quantity}, {"unit_price", 3500}}}},
        {"payment_method", "credit"},
        {"customer_id", "c_baraka"},
        {"amount_paid", 0},
        {"discount", 0}};
    OfflineSaleInput offline;
    offline.saleId = newUuidV4();
    offline.payload = payload;
    offline.lines = {SaleLine{"p_sugar", quantity, 3500}};
    offline.due = quantity * 3500;
    offline.customerName = "Baraka Traders";
    *saleId = offline.saleId;
    ConfirmedWrite write = posSaleWrite(payload, offline);
    write.pushQueueFirstMs = 0;
    return write;
}

// A payment on a debt as the customer debts page makes it: to the server's
// debt, or into the queue for a debt only this device knows.
ConfirmedWrite debtPayment(AppState &state, const QJsonObject &debt, double amount)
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

// The customer's first debt as the customer debts page shows it (the
// server's, under what the device keeps).
QJsonObject shownDebtIn(AppState &state, const QString &customer)
{
    const QJsonObject list = await(loadMergedCustomerDebts(state, QStringLiteral("all")));
    for (const QJsonValue &row : list.value("debts").toArray())
        if (jsonText(row.toObject(), "customer_name") == customer)
            return row.toObject();
    return QJsonObject();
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

    ConfirmedWrite creditSale(QString *saleId) { return creditSaleOf(1, saleId); }

    // A credit sale whose answer the server holds back; kept: the road stops
    // waiting first, so the device keeps the sale while its answer is late.
    std::shared_ptr<std::optional<WriteOutcome>> creditSaleOnItsWay(QString *saleId, bool kept)
    {
        held->holdNextAnswer("POST", kSales);
        auto sale = start(creditSale(saleId));
        EXPECT_TRUE(waitUntil([&] { return held->holding(); }));
        if (kept) {
            demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            EXPECT_TRUE(waitUntil([&] { return sale->has_value(); }));
            EXPECT_TRUE(sale->has_value() && (*sale)->kept());
        }
        return sale;
    }

    ConfirmedWrite payment(const QJsonObject &debt, double amount) { return debtPayment(state, debt, amount); }

    QJsonObject shownDebt(const QString &customer) { return shownDebtIn(state, customer); }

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
        QString saleId;
        auto sale = shop.creditSaleOnItsWay(&saleId, c.answerAfterTheWait);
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

// While a credit sale's answer is late the server lists the debt it opened
// already and the device keeps its own copy of it: the debts page lists the
// customer's debt of the sale once, before the answer and after it.
TEST(OverlappingWritesDemo, ALateCreditSalesDebtIsListedOnce)
{
    Shop shop;
    // The customer's debts as the debts page lists them: how many, and what they come to.
    const auto shown = [&shop] {
        std::pair<int, double> out{0, 0.0};
        const QJsonObject list = await(loadMergedCustomerDebts(shop.state, QStringLiteral("all")));
        for (const QJsonValue &row : list.value("debts").toArray()) {
            if (jsonText(row.toObject(), "customer_name") == "Baraka Traders") {
                ++out.first;
                out.second += valueNumber(row.toObject().value("balance"));
            }
        }
        return out;
    };
    const auto [rowsBefore, owedBefore] = shown();
    QString saleId;
    auto sale = shop.creditSaleOnItsWay(&saleId, true);
    ASSERT_TRUE(sale->has_value() && (*sale)->kept());

    // The server holds the sale's debt already; its answer has not come.
    const auto [rowsMeanwhile, owedMeanwhile] = shown();
    EXPECT_EQ(rowsMeanwhile, rowsBefore + 1);
    EXPECT_DOUBLE_EQ(owedMeanwhile - owedBefore, 3500);
    EXPECT_EQ(jsonText(shop.shownDebt("Baraka Traders"), "id"), saleId);

    shop.held->release();
    ASSERT_TRUE(waitUntil([&] { return !shop.held->holding() && shop.waiting().empty(); }));
    const auto [rowsAfter, owedAfter] = shown();
    EXPECT_EQ(rowsAfter, rowsBefore + 1);
    EXPECT_DOUBLE_EQ(owedAfter - owedBefore, 3500);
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

namespace {

// What became of a credit sale's request while payments were made on its debt.
enum class SaleFate {
    AnswerInTime,       // its answer comes before the 5 s wait ends
    AnswerLate,         // kept on the device after the wait, then its answer comes
    LostInTime,         // applied by the server, its answer lost before the wait ends
    LostLate,           // applied by the server, kept after the wait, its answer lost then
    StopBeforeAnswer,   // the program stops while the answer is on its way, and starts again
    StopBeforePayments, // the same, the payments made only after the start
    HeldForApproval,    // the server holds the sale for the owner's approval
    HeldByPush,         // no answer, and the server never had it: the push brings it, and the server holds it
    Refused,            // the server refuses the sale
};

// A device on the demo server whose program can be stopped (killed) and
// started again on the same data folder.
struct Device {
    std::shared_ptr<HeldAnswerTransport> held;
    DemoSignIn demo;

    Device(const DemoApiServer &server, DemoLogin login)
        : demo(server,
               DemoSignInOptions{
                   .login = login, .switchable = true, .wrapTransport = [this](std::shared_ptr<HttpTransport> live) {
                       held = std::make_shared<HeldAnswerTransport>(std::move(live));
                       return std::shared_ptr<HttpTransport>(held);
                   }})
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    }

    AppState &state() { return demo.state(); }
    AppDatabase &db() { return state().database(); }

    // The program is killed while an answer waits, and started again over
    // the same files; the user signs in again.
    void stopAndStart()
    {
        held->kill();
        demo.live->forgetOne();
        restart();
    }

    // The program stops with nothing on its way, and starts again.
    void restart()
    {
        demo.app.restart();
        ASSERT_TRUE(demo.signInAgain()) << demo.signInError.toStdString();
    }

    std::shared_ptr<std::optional<WriteOutcome>> start(ConfirmedWrite write)
    {
        auto into = std::make_shared<std::optional<WriteOutcome>>();
        runDetached(runInto(&state(), std::move(write), into));
        return into;
    }

    QJsonObject shownDebt(const QString &customer) { return shownDebtIn(state(), customer); }
    ConfirmedWrite payment(const QJsonObject &debt, double amount) { return debtPayment(state(), debt, amount); }

    // What the customer owes on the server, over all their debts.
    double owedOnServer(const QString &customer)
    {
        double owed = 0;
        const QJsonObject list = await(state().api().get("/api/v1/debts", QueryParams{{"status", "all"}})).data.toObject();
        for (const QJsonValue &row : list.value("debts").toArray())
            if (jsonText(row.toObject(), "customer_name") == customer)
                owed += valueNumber(row.toObject().value("balance"));
        return owed;
    }

    void push()
    {
        (void)waitUntil([&] { return !state().sync().isPushRunning(); });
        await(state().sync().pushPending());
    }
};

struct History {
    const char *name;
    SaleFate fate;
    int payments;
    bool pushBeforeTheStop; // a push in the first run, before the program stops
    bool stopWhileHeld = false; // the program stops and starts again while the sale waits for approval
    bool payWhileHeld = false;  // one more payment on the debt while the sale waits for approval
};

// The owner approves every sale waiting for approval, as the Users page does.
void approveHeldSales(DemoSignIn &owner)
{
    const QJsonValue listed = await(owner.state().api().get("/api/v1/approvals")).data;
    for (const QJsonValue &row : listed.toArray()) {
        const QJsonObject request = row.toObject();
        if (jsonText(request, "action_type") != "sales.create")
            continue;
        await(owner.state().api().post(QStringLiteral("/api/v1/approvals/%1/review").arg(jsonText(request, "id")),
                                       ApiBody(QJsonObject{{"decision", "approved"}})));
    }
}

} // namespace

// A payment on the debt of a credit sale on its way reaches that debt once,
// whatever becomes of the sale's answer, across a stop of the program: the
// server's debt is paid once, nothing waits on the device afterwards, no
// copy is left behind. Behind a sale held for the owner's approval the
// payments wait, across a restart, until the owner approves it; behind a
// refused sale they are told as not recorded.
TEST(OverlappingWritesDemo, APaymentOnTheDebtOfASaleOnItsWayLandsOnceInEveryHistory)
{
    const std::vector<History> histories{
        {"answer in time, one payment", SaleFate::AnswerInTime, 1, false},
        {"answer in time, two payments", SaleFate::AnswerInTime, 2, false},
        {"late answer, one payment", SaleFate::AnswerLate, 1, false},
        {"late answer, two payments", SaleFate::AnswerLate, 2, false},
        {"answer lost in time, one payment", SaleFate::LostInTime, 1, false},
        {"answer lost in time, two payments", SaleFate::LostInTime, 2, false},
        {"answer lost after the wait, one payment", SaleFate::LostLate, 1, false},
        {"answer lost after the wait, two payments", SaleFate::LostLate, 2, false},
        {"stop before the answer, one payment", SaleFate::StopBeforeAnswer, 1, false},
        {"stop before the answer, two payments", SaleFate::StopBeforeAnswer, 2, false},
        {"stop before the answer, a push before it", SaleFate::StopBeforeAnswer, 1, true},
        {"stop after the sale left, one payment after", SaleFate::StopBeforePayments, 1, false},
        {"stop after the sale left, two payments after", SaleFate::StopBeforePayments, 2, false},
        {"stop after the sale left, a push before it", SaleFate::StopBeforePayments, 2, true},
        {"sale held for approval, one payment", SaleFate::HeldForApproval, 1, false},
        {"sale held for approval, two payments", SaleFate::HeldForApproval, 2, false},
        {"sale held for approval, a stop while it waits", SaleFate::HeldForApproval, 2, false, true},
        {"sale held at the push, one payment", SaleFate::HeldByPush, 1, false},
        {"sale held for approval, one payment, another while it waits", SaleFate::HeldForApproval, 1, false, false,
         true},
        {"sale held at the push, two payments, a stop while it waits", SaleFate::HeldByPush, 2, false, true},
        {"sale refused, one payment", SaleFate::Refused, 1, false},
        {"sale refused, two payments", SaleFate::Refused, 2, false},
    };
    const double amounts[] = {1000, 500};
    for (const History &h : histories) {
        SCOPED_TRACE(h.name);
        DemoApiServer server;
        const bool held = h.fate == SaleFate::HeldForApproval || h.fate == SaleFate::HeldByPush;
        std::unique_ptr<DemoSignIn> owner;
        if (held) {
            owner = std::make_unique<DemoSignIn>(server);
            ASSERT_TRUE(owner->signedIn);
            await(owner->state().api().put("/api/v1/approval-settings",
                                           ApiBody(QJsonObject{{"actions", QJsonArray{"sales"}}})));
        }
        Device device(server, held ? kDemoStaffLogin : kDemoOwnerLogin);
        const double owedBefore = device.owedOnServer("Baraka Traders");
        const bool stops = h.fate == SaleFate::StopBeforeAnswer || h.fate == SaleFate::StopBeforePayments;

        QString saleId;
        std::shared_ptr<std::optional<WriteOutcome>> sale;
        if (h.fate == SaleFate::HeldByPush) {
            // The request is written and never answered: the server never had
            // it, and the sale is kept on the device while it may be there.
            device.demo.switchable->down = true;
            device.demo.app.http->on("POST", kSales, FakeAnswer::fail(FakeFailure::noAnswer));
            sale = device.start(creditSaleOf(1, &saleId));
            ASSERT_TRUE(waitUntil([&] { return !device.demo.app.http->requestsTo("POST", kSales).empty(); }));
            device.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            EXPECT_TRUE((*sale)->kept());
            device.demo.switchable->down = false;
        } else {
            device.held->holdNextAnswer("POST", kSales);
            sale = device.start(creditSaleOf(h.fate == SaleFate::Refused ? 99999 : 1, &saleId));
            ASSERT_TRUE(waitUntil([&] { return device.held->holding(); }));
        }
        if (h.fate == SaleFate::AnswerLate || h.fate == SaleFate::LostLate) {
            device.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            EXPECT_TRUE((*sale)->kept());
        }
        if (h.fate == SaleFate::StopBeforePayments) {
            if (h.pushBeforeTheStop)
                device.push();
            device.stopAndStart();
        }

        // Payments on the device's debt of the sale: each kept and told "Saved on this device".
        std::vector<WriteOutcome> paid;
        double paidTotal = 0;
        for (int i = 0; i < h.payments; ++i) {
            const QJsonObject debt = device.shownDebt("Baraka Traders");
            ASSERT_EQ(jsonText(debt, "id"), saleId);
            paid.push_back(await(device.state().writes().run(device.payment(debt, amounts[i]))));
            EXPECT_TRUE(paid.back().kept());
            paidTotal += amounts[i];
        }

        switch (h.fate) {
        case SaleFate::AnswerInTime:
        case SaleFate::HeldForApproval:
        case SaleFate::Refused:
            device.held->release();
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            break;
        case SaleFate::AnswerLate:
            device.held->release();
            break;
        case SaleFate::LostInTime:
            device.held->lose();
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            EXPECT_TRUE((*sale)->kept());
            break;
        case SaleFate::LostLate:
            device.held->lose();
            break;
        case SaleFate::StopBeforeAnswer:
            if (h.pushBeforeTheStop)
                device.push();
            device.stopAndStart();
            break;
        case SaleFate::HeldByPush:
            // The request's receive time-out ends it; the push brings the sale.
            device.demo.app.clock.advance(kReceiveTimeoutMs);
            ASSERT_TRUE(waitUntil([&] { return !device.db().isHeldBack((*sale)->operationId); }));
            break;
        case SaleFate::StopBeforePayments:
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !device.held->holding(); }));
        if (!stops && !held && h.fate != SaleFate::Refused) {
            // Some histories push in the same run first, as the background sync would.
            device.push();
        }
        device.push();
        device.push();

        if (held) {
            // The payments wait with the sale, on the device and across a
            // restart: none reached the server, none was refused, and the
            // debts page lists the sale's debt with them, marked as waiting
            // for the owner's approval.
            for (int run = 0; run < (h.stopWhileHeld ? 2 : 1); ++run) {
                SCOPED_TRACE(run == 0 ? "held" : "held, after a restart");
                if (run == 1) {
                    device.restart();
                    device.push();
                }
                EXPECT_DOUBLE_EQ(device.owedOnServer("Baraka Traders") - owedBefore, 0);
                EXPECT_EQ(device.db().syncQueue.select(Condition::equals("status", "pending")).size(),
                          size_t(h.payments));
                EXPECT_EQ(device.db().waitingBehindFor(device.demo.session().businessId).size(), size_t(h.payments));
                EXPECT_TRUE(refusedChanges(device.state()).isEmpty());
                EXPECT_TRUE(device.db().localSales.select().empty());
                const QJsonObject waiting = device.shownDebt("Baraka Traders");
                EXPECT_EQ(jsonText(waiting, "id"), saleId);
                EXPECT_DOUBLE_EQ(valueNumber(waiting.value("balance")), 3500 - paidTotal);
                EXPECT_TRUE(jsonBool(waiting, kDebtAwaitingApprovalField));
            }
            if (h.payWhileHeld) {
                const WriteOutcome more =
                    await(device.state().writes().run(device.payment(device.shownDebt("Baraka Traders"), 250)));
                EXPECT_TRUE(more.kept());
                paidTotal += 250;
                device.push();
                EXPECT_EQ(device.db().waitingBehindFor(device.demo.session().businessId).size(),
                          size_t(h.payments + 1));
                EXPECT_DOUBLE_EQ(valueNumber(device.shownDebt("Baraka Traders").value("balance")), 3500 - paidTotal);
            }
            approveHeldSales(*owner);
            device.push();
        }

        const bool applied = h.fate != SaleFate::Refused;
        EXPECT_DOUBLE_EQ(device.owedOnServer("Baraka Traders") - owedBefore, applied ? 3500 - paidTotal : 0);
        AppDatabase &db = device.db();
        EXPECT_TRUE(db.syncQueue.select(Condition::equals("status", "pending")).empty());
        EXPECT_TRUE(db.waitingBehindFor(device.demo.session().businessId).empty());
        EXPECT_TRUE(db.localRecords.select().empty()) << "a kept copy without its operation";
        EXPECT_TRUE(db.localSales.select().empty());
        EXPECT_NE(jsonText(device.shownDebt("Baraka Traders"), "id"), saleId);
        const QList<RefusedChange> refused = refusedChanges(device.state());
        if (applied) {
            EXPECT_TRUE(refused.isEmpty());
        } else {
            // Each payment is told as not recorded, in the user's language, and why.
            int payments = 0;
            for (const RefusedChange &change : refused) {
                if (change.entityType != "debt_payment")
                    continue;
                ++payments;
                EXPECT_EQ(change.reasonKey, kNotRecordedRefusedKey);
            }
            EXPECT_EQ(payments, h.payments);
        }
    }
}

// A change made on a record while its create is on its way waits behind the
// create, takes the server's id when the create is taken (in time or late),
// and is applied at the push; the kept list shows the record once.
TEST(OverlappingWritesDemo, AChangeBehindACreateReachesTheServersRecordAndIsListedOnce)
{
    const QString bookings = QStringLiteral("/api/v1/service-bookings");
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "the create's late answer" : "the create's answer in time");
        DemoApiServer server;
        std::shared_ptr<HeldAnswerTransport> held;
        DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_salon"),
                                                  .wrapTransport = [&held](std::shared_ptr<HttpTransport> live) {
                                                      held = std::make_shared<HeldAnswerTransport>(std::move(live));
                                                      return std::shared_ptr<HttpTransport>(held);
                                                  }});
        ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        AppState &state = demo.state();

        // A new appointment, as the appointments page writes it.
        const QString deviceId = newUuidV4();
        const QJsonObject body{{"service_id", "so_seed_haircut"},
                               {"customer_name", "Zawadi Mushi"},
                               {"starts_at", "2024-03-06T09:00:00.000Z"}};
        OfflineMutation create;
        create.operationId = newOperationId();
        create.action = "create";
        create.entityId = deviceId;
        create.entityType = "service_booking";
        create.cachedListPath = bookings;
        create.localKind = "service_booking";
        create.localRow = QJsonObject{{"id", deviceId}, {"customer_name", "Zawadi Mushi"}, {"status", "booked"}};
        create.method = "POST";
        create.path = bookings;
        create.payload = body;
        held->holdNextAnswer("POST", bookings);
        auto made = std::make_shared<std::optional<WriteOutcome>>();
        runDetached(runInto(&state, confirmedWriteOf(create), made));
        ASSERT_TRUE(waitUntil([&] { return held->holding(); }));
        if (late) {
            demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
            ASSERT_TRUE(waitUntil([&] { return made->has_value(); }));
            EXPECT_TRUE((*made)->kept());
        }

        // Marked done while the create is on its way: kept with the device's record.
        OfflineMutation done = create;
        done.operationId = newOperationId();
        done.action = "status";
        done.path.clear();
        done.payload = QJsonObject{{"status", "completed"}};
        done.localRow.insert("status", "completed");
        EXPECT_TRUE(await(state.writes().run(confirmedWriteOf(done))).kept());

        // Another kept list of appointments, read while the answer was on
        // its way: the server's rows (the appointment among them already),
        // the device's row, and a row that names the appointment.
        const QueryParams booked{{"status", "booked"}};
        QList<QJsonObject> seeded;
        for (const QJsonValue &row : await(state.api().get(bookings, booked)).data.toArray())
            seeded << row.toObject();
        seeded << QJsonObject{{"id", deviceId}, {"customer_name", "Zawadi Mushi"}, {"pending_offline", true}}
               << QJsonObject{{"id", "reminder_1"}, {"booking_id", deviceId}, {"offline_id", deviceId}};
        kit::writeCache(state, currentScope(state), bookings, booked, seeded);

        held->release();
        ASSERT_TRUE(waitUntil([&] { return made->has_value() && !held->holding(); }));
        // The kept list of appointments shows the record once.
        const auto keptRows = [&] {
            int rows = 0;
            if (const std::optional<QJsonValue> kept = kit::readCache(state, currentScope(state), bookings, {}))
                for (const QJsonValue &row : kept->toArray())
                    rows += jsonText(row.toObject(), "customer_name") == "Zawadi Mushi" ? 1 : 0;
            return rows;
        };
        EXPECT_EQ(keptRows(), 1);
        (void)waitUntil([&] { return !state.sync().isPushRunning(); });
        await(state.sync().pushPending());
        EXPECT_EQ(keptRows(), 1);

        QJsonObject onServer;
        int listed = 0;
        for (const QJsonValue &row : await(state.api().get(bookings)).data.toArray()) {
            if (jsonText(row.toObject(), "customer_name") == "Zawadi Mushi") {
                onServer = row.toObject();
                ++listed;
            }
        }
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(jsonText(onServer, "status"), "completed");
        // The other kept list names the appointment by the server's id, once;
        // the device's own name of it stays where the row keeps it as such.
        const std::optional<QJsonValue> other = kit::readCache(state, currentScope(state), bookings, booked);
        ASSERT_TRUE(other.has_value());
        int otherRows = 0;
        for (const QJsonValue &value : other->toArray()) {
            const QJsonObject row = value.toObject();
            EXPECT_NE(jsonText(row, "id"), deviceId);
            otherRows += jsonText(row, "customer_name") == "Zawadi Mushi" ? 1 : 0;
            if (jsonText(row, "id") == "reminder_1") {
                EXPECT_EQ(jsonText(row, "booking_id"), jsonText(onServer, "id"));
                EXPECT_EQ(jsonText(row, "offline_id"), deviceId);
            }
        }
        EXPECT_EQ(otherRows, 1);
        EXPECT_TRUE(state.database().syncQueue.select(Condition::equals("status", "pending")).empty());
        EXPECT_TRUE(refusedChanges(state).isEmpty());
    }
}

namespace {

// A kept answer of the session, written as the client keeps a read.
void keepAnswer(AppState &state, const QString &path, const QueryParams &query, const QJsonValue &answer)
{
    const SessionScope scope = currentScope(state);
    writeOfflineApiCache(state, scope.baseUrl, scope.businessId, answer, path, scope.userId, query);
}

} // namespace

// Once the server's debt of a credit sale made on the device is known (by
// the sale's answer in time or late, or by a push that finds the sale
// applied), the kept lists name that debt by the server's id, once, and the
// sale's document stays under the server's id while a payment on it waits.
TEST(OverlappingWritesDemo, ASalesDebtTakenUnderTheServersIdIsNamedSoInKeptListsAndItsDocument)
{
    enum class Answer { InTime, Late, LostThenPushed };
    struct Case {
        const char *name;
        Answer answer;
    };
    const QString debts = QStringLiteral("/api/v1/debts");
    for (const Case c : {Case{"answer in time", Answer::InTime}, Case{"late answer", Answer::Late},
                         Case{"answer lost, the sale found applied by a push", Answer::LostThenPushed}}) {
        SCOPED_TRACE(c.name);
        Shop shop;
        QString saleId;
        auto sale = shop.creditSaleOnItsWay(&saleId, c.answer == Answer::Late);
        // 1,000 paid on the device's debt of the sale: it waits behind the sale.
        EXPECT_TRUE(await(shop.state.writes().run(shop.payment(shop.shownDebt("Baraka Traders"), 1000))).kept());

        // The open debts as read while the sale's answer was on its way (the
        // server's debt of the sale among them), with the device's copy and a
        // row that names it, kept as the server's answer is.
        const QueryParams open{{"status", "open"}};
        QJsonArray rows = await(shop.state.api().get(debts, open)).data.toObject().value("debts").toArray();
        rows.append(QJsonObject{{"id", saleId}, {"customer_name", "Baraka Traders"}, {"balance", 2500}, {"pending_offline", true}});
        rows.append(QJsonObject{{"id", "payment_1"}, {"debt_id", saleId}, {"offline_sale_id", saleId}});
        keepAnswer(shop.state, debts, open, QJsonObject{{"debts", rows}, {"summary", QJsonObject()}});

        QString serverDebt;
        if (c.answer == Answer::LostThenPushed) {
            shop.held->lose();
            ASSERT_TRUE(waitUntil([&] { return sale->has_value(); }));
            ASSERT_TRUE((*sale)->kept());
            (void)waitUntil([&] { return !shop.state.sync().isPushRunning(); });
            await(shop.state.sync().pushPending());
            const QJsonObject all = await(shop.state.api().get(debts, QueryParams{{"status", "all"}})).data.toObject();
            for (const QJsonValue &row : all.value("debts").toArray())
                if (jsonText(row.toObject(), "offline_sale_id") == saleId)
                    serverDebt = jsonText(row.toObject(), "id");
        } else {
            // The push that then sends the payment is held: what the device
            // keeps while the payment waits can be seen.
            shop.held->holdNextAnswer("POST", kSyncPushPath);
            shop.held->release();
            ASSERT_TRUE(waitUntil([&] { return sale->has_value() && shop.held->holding() && shop.waiting().size() == 1; }));
            const std::vector<SyncQueueData> waiting = shop.waiting();
            serverDebt = jsonText(jsonObjectFromText(waiting.front().payloadJson), "debt_id");
            // The sale's document, with the payment on it, under the server's id.
            const auto document = [&](const QString &id) {
                for (const LocalRecord &record : shop.db.localRecords.select())
                    if (record.id == id)
                        return std::optional<QJsonObject>(jsonObjectFromText(record.payloadJson));
                return std::optional<QJsonObject>();
            };
            EXPECT_FALSE(document("doc_" + saleId).has_value());
            const std::optional<QJsonObject> kept = document("doc_" + serverDebt);
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(jsonText(*kept, "id"), "doc_" + serverDebt);
            EXPECT_DOUBLE_EQ(valueNumber(kept->value("amount_paid")), 1000);
            shop.held->release();
            ASSERT_TRUE(waitUntil([&] { return !shop.held->holding() && !shop.state.sync().isPushRunning(); }));
            await(shop.state.sync().pushPending());
        }
        ASSERT_FALSE(serverDebt.isEmpty());
        ASSERT_NE(serverDebt, saleId);
        EXPECT_TRUE(shop.waiting().empty());
        shop.expectNoStrayCopies();

        const std::optional<QJsonValue> kept = kit::readCache(shop.state, currentScope(shop.state), debts, open);
        ASSERT_TRUE(kept.has_value());
        int listed = 0;
        for (const QJsonValue &value : kept->toObject().value("debts").toArray()) {
            const QJsonObject row = value.toObject();
            const QString id = jsonText(row, "id");
            EXPECT_NE(id, saleId);
            listed += id == serverDebt ? 1 : 0;
            if (id == "payment_1") {
                EXPECT_EQ(jsonText(row, "debt_id"), serverDebt);
                EXPECT_EQ(jsonText(row, "offline_sale_id"), saleId);
            }
        }
        EXPECT_EQ(listed, 1);
    }
}

// While a credit sale's answer is late the server's figures hold the sale
// already: the dashboard's outstanding customer debt counts its debt once, at
// every moment the same as the debts page's total, and the month's report
// counts its debt and its price once.
TEST(OverlappingWritesDemo, ALateCreditSalesDebtCountsOnceOnTheDashboardAndInTheReport)
{
    Shop shop;
    struct Figures {
        double dashboard = 0; // outstanding debt on the dashboard
        double page = 0;      // the debts page's total
        double report = 0;    // outstanding debt in the month's report
        double reportSales = 0;
    };
    const auto read = [&shop] {
        const QJsonObject figures = await(loadDashboardFigures(shop.state, QStringLiteral("day"), {}, {}));
        const QJsonObject page = await(loadMergedCustomerDebts(shop.state, QStringLiteral("all")));
        const QJsonObject report =
            jsonMap(await(loadPerformanceReport(shop.state, ReportPeriodState::opening(shop.state.clock()))).report,
                    QStringLiteral("summary"));
        return Figures{valueNumber(figures.value("outstanding_customer_debt")),
                       valueNumber(page.value("summary").toObject().value("total_outstanding")),
                       valueNumber(report.value("outstanding_customer_debt")), valueNumber(report.value("sales"))};
    };
    const auto expectOnce = [](const Figures &now, const Figures &before, double owed) {
        EXPECT_DOUBLE_EQ(now.dashboard - before.dashboard, owed);
        EXPECT_DOUBLE_EQ(now.dashboard, now.page);
        EXPECT_DOUBLE_EQ(now.report - before.report, owed);
        EXPECT_DOUBLE_EQ(now.reportSales - before.reportSales, 3500);
    };
    const Figures before = read();
    ASSERT_DOUBLE_EQ(before.dashboard, before.page);

    QString saleId;
    auto sale = shop.creditSaleOnItsWay(&saleId, true);
    ASSERT_TRUE(sale->has_value() && (*sale)->kept());
    {
        SCOPED_TRACE("the sale's answer late");
        expectOnce(read(), before, 3500);
    }

    // 1,000 paid on the device's copy meanwhile.
    EXPECT_TRUE(await(shop.state.writes().run(shop.payment(shop.shownDebt("Baraka Traders"), 1000))).kept());
    {
        SCOPED_TRACE("paid 1,000 while the answer is late");
        expectOnce(read(), before, 2500);
    }

    shop.held->release();
    ASSERT_TRUE(waitUntil([&] { return !shop.held->holding() && shop.waiting().empty(); }));
    SCOPED_TRACE("after the answer");
    expectOnce(read(), before, 2500);
}

// A customer added while its answer is late is kept on the device. Once the
// server names it, the saved customers list it once, under the server's id,
// and a credit sale made offline to it meanwhile reaches that customer.
TEST(OverlappingWritesDemo, ACustomerAddedWhileItsAnswerIsLateIsListedOnceAndSalesReachIt)
{
    Shop shop;
    const Session session = shop.demo.session();
    ContactInputs neema;
    neema.name = "Neema Traders";
    shop.held->holdNextAnswer("POST", kContactsPath);
    auto added = shop.start(newContactWrite("customer", contactBody("customer", neema)));
    ASSERT_TRUE(waitUntil([&] { return shop.held->holding(); }));
    shop.demo.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
    ASSERT_TRUE(waitUntil([&] { return added->has_value(); }));
    ASSERT_TRUE((*added)->kept());
    const QString deviceId = (*added)->keptValue;

    // A credit sale of Sugar 1 kg to the new customer, made without a connection.
    OfflineSaleInput offline;
    offline.businessId = session.businessId;
    offline.saleId = newUuidV4();
    offline.operationId = newOperationId();
    offline.ownerId = session.userId;
    offline.payload = QJsonObject{
        {"items", QJsonArray{QJsonObject{{"product_id", "p_sugar"}, {"quantity", 1}, {"unit_price", 3500}}}},
        {"payment_method", "credit"},
        {"customer_id", deviceId},
        {"amount_paid", 0},
        {"discount", 0}};
    offline.lines = {SaleLine{"p_sugar", 1, 3500}};
    offline.due = 3500;
    offline.customerName = "Neema Traders";
    offline.now = shop.state.clock().now();
    writeOfflineSale(shop.db, offline);

    shop.held->release();
    ASSERT_TRUE(waitUntil([&] { return !shop.held->holding() && shop.waiting().size() == 1; }));
    QString serverId;
    for (const QJsonValue &row : await(shop.state.api().get(kContactsPath, QueryParams{{"kind", "customer"}})).data.toArray())
        if (jsonText(row.toObject(), "name") == "Neema Traders")
            serverId = jsonText(row.toObject(), "id");
    ASSERT_FALSE(serverId.isEmpty());
    ASSERT_NE(serverId, deviceId);
    EXPECT_EQ(jsonText(jsonObjectFromText(shop.waiting().front().payloadJson), "customer_id"), serverId);

    (void)waitUntil([&] { return !shop.state.sync().isPushRunning(); });
    await(shop.state.sync().pushPending());
    EXPECT_TRUE(shop.waiting().empty());
    EXPECT_TRUE(refusedChanges(shop.state).isEmpty());
    EXPECT_DOUBLE_EQ(valueNumber(shop.serverDebt("Neema Traders").value("balance")), 3500);

    // The server out of reach: the saved customers are what the device keeps.
    shop.server.stop();
    const SavedCustomerList customers = await(loadSavedCustomers(shop.state));
    EXPECT_TRUE(customers.serverSilent);
    int listed = 0;
    for (const QJsonObject &customer : customers.rows) {
        if (jsonText(customer, "name") == "Neema Traders") {
            ++listed;
            EXPECT_EQ(jsonText(customer, "id"), serverId);
        }
    }
    EXPECT_EQ(listed, 1);
}
