// The rules of the finance setup and of the generic overview: which setup is
// believed, what the editor reads and sends, the value texts, the categories,
// when a setup counts as configured, the overview's card, and which failed
// saves are kept on the device.

#include "features/finance/FinanceRules.h"
#include "features/finance/FinanceSetupRules.h"
#include "net/ApiError.h"
#include "sync/FinanceSetupKeep.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivo;

namespace {

// Makes a setup with the single key monthly_income. Taking a QJsonValue lets the cases pass a
// number, a text such as "1,000", or null; with null the key is still there, which is a different
// case from an empty object.
QJsonObject income(const QJsonValue &value)
{
    return QJsonObject{{"monthly_income", value}};
}

} // namespace

// Pins an order of precedence. A copy marked offline_pending wins outright, even 900 against a
// server income of 5000. Without the mark, a kept copy wins only when it has an income and the
// server has none. Otherwise a server answer with anything in it wins, and an empty answer falls
// back to the kept copy, or to an empty object when nothing is kept.
TEST(FinanceSetupRules, TheOverviewBelievesAWaitingOrBetterKeptCopy)
{
    // The chosen setup is expected to be this very object, so the offline_pending mark has to
    // survive the choice.
    const QJsonObject pending{{"monthly_income", 900}, {"offline_pending", true}};
    struct Case {
        const char *name;
        std::optional<QJsonObject> kept;
        QJsonObject server;
        QJsonObject chosen;
    };
    // One side is taken whole and nothing is merged: where a kept income of 1000 beats a server
    // that sent only a budget of 5, the expected result has no monthly_budget.
    const Case cases[] = {
        {"waiting copy wins over the server", pending, income(5000), pending},
        {"kept income wins over a server income of 0", income(1000), income(0), income(1000)},
        {"kept income wins over a server without income", income(1000), QJsonObject{{"monthly_budget", 5}},
         income(1000)},
        {"kept income as text wins too", income("1,000"), income(QJsonValue()), income("1,000")},
        {"the server wins when it has an income", income(1000), income(2000), income(2000)},
        {"the server wins over a kept copy without income", income(0), QJsonObject{{"monthly_budget", 5}},
         QJsonObject{{"monthly_budget", 5}}},
        {"an empty answer leaves the kept copy", income(0), QJsonObject(), income(0)},
        {"nothing anywhere", std::nullopt, QJsonObject(), QJsonObject()},
    };
    // Compares complete objects, so a stray extra key fails a case just as a wrong amount does.
    for (const Case &c : cases)
        EXPECT_EQ(chooseFinanceSetup(c.kept, c.server), c.chosen) << c.name;
}

// Checks the reminder text alone first, then the whole body built from an editor whose fields mix
// good, blank and unreadable texts.
TEST(FinanceSetupRules, TheEditorBodyReadsAmountsAndReminderDays)
{
    struct Case {
        const char *reminder;
        int days;
    };
    // Only a whole number counts, with spaces around it ignored: " 14 " gives 14, while "2.5" and
    // "ten" give the default of 7. A typed "0" is a real choice and stays 0, so a failed reading
    // must not be confused with a reading of zero.
    const Case reminders[] = {{"", 7}, {"10", 10}, {"2.5", 7}, {" 14 ", 14}, {"ten", 7}, {"0", 0}};
    for (const Case &c : reminders)
        EXPECT_EQ(reminderDaysFrom(QString::fromLatin1(c.reminder)), c.days) << c.reminder;

    FinanceSetupEditor editor;
    editor.lendingCapital = "2,750,000";
    editor.operatingCapital = "";
    // Unreadable text in an amount is sent as 0; the key is neither left out nor does the build of
    // the body fail.
    editor.reserveFund = "abc";
    editor.monthlyIncome = "1,500.50";
    editor.monthlyBudget = "0";
    editor.interestRate = "12.5";
    editor.taxRate = "";
    editor.penaltyRate = "3";
    editor.reminderDays = "2.5";
    editor.categories = {"Food", " ", "Rent"};
    const QJsonObject body = financeSetupBodyFrom(editor);
    // QJsonObject::keys() returns the keys sorted, so this list is alphabetical and not in form
    // order. A new field has to be put in its sorted place. The ten keys are all sent, whatever
    // the editor texts hold.
    EXPECT_EQ(body.keys(), (QStringList{"default_loan_interest_rate", "default_loan_tax_rate", "entry_categories",
                                        "late_penalty_rate", "lending_capital", "loan_due_reminder_days",
                                        "monthly_budget", "monthly_income", "operating_capital", "reserve_fund"}));
    EXPECT_EQ(body.value("lending_capital").toDouble(), 2750000);
    EXPECT_EQ(body.value("operating_capital").toDouble(), 0);
    EXPECT_TRUE(body.value("operating_capital").isDouble());
    EXPECT_EQ(body.value("reserve_fund").toDouble(), 0);
    EXPECT_EQ(body.value("monthly_income").toDouble(), 1500.5);
    EXPECT_EQ(body.value("default_loan_interest_rate").toDouble(), 12.5);
    EXPECT_EQ(body.value("default_loan_tax_rate").toDouble(), 0);
    EXPECT_EQ(body.value("late_penalty_rate").toDouble(), 3);
    // The body goes through the same reminder rule as above: "2.5" becomes 7 and is neither
    // rounded nor cut to 2.
    EXPECT_EQ(body.value("loan_due_reminder_days").toInt(), 7);
    // The blank entry is still there, as building the body does not tidy the list; order and
    // content go out as the editor held them.
    EXPECT_EQ(body.value("entry_categories").toArray(), (QJsonArray{"Food", " ", "Rent"}));
}

// The opposite direction to the body test: JSON values become editor texts, with a default
// wherever the setup has no value.
TEST(FinanceSetupRules, TheEditorStartsFromTheSetupShown)
{
    // With nothing in the setup, amounts start as "0", the reminder as "7" and the categories as
    // the defaults of the business type.
    const FinanceSetupEditor fresh = financeSetupEditorOf("church", QJsonObject());
    EXPECT_EQ(fresh.operatingCapital, "0");
    EXPECT_EQ(fresh.reminderDays, "7");
    EXPECT_EQ(fresh.categories, financeCategoryDefaults("church"));

    // The half in 2500.5 has to come through as "2500.5", with no thousands separator in the
    // editor text. lending_capital is absent on purpose and must read "0".
    const QJsonObject setup{{"operating_capital", 2500.5}, {"monthly_budget", 300},
                            {"loan_due_reminder_days", 3},  {"entry_categories", QJsonArray{"Tithe", "", "Rent"}}};
    const FinanceSetupEditor filled = financeSetupEditorOf("church", setup);
    EXPECT_EQ(filled.operatingCapital, "2500.5");
    EXPECT_EQ(filled.monthlyBudget, "300");
    EXPECT_EQ(filled.lendingCapital, "0");
    EXPECT_EQ(filled.reminderDays, "3");
    // Blank categories stay in the editor, but not in the view.
    EXPECT_EQ(filled.categories, (QStringList{"Tithe", "", "Rent"}));
    EXPECT_EQ(financeSetupCategories("church", setup), (QStringList{"Tithe", "Rent"}));
    // A stored list with no entries counts as no list, so the view shows the defaults of the type.
    EXPECT_EQ(financeSetupCategories("sacco", QJsonObject{{"entry_categories", QJsonArray()}}),
              financeCategoryDefaults("sacco"));
}

// Adding and deleting compare differently. Adding ignores case, so one category cannot be listed
// as both "food" and "Food"; deleting matches the exact text and takes out each equal entry.
TEST(FinanceSetupRules, CategoriesAreAddedOnceIgnoringCaseAndDeletedEverywhere)
{
    const QStringList listed{"food", "Rent"};
    struct Case {
        const char *typed;
        std::optional<QStringList> result;
    };
    // An empty optional means that nothing was added, which a caller can tell from a changed list.
    // The typed text is trimmed before it is compared and stored: " Food " meets "food" and is
    // refused, while " Transport " is put at the end as "Transport".
    const Case cases[] = {
        {" Food ", std::nullopt},
        {"RENT", std::nullopt},
        {"   ", std::nullopt},
        {" Transport ", QStringList{"food", "Rent", "Transport"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withEntryCategory(listed, QString::fromLatin1(c.typed)), c.result) << c.typed;
    // Both "Rent" entries go with one call, but "rent" stays because of its case.
    EXPECT_EQ(withoutEntryCategory({"Rent", "Food", "Rent", "rent"}, "Rent"), (QStringList{"Food", "rent"}));
}

// A value counts as set only when it reads as a number above 0. Zero, a negative number, null and
// unreadable text all give the same "Not set".
TEST(FinanceSetupRules, ValueTextsShowMoneyPercentOrNotSet)
{
    struct Case {
        QJsonValue value;
        const char *money;
        const char *percent;
    };
    // The two labels write the same value differently. The text "1,500" is read as 1500, then
    // shown with a separator as money, "TZS 1,500", and without one as a percent, "1500%".
    const Case cases[] = {
        {QJsonValue(12), "TZS 12", "12%"},
        {QJsonValue(2.5), "TZS 2.5", "2.5%"},
        {QJsonValue("1,500"), "TZS 1,500", "1500%"},
        {QJsonValue(0), "Not set", "Not set"},
        {QJsonValue(-3), "Not set", "Not set"},
        {QJsonValue(), "Not set", "Not set"},
        {QJsonValue("abc"), "Not set", "Not set"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(financeMoneyLabel("en", "TZS", c.value), QString::fromUtf8(c.money)) << c.money;
        EXPECT_EQ(financePercentLabel("en", c.value), QString::fromUtf8(c.percent)) << c.percent;
        // The expected flag comes from the money column, so the test also ties the flag to the
        // label: a value is unset exactly when its label says so.
        EXPECT_EQ(financeValueUnset(c.value), QString::fromUtf8(c.money) == "Not set");
    }
    // The language argument alone picks the wording; the rule that 0 is not set is the same.
    EXPECT_EQ(financePercentLabel("sw", 0), "Haijawekwa");
}

// Which fields make a setup count depends on the type. Personal finance looks at the income alone,
// a lender at its capital but not at a monthly budget, and a church at the budget but not at
// lending capital. A type the rules do not know can still count through its operating capital. The
// total at the end takes no type and reads texts as well: 100 + 50 + "5" is 155.
TEST(FinanceSetupRules, ConfiguredDependsOnTheBusinessType)
{
    struct Case {
        const char *type;
        QJsonObject setup;
        bool configured;
    };
    // Amounts written as text count like numbers, as "1,000" does for the lender. The setup from
    // emptyFinanceSetup must not count, or a business that has entered nothing would look
    // configured.
    const Case cases[] = {
        {"personal_finance", income(1), true},
        {"personal_finance", QJsonObject{{"monthly_budget", 500}, {"operating_capital", 9}}, false},
        {"microfinance", QJsonObject{{"reserve_fund", 10}}, true},
        {"microfinance", QJsonObject{{"lending_capital", "1,000"}}, true},
        {"microfinance", QJsonObject{{"monthly_budget", 500}}, false},
        {"church", QJsonObject{{"lending_capital", 1000}}, false},
        {"church", QJsonObject{{"monthly_budget", 1}}, true},
        {"mystery", QJsonObject{{"operating_capital", 1}}, true},
        {"sacco", emptyFinanceSetup("sacco"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(financeSetupConfigured(QString::fromLatin1(c.type), c.setup), c.configured) << c.type;
    // Once configured, the total still counts the lending capital of a church.
    EXPECT_EQ(financeTotalCapital(QJsonObject{{"operating_capital", 100}, {"lending_capital", 50}, {"reserve_fund", "5"}}),
              155);
}

// Personal finance gets a card that sets the income against the money spent; the other types here
// get one for their budget, or none when the budget is 0. For personal finance a missing income
// gives NotSet even when a budget is there.
TEST(FinanceSetupRules, TheOverviewCardFollowsTypeIncomeAndBudget)
{
    using Kind = FinanceSetupCard::Kind;
    // The same spending goes into each case, but the budget card of the sacco is expected without
    // it: only its kind and its 1200 are set.
    const QJsonObject spent{{"money_out", 2500}};
    struct Case {
        const char *type;
        QJsonObject setup;
        FinanceSetupCard card;
    };
    // The fourth value is the distance between income and spending, without a sign, and the flag
    // after it tells the direction. Income 2000 against 2500 spent gives 500 and true; income 3000
    // gives 500 and false. Spending exactly the income, 2500, gives 0 and does not count as over.
    const Case cases[] = {
        {"personal_finance", income(2000), {Kind::Income, 2000, 2500, 500, true}},
        {"personal_finance", income(3000), {Kind::Income, 3000, 2500, 500, false}},
        {"personal_finance", income(2500), {Kind::Income, 2500, 2500, 0, false}},
        {"personal_finance", income(0), {Kind::NotSet}},
        {"personal_finance", QJsonObject{{"monthly_budget", 900}}, {Kind::NotSet}},
        {"church", QJsonObject{{"monthly_budget", 0}, {"monthly_income", 50}}, {Kind::None}},
        {"sacco", QJsonObject{{"monthly_budget", "1,200"}}, {Kind::Budget, 1200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(financeSetupCard(QString::fromLatin1(c.type), c.setup, spent), c.card) << c.type;
}

// A type without a title of its own falls back to the custom title, so a new business type still
// gets a heading. The second half checks how many breakdown rows are shown, and which.
TEST(FinanceSetupRules, TitlesAndBreakdownRows)
{
    const std::pair<const char *, const char *> titles[] = {
        {"personal_finance", "finance_title_personal"}, {"church", "finance_title_church"},
        {"mosque", "finance_title_mosque"},             {"sacco", "finance_title_sacco"},
        {"microfinance", "finance_title_microfinance"}, {"custom", "finance_title_custom"},
        {"something_new", "finance_title_custom"},
    };
    for (const auto &[type, key] : titles)
        EXPECT_EQ(financeTitleKey(QString::fromLatin1(type)), QString::fromLatin1(key));

    // The amounts rise with the index, from 0 to 8, so sorting by largest amount would put c8
    // first. Expecting c0 to c5 proves that the first six rows are taken in the order given.
    QJsonArray rows;
    for (int i = 0; i < 9; ++i)
        rows.append(QJsonObject{{"name", QStringLiteral("c%1").arg(i)}, {"amount", i}});
    const QList<QJsonObject> top = topBreakdownRows(QJsonObject{{"income_breakdown", rows}}, "income_breakdown");
    // An assertion that stops the test, because front() and back() must not be called on an empty
    // list.
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top.front().value("name"), "c0");
    EXPECT_EQ(top.back().value("name"), "c5");
    EXPECT_TRUE(topBreakdownRows(emptyFinanceSummary(), "expense_breakdown").isEmpty());
}

// A failed save is kept on the device when the route is missing, when no connection was made, or
// when the failure is not an ApiError at all. It is not kept when the server refused or broke
// down, nor after a send or receive time-out or a cancelled request. After a receive time-out the
// server may already have the values, so that failure does not count as being out of reach.
TEST(FinanceSetupRules, OnlyAServerWithoutTheRouteOrNoConnectionKeepsTheSave)
{
    // Builds the failure of a request that got an answer: the kind is the same each time, and only
    // status and body vary. make_exception_ptr wraps the error without a throw and catch in the
    // test.
    const auto answered = [](int status, const QJsonValue &body = QJsonObject()) {
        ApiError error(ApiErrorKind::badResponse, ApiRequest());
        error.status = status;
        error.body = body;
        return std::make_exception_ptr(error);
    };
    // A failure without an answer sets no status and no body, so the kind alone has to decide.
    const auto unanswered = [](ApiErrorKind kind) { return std::make_exception_ptr(ApiError(kind, ApiRequest())); };
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool keptOnDevice;
    };
    // The "not found detail" case has status 400, so there the text decides, after trimming and
    // without regard to case. "500 with detail" is its counterpart: a detail that says something
    // else does not keep the save.
    const Case cases[] = {
        {"404", answered(404), true},
        {"405", answered(405), true},
        {"not found detail", answered(400, QJsonObject{{"detail", " Not Found "}}), true},
        {"connection refused", unanswered(ApiErrorKind::connectionError), true},
        {"connect time-out", unanswered(ApiErrorKind::connectionTimeout), true},
        {"not a request failure", std::make_exception_ptr(std::runtime_error("bad answer")), true},
        {"500 with detail", answered(500, QJsonObject{{"detail", "Bad input"}}), false},
        {"503", answered(503), false},
        {"receive time-out", unanswered(ApiErrorKind::receiveTimeout), false},
        {"send time-out", unanswered(ApiErrorKind::sendTimeout), false},
        {"cancelled", unanswered(ApiErrorKind::cancel), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(financeSetupSaveFallsBack(c.failure), c.keptOnDevice) << c.name;
}

// A setup that holds capital its type does not usually ask for shows that
// capital on its own line, so the total is the sum of the lines shown; the
// editor can offer every capital line.
TEST(FinanceSetupRules, CapitalTheSetupHoldsIsListedWhereverTheTotalCountsIt)
{
    // The usual lines of a type grow with what the setup holds. Retail normally lists operating
    // capital and budget; a lending capital of "250,000" adds its line between them. A reserve of
    // 0 adds none, and personal finance lists no capital even when the setup holds 5000.
    const struct {
        const char *name;
        const char *type;
        QJsonObject setup;
        QStringList fields;
    } cases[] = {
        {"church with a reserve fund", "church", {{"operating_capital", 1500000}, {"reserve_fund", 800000}},
         {"operating_capital", "reserve_fund", "monthly_budget"}},
        {"shop with lending capital written as text", "retail", {{"lending_capital", "250,000"}},
         {"operating_capital", "lending_capital", "monthly_budget"}},
        {"reserve of 0 not listed", "church", {{"reserve_fund", 0}}, {"operating_capital", "monthly_budget"}},
        {"personal finance has no capital", "personal_finance", {{"reserve_fund", 5000}}, {"monthly_income", "monthly_budget"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList fields;
        double shownCapital = 0;
        for (const FinanceSetupField &entry : financeSetupFields(QString::fromLatin1(c.type), c.setup)) {
            fields << entry.field;
            // Budget and income are listed as lines but are not capital, so they stay out of the
            // sum. For the church with a reserve the lines give 1,500,000 + 800,000 = 2,300,000,
            // which must equal the total.
            if (entry.field != QLatin1String("monthly_budget") && entry.field != QLatin1String("monthly_income"))
                shownCapital += financeSetupAmount(c.setup, entry.field);
        }
        EXPECT_EQ(fields, c.fields);
        // Left out for personal finance because financeTotalCapital does not know the type: the
        // reserve of 5000 counts in the total while no capital line is shown.
        if (QString::fromLatin1(c.type) != QLatin1String("personal_finance")) {
            EXPECT_EQ(shownCapital, financeTotalCapital(c.setup));
        }
    }
    // The editor list takes no setup and is wider than the view: lending capital and reserve fund
    // are offered to a church that holds neither, so they can be entered for the first time.
    QStringList editor;
    for (const FinanceSetupField &entry : financeSetupEditorFields(QStringLiteral("church")))
        editor << entry.editorName;
    EXPECT_EQ(editor, (QStringList{"setupOperatingCapital", "setupLendingCapital", "setupReserveFund", "setupMonthlyBudget"}));
}

// Without a setup argument the function gives the usual lines of a type. The order is part of the
// rule, since the lists are compared position by position.
TEST(FinanceSetupRules, EachTypeListsItsValueFieldsInOrder)
{
    // The lender has no monthly budget; its loan rules follow the three capital lines. The editor
    // names are those the screen tests use to find the input fields, so renaming one breaks both
    // sets of tests.
    const struct {
        const char *type;
        QStringList fields;
        QStringList editorNames;
    } cases[] = {
        {"personal_finance",
         {"monthly_income", "monthly_budget"},
         {"setupMonthlyIncome", "setupMonthlyBudget"}},
        {"microfinance",
         {"operating_capital", "lending_capital", "reserve_fund", "default_loan_interest_rate", "default_loan_tax_rate",
          "late_penalty_rate", "loan_due_reminder_days"},
         {"setupOperatingCapital", "setupLendingCapital", "setupReserveFund", "setupInterestRate", "setupTaxRate",
          "setupPenaltyRate", "setupReminderDays"}},
        {"retail", {"operating_capital", "monthly_budget"}, {"setupOperatingCapital", "setupMonthlyBudget"}},
        {"", {"operating_capital", "monthly_budget"}, {"setupOperatingCapital", "setupMonthlyBudget"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        QStringList fields;
        QStringList names;
        for (const FinanceSetupField &entry : financeSetupFields(QString::fromLatin1(c.type))) {
            fields << entry.field;
            names << entry.editorName;
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(names, c.editorNames);
    }
}

// The lender's seven lines are three amounts, three rates and one number of days, and the value
// kind of each must fit its field.
TEST(FinanceSetupRules, TheLendersLoanRulesArePercentsThenDaysUnderOneHeading)
{
    const QList<FinanceSetupField> fields = financeSetupFields(QStringLiteral("microfinance"));
    // Stops here on a wrong size, as fields.at(3) below needs at least four entries.
    ASSERT_EQ(fields.size(), 7);
    int headings = 0;
    for (const FinanceSetupField &entry : fields) {
        SCOPED_TRACE(entry.field.toStdString());
        headings += entry.startsLoanRules ? 1 : 0;
        // The expected kind is worked out from the field's name. A new rate whose name does not
        // end in "_rate" would be expected to be money and fail here.
        const bool isRate = entry.field.endsWith(QLatin1String("_rate"));
        const bool isDays = entry.field == QLatin1String("loan_due_reminder_days");
        const FinanceSetupValue expected = isDays ? FinanceSetupValue::Days
            : isRate                            ? FinanceSetupValue::Percent
                                                : FinanceSetupValue::Money;
        EXPECT_EQ(entry.value, expected);
        // Only the amounts carry a help line.
        EXPECT_EQ(entry.helpKey.isEmpty(), expected != FinanceSetupValue::Money);
    }
    // The count alone would allow the heading on a wrong line. The next check fixes it to index 3,
    // the interest rate, which is the first line after the three amounts.
    EXPECT_EQ(headings, 1);
    EXPECT_TRUE(fields.at(3).startsLoanRules);
    // Types without loan rules must list nothing but money values, whatever lines they have.
    for (const QString &type : {QStringLiteral("personal_finance"), QStringLiteral("retail")}) {
        for (const FinanceSetupField &entry : financeSetupFields(type))
            EXPECT_EQ(entry.value, FinanceSetupValue::Money) << entry.field.toStdString();
    }
}
