// The operations records screen: which records it lists, adding and editing
// them, and what a failed load or save shows.

#include "features/microfinance/MicrofinanceOperationsScreen.h"

#include "core/AppState.h"
#include "support/FakeDialogService.h"
#include "support/ScreenFixture.h"
#include "ui/RecordList.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The tests run the operations screen in a ScreenFixture, where on() sets the answer for a method
// and path, and the fixture records the requests sent. The records answer must be set before
// openScreen(), since opening the screen loads it; a later on() for the same path changes what the
// next load gets. Results are read from the shown rows, the texts and the request bodies. To tell
// whether an action reloaded, a test counts the GET requests after opening and compares the count
// later.
const QString kRecords = QStringLiteral("/api/v1/finance/records");

// Two borrower groups in different branches and one saving let the kind and the branch be told
// apart: the opening kind lists two rows, and loc_b narrows them to one. The third row also has a
// zero amount, a pending status and details, which the editing test needs.
QJsonArray seededRecords()
{
    return QJsonArray{
        QJsonObject{{"id", "r1"}, {"record_type", "borrower_group"}, {"location_id", "loc_a"}, {"name", "Upendo"},
                    {"amount", 0}, {"status", "active"}, {"details", QJsonObject{{"members", 12}}}},
        QJsonObject{{"id", "r2"}, {"record_type", "saving"}, {"location_id", "loc_a"}, {"name", "Akiba"},
                    {"amount", 2500}, {"status", "active"}},
        QJsonObject{{"id", "r3"}, {"record_type", "borrower_group"}, {"location_id", "loc_b"}, {"name", "Tumaini"},
                    {"amount", 0}, {"status", "pending"}, {"details", QJsonObject{{"members", 4}}}},
    };
}

// Keeps the order of the rows, so comparing with a list of names checks the order as well as the
// content.
QStringList names(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &row : rows)
        out << row.value("name").toString();
    return out;
}

// Returns the screen after its first load has settled, so callers can check rows at once. The
// label callback writes through the menus pointer, so that list must outlive the clicks on the
// shortcuts; with null the labels are dropped.
MicrofinanceOperationsScreen *openScreen(ScreenFixture &f, QStringList *menus = nullptr)
{
    // The lender has no branches.
    f.http().on("GET", "/api/v1/finance/locations", FakeAnswer::json(200, QJsonArray()));
    auto *page = f.show(new MicrofinanceOperationsScreen(f.state(), [menus](const QString &label) {
        if (menus)
            *menus << label;
    }));
    f.settle();
    return page;
}

// The row counts among the rows listed now, not among the seeded ones: with borrower groups shown,
// row 1 is r3. visualRect() gives viewport coordinates, so the click goes to the viewport and not
// to the list itself.
void clickRow(ScreenFixture &f, MicrofinanceOperationsScreen *page, int row)
{
    QListView *list = page->recordList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    f.settle();
}

// Lets the fixture settle up to ten times until a request has gone out, then parses the body of
// the latest one. If none was sent the result is an empty object, so the caller's checks fail
// instead of reading past the end.
QJsonObject sentBody(ScreenFixture &f, const QString &method, const QString &path)
{
    for (int i = 0; i < 10 && f.http().requestsTo(method, path).empty(); ++i)
        f.settle();
    const auto sent = f.http().requestsTo(method, path);
    return sent.empty() ? QJsonObject() : QJsonDocument::fromJson(sent.back().body).object();
}

} // namespace

// Changing the kind filters the records already held, while changing the branch costs one new
// load.
TEST(MicrofinanceOperations, ListsTheChosenKindAndBranchWithoutReloading)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    QStringList menus;
    auto *page = openScreen(f, &menus);
    EXPECT_EQ(names(page->shownRecords()), (QStringList{"Upendo", "Tumaini"}));
    EXPECT_EQ(f.textOf("addRecordButton"), QStringLiteral("Add Borrower groups"));
    // Taken after opening, so the loads of the opening itself do not count in the comparisons
    // below.
    const size_t loads = f.http().requestsTo("GET", kRecords).size();

    page->setRecordKind("saving");
    EXPECT_EQ(names(page->shownRecords()), (QStringList{"Akiba"}));
    EXPECT_EQ(f.textOf("addRecordButton"), QStringLiteral("Add Savings"));
    page->setRecordKind("bill");
    EXPECT_TRUE(page->shownRecords().isEmpty());
    EXPECT_TRUE(f.shows("pageEmptyText"));
    EXPECT_EQ(f.textOf("pageEmptyText"), QStringLiteral("No records added yet."));
    // The kind and the add button stay, to choose another kind or add the first.
    EXPECT_TRUE(f.shows("recordKindSelector"));
    EXPECT_TRUE(f.shows("addRecordButton"));
    EXPECT_EQ(f.http().requestsTo("GET", kRecords).size(), loads);

    page->setRecordKind("borrower_group");
    // The fake answer still holds all three records whatever branch is asked for, so Tumaini alone
    // being listed shows that the screen filters by branch itself.
    f.state().financeBranchFilterProvider.set(QString("loc_b"));
    f.settle();
    EXPECT_EQ(names(page->shownRecords()), (QStringList{"Tumaini"}));
    EXPECT_EQ(f.http().requestsTo("GET", kRecords).size(), loads + 1);

    // The second and the fourth shortcut both open "Loans", so the list holds four labels but
    // three different ones.
    for (int i = 0; i < 4; ++i)
        f.click(QStringLiteral("recordShortcut%1").arg(i));
    EXPECT_EQ(menus, (QStringList{"Borrowers", "Loans", "Collections", "Loans"}));
}

// No branch filter is set here, which is how the screen stands for all branches.
TEST(MicrofinanceOperations, ANewRecordWithAllBranchesIsSentWithoutABranch)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    f.http().on("POST", kRecords, FakeAnswer::json(201, QJsonObject{{"id", "r9"}}));
    openScreen(f);
    const size_t loads = f.http().requestsTo("GET", kRecords).size();

    // A name of one character saves nothing and says nothing.
    f.click("addRecordButton");
    // Three characters are typed but one is left after trimming, so the length that counts is the
    // trimmed one.
    QTest::keyClicks(f.find<QLineEdit>("recordName"), " x ");
    f.click("dialogConfirmButton");
    EXPECT_TRUE(f.http().requestsTo("POST", kRecords).empty());
    EXPECT_EQ(f.snackText(), QString());

    // The dialog must open with an empty name: if " x " were still there, the name sent below
    // would contain it.
    f.click("addRecordButton");
    QTest::keyClicks(f.find<QLineEdit>("recordName"), "  Kikundi cha Amani ");
    f.click("dialogConfirmButton");
    const QJsonObject body = sentBody(f, "POST", kRecords);
    EXPECT_EQ(body.value("record_type").toString(), QStringLiteral("borrower_group"));
    // No branch goes out as an explicit null and not as a left-out key. Since there is no record
    // to take values from, the status starts as active and the details as an empty object.
    EXPECT_TRUE(body.contains("location_id"));
    EXPECT_TRUE(body.value("location_id").isNull());
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("Kikundi cha Amani"));
    EXPECT_EQ(body.value("status").toString(), QStringLiteral("active"));
    EXPECT_EQ(body.value("details").toObject(), QJsonObject());
    EXPECT_EQ(f.http().requestsTo("GET", kRecords).size(), loads + 1); // reloaded after the save
}

// The dialog offers no change here, so the body shows what a plain confirm sends back. Whatever
// the form does not show has to come from the record, or saving would wipe it.
TEST(MicrofinanceOperations, EditingKeepsTheRecordsBranchDetailsAndAZeroAmount)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    f.http().on("PUT", kRecords + "/r3", FakeAnswer::json(200, QJsonObject{{"id", "r3"}}));
    auto *page = openScreen(f);
    clickRow(f, page, 1); // Tumaini, branch loc_b
    auto *amount = f.find<QLineEdit>("recordAmount");
    ASSERT_NE(amount, nullptr);
    // The zero amount of r3 appears as an empty field, and the empty field is sent as 0 again.
    EXPECT_TRUE(amount->text().isEmpty());
    EXPECT_EQ(f.find<QLineEdit>("recordName")->text(), QStringLiteral("Tumaini"));
    f.click("dialogConfirmButton");
    const QJsonObject body = sentBody(f, "PUT", kRecords + "/r3");
    EXPECT_EQ(body.value("location_id").toString(), QStringLiteral("loc_b"));
    // The default of -1 makes a missing or non-numeric amount fail; with the usual default of 0 it
    // would pass unnoticed.
    EXPECT_EQ(body.value("amount").toDouble(-1), 0);
    EXPECT_EQ(body.value("status").toString(), QStringLiteral("pending"));
    EXPECT_EQ(body.value("details").toObject(), (QJsonObject{{"members", 4}}));
}

TEST(MicrofinanceOperations, ASaveWithoutAConnectionSaysSo)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    openScreen(f);
    // Set after opening, so the list has loaded normally and the refused connection hits the save
    // alone.
    f.http().on("POST", kRecords, FakeAnswer::fail(FakeFailure::refused));
    f.click("addRecordButton");
    QTest::keyClicks(f.find<QLineEdit>("recordName"), "Amani");
    f.click("dialogConfirmButton");
    EXPECT_EQ(f.snackText(), QStringLiteral("Could not save this financial record"));
}

// A 202 with pending_approval is a success status, yet no record exists so far. The screen
// therefore must neither reload nor add a row: the GET count stays at its value after opening and
// the two borrower groups remain.
TEST(MicrofinanceOperations, AHeldSaveShowsTheHeldNoticeAndChangesNothing)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    auto *page = openScreen(f);
    const size_t loads = f.http().requestsTo("GET", kRecords).size();
    f.http().on("POST", kRecords, FakeAnswer::json(202, QJsonObject{{"pending_approval", true}}));
    f.click("addRecordButton");
    QTest::keyClicks(f.find<QLineEdit>("recordName"), "Amani");
    f.click("dialogConfirmButton");
    EXPECT_EQ(f.snackText(), "Sent to the owner for approval.");
    EXPECT_EQ(f.http().requestsTo("GET", kRecords).size(), loads);
    EXPECT_EQ(page->shownRecords().size(), 2);
}

// Takes one screen through a server error, a good load and a lost connection. The order matters:
// the good load in the middle leaves the copy that the last step falls back on.
TEST(MicrofinanceOperations, AFailedLoadShowsTheFailureWithRetry)
{
    ScreenFixture f;
    f.http().on("GET", kRecords, FakeAnswer::json(500, QJsonObject{{"detail", "Records are resting"}}));
    auto *page = openScreen(f);
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    // The text shown is the "detail" of the server's answer, not a general message.
    EXPECT_EQ(page->failureText(), "Records are resting");

    f.http().on("GET", kRecords, FakeAnswer::json(200, seededRecords()));
    // The same page must recover: a new load replaces the failure view with the list, without the
    // screen being opened again.
    page->reload();
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->shownRecords().size(), 2);

    // Without a connection the copy kept at the last load is shown.
    f.http().on("GET", kRecords, FakeAnswer::fail(FakeFailure::refused));
    page->reload();
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->shownRecords().size(), 2);
}
