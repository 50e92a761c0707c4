/*
 * Turns a finance setup, kept as a JSON object, into what the view, the editor and the overview
 * show, and turns the editor's texts back into the body that is sent. Amounts and rates are read
 * through one text-to-number path, so a number and its text count alike, and the shared test
 * "above 0" decides whether a value is set, which optional rows appear and which card is chosen. A
 * setup flows from emptyFinanceSetup, or from the copy picked by chooseFinanceSetup, to the field
 * list and labels, and for editing through financeSetupEditorOf, the two category helpers and
 * financeSetupBodyFrom. The functions keep no state between calls: each one works on what it is
 * given.
 */
#include "features/finance/FinanceSetupRules.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceRules.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

// These keys are spelled out again in financeSetupFields and in the screen's own lists, so a key
// that changes here has to change there too, or a field is shown from one key and saved under
// another.
const QString kPersonal = QStringLiteral("personal_finance");
const QString kMicrofinance = QStringLiteral("microfinance");
const QString kReminderDays = QStringLiteral("loan_due_reminder_days");
const QString kCategories = QStringLiteral("entry_categories");
const QString kIncome = QStringLiteral("monthly_income");
const QString kBudget = QStringLiteral("monthly_budget");
const QString kOperating = QStringLiteral("operating_capital");
const QString kLending = QStringLiteral("lending_capital");
const QString kReserve = QStringLiteral("reserve_fund");

// Going through the text form lets a setup hold 1500 or "1,500" and give the same amount.
double amountOf(const QJsonValue &value)
{
    return parseAmount(QJsonValue(valueText(value)));
}

// The fallback stands in for an absent key only; a key that is present gives its own text form,
// whatever that is.
QString editorText(const QJsonObject &setup, const QString &field, const QString &missing = QStringLiteral("0"))
{
    return setup.contains(field) ? valueText(setup.value(field)) : missing;
}

// JSON has no form for infinity or NaN, so such a value is sent as 0.
QJsonValue numberValue(double value)
{
    return QJsonValue(std::isfinite(value) ? value : 0.0);
}

} // namespace

QString financeTitleKey(const QString &businessType)
{
    if (businessType == kPersonal)
        return QStringLiteral("finance_title_personal");
    if (businessType == QLatin1String("church"))
        return QStringLiteral("finance_title_church");
    if (businessType == QLatin1String("mosque"))
        return QStringLiteral("finance_title_mosque");
    if (businessType == QLatin1String("sacco"))
        return QStringLiteral("finance_title_sacco");
    if (businessType == kMicrofinance)
        return QStringLiteral("finance_title_microfinance");
    return QStringLiteral("finance_title_custom");
}

QJsonObject emptyFinanceSetup(const QString &businessType)
{
    // The same ten keys that financeSetupBodyFrom writes, so a business without a setup and one
    // just saved have the same shape.
    return QJsonObject{{kLending, 0},
                       {kOperating, 0},
                       {kReserve, 0},
                       {kIncome, 0},
                       {kBudget, 0},
                       {QStringLiteral("default_loan_interest_rate"), 0},
                       {QStringLiteral("default_loan_tax_rate"), 0},
                       {QStringLiteral("late_penalty_rate"), 0},
                       {kReminderDays, 7},
                       {kCategories, QJsonArray::fromStringList(financeCategoryDefaults(businessType))}};
}

double financeSetupAmount(const QJsonObject &setup, const QString &field)
{
    return amountOf(setup.value(field));
}

bool financeSetupConfigured(const QString &businessType, const QJsonObject &setup)
{
    // Each type is judged by its own amounts: a budget alone does not configure a personal
    // business, and lending capital alone configures a microfinance business but not a church.
    const auto above = [&setup](const QString &field) { return financeSetupAmount(setup, field) > 0; };
    if (businessType == kPersonal)
        return above(kIncome);
    if (businessType == kMicrofinance)
        return above(kOperating) || above(kLending) || above(kReserve);
    return above(kOperating) || above(kBudget);
}

double financeTotalCapital(const QJsonObject &setup)
{
    // Every type gets all three parts added, which is why financeSetupFields adds a row for
    // lending or reserve capital where the type would not list it otherwise.
    return financeSetupAmount(setup, kOperating) + financeSetupAmount(setup, kLending) + financeSetupAmount(setup, kReserve);
}

QString financeMoneyLabel(const QString &language, const QString &currency, const QJsonValue &value)
{
    const double amount = amountOf(value);
    // The same test as financeValueUnset, so the "not set" text and the muted look go together; 0
    // and negative amounts both count as not set.
    if (amount > 0)
        return formatMoney(currency, amount);
    return kivo::tr(language, QStringLiteral("not_set"));
}

QString financePercentLabel(const QString &language, const QJsonValue &value)
{
    const double amount = amountOf(value);
    if (amount > 0)
        return kivo::tr(language, QStringLiteral("percent_value"), {{QStringLiteral("value"), numberText(amount)}});
    return kivo::tr(language, QStringLiteral("not_set"));
}

bool financeValueUnset(const QJsonValue &value)
{
    // Written as "not above 0" instead of "0 or less" so that a NaN, which fails every comparison,
    // also counts as unset.
    return !(amountOf(value) > 0);
}

QString financeReminderDaysText(const QJsonObject &setup)
{
    return editorText(setup, kReminderDays, QStringLiteral("7"));
}

QList<FinanceSetupField> financeSetupFields(const QString &businessType, const QJsonObject &setup)
{
    using V = FinanceSetupValue;
    // The four names are, in order, the setup's key, the editor widget's object name, the label's
    // text key and the help line's text key; mixing up the first and third still compiles, since
    // both are plain text.
    const auto money = [](const char *field, const char *name, const char *label, const char *help) {
        return FinanceSetupField{QString::fromLatin1(field), QString::fromLatin1(name), QString::fromLatin1(label),
                                 QString::fromLatin1(help), V::Money, false};
    };
    const FinanceSetupField income =
        money("monthly_income", "setupMonthlyIncome", "monthly_income_salary", "monthly_income_help");
    const FinanceSetupField budget = money("monthly_budget", "setupMonthlyBudget", "monthly_budget", "monthly_budget_help");
    const FinanceSetupField operating =
        money("operating_capital", "setupOperatingCapital", "operating_capital", "operating_capital_help");
    const FinanceSetupField lending = money("lending_capital", "setupLendingCapital", "lending_capital", "lending_capital_help");
    const FinanceSetupField reserve = money("reserve_fund", "setupReserveFund", "reserve_fund", "reserve_fund_help");
    if (businessType == QLatin1String("personal_finance"))
        return {income, budget};
    if (businessType != QLatin1String("microfinance")) {
        // The capital the total adds up is shown line by line.
        QList<FinanceSetupField> fields{operating};
        // With operating 300, lending 200 and reserve 0 a church lists operating, lending and
        // budget: the rows add up to the 500 of the total, and the empty reserve is left out.
        for (const FinanceSetupField &extra : {lending, reserve}) {
            if (financeSetupAmount(setup, extra.field) > 0)
                fields.append(extra);
        }
        fields.append(budget);
        return fields;
    }
    return {
        operating,
        lending,
        reserve,
        {QStringLiteral("default_loan_interest_rate"), QStringLiteral("setupInterestRate"),
         QStringLiteral("default_interest_rate"), QString(), V::Percent, true},
        {QStringLiteral("default_loan_tax_rate"), QStringLiteral("setupTaxRate"), QStringLiteral("default_tax_rate"),
         QString(), V::Percent, false},
        {QStringLiteral("late_penalty_rate"), QStringLiteral("setupPenaltyRate"), QStringLiteral("late_penalty_rate"),
         QString(), V::Percent, false},
        {QStringLiteral("loan_due_reminder_days"), QStringLiteral("setupReminderDays"),
         QStringLiteral("reminder_days_before_due_date"), QString(), V::Days, false},
    };
}

QList<FinanceSetupField> financeSetupEditorFields(const QString &businessType)
{
    // The 1 is there just to pass the "above 0" test, so the lending and reserve fields are among
    // those built; the amounts themselves are not shown.
    return financeSetupFields(businessType, QJsonObject{{kLending, 1}, {kReserve, 1}});
}

QStringList financeSetupCategories(const QString &businessType, const QJsonObject &setup)
{
    const QJsonArray list = setup.value(kCategories).toArray();
    // Only a missing or empty list brings the defaults. A list such as ["Rent", " "] shows "Rent",
    // and a list of blanks alone shows nothing.
    if (list.isEmpty())
        return financeCategoryDefaults(businessType);
    QStringList shown;
    for (const QJsonValue &value : list) {
        const QString text = valueText(value);
        if (!text.trimmed().isEmpty())
            shown.append(text);
    }
    return shown;
}

FinanceSetupEditor financeSetupEditorOf(const QString &businessType, const QJsonObject &setup)
{
    FinanceSetupEditor editor;
    editor.lendingCapital = editorText(setup, kLending);
    editor.operatingCapital = editorText(setup, kOperating);
    editor.reserveFund = editorText(setup, kReserve);
    editor.monthlyIncome = editorText(setup, kIncome);
    editor.monthlyBudget = editorText(setup, kBudget);
    editor.interestRate = editorText(setup, QStringLiteral("default_loan_interest_rate"));
    editor.taxRate = editorText(setup, QStringLiteral("default_loan_tax_rate"));
    editor.penaltyRate = editorText(setup, QStringLiteral("late_penalty_rate"));
    editor.reminderDays = financeReminderDaysText(setup);
    const QJsonArray list = setup.value(kCategories).toArray();
    if (list.isEmpty()) {
        editor.categories = financeCategoryDefaults(businessType);
    } else {
        // Blank entries stay in, unlike in financeSetupCategories, so saving does not silently
        // drop what the setup held.
        for (const QJsonValue &value : list)
            editor.categories.append(valueText(value));
    }
    return editor;
}

int reminderDaysFrom(const QString &text)
{
    bool ok = false;
    // The whole trimmed text must be an integer: " 3 " gives 3 and "0" stays 0, while "2.5", "3
    // days" and an empty text give 7.
    const int days = text.trimmed().toInt(&ok);
    return ok ? days : 7;
}

QJsonObject financeSetupBodyFrom(const FinanceSetupEditor &editor)
{
    // Every amount takes this path, the rates included: "12,500" becomes 12500 and an empty text
    // 0.
    const auto amount = [](const QString &text) { return numberValue(parseAmount(QJsonValue(text))); };
    return QJsonObject{{kLending, amount(editor.lendingCapital)},
                       {kOperating, amount(editor.operatingCapital)},
                       {kReserve, amount(editor.reserveFund)},
                       {kIncome, amount(editor.monthlyIncome)},
                       {kBudget, amount(editor.monthlyBudget)},
                       {QStringLiteral("default_loan_interest_rate"), amount(editor.interestRate)},
                       {QStringLiteral("default_loan_tax_rate"), amount(editor.taxRate)},
                       {QStringLiteral("late_penalty_rate"), amount(editor.penaltyRate)},
                       {kReminderDays, reminderDaysFrom(editor.reminderDays)},
                       {kCategories, QJsonArray::fromStringList(editor.categories)}};
}

std::optional<QStringList> withEntryCategory(const QStringList &categories, const QString &typed)
{
    const QString category = typed.trimmed();
    // The comparison ignores case, so "rent" is turned down when "Rent" is listed and the first
    // spelling stays.
    if (category.isEmpty() || categories.contains(category, Qt::CaseInsensitive))
        return std::nullopt;
    QStringList added = categories;
    added.append(category);
    return added;
}

QStringList withoutEntryCategory(const QStringList &categories, const QString &chip)
{
    QStringList kept = categories;
    // The match is exact, so the caller must pass the text as it is kept in the list, not a
    // translated form of it.
    kept.removeAll(chip);
    return kept;
}

QJsonObject chooseFinanceSetup(const std::optional<QJsonObject> &kept, const QJsonObject &server)
{
    // With no kept copy this is an empty object: it has no pending mark and an income of 0, so the
    // choice falls through to the server's setup.
    const QJsonObject keptCopy = kept.value_or(QJsonObject());
    const double keptIncome = financeSetupAmount(keptCopy, kIncome);
    const double serverIncome = financeSetupAmount(server, kIncome);
    // A kept income of 900 against a server income of 0 keeps the local copy whole; the two setups
    // are never merged field by field.
    if (keptCopy.value(QStringLiteral("offline_pending")).toBool() || (keptIncome > 0 && !(serverIncome > 0)))
        return keptCopy;
    return server.isEmpty() ? keptCopy : server;
}

FinanceSetupCard financeSetupCard(const QString &businessType, const QJsonObject &setup, const QJsonObject &summary)
{
    FinanceSetupCard card;
    if (businessType == kPersonal) {
        const double income = financeSetupAmount(setup, kIncome);
        if (!(income > 0)) {
            card.kind = FinanceSetupCard::Kind::NotSet;
            return card;
        }
        card.kind = FinanceSetupCard::Kind::Income;
        card.amount = income;
        card.moneyOut = amountOf(summary.value(QStringLiteral("money_out")));
        // An income of 1000 with 1200 out gives a difference of 200 with over set; 800 out gives
        // the same 200 without it. When both are equal the difference is 0 and over stays false.
        card.difference = std::abs(income - card.moneyOut);
        card.over = income - card.moneyOut < 0;
        return card;
    }
    const double budget = financeSetupAmount(setup, kBudget);
    if (budget > 0) {
        card.kind = FinanceSetupCard::Kind::Budget;
        card.amount = budget;
    }
    // Without a budget the card leaves here as Kind::None, and a budget card keeps moneyOut,
    // difference and over at their defaults.
    return card;
}

QJsonObject emptyFinanceSummary()
{
    return QJsonObject{{QStringLiteral("money_in"), 0},         {QStringLiteral("money_out"), 0},
                       {QStringLiteral("balance"), 0},          {QStringLiteral("entry_count"), 0},
                       {QStringLiteral("income_breakdown"), QJsonArray()},
                       {QStringLiteral("expense_breakdown"), QJsonArray()},
                       {QStringLiteral("offline_built"), true}};
}

QList<QJsonObject> topBreakdownRows(const QJsonObject &summary, const QString &field)
{
    QList<QJsonObject> rows;
    // A missing field reads as an empty array and gives no rows. A row that is not an object
    // becomes an empty object and still counts towards the six.
    for (const QJsonValue &value : summary.value(field).toArray()) {
        if (rows.size() == 6)
            break;
        rows.append(value.toObject());
    }
    return rows;
}

} // namespace kivo
