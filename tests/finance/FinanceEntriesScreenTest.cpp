// The ledger page on the fake transport: recording (online, offline, refused
// before sending), corrections on a server without the correction route,
// removals already done elsewhere or held for the owner, entries that only
// exist on the device, the owner's approval card and the collections board.

#include "features/finance/CollectionsBoard.h"
#include "features/finance/CollectionsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/finance/TransactionApprovalAlerts.h"

#include "database/AppDatabase.h"
#include "features/shell/ConnectionStatusLight.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineSyncCoordinator.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "support/TileClicks.h"
#include "ui/AppForm.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QComboBox>
#include <QJsonArray>
#include <QStyleOptionViewItem>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

using namespace kivo;
using namespace kivo::test;

namespace {

// Takes the day from the app state's clock rather than the system's, so an entry dated with it
// falls on the fixture's own today.
QString todayText(ScreenFixture &f)
{
    return f.state().clock().now().date().toString("yyyy-MM-dd");
}

// Builds a row in the shape of a server answer. Tests vary the id, type and date, while the amount
// stays 1000 and person_name is an explicit JSON null rather than a missing key.
QJsonObject entryOn(const QString &id, const QString &type, const QString &date)
{
    return QJsonObject{{"id", id}, {"entry_type", type}, {"category", "Rent"}, {"description", "Rent"},
                       {"person_name", QJsonValue()}, {"amount", 1000}, {"entry_date", date}};
}

// Sets up the page's world: the constructor registers the default answers, open() shows the page,
// and the other helpers act on that page. A test changes an answer by calling on() again for the
// same method and path, and the tests rely on the later call taking over. Whatever the first load
// should see has to be registered before open().
struct Ledger {
    explicit Ledger(const QString &role = "owner", QJsonArray entries = {})
    {
        // The profile and the answers are in place before a page exists, because opening the page
        // already starts its first reads.
        f.setProfile(QJsonObject{{"role", role}, {"type", "sacco"}});
        f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
        f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
        f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"entry_categories", QJsonArray{"Tithe"}}}));
    }
    FinanceEntriesScreen *open(const QString &type = "sacco", FinanceEntriesMode mode = FinanceEntriesMode::all)
    {
        // The page is kept for the helpers below, and settle() lets its first load finish before
        // the test looks at it.
        page = f.show(new FinanceEntriesScreen(f.state(), type, mode));
        f.settle();
        return page;
    }
    // Returns null when the form did not appear, so callers assert on the result before they use
    // it.
    AppForm *startEntry()
    {
        f.click("recordEntryButton");
        f.settle();
        return f.window.findChild<AppForm *>("financeEntryForm");
    }
    // Records an entry of 2,500 for rent through the form.
    void recordRent()
    {
        AppForm *form = startEntry();
        // A fatal assertion returns from this helper only, not from the test that called it. That
        // is why the helper returns void and why its callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(form, nullptr);
        form->findChild<QLineEdit *>("entryCategory")->setText("Rent");
        form->findChild<QLineEdit *>("entryAmount")->setText("2500");
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }
    // Gives the ids in the page's own order, so a direct comparison checks the order as well as
    // the contents. Tests that care only about which entries are listed sort the result first. It
    // reads through page, so open() must have run.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const QJsonObject &row : page->entries())
            ids.append(row.value("id").toString());
        return ids;
    }
    // Reads the queue straight from the database, which shows what is waiting to be sent and not
    // just what the page displays.
    std::vector<SyncQueueData> queued() { return f.state().database().syncQueue.select(); }

    ScreenFixture f;
    // Null until open() runs. shownIds() dereferences it without a check.
    FinanceEntriesScreen *page = nullptr;
};

} // namespace

TEST(FinanceEntriesScreen, RecordsOfflineWhenTheServerCannotBeReached)
{
    Ledger l;
    // The page loads while the server still answers, so it starts from a successfully read, empty
    // list. The failures registered next affect only what follows.
    l.open();
    // The server goes away: its list can no longer be read either.
    l.f.http().on("POST", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    ASSERT_NO_FATAL_FAILURE(l.recordRent());

    const std::vector<SyncQueueData> queued = l.queued();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityType, "finance_entry");
    // The device makes up the id, so only its prefix can be known beforehand. The full value is
    // compared further down with the id the page lists.
    EXPECT_TRUE(queued[0].entityId.startsWith("offline_entry_")) << queued[0].entityId.toStdString();
    const QJsonObject payload = QJsonDocument::fromJson(queued[0].payloadJson.toUtf8()).object();
    // The device id stays in the queue row's entityId and is kept out of the body meant for the
    // server.
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_FALSE(payload.contains("location_id")); // "All branches"
    EXPECT_EQ(payload.value("description").toString(), "Rent");
    // isNull() is true for a JSON null but false for a missing key, so this also proves that the
    // payload carries the key.
    EXPECT_TRUE(payload.value("person_name").isNull());
    EXPECT_EQ(payload.value("amount").toDouble(), 2500);
    // Shown at once, under its device id.
    EXPECT_EQ(l.shownIds(), QStringList{queued[0].entityId});
    EXPECT_EQ(l.f.snackText(), "Saved on this device. It will go to the server when it answers.");
}

// Saved online, an entry is confirmed and listed where its day puts it,
// not at the end of the device's copy.
TEST(FinanceEntriesScreen, ASavedEntryIsConfirmedAndListedInItsPlace)
{
    Ledger l("owner", QJsonArray{});
    const QString today = l.f.state().clock().now().date().toString("yyyy-MM-dd");
    const QString yesterday = l.f.state().clock().now().date().addDays(-1).toString("yyyy-MM-dd");
    // The answer depends on the fixture's clock, which exists only once the Ledger is built. It
    // therefore replaces the empty list given to the constructor, and does so before open().
    l.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{entryOn("e2", "income", today), entryOn("e1", "income", yesterday)}));
    l.open();
    ASSERT_EQ(l.shownIds(), (QStringList{"e2", "e1"}));
    QJsonObject saved = entryOn("e3", "income", today);
    // The new entry shares its day with e2, which has no created_at. The day alone would not
    // settle which of the two comes first.
    saved.insert("created_at", l.f.state().clock().now().toUTC().toString(Qt::ISODate));
    l.f.http().on("POST", kFinanceEntriesPath, FakeAnswer::json(201, saved));
    // The server is slow to list it: the device's copy has it.
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    ASSERT_NO_FATAL_FAILURE(l.recordRent());
    EXPECT_EQ(l.f.snackText(), "Entry saved.");
    // Adding the entry at the end of the copy would give e2, e1, e3. The expected order puts it
    // ahead of both the other entry of today and yesterday's.
    EXPECT_EQ(l.shownIds(), (QStringList{"e3", "e2", "e1"}));
}

// Every period cuts the same kept list: a switch shows the period's entries
// from the list read when the page loaded, without reading it again; a
// reload (Refresh) still reads it.
TEST(FinanceEntriesScreen, APeriodSwitchCutsTheListReadAtTheLoad)
{
    Ledger l;
    const QDate today = l.f.state().clock().now().date();
    const QString todayDate = today.toString("yyyy-MM-dd");
    const QString yesterday = today.addDays(-1).toString("yyyy-MM-dd");
    // Two years back lies outside both "day" and "yesterday" whatever date the clock shows, so
    // this entry should appear in neither cut.
    const QString longAgo = today.addYears(-2).toString("yyyy-MM-dd");
    // The answer lists the entries oldest first: the ledger puts the newest
    // first, and each entry keeps its own day for the cut.
    l.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{entryOn("old", "expense", longAgo), entryOn("yest", "income", yesterday),
                                                   entryOn("now", "income", todayDate)}));
    l.open();
    l.page->periodChooser()->choose("day");
    l.f.settle();
    EXPECT_EQ(l.shownIds(), QStringList{"now"});
    // The baseline is taken after the load and a first switch, so every later switch has to leave
    // it unchanged. Requiring at least one read keeps the comparison from passing with a path that
    // was never asked.
    const std::size_t reads = l.f.http().requestsTo("GET", kFinanceEntriesPath).size();
    ASSERT_GE(reads, 1u);

    struct Case {
        const char *period;
        QStringList shown;
    };
    // The periods go back and forth on purpose. If a switch cut down the kept list itself, "yest"
    // would be lost after "day" and the second "yesterday" would come up empty.
    const Case cases[] = {
        {"yesterday", {"yest"}},
        {"day", {"now"}},
        {"yesterday", {"yest"}},
    };
    for (const Case &c : cases) {
        l.page->periodChooser()->choose(c.period);
        l.f.settle();
        QStringList shown = l.shownIds();
        // Both sides are sorted, so this loop checks which entries a period holds and not their
        // order.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.period;
    }
    EXPECT_EQ(l.f.http().requestsTo("GET", kFinanceEntriesPath).size(), reads);

    // A reload reads the list again and shows what changed.
    l.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{entryOn("now", "income", todayDate), entryOn("new", "income", todayDate)}));
    l.page->reload();
    l.f.settle();
    l.f.settle();
    // The check asks for more reads than before and not for an exact number, so a reload may read
    // the list more than once.
    EXPECT_GT(l.f.http().requestsTo("GET", kFinanceEntriesPath).size(), reads);
    // The loop above ended on "yesterday", so the page goes back to "day", where both entries of
    // the new answer belong.
    l.page->periodChooser()->choose("day");
    l.f.settle();
    QStringList shown = l.shownIds();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"new", "now"}));
}

// A long ledger is read in place, from the answer and from the kept copy:
// only the entries the list shows are decoded, in the ledger's order, and an
// entry deleted on this device stays out.
TEST(FinanceEntriesScreen, ALongListDecodesOnlyTheEntriesItShows)
{
    Ledger l;
    const QDate today = l.f.state().clock().now().date();
    QJsonArray entries;
    // Entries e0 to e249 are a year old and e250 to e499 are from today; even numbers are expenses
    // and odd ones income. Today's expenses are therefore e250, e252 and so on to e498, which
    // makes 125 rows.
    for (int i = 0; i < 500; ++i) {
        // Oldest first: the ledger shows the newest day first.
        const QDate day = i < 250 ? today.addYears(-1) : today;
        entries.append(entryOn(QStringLiteral("e%1").arg(i), i % 2 ? "income" : "expense", day.toString("yyyy-MM-dd")));
    }
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
    // The order of the passes matters. The first reads the server's answer and leaves the kept
    // copy behind; the second refuses the server, so its rows can come only from that copy.
    for (const bool kept : {false, true}) {
        if (kept) {
            // The first pass's page is closed before the server fails and the deletion is marked,
            // so the second pass checks a newly opened page and not one that already holds its
            // rows.
            l.f.closePages();
            l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
            // Marks the entry as deleted in the device's store alone. No removal goes through the
            // page, so the next load has to apply the mark by itself.
            OfflineFinanceStore::markDeleted(l.f.state(), QStringLiteral("b1"), "e252");
        }
        l.open("sacco", FinanceEntriesMode::expenses);
        l.page->periodChooser()->choose("month");
        l.f.settle();
        // This month's expenses: e250, e252, … (e251 is income), without
        // e252 once it was deleted here.
        ASSERT_EQ(l.page->shownRowCount(), kept ? 124 : 125) << kept;
        // The decoded rows are counted before the calls to shownRowAt() below, since asking for a
        // row's contents may itself decode it.
        int decoded = 0;
        for (qsizetype i = 0; i < l.page->loadedRows().size(); ++i)
            decoded += l.page->loadedRows().isDecoded(i) ? 1 : 0;
        // The limit of 60 is well under the 125 matching rows and the 500 loaded ones. Decoding
        // every row just to filter by type or period, or decoding every match, would go over it.
        EXPECT_LT(decoded, 60) << kept;
        EXPECT_EQ(l.page->shownRowAt(0), entries.at(250).toObject()) << kept;
        // Without e252 the rows after it move up by one. Row 1 becomes e254 instead of e252, and
        // the last row, e498, moves from position 124 to 123.
        EXPECT_EQ(l.page->shownRowAt(1), entries.at(kept ? 254 : 252).toObject()) << kept;
        EXPECT_EQ(l.page->shownRowAt(kept ? 123 : 124), entries.at(498).toObject()) << kept;
        // The deleted entry is missing from the loaded rows too, 499 instead of 500, so it is left
        // out before the mode and the period are applied.
        EXPECT_EQ(l.page->loadedRows().size(), kept ? 499 : 500);
    }
}

TEST(FinanceEntriesScreen, RefusesABlankCategoryOrAZeroAmountBeforeSending)
{
    Ledger l;
    l.open();
    struct Case {
        const char *category;
        const char *amount;
    };
    // Each case breaks one rule and satisfies the other, so neither refusal can hide behind the
    // other. The category of two spaces shows that blank text counts as empty, not just a
    // zero-length one.
    for (const Case &c : {Case{"Rent", "0"}, Case{"  ", "100"}}) {
        AppForm *form = l.startEntry();
        ASSERT_NE(form, nullptr);
        form->findChild<QLineEdit *>("entryCategory")->setText(c.category);
        form->findChild<QLineEdit *>("entryAmount")->setText(c.amount);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        l.f.settle();
        EXPECT_EQ(form->formError(), "Enter a category and an amount greater than zero.");
        // The refused form stays open with its error. It is closed here so that the next
        // startEntry(), which looks the form up by object name, finds the new form and not this
        // one.
        form->reject();
        l.f.settle();
    }
    EXPECT_TRUE(l.f.http().requestsTo("POST", kFinanceEntriesPath).empty());
    // A refused entry must not be queued either, or it would be sent later without having passed
    // the check.
    EXPECT_TRUE(l.queued().empty());
}

TEST(FinanceEntriesScreen, ACorrectionOnAServerWithoutTheRouteReplacesTheEntry)
{
    // The constructor's entry has an empty date because the clock is not reachable before the
    // Ledger exists. The dated version replaces this answer below, before the page opens.
    Ledger l("owner", QJsonArray{entryOn("fe_1", "expense", "")});
    QJsonObject old = entryOn("fe_1", "expense", todayText(l.f));
    // The replacement entry is a new record to the server, so the branch has to be copied from the
    // old one. A distinct value here lets the posted body show whether that happened.
    old.insert("location_id", "loc_1");
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{old}));
    // The 405 says that the server has no correction route. The page then reaches the same result
    // with two requests it does support, a POST of the corrected entry and a DELETE of the old
    // one.
    l.f.http().on("PUT", financeEntryPath("fe_1"), FakeAnswer::json(405, QJsonObject{{"detail", "Method Not Allowed"}}));
    QJsonObject created = old;
    created.insert("id", "fe_2");
    created.insert("amount", 1500);
    l.f.http().on("POST", kFinanceEntriesPath, FakeAnswer::json(201, created));
    l.f.http().on("DELETE", financeEntryPath("fe_1"), FakeAnswer::json(200, QJsonObject{{"deleted", true}}));
    l.open();
    ASSERT_EQ(l.shownIds(), QStringList{"fe_1"});
    // The server's list after the change (its next read).
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{created}));

    // The edit is started and not waited for, because it cannot finish until the form it opens has
    // been filled in and confirmed below.
    runAction(l.page, l.page->editEntry(old));
    l.f.settle();
    AppForm *form = l.f.window.findChild<AppForm *>("financeEntryForm");
    ASSERT_NE(form, nullptr);
    form->findChild<QLineEdit *>("entryAmount")->setText("1500");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    l.f.settle();

    const auto posts = l.f.http().requestsTo("POST", kFinanceEntriesPath);
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("location_id").toString(), "loc_1"); // the old entry's branch
    // The old entry must go exactly once. If it stayed, the ledger would count both the 1000 and
    // the corrected 1500.
    EXPECT_EQ(l.f.http().requestsTo("DELETE", financeEntryPath("fe_1")).size(), 1u);
    EXPECT_EQ(l.shownIds(), QStringList{"fe_2"});
}

TEST(FinanceEntriesScreen, RemovalsGoneElsewhereHeldOrNotYetSynced)
{
    // Here stays says whether the row is still listed after the removal was tried, and deletes is
    // how many DELETE requests the server should have received.
    struct Case {
        const char *what;
        QJsonObject entry;
        FakeAnswer answer;
        bool stays;
        int deletes;
    };
    // Each pass gets a fresh Ledger, and the cases are built inside the loop because their dates
    // come from that Ledger's clock. The bound of 3 has to follow the number of cases when one is
    // added or removed.
    for (int i = 0; i < 3; ++i) {
        Ledger l;
        const QString today = todayText(l.f);
        const QList<Case> cases = {
            {"already gone on the server", entryOn("fe_1", "expense", today),
             FakeAnswer::json(404, QJsonObject{{"detail", "Entry not found"}}), false, 1},
            {"held for the owner", entryOn("fe_1", "expense", today),
             FakeAnswer::json(202, QJsonObject{{"pending_approval", true}}), true, 1},
            {"only on this device", entryOn("offline_entry_1", "expense", today), FakeAnswer::json(200, QJsonObject()), true, 0},
        };
        const Case &c = cases[i];
        const QString id = c.entry.value("id").toString();
        l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{c.entry}));
        // The device-only entry gets a willing answer as well, so its expected count of 0 shows
        // that the page did not ask, not that the server refused.
        l.f.http().on("DELETE", financeEntryPath(id), c.answer);
        l.open();
        ASSERT_EQ(l.shownIds(), QStringList{id}) << c.what;
        // The answer to the confirmation is supplied beforehand, since the question comes up while
        // deleteEntry() is running.
        l.f.dialogs->answerConfirm(true);
        runAction(l.page, l.page->deleteEntry(c.entry));
        l.f.settle();
        EXPECT_EQ(int(l.f.http().requestsTo("DELETE", financeEntryPath(id)).size()), c.deletes) << c.what;
        // A 404 means the entry is already gone, so the row leaves as after a normal removal. A
        // 202 means that nothing is removed until the owner decides, so the row stays.
        EXPECT_EQ(l.shownIds().contains(id), c.stays) << c.what;
        if (i == 2) {
            EXPECT_EQ(l.f.snackText(), "This entry is still waiting to sync. Change it after it syncs.");
        }
    }
}

TEST(FinanceEntriesScreen, ALoanRepaymentIsChangedFromItsLoanOnly)
{
    Ledger l;
    const QJsonObject repayment = entryOn("fe_r", "loan_repayment", todayText(l.f));
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{repayment}));
    l.open();
    ASSERT_EQ(l.shownIds(), QStringList{"fe_r"});
    // The tile is read from the list model, so this checks what the row really offers: a repayment
    // has no row button.
    const RecordTile tile = l.page->model()->index(0, 0).data(RecordListModel::TileRole).value<RecordTile>();
    EXPECT_FALSE(tile.button.shown());
    EXPECT_EQ(l.page->openRowMenu(repayment, QPoint()), nullptr);
    // The removal is called directly, past the missing button and menu, so deleteEntry() itself
    // has to refuse the repayment.
    runAction(l.page, l.page->deleteEntry(repayment));
    l.f.settle();
    EXPECT_EQ(l.f.snackText(), "Loan repayments cannot be deleted here — open the loan record instead.");
    EXPECT_TRUE(l.f.http().requestsTo("DELETE", financeEntryPath("fe_r")).empty());
}

TEST(TransactionApprovalAlerts, ShowsTheOwnerTheTransactionRequestsOnly)
{
    const QJsonArray requests = QJsonDocument::fromJson(R"([
        {"id":"a1","action_type":"transactions.create","requested_by":"Asha",
         "display":{"Category":"Rent","Proposed amount":2500}},
        {"id":"a2","action_type":"expenses.create","requested_by":"Juma"}])").array();
    // Both roles receive the same two requests. For staff the card must stay hidden although there
    // is something to show, and for the owner it must keep a1 and drop a2, whose action type is
    // not a transaction.
    for (const char *role : {"staff", "owner"}) {
        Ledger l(role);
        l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, requests));
        l.open();
        TransactionApprovalAlerts *card = l.page->approvalCard();
        if (QString(role) == "staff") {
            // isVisibleTo() tells whether the card would show within the window, so the result
            // does not depend on the window itself being on screen.
            EXPECT_FALSE(card->isVisibleTo(&l.f.window));
            continue;
        }
        ASSERT_EQ(card->requests().size(), 1);
        EXPECT_EQ(l.f.textOf("transactionApprovalTitle"),
                  "1 transaction approval waiting");

        // A failed review changes nothing.
        l.f.http().on("POST", approvalReviewPath("a1"), FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}));
        // The revision is noted before the failed review. The same value then serves twice:
        // unchanged after the failure, and exactly one higher after the success.
        const qint64 before = l.f.state().approvalRevisionProvider.get();
        const int loadsBefore = int(l.f.http().requestsTo("GET", kFinanceEntriesPath).size());
        clickTileButton(l.f, "transactionApprovalList", 0);
        l.f.settle();
        EXPECT_EQ(l.f.state().approvalRevisionProvider.get(), before);
        EXPECT_EQ(card->requests().size(), 1);

        l.f.http().on("POST", approvalReviewPath("a1"), FakeAnswer::json(200, QJsonObject{{"status", "approved"}}));
        // Once the review is accepted, the server no longer lists the request. The card becomes
        // empty by reading this new answer.
        l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
        clickTileButton(l.f, "transactionApprovalList", 0);
        l.f.settle();
        const auto reviews = l.f.http().requestsTo("POST", approvalReviewPath("a1"));
        // The failed try and the successful one are both recorded, so the last of the two is the
        // one whose body is checked.
        ASSERT_EQ(reviews.size(), 2u);
        EXPECT_EQ(QJsonDocument::fromJson(reviews.back().body).object(), (QJsonObject{{"decision", "approved"}}));
        EXPECT_EQ(l.f.state().approvalRevisionProvider.get(), before + 1);
        EXPECT_GT(int(l.f.http().requestsTo("GET", kFinanceEntriesPath).size()), loadsBefore); // the ledger reloaded
        EXPECT_TRUE(card->requests().isEmpty());
    }
}

// An approval sent to a server that took it and went silent: its answer is
// lost. Once the server answers again, the ledger and its approvals card read
// again by themselves (the request gone, its entry listed), and the sync
// badge tells at each moment what the server does. One reading again per
// lost answer, not one per answer of the server.
TEST(TransactionApprovalAlerts, AReviewWhoseAnswerWasLostShowsAppliedOnceTheServerAnswersAgain)
{
    const QJsonArray requests = QJsonDocument::fromJson(R"([
        {"id":"a1","action_type":"transactions.create","requested_by":"Asha",
         "display":{"Category":"Rent","Proposed amount":2500}}])").array();
    Ledger l("owner");
    l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, requests));
    l.open();
    // Declared after the Ledger, so it is destroyed first, while the state it works on still
    // exists.
    OfflineSyncCoordinator coordinator(l.f.state());
    coordinator.start();
    int readAgain = 0;
    // The page is the context object of the connection, so the connection ends with the page. The
    // counter lives in this test and is captured by reference.
    QObject::connect(&WriteNews::of(l.f.state().writes()), &WriteNews::serverAnsweredAfterLoss, l.page,
                     [&readAgain] { ++readAgain; });
    auto *light = l.f.show(new ConnectionStatusLight(l.f.state()));
    l.f.settle();
    TransactionApprovalAlerts *card = l.page->approvalCard();
    ASSERT_EQ(card->requests().size(), 1);
    EXPECT_EQ(light->labelText(), "Just now");

    // This differs from a refused connection: the request may have reached the server, so the app
    // cannot know whether the review was applied.
    const FakeAnswer silent = FakeAnswer::fail(FakeFailure::noAnswer);
    // The health path goes silent with the others. If it still answered, the app would have a sign
    // that the server is back.
    for (const QString &path : {kApprovalsPath, kFinanceEntriesPath, kHealthPath})
        l.f.http().on("GET", path, silent);
    l.f.http().on("POST", approvalReviewPath("a1"), silent);
    clickTileButton(l.f, "transactionApprovalList", 0);
    l.f.advance(6000);
    EXPECT_EQ(light->labelText(), "Syncing"); // the review waits for its answer
    // After 6 seconds the review is still waiting, and after 12 it has been given up. The time
    // limit of the request lies between these two points.
    l.f.advance(6000);
    // The review is sent once and not repeated after its answer is lost, since the server may
    // already have applied it.
    ASSERT_EQ(l.f.http().requestsTo("POST", approvalReviewPath("a1")).size(), 1u);
    EXPECT_EQ(light->labelText(), "Server not answering");
    l.f.advance(20'000);
    EXPECT_EQ(light->labelText(), "Server not answering");
    // With the outcome unknown, the card keeps the request in place of guessing that it was
    // approved.
    EXPECT_EQ(card->requests().size(), 1);
    EXPECT_EQ(readAgain, 0);

    // The server answers again: it had applied the review.
    const QString today = todayText(l.f);
    l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{entryOn("e1", "income", today)}));
    l.f.http().on("GET", kHealthPath, FakeAnswer::json(200, QJsonObject{{"status", "ok"}}));
    const size_t readsBefore = l.f.http().requestsTo("GET", kFinanceEntriesPath).size();
    // The clock moves one second at a time and stops at the signal, because the test fixes only a
    // limit of 15 seconds for noticing the server and not the exact moment.
    for (int second = 0; second < 15 && readAgain == 0; ++second)
        l.f.advance(1000);
    EXPECT_EQ(readAgain, 1);
    // The signal only starts the new reads. Two more seconds let them finish before the ledger and
    // the card are checked.
    l.f.advance(2000);
    EXPECT_GT(l.f.http().requestsTo("GET", kFinanceEntriesPath).size(), readsBefore);
    EXPECT_TRUE(card->requests().isEmpty());
    EXPECT_EQ(l.shownIds(), QStringList{"e1"});
    // The exact label is left open, and only the two states that would now be wrong are ruled out.
    EXPECT_NE(light->labelText(), "Server not answering");
    EXPECT_NE(light->labelText(), "Syncing");

    // Later silences and answers without a lost answer read nothing again.
    for (const bool reachable : {false, true, false, true})
        l.f.state().serverReachableProvider.set(reachable);
    l.f.advance(60'000);
    EXPECT_EQ(readAgain, 1);
}

TEST(CollectionsBoard, ShowsTheDueCountInItsColour)
{
    for (const bool due : {true, false}) {
        Ledger l;
        const QDate today = l.f.state().clock().now().date();
        QJsonArray loans;
        // The loan was due yesterday and still has a balance, so the test also shows that an
        // overdue loan counts in the figure for today. With due false the loan list stays empty
        // and the count is 0.
        if (due)
            loans.append(QJsonObject{{"id", "l1"}, {"borrower_id", "b1"}, {"borrower_name", "Neema"}, {"status", "active"},
                                     {"due_date", today.addDays(-1).toString("yyyy-MM-dd")}, {"balance", 100}});
        l.f.http().on("GET", kLoansPath, FakeAnswer::json(200, loans));
        l.f.http().on("GET", kFinanceLocationsPath, FakeAnswer::json(200, QJsonArray()));
        // This replaces the profile set by the Ledger, and has to come before the screen is built.
        // The Ledger serves here only for its fixture; its own page is never opened.
        l.f.setProfile(QJsonObject{{"role", "owner"}, {"type", "microfinance"}});
        auto *page = l.f.show(new CollectionsScreen(l.f.state()));
        l.f.settle();
        ASSERT_NE(page->board(), nullptr);
        EXPECT_EQ(l.f.textOf("dueTodayValue"), due ? "1" : "0");
        const QString colour = l.f.window.findChild<QLabel *>("dueTodayValue")->property("accent").toString();
        // The label carries its colour as a property holding a colour name, so the theme colours
        // are compared by name as well.
        EXPECT_EQ(colour, due ? theme::warning.name() : theme::neutral.name());
        EXPECT_EQ(l.f.shows("collectionsNoLoans"), !due);
    }
}

TEST(FinanceEntriesScreen, ABranchDeletedOnTheServerGivesWayToAllBranches)
{
    Ledger l("owner");
    const QString today = l.f.state().clock().now().date().toString("yyyy-MM-dd");
    QJsonArray entries;
    for (const char *branch : {"br_gone", "br_main"}) {
        entries.append(QJsonObject{{"id", QStringLiteral("e_") + QLatin1String(branch)}, {"entry_type", "income"},
                                   {"entry_date", today}, {"amount", 100}, {"category", "Fees"},
                                   {"location_id", QLatin1String(branch)}});
    }
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
    l.f.http().on("GET", kLoansPath, FakeAnswer::json(200, QJsonArray()));
    // Only br_main is still a branch, while the entries keep naming br_gone. The page has to
    // notice the missing branch from this list.
    l.f.http().on("GET", kFinanceLocationsPath,
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_main"}, {"name", "Main"}}}));
    l.f.setProfile(QJsonObject{{"role", "owner"}, {"type", "microfinance"}});
    // The branch chosen earlier no longer exists on the server.
    l.f.state().financeBranchFilterProvider.set(QStringLiteral("br_gone"));
    l.open("microfinance", FinanceEntriesMode::all);
    l.f.settle();
    // The choice is cleared in the shared state and not just in the selector, so the missing
    // branch does not stay behind as a hidden filter.
    EXPECT_EQ(l.f.state().financeBranchFilterProvider.get(), std::nullopt);
    auto *selector = l.f.window.findChild<QComboBox *>("financeBranchSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->currentIndex(), 0);
    QStringList ids = l.shownIds();
    ids.sort();
    // With the old filter still in force only e_br_gone would be listed. Seeing both entries shows
    // that the list itself was cut again.
    EXPECT_EQ(ids, (QStringList{"e_br_gone", "e_br_main"})) << "all branches are listed again";
}

TEST(FinanceEntriesScreen, ARowWithAPersonIsAsTallAsItsLines)
{
    Ledger l("owner");
    const QString today = l.f.state().clock().now().date().toString("yyyy-MM-dd");
    l.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "e1"}, {"entry_type", "income"}, {"entry_date", today},
                                                               {"amount", 100}, {"category", "Tithe"}},
                                                   QJsonObject{{"id", "e2"}, {"entry_type", "income"}, {"entry_date", today},
                                                               {"amount", 200}, {"category", "Tithe"},
                                                               {"person_name", "Asha Mrisho"}}}));
    l.open();
    auto *view = l.f.window.findChild<RecordTileView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        // The delegate is asked for its size under the view's own conditions, with the same widget
        // and row rectangle, so that its answer can be compared with the height the row was given.
        QStyleOptionViewItem option;
        option.widget = view;
        option.rect = view->visualRect(index);
        EXPECT_GE(view->visualRect(index).height(), view->itemDelegate()->sizeHint(option, index).height()) << row;
    }
}

// Rows of every kind (with a person or none, with a menu or none, in any
// order) take the height their own tile needs, also after a row changes kind.
TEST(FinanceEntriesScreen, EachRowTakesTheHeightOfItsOwnTile)
{
    Ledger l("owner");
    const QString today = l.f.state().clock().now().date().toString("yyyy-MM-dd");
    const auto entry = [&today](const QString &id, const QString &type, const QString &person) {
        QJsonObject row{{"id", id}, {"entry_type", type}, {"entry_date", today}, {"amount", 100}, {"category", "Tithe"}};
        // Without a person the key is left out altogether, so such a row has no person line to lay
        // out.
        if (!person.isEmpty())
            row.insert("person_name", person);
        return row;
    };
    // The rows mix types and persons in no simple pattern, so a height reused from a neighbouring
    // row would show up. Only the last row's person varies between the two answers.
    const auto answer = [&](const QString &lastPerson) {
        return QJsonArray{entry("e1", "income", ""), entry("e2", "income", "Asha Mrisho"),
                          entry("e3", "loan_repayment", ""), entry("e4", "loan_repayment", "Juma Ali"),
                          entry("e5", "expense", lastPerson)};
    };
    const auto expectOwnHeights = [&l](const char *when) {
        auto *view = l.f.window.findChild<RecordTileView *>("financeList");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->model()->rowCount(), 5) << when;
        QSet<int> heights;
        for (int row = 0; row < 5; ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
            // The expected height is worked out from the tile itself at the view's present width
            // and font, independently of any height the view has kept.
            const int own = layoutRecordTile(tile, QRect(0, 0, view->viewport()->width(), RecordTileDelegate::kTileHeight),
                                             view->font(), false)
                                .height;
            EXPECT_EQ(view->visualRect(index).height(), own) << when << " row " << row;
            heights.insert(own);
        }
        // Guards the comparison above. If all the tiles needed the same height, a view that gave
        // every row one fixed height would pass as well.
        EXPECT_GE(heights.size(), 2) << when;
    };
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, answer("")));
    l.open();
    expectOwnHeights("first shown");

    // The last row gains a person line.
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, answer("Neema")));
    l.page->reload();
    l.f.settle();
    l.f.settle();
    expectOwnHeights("after the change");
    auto *view = l.f.window.findChild<RecordTileView *>("financeList");
    // Row 4 now has a person and row 0 has none, so the change must be visible as a taller row.
    EXPECT_GT(view->visualRect(view->model()->index(4, 0)).height(), view->visualRect(view->model()->index(0, 0)).height());
}

// A long ledger reads the kinds of the rows it shows: the rows below its
// first screen are laid out at an estimate, and scrolling shows each at the
// height of its own tile (a person line first met far down the list too).
TEST(FinanceEntriesScreen, RowsBelowTheFirstScreenTakeTheirOwnHeightsWhenShown)
{
    Ledger l("owner");
    const QString today = l.f.state().clock().now().date().toString("yyyy-MM-dd");
    QJsonArray entries;
    for (int i = 0; i < 400; ++i) {
        QJsonObject row{{"id", QStringLiteral("e%1").arg(i)}, {"entry_type", "income"}, {"entry_date", today},
                        {"amount", 100 + i}, {"category", "Tithe"}};
        // The first 200 rows have no person and the last 200 do, so the taller kind first appears
        // far below what the first screen reads.
        if (i >= 200)
            row.insert("person_name", QStringLiteral("Member %1").arg(i));
        entries.append(row);
    }
    l.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
    l.open();
    l.f.settle();
    auto *view = l.f.window.findChild<RecordTileView *>("financeList");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 400);
    const auto ownHeight = [view](int row) {
        const RecordTile tile = view->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>();
        return layoutRecordTile(tile, QRect(0, 0, view->viewport()->width(), RecordTileDelegate::kTileHeight), view->font(), false)
            .height;
    };
    const auto expectShownAtOwnHeights = [&](const char *where, bool withPerson) {
        // Takes whichever row lies at the middle of the view, so the check does not depend on the
        // window's size or the exact scroll position.
        const QModelIndex shown = view->indexAt(QPoint(10, view->viewport()->height() / 2));
        ASSERT_TRUE(shown.isValid()) << where;
        const int row = shown.row();
        EXPECT_EQ(row >= 200, withPerson) << where << " row " << row;
        // Checks the middle row and two on either side, kept within 0 to 399. For example, a
        // middle row of 398 checks rows 396 to 399.
        for (int near = std::max(0, row - 2); near <= std::min(399, row + 2); ++near)
            EXPECT_EQ(view->visualRect(view->model()->index(near, 0)).height(), ownHeight(near)) << where << " row " << near;
    };
    expectShownAtOwnHeights("at the top", false);
    QScrollBar *bar = view->verticalScrollBar();
    // Jumps straight to the end, so the rows in between are never scrolled through. The settle()
    // that follows gives the view time to correct its layout for the rows it now shows.
    bar->setValue(bar->maximum());
    l.f.settle();
    expectShownAtOwnHeights("at the end", true);
    // Confirms that the two kinds really differ in height; otherwise the checks above could not
    // tell an estimate from a row's own height.
    EXPECT_GT(ownHeight(399), ownHeight(0));
}

TEST(TransactionApprovalAlerts, TheUsersRefreshReadsTheWaitingRequestsAgain)
{
    Ledger l("owner");
    l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
    l.open();
    TransactionApprovalAlerts *card = l.page->approvalCard();
    EXPECT_TRUE(card->requests().isEmpty());
    // A request made on another device meanwhile.
    l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonDocument::fromJson(R"([
        {"id":"a1","action_type":"transactions.create","requested_by":"Asha",
         "display":{"Category":"Rent","Proposed amount":2500}}])").array()));
    // Uses the page's Refresh button and not the card's load(), so the test covers the way from
    // the user's click through the page to the card.
    l.f.click("pageRefresh");
    l.f.settle();
    EXPECT_EQ(card->requests().size(), 1);
    EXPECT_TRUE(card->isVisibleTo(&l.f.window));
}

TEST(TransactionApprovalAlerts, ASilentServerKeepsTheKnownRequestsAndSaysWhyNothingNewerShows)
{
    const QJsonArray requests = QJsonDocument::fromJson(R"([
        {"id":"a1","action_type":"transactions.create","requested_by":"Asha",
         "display":{"Category":"Rent","Proposed amount":2500}}])").array();
    const QString notice = "Approval requests could not be read: the server is not answering.";
    struct Case {
        const char *name;
        bool knownBefore; // the card read the requests before the server went silent
        int shown;
        QString title;
    };
    const std::vector<Case> cases{
        {"requests known before stay", true, 1, "1 transaction approval waiting"},
        {"none known: the card says it could not read them", false, 0, "Transaction approvals"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ledger l("owner");
        // In the second case the server refuses from the very first read, so the card has never
        // known a request when it loads again.
        l.f.http().on("GET", kApprovalsPath,
                      c.knownBefore ? FakeAnswer::json(200, requests) : FakeAnswer::fail(FakeFailure::refused));
        l.open();
        TransactionApprovalAlerts *card = l.page->approvalCard();
        // The server stops answering (and keeps no copy it could serve).
        l.f.http().on("GET", kApprovalsPath, FakeAnswer::fail(FakeFailure::refused));
        // The kept copy is removed under the key made of the user, the business and the full
        // address. Otherwise the load could be answered from that copy, and the failure would not
        // be seen.
        l.f.state().prefs().remove(offlineApiCacheKey(QStringLiteral("u1"), QStringLiteral("b1"),
                                                      l.f.state().apiBaseUrlProvider.url() + kApprovalsPath));
        await(card->load());
        l.f.settle();
        // The card has to show even with no requests, because the notice explaining the failed
        // read is on it.
        EXPECT_TRUE(card->isVisibleTo(&l.f.window));
        EXPECT_EQ(card->requests().size(), c.shown);
        EXPECT_EQ(l.f.textOf("transactionApprovalTitle"), c.title);
        EXPECT_EQ(l.f.textOf("transactionApprovalNotice"), notice);

        // The server answers again: the notice goes.
        l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, requests));
        await(card->load());
        l.f.settle();
        // Both cases end alike, with the request listed and no notice, whether or not the card
        // knew it during the silence.
        EXPECT_EQ(card->requests().size(), 1);
        EXPECT_FALSE(l.f.shows("transactionApprovalNotice"));
    }
}

// One request shows whole with no empty band under it, at every width the
// page is given after it opened.
TEST(TransactionApprovalAlerts, OneRequestTakesTheHeightOfItsRowAtEveryWidth)
{
    // The long description gives the row text that can be cut or wrapped differently at narrow and
    // wide sizes.
    const QJsonArray requests{QJsonObject{{"id", "a1"},
                                          {"action_type", "transactions.create"},
                                          {"requested_by", "Asha"},
                                          {"payload", QJsonObject{{"entry_type", "expense"},
                                                                  {"amount", 1000},
                                                                  {"category", "Rent"},
                                                                  {"description", "Rent for the shop by the market, paid for March"},
                                                                  {"person_name", "Juma"},
                                                                  {"entry_date", "2024-03-06"}}}}};
    Ledger l("owner");
    l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, requests));
    l.f.window.resize(1366, 768);
    l.open();
    // The widths go down, up and down again, so the list has to follow both directions and cannot
    // simply keep the height from its opening at 1366.
    for (const int width : {420, 1024, 1366, 640}) {
        SCOPED_TRACE(width);
        l.f.window.resize(width, 768);
        l.f.settle();
        const auto *list = l.f.find<RecordTileView>("transactionApprovalList");
        ASSERT_NE(list, nullptr);
        // The hint is read again after each resize, so the limits follow the row's height at the
        // present width.
        const int row = list->sizeHintForRow(0);
        EXPECT_GE(list->height(), row);
        // Allows the row, the frame above and below it and 4 more pixels. With a row of 90 and a
        // frame of 1, heights from 90 to 96 pass.
        EXPECT_LE(list->height(), row + 2 * list->frameWidth() + 4);
    }
}

TEST(TransactionApprovalAlerts, ManyRequestsKeepTheirButtonsWholeAndSayWhatTheyAre)
{
    QJsonArray requests;
    for (int i = 1; i <= 3; ++i)
        requests.append(QJsonObject{{"id", QStringLiteral("a%1").arg(i)},
                                    {"action_type", "transactions.create"},
                                    {"requested_by", "Asha"},
                                    {"payload", QJsonObject{{"entry_type", i == 2 ? "income" : "expense"},
                                                            {"amount", 1000 * i},
                                                            {"category", "Rent"},
                                                            {"description", QStringLiteral("Item %1").arg(i)},
                                                            {"person_name", "Juma"},
                                                            {"entry_date", "2024-03-06"}}},
                                    {"display", QJsonObject{{"Category", "Rent"}, {"Proposed amount", 1000 * i}}}});
    for (const QSize size : {QSize(904, 584), QSize(1246, 712)}) {
        SCOPED_TRACE(size.width());
        Ledger l("owner");
        // The currency is set before the page opens, so that the amounts can be compared as
        // complete text, including the currency code.
        l.f.state().currencyProvider.setForBusiness("TZS", "b1");
        l.f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, requests));
        l.f.window.resize(size);
        l.open();
        ASSERT_EQ(l.page->approvalCard()->requests().size(), 3);
        // Every request is a painted row of one list, each with Approve and
        // Reject laid out whole within the list's width.
        const auto *list = l.f.find<RecordTileView>("transactionApprovalList");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 3);
        QStringList descriptions;
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            for (const QRect &button : {list->buttonRect(index), list->secondButtonRect(index)}) {
                EXPECT_FALSE(button.isEmpty()) << row;
                EXPECT_LE(button.right(), list->viewport()->width()) << row;
            }
            const RecordTile tile = tileOf(l.f, "transactionApprovalList", row);
            EXPECT_EQ(tile.button.label, "Approve");
            EXPECT_EQ(tile.secondButton.label, "Reject");
            // This is fatal because the lines are read by position: the description first, then
            // the person with the date.
            ASSERT_EQ(tile.lines.size(), 2);
            descriptions << tile.lines[0].text;
        }
        EXPECT_EQ(descriptions, (QStringList{"Item 1", "Item 2", "Item 3"}));
        EXPECT_EQ(tileOf(l.f, "transactionApprovalList", 0).lines[1].text, QString::fromUtf8("Juma • 2024-03-06"));
        // The sign comes from the entry type and not from the amount, which is positive in every
        // request: the expense of 1000 gets a minus and the income of 2000 a plus.
        EXPECT_EQ(tileOf(l.f, "transactionApprovalList", 0).trailing, "- TZS 1,000");
        EXPECT_EQ(tileOf(l.f, "transactionApprovalList", 1).trailing, "+ TZS 2,000");
    }
}
