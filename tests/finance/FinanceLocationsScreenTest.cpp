// The Branches page on the fake transport: the branch card's hint or figures,
// what a save sends (PATCH with every field, blanks as null), a name too
// short to send, a save without a connection, and a list the server refused.

#include "features/finance/FinanceLocationRules.h"
#include "features/finance/FinanceLocationsScreen.h"

#include "core/AppState.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Builds one row as the server would send it. The code and phone are null in every row, and the
// address and manager are filled, so a test can tell an untouched blank field from one it has
// cleared. The summary is optional because a card without figures must also be covered.
QJsonObject branch(const QString &id, const QString &name, bool main, const QJsonValue &summary = QJsonValue())
{
    QJsonObject row{{"id", id}, {"name", name}, {"is_main", main}, {"code", QJsonValue()}, {"address", "Sokoni"},
                    {"phone", QJsonValue()}, {"manager_name", "Asha"}};
    // The default argument is a null value, not an undefined one, so the null check is what keeps
    // the key out of rows built without a summary.
    if (!summary.isUndefined() && !summary.isNull())
        row.insert("summary", summary);
    return row;
}

// Holds the currency and a list answer of two branches, both set before any screen exists, so that
// the first load finds them. A test may register another answer for the same path between the
// constructor and open(), and the page then gets that later one.
struct Branches {
    Branches()
    {
        f.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
        f.http().on("GET", kFinanceLocationsPath,
                    FakeAnswer::json(200, QJsonArray{branch("loc_1", "Kati", true), branch("loc_2", "Mbezi", false)}));
    }
    // Waits until the page has settled before returning, so a caller can read branches() or the
    // view state at once.
    FinanceLocationsScreen *open()
    {
        page = f.show(new FinanceLocationsScreen(f.state()));
        f.settle();
        return page;
    }
    // Settles first because the form appears only after the click or action that asked for it. The
    // result is null when no branch form is open, so callers assert on it before they use it.
    AppForm *form()
    {
        f.settle();
        return f.window.findChild<AppForm *>("branchForm");
    }

    ScreenFixture f;
    FinanceLocationsScreen *page = nullptr;
};

// Keeps only the texts, so that a whole card compares with one list of strings; the colours are
// checked apart from them.
QStringList lineTexts(const RecordTile &tile)
{
    QStringList texts;
    for (const TileLine &line : tile.lines)
        texts << line.text;
    return texts;
}

} // namespace

// The Branches heading never stands over nothing: an empty list says why.
TEST(FinanceLocations, NoBranchesSaysHowToAddOne)
{
    // Uses the bare fixture, since Branches would register two rows.
    ScreenFixture f;
    f.http().on("GET", kFinanceLocationsPath, FakeAnswer::json(200, QJsonArray()));
    auto *page = f.show(new FinanceLocationsScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->emptyText(), "No branches yet. Add the first one with Add branch.");
    EXPECT_TRUE(f.shows("addBranchButton"));
}

TEST(FinanceLocations, ACardShowsTheHintOrTheSixFigures)
{
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
    const QString mainHint = "Main branch — loans and collections without a branch are counted here.";
    const QString otherHint = "Branch location — choose it when you register borrowers and give loans here.";
    struct Case {
        const char *name;
        QJsonObject row;
        QStringList lines;
    };
    // Borrowers alone do not bring up the figures: four borrowers with no activity still give the
    // hint. In the last case the missing overdue count shows as 0, and the collected amount sent
    // as the text "250000" is formatted like a number. Only a true boolean marks the main branch,
    // so the text "true" gives the hint of the others.
    const Case cases[] = {
        {"main without summary", branch("a", "Kati", true), {mainHint}},
        {"other with an idle summary", branch("b", "Mbezi", false, QJsonObject{{"borrowers", 4}}), {otherHint}},
        {"is_main as text is no main branch", [] { QJsonObject r = branch("c", "C", false); r.insert("is_main", "true"); return r; }(),
         {otherHint}},
        {"active borrowers, nothing overdue",
         branch("d", "Mbezi", false, QJsonObject{{"borrowers", 4}, {"active_borrowers", 2.7}, {"active_loans", 3},
                                                 {"total_disbursed", 1500000}, {"total_collected", "250000"},
                                                 {"outstanding_balance", 900000}}),
         {"Borrowers: 4", "Active loans: 3", "Overdue: 0", "Disbursed: TZS 1,500,000", "Collected: TZS 250,000",
          "Outstanding: TZS 900,000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineTexts(branchTile(f.state(), c.row)), c.lines);
    }
    const RecordTile idle = branchTile(f.state(), cases[3].row);
    EXPECT_EQ(idle.lines[2].color, theme::success);
    EXPECT_EQ(idle.lines[5].color, theme::accent);
    // One overdue loan is enough to show the figures without any other field, and it turns both
    // the overdue count and the outstanding balance to the danger colour.
    const RecordTile late = branchTile(f.state(), branch("e", "E", false, QJsonObject{{"overdue_loans", 1}}));
    EXPECT_EQ(late.lines[2].color, theme::danger);
    EXPECT_EQ(late.lines[5].color, theme::danger);

    // The null code and phone leave no gap or stray separator in the subtitle, and a row with only
    // a name gives an empty one.
    EXPECT_EQ(branchTile(f.state(), cases[0].row).subtitle, "Sokoni • Manager: Asha");
    EXPECT_EQ(branchTile(f.state(), QJsonObject{{"name", "Bare"}}).subtitle, "");
    // value(0) gives an empty chip when there is none, so a missing chip fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(branchTile(f.state(), cases[0].row).chips.value(0).text, "Main branch");
}

TEST(FinanceLocations, EditingSendsEveryFieldWithBlanksAsNull)
{
    Branches b;
    // The answer carries only the id, so the name and the other fields on the page cannot come
    // from it.
    b.f.http().on("PATCH", financeLocationPath("loc_1"), FakeAnswer::json(200, QJsonObject{{"id", "loc_1"}}));
    FinanceLocationsScreen *page = b.open();
    ASSERT_EQ(page->branches().size(), 2);
    runAction(page, page->editBranch(page->branches().first()));
    AppForm *form = b.form();
    ASSERT_NE(form, nullptr);
    // Three spaces count as blank and must go out as null, while the phone below loses only its
    // outer spaces and keeps those between the digits.
    form->findChild<QLineEdit *>("branchAddress")->setText("   ");
    form->findChild<QLineEdit *>("branchPhone")->setText(" 0712 000 111 ");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    b.f.settle();
    const auto sent = b.f.http().requestsTo("PATCH", financeLocationPath("loc_1"));
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    // Comparing the whole object also catches a field too many. The name, manager and main flag
    // were not touched in the form, yet they are sent with the values they were opened with.
    EXPECT_EQ(body, (QJsonObject{{"name", "Kati"}, {"code", QJsonValue()}, {"address", QJsonValue()},
                                 {"phone", "0712 000 111"}, {"manager_name", "Asha"}, {"is_main", true}}));
    // Saved: the list is read again.
    EXPECT_EQ(b.f.http().requestsTo("GET", kFinanceLocationsPath).size(), 2u);
}

TEST(FinanceLocations, AShortNameKeepsTheFormOpenAndSendsNothing)
{
    Branches b;
    b.open();
    b.f.click("addBranchButton");
    AppForm *form = b.form();
    ASSERT_NE(form, nullptr);
    auto *name = form->findChild<QLineEdit *>("branchName");
    name->setFocus();
    // Typed through key events, as a user would. The text is three characters long but only one
    // after trimming, which is below the minimum of two.
    QTest::keyClicks(name, " K ");
    b.f.settle();
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    // The button is disabled, so this click must neither close the form nor send a request.
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    b.f.settle();
    EXPECT_NE(b.f.window.findChild<AppForm *>("branchForm"), nullptr);
    EXPECT_TRUE(b.f.http().requestsTo("POST", kFinanceLocationsPath).empty());
    // The label has no name to look it up by, so each one in the form is compared. It must also be
    // visible, since a hidden hint would tell the user nothing.
    bool told = false;
    for (QLabel *label : form->findChildren<QLabel *>())
        told = told || (label->isVisible() && label->text() == "Enter a branch name of at least 2 characters.");
    EXPECT_TRUE(told);
}

TEST(FinanceLocations, ASaveWithoutConnectionSaysSoAndTheListStays)
{
    Branches b;
    b.f.http().on("POST", kFinanceLocationsPath, FakeAnswer::fail(FakeFailure::refused));
    FinanceLocationsScreen *page = b.open();
    b.f.click("addBranchButton");
    AppForm *form = b.form();
    ASSERT_NE(form, nullptr);
    form->findChild<QLineEdit *>("branchName")->setText("Tegeta");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    b.f.settle();
    // The same message appears in the snack and inside the form, so the reason stays next to what
    // was typed.
    EXPECT_EQ(b.f.snackText(), "Could not save this branch");
    EXPECT_EQ(form->formError(), "Could not save this branch");
    EXPECT_EQ(page->branches().size(), 2);
    // One request means that a failed save does not read the list again.
    EXPECT_EQ(b.f.http().requestsTo("GET", kFinanceLocationsPath).size(), 1u);
    // A branch is not kept for a later push: the sync queue stays empty, unlike for a ledger entry
    // recorded while the server is out of reach.
    EXPECT_EQ(b.f.state().database().syncQueue.select().size(), 0u);
}

TEST(FinanceLocations, ARefusedListShowsRetryAndTheAddButtonStillWorks)
{
    Branches b;
    // Replaces the list answer set by Branches, and must come before open(), which sends the
    // request.
    b.f.http().on("GET", kFinanceLocationsPath, FakeAnswer::json(500, QJsonObject{{"detail", "Database down"}}));
    FinanceLocationsScreen *page = b.open();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(b.f.shows("pageRetry"));
    EXPECT_TRUE(b.f.shows("addBranchButton"));
    // The new answer has to be in place before the retry is clicked. It holds one branch instead
    // of two, so the count below proves that the page shows the second answer.
    b.f.http().on("GET", kFinanceLocationsPath, FakeAnswer::json(200, QJsonArray{branch("loc_9", "Nine", false)}));
    b.f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->branches().size(), 1);
}

TEST(FinanceLocations, ABranchFilterKeepsOnlyABranchThatStillExists)
{
    // The second id is a number on purpose: the chosen filter is text, so 7 and "7" must match.
    const QList<QJsonObject> branches{QJsonObject{{"id", "br_main"}}, QJsonObject{{"id", 7}}};
    struct Case {
        const char *name;
        std::optional<QString> chosen;
        QList<QJsonObject> branches;
        std::optional<QString> kept;
    };
    // With a known list, a choice missing from it becomes no filter, so "br_gone" turns into all
    // branches. An empty list proves nothing about a branch, so there the same choice is kept.
    const Case cases[] = {
        {"all branches stay all", std::nullopt, branches, std::nullopt},
        {"a branch that exists", QString("br_main"), branches, QString("br_main")},
        {"a numeric id read as text", QString("7"), branches, QString("7")},
        {"a deleted branch gives way to all", QString("br_gone"), branches, std::nullopt},
        {"nothing known keeps the choice", QString("br_gone"), {}, QString("br_gone")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(branchFilterAmong(c.chosen, c.branches), c.kept);
    }
}
