/*
 * Drives the dashboard page through a fake server, with no real network, and checks what it shows,
 * sends and keeps on the device. A test registers answers by method and path, opens the page, acts
 * on it, and lets pending work finish with settle() or moves time on with advance(). It then reads
 * widget texts, list tiles, recorded requests and the local database. Answers must be registered
 * before the step that triggers the request, because the page asks as soon as it is shown or
 * reloaded.
 */
#include "core/Approvals.h"
#include "core/Json.h"
#include "core/Money.h"
#include "database/AppDatabase.h"
#include "features/home/DashboardPage.h"
#include "features/shell/ShellContext.h"
#include "support/FakeTransport.h"
#include "support/FormFill.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace kivo;
using namespace kivo::test;

namespace {

// Paths only: the fake finds a request by its path even when it carries a query, which is why the
// period parameters are read separately with requestQuery().
const QString kDashboard = QStringLiteral("/api/v1/reports/dashboard");
const QString kPerformance = QStringLiteral("/api/v1/reports/performance");
const QString kRezorIn = QStringLiteral("/api/v1/inventory/rezor-in");
const QString kDebts = QStringLiteral("/api/v1/debts");

// Stock 3 under a threshold of 5 makes this a low product. The add-stock tests rely on these
// values: 3 appears in the form's message and the cost price of 900 is sent as the unit cost.
QJsonObject soap() {
    return QJsonObject{{"id", "p_soap"}, {"name", "Bar soap"}, {"rezor", 3}, {"cost_price", 900},
                       {"threshold", 5}, {"threshold_type", "number"}};
}

// A complete answer: nothing for the performance report to fill in.
QJsonObject figures(QJsonObject extra = {})
{
    // The numbers agree with each other: 1000 sales - 400 cost - 100 expenses = 500 net profit,
    // and the low count of 1 matches the single listed product.
    QJsonObject answer{{"sales_total", 1000}, {"expense_total", 100}, {"cost_of_goods", 400}, {"net_profit", 500},
                       {"product_count", 6}, {"low_rezor_count", 1}, {"low_rezor_items", QJsonArray{soap()}}};
    // Inserting an existing key replaces its value, so extra overrides the defaults. Nothing is
    // recalculated: overriding sales_total alone leaves net_profit at 500.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

// A body that is not a JSON object gives an empty object, so a comparison with the expected fields
// fails instead of crashing.
QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

struct DashboardFixture : ScreenFixture {
    // The page opened last. After a test deletes it, this pointer dangles until open() or the test
    // itself assigns a new page.
    DashboardPage *page = nullptr;

    // Registers the dashboard answer before building the page, then settles so that the first load
    // is over on return. It replaces any dashboard answer set earlier, so a test that needs a
    // failing or slow first load must build the page itself.
    DashboardPage *open(const QJsonObject &answer = figures())
    {
        http().on("GET", kDashboard, FakeAnswer::json(200, answer));
        page = show(new DashboardPage(state()));
        settle();
        return page;
    }
    // Counts requests since the last clearRequests(), including the one made by open(). Tests
    // therefore note the number before an action and compare the difference.
    int dashboardLoads() { return static_cast<int>(http().requestsTo("GET", kDashboard).size()); }
};

} // namespace

TEST(DashboardPage, LossAndProfitFromTheCompletedFigures)
{
    DashboardFixture f;
    // The dashboard answer below has neither cost nor profit, so the page needs this report. Its
    // sales of 800 differ from the dashboard's 1000, and the expected loss fits a cost scaled by
    // that ratio: 400 / 800 * 1000 = 500, then 1000 - 500 - 750 = -250. Taking the cost of 400 as
    // it stands would give a loss of 150.
    f.http().on("GET", kPerformance,
                FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{{"sales", 800}, {"cost_of_goods", 400}}}}));
    f.open(QJsonObject{{"sales_total", 1000}, {"expense_total", 750}});
    EXPECT_EQ(f.page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("metricProfitTitle"), "Loss");
    // The amount has no minus sign; the title "Loss" carries the direction.
    EXPECT_EQ(f.textOf("metricProfitValue"), "250");
    EXPECT_EQ(f.textOf("metricSalesValue"), "1,000");
    EXPECT_EQ(f.http().requestsTo("GET", kPerformance).size(), 1u);

    // A complete answer with no profit at all: "Profit", and no performance request.
    f.http().clearRequests();
    // Expenses of 600 keep the figures consistent: 1000 - 400 - 600 = 0. A net profit of 0 that is
    // present must not be treated like one that is missing, or the performance report would be
    // requested again.
    f.http().on("GET", kDashboard, FakeAnswer::json(200, figures({{"expense_total", 600}, {"net_profit", 0}})));
    f.click("dashboardRefresh");
    EXPECT_EQ(f.textOf("metricProfitTitle"), "Profit");
    EXPECT_EQ(f.textOf("metricProfitValue"), "0");
    EXPECT_TRUE(f.http().requestsTo("GET", kPerformance).empty());
}

TEST(DashboardPage, AFailingReportShowsTheKeptCopyElseZero)
{
    DashboardFixture f;
    f.open(figures({{"sales_total", 4321}}));
    EXPECT_EQ(f.textOf("metricSalesValue"), "4,321");

    // The period is still the one just read, so a kept copy exists and the server's error does not
    // replace the figures.
    f.http().on("GET", kDashboard, FakeAnswer::json(500, QJsonObject{{"detail", "Report is down"}}));
    f.click("pageRefresh");
    EXPECT_EQ(f.page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("metricSalesValue"), "4,321");

    // Another period has no kept copy: the server's reason with Retry, never
    // figures of zero; the period chips stay to choose another.
    f.page->pickPeriod("week");
    f.settle();
    EXPECT_EQ(f.page->view(), ShellPage::View::Failure);
    EXPECT_EQ(f.page->failureText(), "Report is down");
    EXPECT_TRUE(f.shows("dashboardPeriodBar"));

    // Without a connection and no kept copy: the zero answer.
    f.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::refused));
    // A third period is picked because it has not been read either. The only difference from the
    // week case is the kind of failure: there the server answered with an error, here no
    // connection is made.
    f.page->pickPeriod("month");
    f.settle();
    EXPECT_EQ(f.page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("metricSalesValue"), "0");
    // The zero answer lists no low products, so their section is hidden as well.
    EXPECT_FALSE(f.shows("lowRezorSection"));
}

// The open debts load on their own: a refusal shows in their section with
// Retry, the figures above stay.
// A business switch while the server takes the request and does not answer:
// within about 2 s the page shows the figures the device kept for that
// business, or says why it has none (never figures of zero); an answer that
// comes later is shown.
TEST(DashboardPage, AfterASwitchAHangingServerShowsThatBusinessKeptFiguresOrWhyNone)
{
    // The page's exact wording when a server stays silent and no figures are kept for the business
    // and period. It has to change together with the text in the page.
    const QString notRead =
        "The dashboard figures could not be read: the server is not answering, and this device keeps none for this period yet.";
    struct Case {
        const char *name;
        QString switchTo;
        std::optional<qint64> answerAfterMs; // none: never
        // Compared with what seen() returns, so one field can hold either a formatted amount or a
        // whole failure sentence.
        QString withinTwoSeconds;            // the sales figure, or the page's failure text
        QString afterTwelveSeconds;
    };
    const std::vector<Case> cases{
        {"back to a business read before: its own kept figures", "b1", std::nullopt, "4,321", "4,321"},
        {"a business never read: why there are none", "b3", std::nullopt, notRead, notRead},
        {"a business never read, a late answer", "b3", 4'000, notRead, "9,000"},
    };
    // Each case gets its own fixture, and with it its own state, so figures kept in one case
    // cannot satisfy another.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardFixture f;
        // Read while the server answered: b1, then b2.
        f.open(figures({{"sales_total", 4321}}));
        ASSERT_EQ(f.textOf("metricSalesValue"), "4,321");
        // The page goes before the switch, so no open dashboard reacts to it. The kept figures
        // belong to the state and outlive the page.
        delete f.page;
        await(f.state().sessionProvider.switchBusiness("b2"));
        f.open(figures({{"sales_total", 777}}));
        ASSERT_EQ(f.textOf("metricSalesValue"), "777");
        delete f.page;

        // Set before the switch, so that no request made after it can still receive the prompt 777
        // answer. With a delay the answer does arrive, only late; without one the request stays
        // unanswered.
        f.http().on("GET", kDashboard, c.answerAfterMs
                                           ? FakeAnswer::json(200, figures({{"sales_total", 9000}})).after(*c.answerAfterMs)
                                           : FakeAnswer::fail(FakeFailure::noAnswer));
        await(f.state().sessionProvider.switchBusiness(c.switchTo));
        // Built by hand because open() would replace the slow or silent answer with a prompt one.
        f.page = f.show(new DashboardPage(f.state()));
        f.settle();
        // Gives an empty text while the page is loading. That matches no expected value, so the
        // loop below keeps waiting instead of accepting a figure left from before the load ended.
        const auto seen = [&f] {
            if (f.page->isLoading())
                return QString();
            return f.page->view() == ShellPage::View::Failure ? f.page->failureText() : f.textOf("metricSalesValue");
        };
        qint64 waited = 0;
        // Moves time in steps of 250 ms until the expected text shows, so waited holds the time it
        // took, rounded up to a step. Eight steps give 2000 and pass the check below, nine give
        // 2250 and fail. The 15 s bound ends the loop if the text never comes.
        for (; waited < 15'000 && seen() != c.withinTwoSeconds; waited += 250)
            f.advance(250);
        EXPECT_LE(waited, 2'000);
        EXPECT_EQ(seen(), c.withinTwoSeconds);
        // Carries on from the same counter up to 12 s in total. By then the answer delayed by 4 s
        // has replaced the failure text with 9,000, while the unanswered cases must still show
        // what they showed before.
        for (; waited < 12'000; waited += 250)
            f.advance(250);
        EXPECT_EQ(seen(), c.afterTwelveSeconds);
    }
}

// On a silent server the open debts beside the kept figures are the kept
// debts too, shown with the figures after one moment: the server that did not
// answer the figures is not waited for a second time.
TEST(DashboardPage, OnAHungServerTheKeptDebtsShowWithTheKeptFiguresWithinTwoSeconds)
{
    DashboardFixture f;
    f.http().on("GET", kDebts, FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{}},
                                                                 {"debts", QJsonArray{QJsonObject{{"id", "d1"}, {"customer_name", "Asha"}, {"balance", 500}}}}}));
    // The amount owed must be above zero, since the page does not ask for the debts otherwise.
    // This first visit is what leaves both the figures and the debt on the device.
    f.open(figures({{"outstanding_customer_debt", 500}, {"sales_total", 4321}}));
    ASSERT_EQ(f.page->shownDebtCount(), 1);
    delete f.page;

    // Both requests now hang, so whatever the new page shows can only come from the kept copies.
    f.http().on("GET", kDashboard, FakeAnswer::fail(FakeFailure::noAnswer));
    f.http().on("GET", kDebts, FakeAnswer::fail(FakeFailure::noAnswer));
    f.page = f.show(new DashboardPage(f.state()));
    f.settle();
    // One and a half seconds has to cover the figures and the debts together; a separate wait for
    // the debts after the one for the figures could overrun it.
    f.advance(1'500);
    ASSERT_EQ(f.page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("metricSalesValue"), "4,321");
    EXPECT_EQ(f.page->shownDebtCount(), 1);
    EXPECT_FALSE(f.shows("dashboardDebtsFailure"));
}

TEST(DashboardPage, RefusedOpenDebtsShowTheirReasonWithRetryUnderTheFigures)
{
    DashboardFixture f;
    // Answers are used in order: the page's first request for the debts gets the error, and the
    // one sent by Retry gets the list.
    f.http().onSequence("GET", kDebts,
                        {FakeAnswer::json(500, QJsonObject{{"detail", "Debts are being counted"}}),
                         FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{}},
                                                           {"debts", QJsonArray{QJsonObject{{"id", "d1"}, {"balance", 100}}}}})});
    f.open(figures({{"outstanding_customer_debt", 100}, {"sales_total", 900}}));
    EXPECT_EQ(f.page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("dashboardDebtsFailureText"), "Debts are being counted");
    EXPECT_EQ(f.textOf("metricSalesValue"), "900");
    // Retry must both fill the list and remove the failure notice, which the two checks below
    // cover separately.
    f.click("dashboardDebtsRetry");
    EXPECT_EQ(f.page->shownDebtCount(), 1);
    EXPECT_FALSE(f.shows("dashboardDebtsFailure"));
}

TEST(DashboardPage, AnAnswerForAPeriodNoLongerChosenIsDropped)
{
    DashboardFixture f;
    f.open();
    // The first request, for the month, is answered after a second, and the second one, for
    // yesterday, at once. The answers therefore arrive in the opposite order to the requests.
    f.http().onSequence("GET", kDashboard,
                        {FakeAnswer::json(200, figures({{"sales_total", 111}})).after(1000),
                         FakeAnswer::json(200, figures({{"sales_total", 222}}))});
    // There is no settle() between the two picks, so the month's request is still open when the
    // period changes again.
    f.page->pickPeriod("month");
    f.page->pickPeriod("yesterday");
    f.settle();
    EXPECT_EQ(f.textOf("metricSalesValue"), "222");
    // Lets the month's answer of 111 arrive. It must not overwrite the 222 of the period now
    // chosen.
    f.advance(1000);
    EXPECT_EQ(f.textOf("metricSalesValue"), "222");
    // "Yesterday" goes out as a custom day and names itself on the Sell card.
    const QueryParams query = requestQuery(f.http().requestsTo("GET", kDashboard).back());
    // An assertion rather than an expectation, because the lines below index into the list and
    // would read past its end if it were shorter. They also fix the order of the parameters.
    ASSERT_GE(query.size(), 4u);
    EXPECT_EQ(query[0], std::make_pair(QStringLiteral("period"), QStringLiteral("custom")));
    // Depends on the fixture's clock starting on 6 March 2024.
    EXPECT_EQ(query[2], std::make_pair(QStringLiteral("start_date"), QStringLiteral("2024-03-05")));
    EXPECT_EQ(f.textOf("actionSellDetail"), "Yesterday: 222");
}

TEST(DashboardPage, AddStockOnlineSendsOnlyAPositiveQuantity)
{
    DashboardFixture f;
    f.open();
    f.http().on("POST", kRezorIn, FakeAnswer::json(201, QJsonObject{{"rezor", 8}}));
    clickTileButton(f, "lowRezorList", 0);
    // The pointer is kept so the loop can check that the very same form stays open, not a new one
    // in its place.
    AppForm *form = shownForm(&f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Add stock • Bar soap");
    EXPECT_EQ(f.textOf("formMessage"), "Currently available: 3");
    // Anything but a number above zero keeps the form open and sends nothing.
    for (const char *typed : {"0", "", "abc"}) {
        // Typing through this helper also submits the form, so each round is a full attempt to
        // save.
        typeIntoForm(&f.window, {{"addRezorQuantity", QString::fromLatin1(typed)}});
        f.settle();
        EXPECT_EQ(shownForm(&f.window), form) << typed;
        EXPECT_FALSE(form->field("addRezorQuantity")->error().isEmpty()) << typed;
        EXPECT_TRUE(f.http().requestsTo("POST", kRezorIn).empty()) << typed;
        EXPECT_EQ(f.snackText(), "") << typed;
    }

    // Counted after the rejected entries, so the check for one more load covers the accepted
    // receipt alone.
    const int loads = f.dashboardLoads();
    typeIntoForm(&f.window, {{"addRezorQuantity", "5"}});
    f.settle();
    const auto posts = f.http().requestsTo("POST", kRezorIn);
    ASSERT_EQ(posts.size(), 1u);
    // The quantity leaves as the number 5, not as the typed text, and the unit cost is taken from
    // the product's cost price.
    EXPECT_EQ(bodyOf(posts[0]), (QJsonObject{{"product_id", "p_soap"}, {"quantity", 5}, {"unit_cost", 900},
                                             {"note", "Added from low-stock dashboard alert"}}));
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(f.dashboardLoads(), loads + 1);
    EXPECT_EQ(f.snackText(), "");
    // The server took the receipt, so nothing may wait in the queue; a leftover entry would be
    // sent again later.
    EXPECT_EQ(f.state().database().syncQueue.select().size(), 0u);
}

TEST(DashboardPage, AddStockHeldForApprovalShowsTheNoticeAndDoesNotReload)
{
    DashboardFixture f;
    f.open();
    const QJsonObject held{{"pending_approval", true}, {"message", "Sent to the owner for approval"}};
    f.http().on("POST", kRezorIn, FakeAnswer::json(202, held));
    const int loads = f.dashboardLoads();
    clickTileButton(f, "lowRezorList", 0);
    typeIntoForm(&f.window, {{"addRezorQuantity", "5"}});
    f.settle();
    // If no notice were produced for this answer, "?" would be expected and the test would fail,
    // rather than pass by comparing two empty texts.
    EXPECT_EQ(f.snackText(), heldForApprovalNotice(202, held).value_or("?"));
    // The stock has not changed while the receipt is held, so there is nothing new to load.
    EXPECT_EQ(f.dashboardLoads(), loads);
}

TEST(DashboardPage, AddStockRefusedShowsTheServersDetail)
{
    DashboardFixture f;
    f.open();
    f.http().on("POST", kRezorIn, FakeAnswer::json(403, QJsonObject{{"detail", "Only managers add stock"}}));
    clickTileButton(f, "lowRezorList", 0);
    typeIntoForm(&f.window, {{"addRezorQuantity", "5"}});
    f.settle();
    EXPECT_EQ(f.snackText(), "Only managers add stock");
    // A refusal is an answer. Only a receipt that got no answer is queued; queuing this one would
    // repeat a request the server has already turned down.
    EXPECT_EQ(f.state().database().syncQueue.select().size(), 0u);
}

TEST(DashboardPage, AddStockOfflineKeepsTheReceiptUnderTheSameOperationId)
{
    DashboardFixture f;
    f.open();
    // No connection for the receipt alone; the dashboard request still succeeds, which lets the
    // page reload below.
    f.http().on("POST", kRezorIn, FakeAnswer::fail(FakeFailure::refused));
    const int loads = f.dashboardLoads();
    clickTileButton(f, "lowRezorList", 0);
    typeIntoForm(&f.window, {{"addRezorQuantity", "5"}});
    f.settle();

    EXPECT_EQ(f.snackText(), "Saved on this device. It will go to the server when it answers.");
    EXPECT_EQ(f.dashboardLoads(), loads + 1);
    AppDatabase &db = f.state().database();
    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "rezor");
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].baseVersion, 2);
    const QByteArray key = headerValue(f.http().requestsTo("POST", kRezorIn).at(0).headers, "Idempotency-Key");
    // The queued work reuses the key of the failed request. If that request did reach the server,
    // the later push can be recognised as the same operation and the stock is not added twice.
    EXPECT_EQ(queued[0].operationId, QString::fromLatin1(key));
    EXPECT_EQ(db.localRecordsFor("b1", "rezor").size(), 1);
    // The waiting receipt also counts locally: 5 pieces on top of the stock the server last
    // reported.
    EXPECT_EQ(db.rezorDeltasByProductId("b1").value("p_soap"), 5.0);
    // The work waits on the device: the status card no longer claims it is synchronized.
    EXPECT_FALSE(f.find("statusCard")->property("synced").toBool());
    // The synced card has a title; the waiting one shows only its text line.
    EXPECT_FALSE(f.shows("statusTitle"));
    EXPECT_TRUE(f.shows("statusText"));
}

TEST(DashboardPage, StatusCardIsGreenOnlyOnlineWithNothingWaiting)
{
    DashboardFixture f;
    f.open();
    EXPECT_TRUE(f.find("statusCard")->property("synced").toBool());
    EXPECT_EQ(f.textOf("statusTitle"), "Connected and synchronized");
    // Only the connection state changes here, with no refresh, so the card has to follow the
    // provider on its own.
    f.state().connectivityOnlineProvider.set(false);
    f.settle();
    EXPECT_FALSE(f.find("statusCard")->property("synced").toBool());
    EXPECT_EQ(f.textOf("statusText"), "Your work saves instantly and is ready offline.");
}

TEST(DashboardPage, OpenDebtsListAtMostTwelveAndOnlyWhileSomethingIsOwed)
{
    DashboardFixture f;
    QJsonArray debts;
    // Fifteen debts of 100 add up to the 1500 owed below, and exceed the page's limit of 12 by
    // three.
    for (int i = 0; i < 15; ++i)
        debts.append(QJsonObject{{"id", QString("d%1").arg(i)}, {"customer_name", QString("Customer %1").arg(i)},
                                 {"balance", 100}, {"status", i == 0 ? "overdue" : "partial"}, {"due_date", "2024-03-20"}});
    f.http().on("GET", kDebts, FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{}}, {"debts", debts}}));
    f.open(figures({{"outstanding_customer_debt", 1500}}));
    EXPECT_TRUE(f.shows("debtsSection"));
    EXPECT_EQ(f.page->shownDebtCount(), 12);
    // The status is the only parameter sent, so the limit of twelve is applied by the page and not
    // asked of the server.
    EXPECT_EQ(requestQuery(f.http().requestsTo("GET", kDebts).at(0)),
              (QueryParams{{QStringLiteral("status"), QStringLiteral("open")}}));

    // Without this, the request from the first load would still be recorded and the final check
    // for no debts request would fail.
    f.http().clearRequests();
    f.http().on("GET", kDashboard, FakeAnswer::json(200, figures({{"outstanding_customer_debt", 0}})));
    f.click("pageRefresh");
    EXPECT_FALSE(f.shows("debtsSection"));
    // The fake would still return fifteen debts; the page must decide from the owed amount of 0
    // not to ask.
    EXPECT_TRUE(f.http().requestsTo("GET", kDebts).empty());
}

namespace {
// The texts a row of the debts list shows: name, due line, balance.
QStringList debtTexts(const ScreenFixture &f, int row)
{
    const RecordTile tile = tileOf(f, "debtsList", row);
    return {tile.title, tile.subtitle, tile.trailing};
}
} // namespace

// A debt paid in part after its date is overdue on the dashboard as on the
// debts page (on a danger-tinted card with a warning mark); its amount
// follows the business's currency once it is known; a click or Enter on a
// debt opens the debts menu.
TEST(DashboardPage, APartPaidLateDebtIsOverdueAndFollowsTheCurrency)
{
    DashboardFixture f;
    // Created before the page opens and owned by the window. The page asks for a menu by setting
    // destinationRequest, which the test records in place of a real shell.
    auto *context = new ShellContext(&f.window);
    QStringList opened;
    QObject::connect(&context->destinationRequest, &ProviderBase::changed, &f.window, [&] {
        // Clearing the request also signals a change, so empty values are skipped and only real
        // requests are recorded.
        if (const auto label = context->destinationRequest.get())
            opened << *label;
    });
    // Falls between the two due dates, so 8 December is past and 20 December is still ahead. It is
    // set before the page opens because the due line depends on the current day.
    f.clock().setNow(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    // Neither debt carries the status "overdue". The first must become overdue from its date
    // alone, although part of it is paid, while the second keeps its unpaid wording.
    const QJsonArray debts{QJsonObject{{"id", "d1"}, {"customer_name", "Amina"}, {"balance", 20000}, {"amount_paid", 5000},
                                       {"status", "partial"}, {"due_date", "2025-12-08"}},
                           QJsonObject{{"id", "d2"}, {"customer_name", "Baraka"}, {"balance", 3000},
                                       {"status", "unpaid"}, {"due_date", "2025-12-20"}}};
    f.http().on("GET", kDebts, FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{}}, {"debts", debts}}));
    f.open(figures({{"outstanding_customer_debt", 23000}}));
    EXPECT_EQ(debtTexts(f, 0), QStringList({"Amina", "Due 8 Dec 2025 · Overdue", "20,000"}));
    EXPECT_EQ(debtTexts(f, 1), QStringList({"Baraka", "Due 20 Dec 2025 · Not Paid", "3,000"}));
    EXPECT_TRUE(tileOf(f, "debtsList", 0).tint.isValid());
    EXPECT_EQ(tileOf(f, "debtsList", 0).iconName, "warning");
    EXPECT_FALSE(tileOf(f, "debtsList", 1).tint.isValid());
    EXPECT_EQ(f.textOf("metricSalesValue"), "1,000"); // no currency guessed before the business's is known

    // The amounts already on screen must be rewritten once the currency is known, in the metric
    // cards and in the painted list alike.
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    f.settle();
    EXPECT_EQ(debtTexts(f, 0), QStringList({"Amina", "Due 8 Dec 2025 · Overdue", "TZS 20,000"}));
    EXPECT_EQ(f.textOf("metricSalesValue"), "TZS 1,000");
    EXPECT_EQ(f.page->shownDebtCount(), 2);

    // Every debt is shown at once: the list is as tall as its rows.
    auto *list = f.find<RecordTileView>("debtsList");
    ASSERT_NE(list, nullptr);
    // The second row is the last one, so a list reaching its bottom edge shows every row without
    // scrolling.
    EXPECT_GE(list->height(), list->visualRect(list->model()->index(1, 0)).bottom());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    f.settle();
    // Both debts lead to the same menu. Clearing the request makes the second one a change again,
    // so it can be recorded.
    context->destinationRequest.set(std::nullopt); // the shell took it
    // Enter acts on the current row, so one has to be set before the key is pressed.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    f.settle();
    EXPECT_EQ(opened, (QStringList{"Customer debts", "Customer debts"}));
}

TEST(DashboardPage, ClearUnpaidTable)
{
    DashboardFixture f;
    // The space in the id is deliberate: it shows whether the id is encoded when it becomes part
    // of the URL.
    const QJsonArray tables{QJsonObject{{"id", "tab 7"}, {"label", "Table 7"}, {"payment_status", "unpaid"},
                                        {"attendant_name", "Neema"}, {"balance", 4500}}};
    // The unpaid total is 0 although a table with 4500 is listed, so the card must appear because
    // of the list and not the total.
    f.open(figures({{"outstanding_table_unpaid", 0}, {"outstanding_table_unpaid_orders", tables}}));
    ASSERT_TRUE(f.shows("unpaidTablesCard"));
    EXPECT_TRUE(f.textOf("unpaidTablesSubtitle").startsWith("Decide below"));
    const RecordTile tile = tileOf(f, "unpaidTablesList", 0);
    EXPECT_EQ(tile.title, "Table 7");
    EXPECT_EQ(tile.subtitle, "Unpaid · Waiter: Neema");
    EXPECT_EQ(tile.trailing, "4,500");
    EXPECT_EQ(tile.button.label, "Clear unpaid");
    const QString path = QStringLiteral("/api/v1/service-tabs/tab 7/clear-unpaid");

    // A refusal shows the server's reason and changes nothing.
    f.http().on("POST", path, FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner may clear a table"}}));
    int loads = f.dashboardLoads();
    // The reply is prepared before the click, because the confirmation is asked during it.
    f.dialogs->answerConfirm(true);
    clickTileButton(f, "unpaidTablesList", 0);
    EXPECT_EQ(f.dialogs->lastConfirm.title, "Clear unpaid balance?");
    EXPECT_EQ(f.dialogs->lastConfirm.message, "Clear 4,500 for Table 7? Use this when the customer did not pay. The order will be locked.");
    EXPECT_EQ(f.snackText(), "Only the owner may clear a table");
    EXPECT_EQ(f.dashboardLoads(), loads);

    // Held for the owner's approval: the notice, never "cleared".
    const QJsonObject held{{"pending_approval", true}};
    f.http().on("POST", path, FakeAnswer::json(202, held));
    // Removes the earlier message, so the next check cannot be met by a text left over from the
    // previous attempt.
    f.snackBars->clear();
    f.dialogs->answerConfirm(true);
    clickTileButton(f, "unpaidTablesList", 0);
    EXPECT_EQ(f.snackText(), heldForApprovalNotice(202, held).value_or("?"));
    EXPECT_EQ(f.dashboardLoads(), loads);

    f.http().on("POST", path, FakeAnswer::json(200, QJsonObject{{"payment_status", "cleared"}}));
    f.snackBars->clear();
    f.dialogs->answerConfirm(true);
    clickTileButton(f, "unpaidTablesList", 0);
    // The id travels as one encoded path segment.
    EXPECT_TRUE(f.http().requestsTo("POST", path).back().url.endsWith("/api/v1/service-tabs/tab%207/clear-unpaid"));
    EXPECT_EQ(bodyOf(f.http().requestsTo("POST", path).back()),
              (QJsonObject{{"note", "Owner cleared unpaid table balance from Dashboard"}}));
    EXPECT_EQ(f.snackText(), "Unpaid balance cleared");
    // The count was taken before the first attempt, so one more load means that neither the
    // refusal nor the held request caused a reload.
    EXPECT_EQ(f.dashboardLoads(), loads + 1);
}

TEST(DashboardPage, CardsOpenTheirMenusAndTheSupportCardCountsReplies)
{
    DashboardFixture f;
    auto *context = new ShellContext(&f.window);
    QStringList opened;
    QObject::connect(&context->destinationRequest, &ProviderBase::changed, &f.window, [&] {
        if (const auto label = context->destinationRequest.get())
            opened << *label;
    });
    f.open(figures({{"pending_approvals", 3}}));
    // The order matters: the labels are compared below as one list, in which the products card
    // opens "Revaz" and the approvals card opens "Users".
    for (const char *card : {"metricSales", "metricProfit", "metricNeedRezor", "actionSell", "actionDocuments",
                             "approvalsCard"}) {
        QTest::mouseClick(f.find(QString::fromLatin1(card)), Qt::LeftButton);
        f.settle();
    }
    // A product needing stock: its row, away from its button.
    auto *lowRezor = f.find<RecordTileView>("lowRezorList");
    // Eight pixels in from the row's top left corner hits the row itself. It adds the second
    // "Revaz" at the end of the expected list.
    QTest::mouseClick(lowRezor->viewport(), Qt::LeftButton, {}, lowRezor->visualRect(lowRezor->model()->index(0, 0)).topLeft() + QPoint(8, 8));
    f.settle();
    EXPECT_EQ(opened, (QStringList{"My sales", "Reports", "Revaz", "Sell", "Documents", "Users", "Revaz"}));
    EXPECT_EQ(f.textOf("approvalsText"), "3 approvals waiting");

    // 100 is the first count above what the badge writes out, so it shows "99+". At 0 the badge
    // disappears instead of showing a zero.
    f.state().supportUnreadCountProvider.set(100);
    f.settle();
    EXPECT_TRUE(f.shows("actionSupportBadge"));
    EXPECT_EQ(f.textOf("actionSupportBadge"), "99+");
    f.state().supportUnreadCountProvider.set(0);
    f.settle();
    EXPECT_FALSE(f.shows("actionSupportBadge"));
}

// A cashier's shell has Sell and My sales only: the dashboard offers no card
// for a menu the member cannot open, and a figure whose menu is missing
// opens nothing.
TEST(DashboardPage, OnlyTheMembersMenusAreOffered)
{
    DashboardFixture f;
    auto *context = new ShellContext(&f.window);
    // Set before the page opens, so the first layout already follows the member's menus.
    context->menuLabels.set(QStringList{"Home", "Sell", "My sales", "More"});
    QStringList opened;
    QObject::connect(&context->destinationRequest, &ProviderBase::changed, &f.window, [&] {
        if (const auto label = context->destinationRequest.get())
            opened << *label;
    });
    // Money is owed: the debts show, but the debts menu is not the cashier's.
    f.http().on("GET", kDebts,
                FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{}},
                                                  {"debts", QJsonArray{QJsonObject{{"id", "d1"},
                                                                                   {"customer_name", "Amina"},
                                                                                   {"balance", 100},
                                                                                   {"status", "partial"}}}}}));
    f.open(figures({{"outstanding_customer_debt", 100}}));
    EXPECT_TRUE(f.shows("debtsSection"));
    EXPECT_FALSE(f.shows("seeAllDebts")) << "See all would open nothing";
    for (const char *card : {"actionSell", "actionSupport"})
        EXPECT_TRUE(f.shows(card)) << card;
    for (const char *card : {"actionProducts", "actionAddRezor", "actionPurchases", "actionExpenses", "actionReports",
                             "actionDocuments"})
        EXPECT_FALSE(f.shows(card)) << card;
    // Sales has its menu here, while profit and expenses do not. All three cards stay on the page
    // as figures, but only the first may record a request.
    for (const char *card : {"metricSales", "metricProfit", "metricExpenses"}) {
        QTest::mouseClick(f.find(QString::fromLatin1(card)), Qt::LeftButton);
        f.settle();
    }
    EXPECT_EQ(opened, QStringList{"My sales"});

    // A menu given later shows its card.
    context->menuLabels.set(QStringList{"Home", "Sell", "My sales", "Reports", "Customer debts", "More"});
    f.settle();
    EXPECT_TRUE(f.shows("actionReports"));
    EXPECT_FALSE(f.shows("actionDocuments"));
    EXPECT_TRUE(f.shows("seeAllDebts"));
}

TEST(DashboardPage, PeriodChipsAndTheCustomRangeReload)
{
    DashboardFixture f;
    f.open();
    f.click("periodChip_week");
    EXPECT_EQ(f.page->period(), "week");
    // The first query pair is the period, so its second half is the value sent.
    EXPECT_EQ(requestQuery(f.http().requestsTo("GET", kDashboard).back()).at(0).second, "week");
    EXPECT_EQ(f.textOf("actionSellDetail"), "Week: 1,000");

    // The same chip again changes nothing.
    const int loads = f.dashboardLoads();
    f.click("periodChip_week");
    EXPECT_EQ(f.dashboardLoads(), loads);

    // A cancelled range changes nothing; a chosen one is sent with its dates.
    f.click("periodCustomChip");
    EXPECT_EQ(f.page->period(), "week");
    f.dialogs->answerDateRange(DateRange{QDate(2024, 3, 1), QDate(2024, 3, 4)});
    f.click("periodCustomChip");
    EXPECT_EQ(f.dialogs->lastDateRange.firstDate, QDate(2020, 1, 1));
    EXPECT_EQ(f.page->period(), "custom");
    const QueryParams query = requestQuery(f.http().requestsTo("GET", kDashboard).back());
    // Guards the indexing below: a custom period sends four pairs, with the start date third and
    // the end date last.
    ASSERT_EQ(query.size(), 4u);
    EXPECT_EQ(query[2].second, "2024-03-01");
    EXPECT_EQ(query[3].second, "2024-03-04");
    EXPECT_EQ(f.textOf("actionSellDetail"), "Custom: 1,000");
}
