// The customer debts page on the scripted transport: the status chips and
// the overdue rule across a daylight-saving change, the payment range, held
// answers, payments kept on the device (queued, or written into a sale that
// still waits in the queue) and follow-ups.

#include "features/debts/CustomerDebtsScreen.h"
#include "features/debts/DebtRules.h"

#include "support/TimeZone.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QPushButton>
#include <QTimeZone>

#include <ctime>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kDebts = QStringLiteral("/api/v1/debts");

// A debt as the server lists it, with a fixed original amount of 50000: a balance of 20000 gives
// 30000 paid. The status is taken as given and not matched to the balance, so that tests can
// combine the two freely.
QJsonObject debt(const QString &id, const QString &customer, double balance, const QString &status, const QString &due)
{
    return QJsonObject{{"id", id},          {"customer_name", customer}, {"original_amount", 50000},
                       {"amount_paid", 50000 - balance}, {"balance", balance}, {"status", status},
                       {"due_date", due}};
}

// Shows the customer debts page over a scripted list and drives its payment dialog. Tests that
// pass a time need it in force from the first load on, since what is overdue depends on today.
struct DebtsFixture {
    explicit DebtsFixture(const QJsonArray &debts, const QDateTime &now = QDateTime())
    {
        // Set before the page is made. Without a time given, the fixture's clock stays as it is.
        if (now.isValid())
            f.clock().setNow(now);
        f.http().on("GET", kDebts, FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject()}, {"debts", debts}}));
        page = f.show(new CustomerDebtsScreen(f.state()));
        f.settle();
    }

    // A payment belongs to the selected debt, so the debt is selected before the button is
    // pressed. Returns the dialog that the page then has open.
    AppForm *openPayment(const QString &id)
    {
        page->selectDebt(id);
        f.click("debtAddPaymentButton");
        return page->openDialog();
    }

    // Enters a payment and confirms it, typing the note only if one is given. An answer scripted
    // with a delay is still to come when this returns, which lets a test close the page in
    // between.
    void pay(const QString &id, const QString &amount, const QString &note = QString())
    {
        AppForm *form = openPayment(id);
        // This leaves the helper, not the test, so the checks after a failed pay() still run.
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->findChild<QLineEdit *>("debtPaymentAmountField"), amount);
        if (!note.isEmpty())
            QTest::keyClicks(form->findChild<QLineEdit *>("debtPaymentNoteField"), note);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }

    // Filters by type but not by business, so a row kept under the wrong business is found as well
    // and its businessId can be checked.
    std::vector<SyncQueueData> queued(const QString &type)
    {
        return f.state().database().syncQueue.select(Condition::equals("entity_type", type));
    }

    // Lists what the page shows under the chosen chip, in the page's order, so a comparison checks
    // the filter and the order together.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const QJsonObject &d : page->debts())
            ids << valueText(d.value("id"));
        return ids;
    }

    // The page is held by a plain pointer beside it. One test deletes the page and from then on
    // works through f and queued().
    ScreenFixture f;
    CustomerDebtsScreen *page = nullptr;
};

QJsonObject payloadOf(const SyncQueueData &row)
{
    return QJsonDocument::fromJson(row.payloadJson.toUtf8()).object();
}

} // namespace

// Just after midnight on the days the clocks change, "yesterday" and "today"
// are calendar days of the zone, not 24 hours back.
TEST(CustomerDebtsScreen, StatusChipsAndOverdueAcrossADaylightSavingChange)
{
    // Set before the fixture and kept for the whole test, because the page works out today from
    // the local zone.
    const ScopedTimeZone zone("Europe/London");
    const QTimeZone london("Europe/London");
    // On a machine without data for this zone the test stops here, instead of failing later with
    // puzzling dates.
    ASSERT_TRUE(london.isValid());
    // 29 March 2026 lasts 23 hours in London and 25 October lasts 25. The first two rows are on
    // either side of the same jump, so the same two dates must come out at 00:30 and at 23:30.
    const struct {
        const char *what;
        QDateTime now;
        const char *yesterday;
        const char *today;
    } days[] = {
        {"spring forward", QDateTime(QDate(2026, 3, 29), QTime(0, 30), london), "2026-03-28", "2026-03-29"},
        {"after the jump", QDateTime(QDate(2026, 3, 29), QTime(23, 30), london), "2026-03-28", "2026-03-29"},
        {"fall back", QDateTime(QDate(2026, 10, 25), QTime(0, 30), london), "2026-10-24", "2026-10-25"},
    };
    // "late" is overdue by its date and "same_name" by its status, although it is due today. The
    // open chip includes both, hence three debts. Customers are counted by name: the two overdue
    // debts share one name, so that line says 1 customer and 2 overdue. The summary follows the
    // chip, which is why the paid list reads 0 and 0.
    const struct {
        const char *chip;
        QStringList ids;
        const char *summaryLine;
    } chips[] = {
        {"statusChip_open", {"late", "due_today", "same_name"}, "2 customers owing • 2 overdue"},
        {"statusChip_overdue", {"late", "same_name"}, "1 customers owing • 2 overdue"},
        {"statusChip_paid", {"settled"}, "0 customers owing • 0 overdue"},
        {"statusChip_all", {"late", "due_today", "same_name", "settled"}, "2 customers owing • 2 overdue"},
    };
    for (const auto &day : days) {
        // The dates come from the row of the outer table, so the same four debts keep their
        // meaning on each of the three days.
        const QJsonArray debts{debt("late", "Amina", 20000, "unpaid", day.yesterday),
                               debt("due_today", "Baraka", 10000, "unpaid", day.today),
                               debt("same_name", "Amina", 5000, "overdue", day.today),
                               debt("settled", "Chausiku", 0, "paid", day.yesterday)};
        DebtsFixture d(debts, day.now);
        // The chips are pressed one after another on the same page, so each filter must replace
        // the one before and not narrow it further.
        for (const auto &c : chips) {
            d.f.click(c.chip);
            EXPECT_EQ(d.shownIds(), c.ids) << day.what << " " << c.chip;
            EXPECT_EQ(d.f.textOf("debtsSummaryLine"), QString::fromUtf8(c.summaryLine)) << day.what << " " << c.chip;
        }
        // Counted as overdue and shown overdue; still open for payments.
        d.f.click("statusChip_overdue");
        d.page->selectDebt("late");
        EXPECT_EQ(d.f.textOf("debtStatusChip"), "OVERDUE") << day.what;
        EXPECT_TRUE(d.f.shows("debtAddPaymentButton")) << day.what;
        d.f.click("statusChip_open");
        // A debt due today is not late until the day is over, so it keeps the ordinary label.
        d.page->selectDebt("due_today");
        EXPECT_EQ(d.f.textOf("debtStatusChip"), "NOT PAID") << day.what;
    }
}

// A debt paid in part after its date: the card tells what was owed at
// first (balance + paid when the answer leaves it out) and that it is late.
TEST(CustomerDebtsScreen, APartPaidDebtShowsItsFirstAmountAndStaysOverdue)
{
    // Leaves out original_amount, which makes the card add up 15000 + 5000 = 20000. The due date
    // lies a week before the clock's 15 December.
    const QJsonObject partPaid{{"id", "d1"},       {"customer_name", "Amina"}, {"amount_paid", 5000},
                               {"balance", 15000}, {"status", "partial"},      {"due_date", "2025-12-08"}};
    DebtsFixture d(QJsonArray{partPaid}, QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    // Set while the page is already showing; settling lets the amounts be written anew with the
    // currency.
    d.f.state().currencyProvider.setForBusiness("TZS", "b1");
    d.f.settle();
    d.page->selectDebt("d1");
    EXPECT_EQ(d.f.textOf("debtOriginalAmount"), "TZS 20,000");
    EXPECT_EQ(d.f.textOf("debtPaidSoFar"), "TZS 5,000");
    EXPECT_EQ(d.f.textOf("debtStillOwed"), "TZS 15,000");
    EXPECT_EQ(d.f.textOf("debtStatusChip"), "OVERDUE");
    EXPECT_EQ(d.f.textOf("debtsSummaryLine"), "1 customers owing \u2022 1 overdue");
}

// What the server sends is shown finitely: figures that are no
// numbers read 0, a name of 200,000 characters is cut before it is laid out
// (its text in the tooltip), in the list, the card and the activity card.
TEST(CustomerDebtsScreen, NoNumbersAndEndlessNamesShowFinitely)
{
    const QString endless(200000, QChar('A'));
    // Uses the plain fixture because the activity report needs an answer of its own, and it has to
    // be scripted before the page loads.
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    f.http().on("GET", "/api/v1/reports/my-activity",
                FakeAnswer::json(200, QJsonObject{{"user_name", endless},
                                                  {"start_date", "2025-12-15"},
                                                  {"end_date", "2025-12-15"},
                                                  {"summary", QJsonObject{{"total", "Infinity"}, {"count", "NaN"}}}}));
    // The balance is the one readable amount. The paid figure reads 0, and the unreadable original
    // is replaced by balance plus paid, 5000 + 0.
    const QJsonObject odd{{"id", "d1"},          {"customer_name", endless}, {"customer_phone", endless},
                          {"balance", 5000},     {"amount_paid", "Infinity"}, {"original_amount", "-Infinity"},
                          {"status", "unpaid"},  {"due_date", "2030-01-01"}, {"notes", endless}};
    // The count in the summary is a finite number but an absurd one. The line on the page still
    // says 1 customer, as the list has it.
    f.http().on("GET", kDebts,
                FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{{"customers_owing", 1e308}}}, {"debts", QJsonArray{odd}}}));
    auto *page = f.show(new CustomerDebtsScreen(f.state()));
    f.settle();
    page->selectDebt("d1");
    f.settle();
    // Odd values must not turn the page into an error view: the debt stays listed and can be
    // selected.
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    // Figures no business has read as missing.
    EXPECT_EQ(f.textOf("myActivityCount"), "— customer payments collected");
    EXPECT_EQ(f.textOf("myActivityHeadline"), "—");
    EXPECT_LT(f.textOf("myActivitySubtitle").size(), 300);
    // The limit of 160 includes the ellipsis at the end. The tooltip has a larger limit, 2000, so
    // even there the text is cut.
    EXPECT_EQ(f.textOf("debtCustomerName").size(), 160);
    EXPECT_TRUE(f.textOf("debtCustomerName").endsWith(QChar(0x2026)));
    EXPECT_EQ(f.find<QLabel>("debtCustomerName")->toolTip().size(), 2000);
    EXPECT_LT(f.textOf("debtNote").size(), 700);
    EXPECT_EQ(f.textOf("debtStillOwed"), "TZS 5,000");
    EXPECT_EQ(f.textOf("debtPaidSoFar"), "TZS 0");
    // Equal to the balance, because the amount paid counts as 0 in the sum that replaces the
    // unreadable original.
    EXPECT_EQ(f.textOf("debtOriginalAmount"), "TZS 5,000");
    EXPECT_EQ(f.textOf("debtsOutstanding"), "TZS 5,000");
    EXPECT_EQ(f.textOf("debtsSummaryLine"), "1 customers owing \u2022 0 overdue");
    ASSERT_EQ(page->debts().size(), 1);
}

// The look of a debt follows what is owed and when, after every payment.
TEST(DebtRules, LookFollowsTheBalanceTheStatusAndTheDate)
{
    // A fixed day, a week after the earliest due date and eleven days before the latest of the
    // cases that are still owed on a later year's date or this month's end.
    const QDate today(2025, 12, 15);
    struct Case {
        const char *status;
        double balance;
        const char *due;
        DebtLook look;
    };
    // The rows show which rule wins. Nothing owed comes first, so a balance of 0.004, which is no
    // whole cent, is Paid even with the status "overdue". Next comes the server's "overdue", which
    // holds although the date is still ahead. Last comes the date, which must lie before today:
    // the 14th is late, the 15th is not.
    const Case cases[] = {
        {"unpaid", 20000, "2025-12-20", DebtLook::Open},
        {"partial", 15000, "2025-12-15", DebtLook::Open},    // due today: not late yet
        {"partial", 15000, "2025-12-08", DebtLook::Overdue}, // paid in part, past its date
        {"unpaid", 20000, "2025-12-14", DebtLook::Overdue},
        {"overdue", 100, "2026-01-01", DebtLook::Overdue},   // the server says so
        {"partial", 0, "2025-12-08", DebtLook::Paid},        // the last payment settled it
        {"paid", 0, "2025-12-08", DebtLook::Paid},
        {"overdue", 0.004, "2025-12-08", DebtLook::Paid},    // less than a cent is nothing owed
    };
    for (const Case &c : cases) {
        const QJsonObject debt{{"status", c.status}, {"balance", c.balance}, {"due_date", c.due}};
        EXPECT_EQ(debtLook(debt, today), c.look) << c.status << " " << c.balance << " " << c.due;
    }
    // A readable original wins even where balance and paid add up to 2. Otherwise the two are
    // added, and amounts sent as text count as well: "15,000" and "5000" give 20000. A missing
    // paid amount counts as 0, which leaves 700.
    const struct {
        QJsonObject debt;
        double original;
    } originals[] = {
        {QJsonObject{{"original_amount", 20000}, {"balance", 1}, {"amount_paid", 1}}, 20000},
        {QJsonObject{{"balance", 15000}, {"amount_paid", 5000}}, 20000},
        {QJsonObject{{"original_amount", QJsonValue()}, {"balance", "15,000"}, {"amount_paid", "5000"}}, 20000},
        {QJsonObject{{"original_amount", "n/a"}, {"balance", 700}}, 700},
    };
    for (const auto &o : originals)
        EXPECT_EQ(debtOriginalAmount(o.debt), o.original);
}

// Tries both sides of the allowed range, then pays exactly the balance and gets an answer that
// holds the payment for approval.
TEST(CustomerDebtsScreen, PaymentRangeAndHeldAnswer)
{
    DebtsFixture d(QJsonArray{debt("d1", "Amina", 50000, "partial", "2030-01-01")});
    const QString path = kDebts + "/d1/payments";
    // One cent above the balance and nothing at all: the nearest refused amount above, and the
    // plainest one below.
    for (const char *refused : {"50000.01", "0"}) {
        AppForm *form = d.openPayment("d1");
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->findChild<QLineEdit *>("debtPaymentAmountField"), refused);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        d.f.settle();
        // A refused amount keeps the form open with the error at its field, and no request is
        // made.
        EXPECT_TRUE(form->isVisible()) << refused;
        EXPECT_EQ(form->field("debtPaymentAmountField")->error(), "Enter an amount between 1 and 50,000.") << refused;
        EXPECT_TRUE(d.f.http().requestsTo("POST", path).empty()) << refused;
        // Closes the form, so that the next openPayment() does not find this one still open.
        form->reject();
        d.f.settle();
    }

    d.f.http().on("POST", path, FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Waiting for the owner"}}));
    // Counted before the payment, so the comparison below shows whether the page loaded the list
    // again because of it.
    const std::size_t loadsBefore = d.f.http().requestsTo("GET", kDebts).size();
    // The upper end belongs to the range: the whole balance may be paid at once.
    d.pay("d1", "50000");
    const auto posts = d.f.http().requestsTo("POST", path);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject sent = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_DOUBLE_EQ(sent.value("amount").toDouble(), 50000);
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    // The message comes from the server's answer. The held payment is with the server already, so
    // nothing goes into the queue.
    EXPECT_EQ(d.f.snackText(), "Waiting for the owner");
    EXPECT_EQ(d.f.http().requestsTo("GET", kDebts).size(), loadsBefore); // not reloaded
    EXPECT_TRUE(d.queued("debt_payment").empty());
}

// Two payments on one debt stay two operations, while the device's copy of the debt takes in both.
TEST(CustomerDebtsScreen, OfflinePaymentsOnAServerDebtAreQueuedOneEach)
{
    DebtsFixture d(QJsonArray{debt("d1", "Amina", 50000, "unpaid", "2030-01-01")});
    d.f.http().on("POST", kDebts + "/d1/payments", FakeAnswer::fail(FakeFailure::refused));
    // The list cannot be loaded again either, so the second payment works on the debt that the
    // page already has.
    d.f.http().on("GET", kDebts, FakeAnswer::fail(FakeFailure::refused));
    d.pay("d1", "20000");
    d.pay("d1", "5000", "M-Pesa ref 42");

    const std::vector<SyncQueueData> ops = d.queued("debt_payment");
    ASSERT_EQ(ops.size(), 2u);
    // The payload keeps an empty note as it was entered; the default wording appears only in the
    // history of the local copy.
    EXPECT_EQ(payloadOf(ops[0]), (QJsonObject{{"debt_id", "d1"}, {"amount", 20000}, {"note", ""}}));
    EXPECT_EQ(payloadOf(ops[1]), (QJsonObject{{"debt_id", "d1"}, {"amount", 5000}, {"note", "M-Pesa ref 42"}}));
    // Each payment has an id of its own. Under the debt's id the two could not be told apart.
    EXPECT_NE(ops[0].entityId, ops[1].entityId);
    EXPECT_EQ(ops[0].baseVersion, 2);

    // The device's copy carries both payments and their history.
    d.page->selectDebt("d1");
    const QJsonObject shown = d.page->selectedDebt();
    // 50000 less 20000 and 5000. The second payment was taken from the balance that the first one
    // left, not from the server's figure.
    EXPECT_DOUBLE_EQ(shown.value("balance").toDouble(), 25000);
    EXPECT_EQ(shown.value("status"), QJsonValue("partial"));
    EXPECT_TRUE(shown.value("pending_offline").toBool());
    const QJsonArray history = shown.value("activities").toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].toObject().value("note"), QJsonValue("Customer payment received"));
    EXPECT_EQ(history[1].toObject().value("note"), QJsonValue("M-Pesa ref 42"));
    // "partial" has no label of its own here: a debt that is not late and still owes something
    // reads NOT PAID.
    EXPECT_EQ(d.f.textOf("debtStatusChip"), "NOT PAID");
}

// A confirmed payment is kept once, under the business it was made in, when
// its page closes or another business opens before the server's answer.
TEST(CustomerDebtsScreen, APaymentOutlivesItsPage)
{
    // The page goes away in two ways, and the payment must be kept in the same way in both.
    for (const bool switchBusiness : {false, true}) {
        SCOPED_TRACE(switchBusiness ? "business switched" : "page closed");
        DebtsFixture d(QJsonArray{debt("d1", "Amina", 50000, "unpaid", "2030-01-01")});
        // The server does answer, but with 503 after 500 ms, and the payment is kept on the device
        // as it would be without an answer.
        d.f.http().on("POST", kDebts + "/d1/payments", FakeAnswer::json(503, QJsonObject()).after(500));
        d.pay("d1", "20000");
        // This happens while the request is on its way, since the clock has not moved since the
        // confirmation.
        if (switchBusiness)
            d.f.signIn("b2");
        else
            delete d.page;
        // Goes well past the 500 ms, so a second attempt made soon after the 503 would show in the
        // request count below.
        d.f.advance(12000);

        const std::vector<SyncQueueData> ops = d.queued("debt_payment");
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].businessId, "b1");
        EXPECT_EQ(payloadOf(ops[0]), (QJsonObject{{"debt_id", "d1"}, {"amount", 20000}, {"note", ""}}));
        // Read under b1 in both rounds: the record must not move to the business opened since. Its
        // balance is 50000 less 20000.
        const QList<QJsonObject> local = d.f.state().database().localRecordsFor("b1", "customer_debt");
        ASSERT_EQ(local.size(), 1);
        EXPECT_DOUBLE_EQ(local[0].value("balance").toDouble(), 30000);
        EXPECT_EQ(d.f.http().requestsTo("POST", kDebts + "/d1/payments").size(), 1u);
    }
}

// A debt from a sale that the server does not know yet cannot be paid there. A sale still pending
// takes the payment into its own amount; one that was taken by a push or is held must stay as it
// is, and the payment becomes an operation of its own.
TEST(CustomerDebtsScreen, PaymentOnTheDebtOfAQueuedSaleRewritesThatSale)
{
    // A credit sale made on this device: its queue row, debt and document.
    const QJsonObject salePayload{{"payment_method", "credit"}, {"amount_paid", 4000}, {"customer_id", "c_amina"},
                                  {"items", QJsonArray{QJsonObject{{"product_id", "p1"}, {"quantity", 1}}}}};
    struct Case {
        const char *what;
        const char *saleStatus;
        bool rewrites;
        bool held; // the server holds the sale for the owner's approval: the payment waits with it
    } cases[] = {{"still pending", "pending", true, false},
                 {"taken by a push", "failed", false, false},
                 {"held for the owner's approval", "pending_approval", false, true}};
    for (const Case &c : cases) {
        // The braces are needed: with round brackets this line would declare a function. The empty
        // list means that the one debt shown comes from this device.
        DebtsFixture d{QJsonArray()};
        AppDatabase &db = d.f.state().database();
        const QString opId = db.enqueue("create", "b1", "S1", "sale", salePayload, 0);
        SyncQueueCompanion status;
        // Puts the row straight into the state under test, with no push having to run.
        status.status = QString::fromLatin1(c.saleStatus);
        db.syncQueue.update(status, Condition::equals("operation_id", opId));
        // The debt has the id of the sale, S1, which links a payment on it to the queue row. Its
        // amounts agree with the payload: 4000 paid and 6000 owed of 10000.
        QJsonObject saleDebt{{"id", "S1"}, {"customer_name", "Amina"}, {"original_amount", 10000}, {"amount_paid", 4000},
                             {"balance", 6000}, {"status", "partial"}, {"due_date", "2030-01-01"}, {"pending_offline", true}};
        db.saveLocalRecord("b1", "S1", "customer_debt", saleDebt);
        db.saveLocalRecord("b1", "doc_S1", "document",
                           QJsonObject{{"id", "doc_S1"}, {"total", 10000}, {"amount_paid", 4000}, {"balance_due", 6000},
                                       {"status", "unpaid"}, {"document_type", "invoice"}});
        d.f.http().clearRequests();
        // The rows were written behind the back of a page already showing, so it has to load them
        // before the debt can be selected.
        d.page->reload();
        d.f.settle();
        // The debt of a held sale says that it waits for the owner.
        QStringList lines;
        for (const TileLine &line : tileOf(d.f, "debtList", 0).lines)
            lines << line.text;
        EXPECT_EQ(lines.contains("Waiting for the owner to approve the sale"), c.held)
            << c.what << ": " << lines.join(" | ").toStdString();

        // Pays all that is left, so the local debt must end as paid in each of the three cases.
        d.pay("S1", "6000");
        // Never sent to the server by the device's id, even while online.
        EXPECT_TRUE(d.f.http().requestsTo("POST", kDebts + "/S1/payments").empty()) << c.what;
        const QJsonObject sale = payloadOf(*db.syncQueue.selectFirst(Condition::equals("operation_id", opId)));
        const std::vector<SyncQueueData> payments = d.queued("debt_payment");
        if (c.rewrites) {
            // 4000 from the sale plus 6000 now. The items and the number of keys are compared too,
            // so the rewrite may change this one figure and add nothing.
            EXPECT_EQ(sale.value("amount_paid").toDouble(), 10000) << c.what;
            EXPECT_EQ(sale.value("items"), salePayload.value("items")) << c.what;
            EXPECT_EQ(sale.size(), salePayload.size()) << c.what;
            EXPECT_TRUE(payments.empty()) << c.what;
            // The sale's document is brought along, or it would go on showing 6000 due for a debt
            // that is settled.
            const QJsonObject document = db.localRecordsFor("b1", "document").first();
            EXPECT_EQ(document.value("amount_paid").toDouble(), 10000) << c.what;
            EXPECT_EQ(document.value("balance_due").toDouble(), 0) << c.what;
            EXPECT_EQ(document.value("status"), QJsonValue("paid")) << c.what;
        } else {
            // The payload must stay exactly as it was, and the payment names the debt by the
            // device's id, S1.
            EXPECT_EQ(sale, salePayload) << c.what;
            ASSERT_EQ(payments.size(), 1u) << c.what;
            EXPECT_EQ(payloadOf(payments[0]).value("debt_id"), QJsonValue("S1")) << c.what;
            const std::vector<AppDatabase::WaitingBehind> waiting = db.waitingBehindFor("b1");
            // Only the payment of the held sale is listed as waiting behind another operation;
            // after the "failed" sale it is queued without such a link.
            EXPECT_EQ(waiting.size(), c.held ? 1u : 0u) << c.what;
            // EXPECT does not stop the test, so an empty list must be ruled out before front() is
            // read.
            if (c.held && !waiting.empty()) {
                EXPECT_EQ(waiting.front().leader, opId) << c.what;
            }
        }
        // The customer's debt looks the same on the device whichever way the payment took.
        const QJsonObject local = db.localRecordsFor("b1", "customer_debt").first();
        EXPECT_EQ(local.value("status"), QJsonValue("paid")) << c.what;
        EXPECT_EQ(local.value("balance").toDouble(), 0) << c.what;
    }
}

// A note of one letter closes the dialog and sends nothing. A real note is sent, and the failing
// answer keeps the dialog open.
TEST(CustomerDebtsScreen, FollowUps)
{
    DebtsFixture d(QJsonArray{debt("d1", "Amina", 5000, "unpaid", "2030-01-01")});
    const QString path = kDebts + "/d1/follow-ups";
    d.f.http().on("POST", path, FakeAnswer::json(500, QJsonObject{{"detail", "Follow-ups are paused"}}));
    d.page->selectDebt("d1");
    const struct {
        const char *note;
        std::size_t sent;
        const char *error;
    } cases[] = {{"k", 0, ""}, {"Called; pays Friday", 1, "Follow-ups are paused"}};
    for (const auto &c : cases) {
        d.f.click("debtFollowUpButton");
        AppForm *form = d.page->openDialog();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->findChild<QLineEdit *>("debtFollowUpNoteField"), c.note);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        d.f.settle();
        EXPECT_EQ(d.f.http().requestsTo("POST", path).size(), c.sent) << c.note;
        if (c.sent) {
            // It must be the same dialog, still holding the note, with the server's own reason as
            // its error.
            ASSERT_EQ(d.page->openDialog(), form);
            EXPECT_EQ(form->formError(), c.error);
            const QJsonObject body = QJsonDocument::fromJson(d.f.http().requestsTo("POST", path)[0].body).object();
            // No date was chosen, and the body says so with null.
            EXPECT_TRUE(body.value("next_due_date").isNull());
            form->reject();
            d.f.settle();
        } else {
            EXPECT_EQ(d.page->openDialog(), nullptr) << c.note;
        }
    }
}

// Amounts are compared in whole cents. 0.1 + 0.2 is slightly more than 0.3 as a double, yet both
// are 30 cents and the payment is accepted, while one real cent too many is refused.
TEST(DebtRules, PaymentRangeInCents)
{
    const struct {
        double amount;
        double balance;
        bool accepted;
    } cases[] = {{50000, 50000, true}, {50000.01, 50000, false}, {0, 50000, false},
                 {-5, 50000, false}, {0.01, 0.01, true}, {0.1 + 0.2, 0.3, true}};
    for (const auto &c : cases)
        EXPECT_EQ(debtPaymentAccepted(c.amount, c.balance), c.accepted) << c.amount << " of " << c.balance;
}

// Works out the device's copy of a debt after a payment, including amounts sent as text or
// missing.
TEST(DebtRules, OfflinePaymentAmounts)
{
    const QDateTime now(QDate(2026, 5, 1), QTime(8, 0), QTimeZone::utc());
    // In the third case the original is 3000 + 1000 = 4000. Paying 500 makes 1500 paid and 2500
    // owed. In the last one "n/a" is replaced by 300 + 0, so paying 300 settles the debt.
    const struct {
        const char *what;
        QJsonObject debt;
        double amount;
        double paid, balance;
        const char *status;
    } cases[] = {
        {"partial", QJsonObject{{"original_amount", "10000"}, {"amount_paid", 4000}, {"balance", 6000}}, 1000, 5000, 5000, "partial"},
        {"settles", QJsonObject{{"original_amount", 10000}, {"amount_paid", 4000}, {"balance", 6000}}, 6000, 10000, 0, "paid"},
        {"no original: balance plus paid", QJsonObject{{"amount_paid", 1000}, {"balance", 3000}}, 500, 1500, 2500, "partial"},
        {"unreadable original", QJsonObject{{"original_amount", "n/a"}, {"amount_paid", 0}, {"balance", 300}}, 300, 300, 0, "paid"},
    };
    for (const auto &c : cases) {
        // The note is two spaces, which counts as none, so the history gets the default wording.
        const QJsonObject after = debtAfterOfflinePayment(c.debt, c.amount, "  ", now);
        EXPECT_DOUBLE_EQ(after.value("amount_paid").toDouble(), c.paid) << c.what;
        EXPECT_DOUBLE_EQ(after.value("balance").toDouble(), c.balance) << c.what;
        EXPECT_EQ(after.value("status"), QJsonValue(c.status)) << c.what;
        // The new payment is the last entry of the history. Its time is the one passed in, written
        // in UTC with milliseconds.
        const QJsonObject row = after.value("activities").toArray().last().toObject();
        EXPECT_EQ(row.value("note"), QJsonValue("Customer payment received")) << c.what;
        EXPECT_EQ(row.value("type"), QJsonValue("payment")) << c.what;
        EXPECT_EQ(row.value("created_at"), QJsonValue("2026-05-01T08:00:00.000Z")) << c.what;
    }
}
