// The expenses page on the scripted transport: the period list and its
// total, properties of hotels and rental houses, recording online, held and
// offline, edits and deletes.

#include "features/expenses/ExpensesScreen.h"

#include "core/Json.h"
#include "core/Money.h"
#include "database/AppDatabase.h"
#include "net/ApiTypes.h"
#include "support/ScreenFixture.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kReceiveTimeoutMs = 12000;

const QString kExpenses = QStringLiteral("/api/v1/expenses");
const QString kProperties = QStringLiteral("/api/v1/accommodation/properties");

// The stamps sit on both sides of local midnight: ex_2 at 22:10 UTC on 5 March already counts as 6
// March, while ex_3 at 20:45 UTC is still the day before. Moving either stamp, or the fixture's
// clock, changes which rows the tests below find under today. ex_2 also carries an amount that is
// not a number, and ex_3 has neither a description nor a property_id key, so the page must read
// rows with such gaps.
QJsonArray expenseRows()
{
    return QJsonArray{
        QJsonObject{{"id", "ex_1"}, {"category", "Rent"}, {"description", ""}, {"amount", 50000}, {"property_id", QJsonValue::Null},
                    {"created_at", "2024-03-06T06:00:00Z"}},
        QJsonObject{{"id", "ex_2"}, {"category", "Fuel"}, {"description", "Generator"}, {"amount", "n/a"},
                    {"property_id", "h1"}, {"created_at", "2024-03-05T22:10:00Z"}},
        QJsonObject{{"id", "ex_3"}, {"category", "Old"}, {"amount", 10}, {"created_at", "2024-03-05T20:45:00Z"}},
    };
}

// A body that is empty or not JSON gives an empty object here. Looking up an absent key then
// yields an undefined value, for which isNull() is false, so the null checks on property_id below
// also prove that the key was sent.
QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Brings up the page with its first load behind it. Both GET answers are scripted before show(),
// as the page asks for its data when it opens, and settle() lets those answers arrive. A test that
// scripts the same method and path again replaces the earlier answer for the requests that follow.
struct ExpensesFixture {
    explicit ExpensesFixture(const QString &businessType = QStringLiteral("retail_shop"),
                             const QJsonArray &properties = QJsonArray())
    {
        // The profile has to be in place before the page exists: its business type decides whether
        // properties are requested. The default retail shop asks for none, whereas a hotel or a
        // rental house does.
        f.setProfile(QJsonObject{{"role", "owner"}, {"business_type", businessType}});
        f.http().on("GET", kExpenses, FakeAnswer::json(200, expenseRows()));
        f.http().on("GET", kProperties, FakeAnswer::json(200, properties));
        page = f.show(new ExpensesScreen(f.state()));
        f.settle();
    }
    // Starts an action without waiting for its end. addExpense() is still suspended on its open
    // form when this returns, which is what lets a test fill that form in the next statement.
    void run(QCoro::Task<void> task)
    {
        runAction(page, std::move(task));
        f.settle();
    }
    // Searched afresh at each call, because a form lives no longer than its action. Null means
    // that no form is left in the window, and the second-press test uses this to see that the form
    // closed.
    AppForm *form() { return f.window.findChild<AppForm *>(); }
    // Types an entry and presses confirm. Fields are cleared first, since an edit opens with the
    // row's values and a refused entry keeps what was typed; without that the new text would join
    // the old. Leaving out the description therefore blanks it, even on an edit.
    void fill(const QString &category, const QString &amount, const QString &description = {})
    {
        auto *c = f.find<QLineEdit>("expenseCategory");
        c->clear();
        QTest::keyClicks(c, category);
        auto *d = f.find<QLineEdit>("expenseDescription");
        d->clear();
        QTest::keyClicks(d, description);
        auto *a = f.find<QLineEdit>("expenseAmount");
        a->clear();
        QTest::keyClicks(a, amount);
        f.click("dialogConfirmButton");
    }
    // Counts from the fixture's start, opening load included, so tests compare a number taken
    // before an action with one taken after it.
    std::size_t listLoads() { return f.http().requestsTo("GET", kExpenses).size(); }

    ScreenFixture f;
    // Not owned by the fixture: one test deletes the page and another closes it through the
    // window. After that this pointer must not be followed.
    ExpensesScreen *page = nullptr;
};

} // namespace

TEST(ExpensesScreen, TodaysExpensesAndTheirTotal)
{
    ExpensesFixture e;
    ASSERT_EQ(e.page->periodRows().size(), 2);
    EXPECT_EQ(e.f.textOf("moneyPageHeaderAmount"), "50,000"); // "n/a" counts 0
    EXPECT_EQ(e.f.textOf("moneyPageHeaderCaption"), "2 records");
    EXPECT_TRUE(e.page->properties().isEmpty());
    // The scripted properties answer is an empty array, so an empty list on the page would look
    // the same whether or not it had asked. Counting the requests is what shows that a shop does
    // not ask.
    EXPECT_TRUE(e.f.http().requestsTo("GET", kProperties).empty());
    e.f.click("periodChip_yesterday");
    ASSERT_EQ(e.page->periodRows().size(), 1);
    EXPECT_EQ(e.page->periodRows()[0].value("id").toString(), "ex_3");
}

TEST(ExpensesScreen, ARentalHouseWithOnePropertyStartsOnIt)
{
    ExpensesFixture e(QStringLiteral("rental_property"), QJsonArray{QJsonObject{{"id", 7}, {"name", "Lake house"}}});
    ASSERT_EQ(e.page->properties().size(), 1);
    e.f.http().on("POST", kExpenses, FakeAnswer::json(201, QJsonObject{{"id", "ex_9"}}));
    e.run(e.page->addExpense());
    ASSERT_NE(e.form(), nullptr);
    // The server's id is the number 7, but the picker and the body both hold it as the text "7".
    EXPECT_EQ(e.form()->pickerValue("expenseProperty"), "7");
    e.fill(" Repairs ", "1500", " Roof ");
    const auto posts = e.f.http().requestsTo("POST", kExpenses);
    ASSERT_EQ(posts.size(), 1u);
    // QJsonObject writes its keys in sorted order, so comparing the compact text is stable and
    // fails on an extra key as well as on a missing one. It also pins the trimming of " Repairs "
    // and " Roof " and an amount sent as a number.
    EXPECT_EQ(QJsonDocument(bodyOf(posts[0])).toJson(QJsonDocument::Compact),
              R"({"amount":1500,"category":"Repairs","description":"Roof","property_id":"7"})");
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());

    // "General" ties it to no property.
    e.run(e.page->addExpense());
    // This marker belongs to the picker alone. In the request it has to become a JSON null, or the
    // expense would be tied to a property id that does not exist.
    e.form()->setPickerValue("expenseProperty", "__general__");
    e.fill("Water", "200");
    EXPECT_TRUE(bodyOf(e.f.http().requestsTo("POST", kExpenses).back()).value("property_id").isNull());
}

TEST(ExpensesScreen, ARentalHousesListIsNotHeldByItsPropertiesOnASilentServer)
{
    // The properties were read on an earlier visit; now they are never
    // answered while the list answers at once: the list shows after the
    // moment the kept properties take, and the form keeps offering them.
    ExpensesFixture e(QStringLiteral("rental_property"), QJsonArray{QJsonObject{{"id", 7}, {"name", "Lake house"}}});
    ASSERT_EQ(e.page->properties().size(), 1);
    e.f.closePages();
    // Only the properties answer changes; the list keeps the one scripted by the fixture. From
    // here on the test uses the new page, because e.page was closed above.
    e.f.http().on("GET", kProperties, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *page = e.f.show(new ExpensesScreen(e.f.state()));
    e.f.settle();
    // The wait is far below the 12 s receive time-out, so content after 1.5 s proves that the page
    // did not sit out the silent request before showing its list.
    e.f.advance(1500);
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->periodRows().size(), 2);
    ASSERT_EQ(page->properties().size(), 1);
    EXPECT_EQ(page->properties()[0].value("name").toString(), "Lake house");
}

TEST(ExpensesScreen, OfflineTheExpenseIsListedFirstAndCountsAtOnce)
{
    ExpensesFixture e(QStringLiteral("hotel"), QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Sea view"}},
                                                          QJsonObject{{"id", "h2"}, {"name", "Garden"}}});
    // The reload is refused along with the write, so the total checked below can come from nothing
    // but what the device keeps: 50,000 + 0 from the earlier answer plus 3,000 for the new
    // expense.
    e.f.http().on("POST", kExpenses, FakeAnswer::fail(FakeFailure::refused));
    e.f.http().on("GET", kExpenses, FakeAnswer::fail(FakeFailure::refused));
    e.run(e.page->addExpense());
    EXPECT_EQ(e.form()->pickerValue("expenseProperty"), "__general__"); // several properties
    e.form()->setPickerValue("expenseProperty", "h2");
    e.fill("Laundry", "3000");
    EXPECT_EQ(e.f.snackText(), "Saved on this device. It will go to the server when it answers.");

    ASSERT_FALSE(e.page->periodRows().isEmpty());
    const QJsonObject first = e.page->periodRows().first();
    EXPECT_TRUE(first.value("pending_offline").toBool());
    EXPECT_EQ(first.value("property_name").toString(), "Garden");
    // The server's kept answer of today (50,000) and the new expense.
    EXPECT_EQ(e.f.textOf("moneyPageHeaderAmount"), "53,000");

    // The record and its queue row exist together.
    const QList<QJsonObject> records = e.f.state().database().localRecordsFor("b1", "expense");
    ASSERT_EQ(records.size(), 1);
    const auto queued = e.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "expense");
    // The queue row points to its record by id. This link is what ties the two together once the
    // push has been answered.
    EXPECT_EQ(queued[0].entityId, records[0].value("id").toString());
    EXPECT_EQ(queued[0].baseVersion, 2);
    // The comparison is on the whole object: the queued payload is the request body, without the
    // property_name and pending_offline that the listed record carries for display.
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson),
              (QJsonObject{{"category", "Laundry"}, {"description", ""}, {"amount", 3000}, {"property_id", "h2"}}));
    // The direct attempt and the queue row share one key. If an attempt had reached the server
    // after all, the later push would still be recognisable as the same expense.
    for (const TransportRequest &post : e.f.http().requestsTo("POST", kExpenses))
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);

    // It is neither edited nor deleted through the server by its device id.
    e.f.advance(5000);
    e.run(e.page->deleteExpense(first));
    EXPECT_EQ(e.f.snackText(), "This expense is still waiting to sync.");
    EXPECT_TRUE(e.f.http().requestsTo("DELETE", kExpenses + "/" + first.value("id").toString()).empty());
}

TEST(ExpensesScreen, EditsNeedTheServerAndHeldOnesDoNotReload)
{
    ExpensesFixture e;
    // The row is tied to h1 although this shop has loaded no properties. The edit must send h1
    // back unchanged, as checked further down, or correcting an amount would untie the expense.
    const QJsonObject row = expenseRows()[1].toObject();

    // Offline: the edit is refused and nothing is stored.
    e.f.http().on("PUT", kExpenses + "/ex_2", FakeAnswer::fail(FakeFailure::refused));
    e.run(e.page->addExpense(row));
    EXPECT_EQ(e.f.textOf("expenseCategory"), "Fuel");
    EXPECT_EQ(e.f.textOf("expenseDescription"), "Generator");
    e.fill("Fuel", "900", "Generator");
    EXPECT_EQ(e.f.snackText(), "Expense edits need a live connection.");
    // Here an edit differs from a new expense: without a connection it leaves neither a queue row
    // nor a record on the device.
    EXPECT_TRUE(e.f.state().database().syncQueue.select().empty());
    EXPECT_TRUE(e.f.state().database().localRecordsFor("b1", "expense").isEmpty());
    e.f.advance(5000);

    // The server's refusal is shown as it says.
    e.f.http().on("PUT", kExpenses + "/ex_2", FakeAnswer::json(422, QJsonObject{{"detail", "Amount too high"}}));
    e.run(e.page->addExpense(row));
    e.fill("Fuel", "900");
    EXPECT_EQ(e.f.snackText(), "Amount too high");
    EXPECT_EQ(bodyOf(e.f.http().requestsTo("PUT", kExpenses + "/ex_2").back()).value("property_id").toString(), "h1");
    e.f.advance(5000);

    // Held for approval: the notice, and no reload.
    e.f.http().on("PUT", kExpenses + "/ex_2", FakeAnswer::json(202, QJsonObject{{"pending_approval", true}}));
    e.run(e.page->addExpense(row));
    // Taken after the form opened and before confirming, so a difference could come only from the
    // answer to the edit. A held edit has changed nothing on the server yet, so there is nothing
    // new to load.
    const std::size_t loads = e.listLoads();
    e.fill("Fuel", "950");
    EXPECT_EQ(e.f.snackText(), "Sent to the owner for approval.");
    EXPECT_EQ(e.listLoads(), loads);
}

TEST(ExpensesScreen, AnExpenseWithoutCategoryKeepsTheFormAndWhatWasTyped)
{
    ExpensesFixture e;
    e.f.http().on("POST", kExpenses, FakeAnswer::json(201, QJsonObject{{"id", "ex_9"}}));
    e.run(e.page->addExpense());
    e.fill("", "1500", "Taxi to the market");
    // The same pointer serves for the rest of the test, because a refused entry leaves this form
    // open instead of ending the action and opening another.
    AppForm *form = e.form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->field("expenseCategory")->error(), "This field is required");
    EXPECT_TRUE(form->field("expenseCategory")->editor()->hasFocus());
    EXPECT_EQ(e.f.textOf("expenseDescription"), "Taxi to the market");
    // The field groups the digits as they are typed. The last check of this test shows the way
    // back: "1,500" on screen leaves as the number 1500.
    EXPECT_EQ(e.f.textOf("expenseAmount"), "1,500");
    EXPECT_TRUE(e.f.http().requestsTo("POST", kExpenses).empty());
    // The fault is told at the field itself, with the focus moved there, so no snack message may
    // appear beside it.
    EXPECT_EQ(e.f.snackText(), "");

    // An amount of zero is refused the same way; then the whole entry goes.
    e.fill("Transport", "0", "Taxi to the market");
    EXPECT_EQ(form->field("expenseAmount")->error(), "Enter a valid amount");
    EXPECT_TRUE(e.f.http().requestsTo("POST", kExpenses).empty());
    e.fill("Transport", "1500", "Taxi to the market");
    const auto posts = e.f.http().requestsTo("POST", kExpenses);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(bodyOf(posts[0]).value("category").toString(), "Transport");
    EXPECT_EQ(bodyOf(posts[0]).value("description").toString(), "Taxi to the market");
    EXPECT_EQ(bodyOf(posts[0]).value("amount").toDouble(), 1500);
}

TEST(ExpensesScreen, DeletingAsksFirstThenReloads)
{
    ExpensesFixture e;
    const QJsonObject row = expenseRows()[0].toObject();
    e.f.http().on("DELETE", kExpenses + "/ex_1", FakeAnswer::json(200, QJsonObject{{"deleted", true}}));
    // The answer is laid ready before the action starts, since the question comes up while run()
    // is under way. The second delete below prepares its own answer for the same reason.
    e.f.dialogs->answerConfirm(true);
    const std::size_t loads = e.listLoads();
    e.run(e.page->deleteExpense(row));
    EXPECT_EQ(e.f.dialogs->lastConfirm.title, "Delete expense");
    EXPECT_EQ(e.f.dialogs->lastConfirm.message, "It will be removed from expense and profit reports.");
    EXPECT_EQ(e.f.http().requestsTo("DELETE", kExpenses + "/ex_1").size(), 1u);
    // Asks for at least one more load and leaves the exact number open.
    EXPECT_GT(e.listLoads(), loads);

    // With an empty detail there is no text from the server to show, so the page falls back on its
    // own sentence.
    e.f.http().on("DELETE", kExpenses + "/ex_1", FakeAnswer::json(403, QJsonObject{{"detail", ""}}));
    e.f.dialogs->answerConfirm(true);
    e.run(e.page->deleteExpense(row));
    EXPECT_EQ(e.f.snackText(), "Could not delete the expense.");
}

// A confirmed expense is the write road's: closing the page, or opening
// another business, before the server's answer neither loses nor doubles it.
TEST(ExpensesScreen, AConfirmedExpenseOutlivesItsPage)
{
    // reachable picks both the scripted answer and the expected end: a write that was answered
    // leaves the device empty, one that was not leaves one queue row and one record.
    const struct Case {
        const char *name;
        bool switchBusiness;
        bool reachable;
    } cases[] = {
        {"page closed, server unreachable", false, false},
        {"business switched, server unreachable", true, false},
        {"page closed, server took it", false, true},
    };
    for (const Case &w : cases) {
        SCOPED_TRACE(w.name);
        ExpensesFixture e;
        // Both answers leave the write under way when the page goes: one arrives after 500 ms, the
        // other not at all, which ends in the receive time-out.
        e.f.http().on("POST", kExpenses,
                      w.reachable ? FakeAnswer::json(201, QJsonObject{{"id", "ex_9"}}).after(500)
                                  : FakeAnswer::fail(FakeFailure::noAnswer));
        e.run(e.page->addExpense());
        e.fill("Laundry", "3000");
        ASSERT_NE(e.form(), nullptr); // the form waits for the write
        EXPECT_FALSE(e.form()->confirmButton()->isEnabled());
        if (w.switchBusiness)
            e.f.signIn("b2");
        else
            delete e.page;
        // 12,000 ms covers both cases, the delayed answer at 500 ms and the time-out. The tables
        // are read after this, once no write is running.
        e.f.advance(kReceiveTimeoutMs);

        AppDatabase &db = e.f.state().database();
        EXPECT_EQ(e.f.http().requestsTo("POST", kExpenses).size(), 1u);
        EXPECT_EQ(e.f.state().writes().running(), 0);
        const auto queued = db.syncQueue.select();
        const QList<QJsonObject> kept = db.localRecordsFor("b1", "expense");
        if (w.reachable) {
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        // The row stays with b1, where the expense was confirmed, even in the case where b2 is the
        // open business by now.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "expense");
        EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson),
                  (QJsonObject{{"category", "Laundry"}, {"description", ""}, {"amount", 3000}, {"property_id", QJsonValue::Null}}));
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
    }
}

// One confirmation is one expense: pressing the confirm again while the
// expense is on its way sends nothing.
TEST(ExpensesScreen, ASecondPressWhileTheExpenseIsSentSendsNothing)
{
    ExpensesFixture e;
    // The delay of 3 s keeps the write in flight while the second press arrives; an immediate
    // answer would have closed the form first.
    e.f.http().on("POST", kExpenses, FakeAnswer::json(201, QJsonObject{{"id", "ex_9"}}).after(3000));
    e.run(e.page->addExpense());
    e.fill("Laundry", "3000");
    e.f.click("dialogConfirmButton");
    e.f.advance(3000);
    EXPECT_EQ(e.f.http().requestsTo("POST", kExpenses).size(), 1u);
    EXPECT_EQ(e.form(), nullptr);
}

TEST(ExpensesScreen, TheTotalFollowsEveryExpenseSavedWithoutARefresh)
{
    ExpensesFixture e;
    EXPECT_EQ(e.f.textOf("moneyPageHeaderAmount"), "50,000");
    QJsonArray withNew = expenseRows();
    withNew.prepend(QJsonObject{{"id", "ex_9"}, {"category", "Water"}, {"amount", 7000}, {"created_at", "2024-03-06T07:00:00Z"}});
    e.f.http().on("POST", kExpenses, FakeAnswer::json(201, QJsonObject{{"id", "ex_9"}}));
    // Scripted before the form is confirmed, because the page reloads as soon as the POST is
    // answered. With the old list the total would stay at 50,000 instead of 50,000 + 0 + 7,000 =
    // 57,000.
    e.f.http().on("GET", kExpenses, FakeAnswer::json(200, withNew));

    // The page's own form: the total follows once the server took it.
    e.run(e.page->addExpense());
    e.fill("Water", "7000");
    EXPECT_EQ(e.f.textOf("moneyPageHeaderAmount"), "57,000");

    // An expense confirmed elsewhere in the window moves the total too.
    withNew.prepend(QJsonObject{{"id", "ex_10"}, {"category", "Bags"}, {"amount", 500}, {"created_at", "2024-03-06T07:30:00Z"}});
    e.f.http().on("GET", kExpenses, FakeAnswer::json(200, withNew));
    // This write goes straight to the write road and past the page, so the page can learn of it
    // only from there. Its reload then brings 57,000 + 500 = 57,500.
    ConfirmedWrite write;
    write.path = kExpenses;
    write.body = ApiBody(QJsonObject{{"category", "Bags"}, {"amount", 500}});
    const WriteOutcome outcome = await(e.f.state().writes().run(std::move(write), {}));
    EXPECT_TRUE(outcome.sent());
    // await() ends with the write itself; the page's reload that follows still needs this step
    // before the total can be read.
    e.f.settle();
    EXPECT_EQ(e.f.textOf("moneyPageHeaderAmount"), "57,500");
}
