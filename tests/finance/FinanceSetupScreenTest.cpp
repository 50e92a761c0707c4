// The finance setup page on the fake transport: a first visit with nothing
// anywhere, the editor's values as sent, saves taken, kept on the device or
// refused, and a setup kept on the device until the server takes it.

#include "features/finance/FinanceRules.h"
#include "features/finance/FinanceSetupScreen.h"

#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "sync/FinanceSetupKeep.h"
#include "ui/Chip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body.data()).object();
}

// Holds one page on a fake server. The order of calls matters: the constructor sets the answers
// for the load, open() shows the page, and only then can save() be used. No answer is set for a
// PUT of the setup itself, so a test that saves has to add one first.
struct SetupPage {
    explicit SetupPage(const QString &type = "microfinance", const QJsonObject &server = {}, const QJsonObject &rules = {})
        : type(type)
    {
        // The money texts expected in these tests begin with "TZS" because of this currency.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, server));
        f.http().on("GET", kLoanSettingsPath, FakeAnswer::json(200, rules));
        // The loan settings accept a PUT by default, so a test can make the setup save fail on its
        // own and still watch the loan rules go out.
        f.http().on("PUT", kLoanSettingsPath, FakeAnswer::json(200, QJsonObject()));
    }
    FinanceSetupScreen *open()
    {
        page = f.show(new FinanceSetupScreen(f.state(), type));
        // The load has to be worked off before a test reads the page; otherwise the checks could
        // run ahead of the answers.
        f.settle();
        return page;
    }
    // Gives the texts of the chips with this name that are on show, so hidden ones do not count.
    // isVisibleTo asks about visibility relative to the window, and so does not depend on the
    // window itself being on the screen.
    QStringList chipTexts(const QString &name) const
    {
        QStringList texts;
        for (const Chip *chip : f.window.findChildren<Chip *>(name))
            if (chip->isVisibleTo(&f.window))
                texts.append(chip->text());
        return texts;
    }
    void typeInto(const QString &field, const QString &text)
    {
        QLineEdit *edit = f.find<QLineEdit>(field);
        // Key clicks add to the text already there: without this, typing 700 into a field holding
        // "0" would not leave "700". The keys then go through the field as a user's would.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Opens the editor, types the values and saves.
    void save(const std::vector<std::pair<QString, QString>> &values)
    {
        // Needs an open page that is not being edited. Fields missing from the values keep what
        // the editor loaded and are still part of the body sent.
        f.click("editFinanceSetupButton");
        for (const auto &[field, text] : values)
            typeInto(field, text);
        f.click("setupSaveButton");
        f.settle();
    }
    // Looks at the latest PUT to a path, as a page may send several. With none sent it gives an
    // empty object, whose amounts read as 0, so an expected 0 proves something only beside a check
    // on another value.
    QJsonObject lastPut(const QString &path) const
    {
        const auto puts = f.app.http->requestsTo("PUT", path);
        return puts.empty() ? QJsonObject() : bodyOf(puts.back());
    }

    // Each SetupPage has a fixture of its own, which is why the loops below build a new one for
    // each case: what one case keeps on the device does not reach the next.
    ScreenFixture f;
    QString type;
    // Null until open() has run; the struct keeps the pointer but does not delete the page.
    FinanceSetupScreen *page = nullptr;
};

} // namespace

// The server answers 200 with an empty object, which is an answer and not a failure, so the page
// shows the empty setup without the tile for offline saves.
TEST(FinanceSetupScreen, AFirstVisitShowsTheEmptySetupOfTheType)
{
    SetupPage s;
    s.open();
    EXPECT_TRUE(s.f.shows("financeSetupNotSetTile"));
    EXPECT_FALSE(s.f.shows("financeSetupSummaryCard"));
    EXPECT_FALSE(s.f.shows("financeSetupSavedOfflineTile"));
    for (const char *field : {"operating_capital", "lending_capital", "reserve_fund", "default_loan_interest_rate",
                              "default_loan_tax_rate", "late_penalty_rate"})
        EXPECT_EQ(s.f.textOf(QStringLiteral("setupValue_") + field), "Not set") << field;
    // Unlike the amounts, the reminder has a usable default, so it reads 7 days instead of "Not
    // set".
    EXPECT_EQ(s.f.textOf("setupValue_loan_due_reminder_days"), "7 days before due");
    EXPECT_EQ(s.chipTexts("setupCategoryChip"), financeCategoryDefaults("microfinance"));
    // The load keeps what it showed, marked with the business type.
    const std::optional<QJsonObject> kept = keptFinanceSetup(s.f.state());
    // Reading through an empty optional is undefined, so the test has to stop here if nothing was
    // kept.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value("business_type"), "microfinance");
}

// Two answers make up one page. The loan settings win where both have a value, so 12.5 replaces
// the setup's 10, and they fill in what the setup lacks, here the 3 days. The reserve fund comes
// from the setup alone and is not touched.
TEST(FinanceSetupScreen, ShowsTheServersSetupWithTheLoanSettingsOverIt)
{
    SetupPage s("microfinance", QJsonObject{{"reserve_fund", 5000}, {"default_loan_interest_rate", 10}},
                QJsonObject{{"default_loan_interest_rate", 12.5}, {"loan_due_reminder_days", 3}});
    s.open();
    EXPECT_TRUE(s.f.shows("financeSetupCompleteTile"));
    // The summary shows the total capital; with only a reserve fund of 5000 set, it equals that
    // line.
    EXPECT_EQ(s.f.textOf("financeSetupSummaryValue"), "TZS 5,000");
    EXPECT_EQ(s.f.textOf("setupValue_reserve_fund"), "TZS 5,000");
    EXPECT_EQ(s.f.textOf("setupValue_default_loan_interest_rate"), "12.5%");
    EXPECT_EQ(s.f.textOf("setupValue_loan_due_reminder_days"), "3 days before due");
}

TEST(FinanceSetupScreen, SavesTheTypedValuesAndShowsTheServersAnswer)
{
    SetupPage s("microfinance");
    s.open();
    // The answer carries offline_pending on purpose. A 200 means the server has the setup, so the
    // page must not take the mark over; the hidden tile and the missing pending copy below prove
    // that it does not.
    s.f.http().on("PUT", kFinanceSetupPath,
                  FakeAnswer::json(200, QJsonObject{{"lending_capital", 2750000}, {"offline_pending", true}}));
    // The reminder "2.5" is no whole number, so 7 is sent in its place.
    s.save({{"setupLendingCapital", "2750000"}, {"setupOperatingCapital", ""}, {"setupReminderDays", "2.5"}});
    const QJsonObject sent = s.lastPut(kFinanceSetupPath);
    // An amount other than 0 also proves that a body was found, which gives the 0 checked next its
    // meaning.
    EXPECT_EQ(sent.value("lending_capital").toDouble(), 2750000);
    EXPECT_EQ(sent.value("operating_capital").toDouble(), 0);
    EXPECT_EQ(sent.value("loan_due_reminder_days").toInt(), 7);
    // No category was typed: the editor started from the defaults of the type, and these are sent
    // with the rest.
    EXPECT_EQ(sent.value("entry_categories").toArray().size(), financeCategoryDefaults("microfinance").size());
    EXPECT_FALSE(s.page->isEditing());
    EXPECT_EQ(s.f.snackText(), "Finance setup saved");
    EXPECT_FALSE(s.f.shows("financeSetupSavedOfflineTile"));
    EXPECT_FALSE(pendingFinanceSetup(s.f.state()));
    // When the server takes the setup, the rates travel inside it. The separate PUT of the loan
    // rules belongs only to the case where the setup is kept on the device.
    EXPECT_TRUE(s.f.app.http->requestsTo("PUT", kLoanSettingsPath).empty());
}

// Follows the fallback through all its effects: the loan rules still go to their own route, the
// setup is kept as pending, the editor closes, and the page shows the kept values.
TEST(FinanceSetupScreen, AServerWithoutTheRouteOrOutOfReachKeepsTheSetupOnTheDevice)
{
    // A connection attempt times out on the clock (12 s for each address tried).
    const std::tuple<const char *, FakeAnswer, qint64> failures[] = {
        {"404", FakeAnswer::json(404, QJsonObject{{"detail", "Not Found"}}), 0},
        {"405", FakeAnswer::json(405, QJsonObject()), 0},
        {"refused", FakeAnswer::fail(FakeFailure::refused), 0},
        {"connect time-out", FakeAnswer::fail(FakeFailure::connectTimeout), 60'000},
    };
    for (const auto &[name, answer, wait] : failures) {
        SCOPED_TRACE(name);
        SetupPage s("microfinance");
        s.open();
        s.f.http().on("PUT", kFinanceSetupPath, answer);
        s.save({{"setupReserveFund", "1,000"}, {"setupInterestRate", "12.5"}, {"setupReminderDays", "10"}});
        // Moves the clock on second by second, for at most 60 s, and stops as soon as a message
        // shows, so the text is read when it appears. With a wait of 0 the loop does not run.
        for (qint64 waited = 0; waited < wait && s.f.snackText().isEmpty(); waited += 1000)
            s.f.advance(1000);
        const QJsonObject rules = s.lastPut(kLoanSettingsPath);
        // Only the four loan rules go to this route; the reserve fund typed above must not be
        // among them. The list is alphabetical because keys() sorts.
        EXPECT_EQ(rules.keys(), (QStringList{"default_loan_interest_rate", "default_loan_tax_rate", "late_penalty_rate",
                                             "loan_due_reminder_days"}));
        EXPECT_EQ(rules.value("default_loan_interest_rate").toDouble(), 12.5);
        EXPECT_EQ(rules.value("default_loan_tax_rate").toDouble(), 0);
        EXPECT_EQ(rules.value("loan_due_reminder_days").toDouble(), 10);
        EXPECT_EQ(s.f.snackText(), "Saved on this device. It will go to the server when it answers.");
        EXPECT_FALSE(s.page->isEditing());
        EXPECT_TRUE(s.f.shows("financeSetupSavedOfflineTile"));
        // The typed "1,000" was stored as the number 1000 and formatted again for the view.
        EXPECT_EQ(s.f.textOf("setupValue_reserve_fund"), "TZS 1,000");
        const std::optional<QJsonObject> pending = pendingFinanceSetup(s.f.state());
        // A failure here leaves the whole test, so the remaining cases of the loop do not run.
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->value("reserve_fund").toDouble(), 1000);
        EXPECT_EQ(pending->value("business_type"), "microfinance");
        EXPECT_TRUE(pending->value("offline_pending").toBool());
    }
}

// The counterpart of the fallback: the editor stays open, nothing is kept on the device, and the
// loan rules are not sent either, so a refused save leaves no half behind.
TEST(FinanceSetupScreen, ARefusedSaveKeepsTheEditorAndSaysWhy)
{
    // A detail sent by the server is shown as it is. A body without one, even if it has an "error"
    // key, gives the general message.
    const std::tuple<const char *, FakeAnswer, qint64, const char *> cases[] = {
        {"500 with detail", FakeAnswer::json(500, QJsonObject{{"detail", "Bad input"}}), 0, "Bad input"},
        {"500 without detail", FakeAnswer::json(500, QJsonObject{{"error", "x"}}), 0, "Could not save finance setup"},
        // The answer does not come within the 12 s receive time-out.
        {"receive time-out", FakeAnswer::json(200, QJsonObject()).after(60'000), 13'000, "Could not save finance setup"},
    };
    for (const auto &[name, answer, wait, shown] : cases) {
        SCOPED_TRACE(name);
        SetupPage s("church");
        s.open();
        s.f.http().on("PUT", kFinanceSetupPath, answer);
        s.save({{"setupMonthlyBudget", "700"}});
        // 13 s is past the receive time-out of 12 s but well before the answer at 60 s, so the
        // save ends as a time-out and the 200 plays no part.
        if (wait > 0)
            s.f.advance(wait);
        EXPECT_EQ(s.f.snackText(), QString::fromLatin1(shown));
        EXPECT_TRUE(s.page->isEditing());
        // The typed text and a working save button together let the user try again without
        // entering the value a second time.
        EXPECT_EQ(s.f.textOf("setupMonthlyBudget"), "700");
        EXPECT_TRUE(s.f.find<QPushButton>("setupSaveButton")->isEnabled());
        EXPECT_FALSE(pendingFinanceSetup(s.f.state()));
        EXPECT_TRUE(s.f.app.http->requestsTo("PUT", kLoanSettingsPath).empty());
    }
}

TEST(FinanceSetupScreen, TheCategoryEditorAddsOnceAndDeletesEveryEqualChip)
{
    // "Rent" comes twice from the server, and the editor must load both. Only adding guards
    // against doubles; loading does not clean the list.
    SetupPage s("church", QJsonObject{{"operating_capital", 5}, {"entry_categories", QJsonArray{"food", "Rent", "Rent"}}});
    s.open();
    s.f.click("editFinanceSetupButton");
    s.typeInto("setupNewCategory", " Food ");
    s.f.click("setupAddCategory");
    EXPECT_EQ(s.page->editorCategories(), (QStringList{"food", "Rent", "Rent"}));
    // A refused category leaves the input as typed, spaces included. An accepted one clears it, as
    // the check after "Transport" shows.
    EXPECT_EQ(s.f.textOf("setupNewCategory"), " Food ");
    s.typeInto("setupNewCategory", " Transport ");
    // The Return key has to add the category just as the button does.
    QTest::keyClick(s.f.find<QLineEdit>("setupNewCategory"), Qt::Key_Return);
    s.f.settle();
    EXPECT_EQ(s.page->editorCategories(), (QStringList{"food", "Rent", "Rent", "Transport"}));
    EXPECT_EQ(s.f.textOf("setupNewCategory"), "");
    for (Chip *chip : s.f.window.findChildren<Chip *>("setupEditorCategoryChip")) {
        if (chip->text() == "Rent" && chip->isVisibleTo(&s.f.window)) {
            QTest::mouseClick(chip, Qt::LeftButton);
            // One click is enough, as it removes both equal chips. Leaving the loop also matters
            // because the click may rebuild the chips, and the list being walked would then hold
            // pointers to deleted ones.
            break;
        }
    }
    s.f.settle();
    // The page's own list and the chips on show are checked apart, so a chip left standing after
    // its category is gone would be found.
    EXPECT_EQ(s.page->editorCategories(), (QStringList{"food", "Transport"}));
    EXPECT_EQ(s.chipTexts("setupEditorCategoryChip"), (QStringList{"food", "Transport"}));
}

// Takes one setup through its stages: the server's 100, then 900 kept on the device after a 404,
// then a refresh that changes nothing, and last a refresh in which the server accepts it.
TEST(FinanceSetupScreen, AKeptSetupWinsOverTheServerUntilTheServerTakesIt)
{
    SetupPage s("church", QJsonObject{{"monthly_budget", 100}});
    s.open();
    // A server without the setup route: kept on the device.
    s.f.http().on("PUT", kFinanceSetupPath, FakeAnswer::json(404, QJsonObject()));
    s.save({{"setupMonthlyBudget", "900"}});
    ASSERT_TRUE(pendingFinanceSetup(s.f.state()));
    // Taken before the refresh so that the later check compares counts and does not depend on how
    // many PUTs the save made.
    const std::size_t rulesSent = s.f.app.http->requestsTo("PUT", kLoanSettingsPath).size();

    // The server answers its GET, still without the route: the kept values stay.
    s.f.click("pageRefresh");
    // The GET still answers 100 at this point, so 900 can only come from the kept copy.
    EXPECT_EQ(s.f.textOf("setupValue_monthly_budget"), "TZS 900");
    EXPECT_TRUE(s.f.shows("financeSetupSavedOfflineTile"));
    // The loan rules reached the server once; they are not sent again.
    EXPECT_EQ(s.f.app.http->requestsTo("PUT", kLoanSettingsPath).size(), rulesSent);

    // The server takes the PUT: the copy goes and the server's values show.
    s.f.http().on("PUT", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"monthly_budget", 900}}));
    // 950 differs from the 900 being sent, so the last check can tell the server's own value from
    // the kept copy and from the answer to the PUT.
    s.f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"monthly_budget", 950}}));
    // Nobody opens the editor here: the refresh itself sends the waiting setup again and then
    // shows what the server holds.
    s.f.click("pageRefresh");
    EXPECT_EQ(s.lastPut(kFinanceSetupPath).value("monthly_budget").toDouble(), 900);
    EXPECT_FALSE(pendingFinanceSetup(s.f.state()));
    EXPECT_FALSE(s.f.shows("financeSetupSavedOfflineTile"));
    EXPECT_EQ(s.f.textOf("setupValue_monthly_budget"), "TZS 950");
}
