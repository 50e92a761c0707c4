#pragma once

// The rules of the finance setup and of the generic finance overview: the
// empty setup of a business type, when a setup counts as configured, the
// texts of its values, the categories it offers, what the editor reads and
// sends, which setup the overview believes and which card it shows. Plain
// functions, no widgets.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

// The title key of a finance overview by business type ("finance_title_…";
// any type not listed is "finance_title_custom").
QString financeTitleKey(const QString &businessType);

// The setup of a business that has none yet: every amount 0, reminder 7 days
// and the type's default categories.
QJsonObject emptyFinanceSetup(const QString &businessType);

// A setup value read as an amount: its text form with "," removed; 0 when
// missing or unreadable.
double financeSetupAmount(const QJsonObject &setup, const QString &field);

// Configured: personal_finance with an income above 0; microfinance with
// operating capital, lending capital or reserve fund above 0; any other type
// with operating capital or a budget above 0.
bool financeSetupConfigured(const QString &businessType, const QJsonObject &setup);

// The total capital the summary card shows: operating + lending + reserve.
double financeTotalCapital(const QJsonObject &setup);

// The value texts of the view: an amount above 0 as money text (the
// currency code and the grouped amount), else the language's "Not set".
QString financeMoneyLabel(const QString &language, const QString &currency, const QJsonValue &value);
// A rate above 0 as "<value>%" in its shortest form ("12%", "2.5%"), else
// "Not set".
QString financePercentLabel(const QString &language, const QJsonValue &value);
// Whether a value shows with the unset look (not above 0).
bool financeValueUnset(const QJsonValue &value);
// The reminder days of the view: the text form of the field, "7" when missing.
QString financeReminderDaysText(const QJsonObject &setup);

// The categories the view shows: the texts of a non-empty entry_categories
// that are not blank (kept as written), else the type's defaults.
QStringList financeSetupCategories(const QString &businessType, const QJsonObject &setup);

// The kind of value a setup field holds.
enum class FinanceSetupValue { Money, Percent, Days };

// One value field of the setup, as the view lists it and the editor edits it.
struct FinanceSetupField {
    QString field;      // the setup's key
    QString editorName; // the editor field's object name
    QString labelKey;
    QString helpKey;    // empty: no help line
    FinanceSetupValue value = FinanceSetupValue::Money;
    // The loan rules' heading goes above this field.
    bool startsLoanRules = false;
};

// The value fields of a business type, in order: personal_finance has its
// income and budget; microfinance its operating, lending and reserve capital,
// then the loan rules (interest, tax, penalty, reminder days); any other
// type its operating capital, the lending capital and reserve fund the setup
// holds (above 0), and its budget. Every amount the total capital adds up is
// among the fields shown.
QList<FinanceSetupField> financeSetupFields(const QString &businessType, const QJsonObject &setup = {});
// Every value field the editor of a business type may show: the fields of a
// setup that holds every capital amount.
QList<FinanceSetupField> financeSetupEditorFields(const QString &businessType);

// What the editor holds: the text of each value field and the categories.
struct FinanceSetupEditor {
    QString lendingCapital;
    QString operatingCapital;
    QString reserveFund;
    QString monthlyIncome;
    QString monthlyBudget;
    QString interestRate;
    QString taxRate;
    QString penaltyRate;
    QString reminderDays;
    QStringList categories;
    bool operator==(const FinanceSetupEditor &) const = default;
};

// The editor filled from a setup: each value's text form ("0" when missing,
// the reminder "7"), the categories of a non-empty list (blank ones
// included), else the type's defaults.
FinanceSetupEditor financeSetupEditorOf(const QString &businessType, const QJsonObject &setup);

// The reminder field read as a whole number; 7 when it is not one.
int reminderDaysFrom(const QString &text);

// The PUT body of the editor, in the order the server reads it: the eight
// amounts (read with "," removed, 0 when empty or unreadable), the reminder
// days and the categories.
QJsonObject financeSetupBodyFrom(const FinanceSetupEditor &editor);

// The list after the user adds a typed category: nothing when the trimmed
// text is empty or already listed ignoring case; else the list with it at
// the end.
std::optional<QStringList> withEntryCategory(const QStringList &categories, const QString &typed);
// The list without every category exactly equal to the chip's text.
QStringList withoutEntryCategory(const QStringList &categories, const QString &chip);

// The setup the overview believes: the kept copy when it waits for the
// server ("offline_pending"), or when its income is above 0 and the
// server's is not; otherwise the server's when it said anything, else the
// kept copy (empty when none).
QJsonObject chooseFinanceSetup(const std::optional<QJsonObject> &kept, const QJsonObject &server);

// The card of the overview under the balance.
struct FinanceSetupCard {
    enum class Kind { None, NotSet, Income, Budget };
    Kind kind = Kind::None;
    // Income or budget.
    double amount = 0;
    // Income card: the period's money out and |income - money out|, over
    // when the money out is above the income.
    double moneyOut = 0;
    double difference = 0;
    bool over = false;
    bool operator==(const FinanceSetupCard &) const = default;
};
// personal_finance: the income card when its income is above 0, else the
// not-set card; every other type: the budget card when its budget is above
// 0, else none.
FinanceSetupCard financeSetupCard(const QString &businessType, const QJsonObject &setup, const QJsonObject &summary);

// The figures of a device that keeps no entries.
QJsonObject emptyFinanceSummary();

// The first six rows of a breakdown of the summary ("income_breakdown",
// "expense_breakdown"), in its order.
QList<QJsonObject> topBreakdownRows(const QJsonObject &summary, const QString &field);

} // namespace kivo
