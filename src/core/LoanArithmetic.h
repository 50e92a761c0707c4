#pragma once

// Loans as every lending screen reads them: the loan record (a JSON object
// with snake_case keys, as the server, the kept loan list and the offline
// loan form hold it) and the pure arithmetic built on it: total due,
// instalment, repayment period and cycles, interest basis, next payment date,
// days overdue, timing label, borrower groups and their summaries, loans due
// by a day, repayments between two days, and rows of a decoded answer.
//
// Reading rules (a failed read gives the stated default, never an error):
// - text form: a text unchanged; a whole number in decimal digits ("5"),
//   another number in its shortest form ("5.5"); missing or null "null".
//   Qt's JSON holds a whole fraction such as 3.0 as the integer 3, so it
//   reads "3" and counts as a whole number;
// - amount: parseAmount of the text form ("1,500" is 1500);
// - whole number: the text form as a decimal integer ("null" and 2.5 are
//   none);
// - fraction: the text form as a double, blanks around it allowed;
// - date: the text form as ISO-8601 "yyyy-MM-dd" (local midnight) or a
//   date-time ("Z" or an offset make it that instant);
// - calendar date of a date-time: its own year, month and day; for a
//   date-time read with "Z" or an offset, those of UTC.
//
// Whole-day counts (days overdue, the timing label) compare calendar dates
// (QDate::daysTo), so a day that daylight saving makes 23 or 25 hours long
// still counts as one.

#include "core/IsoStamp.h"
#include "core/JsonFields.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class QObject;

namespace kivo {

class TextTemplates;

// ---- Reading rules

// The text form of a value (see above).
QString loanValueText(const QJsonValue &value);
// The value read as a whole number; none when its text form is not one.
std::optional<qint64> loanWholeNumber(const QJsonValue &value);
// The value read as a fraction; none when its text form is not a number.
std::optional<double> loanFraction(const QJsonValue &value);
// The value read as a date; none when its text form is not an ISO-8601 date
// or date-time.
std::optional<QDateTime> loanDate(const QJsonValue &value);
// The calendar date of the value read as a date (loanCalendarDate of
// loanDate), worked out without a local-time conversion.
std::optional<QDate> loanDay(const QJsonValue &value);
// The calendar date of a date-time: local fields for a local time, UTC fields
// for a time read with "Z" or an offset.
QDate loanCalendarDate(const QDateTime &time);

// ---- Reading a loan's fields

// The fields of a loan that the rules below read.
enum class LoanField {
    AmountPaid,
    Balance,
    BorrowerId,
    BorrowerName,
    DaysOverdue,
    DueDate,
    InstallmentAmount,
    InterestRate,
    InterestRateBasis,
    LocationId,
    NextPaymentDate,
    Notes,
    PendingOffline,
    RepaymentCycles,
    RepaymentPeriod,
    Status,
    TotalDue,
};

// Loans read one after another: each field of a loan is looked up at most
// once, and the loans of one list read through one reader look their fields
// up faster (core/JsonFields.h). A rule below that takes a LoanReader gives
// the same result as the one that takes the loan's record; it reads the loan
// the reader was last given.
class LoanReader {
public:
    LoanReader();
    explicit LoanReader(const QJsonObject &loan);

    // Starts on a loan, which must outlive the reads of it.
    void read(const QJsonObject &loan) { m_fields.read(loan); }
    const QJsonObject &loan() const { return m_fields.record(); }
    JsonField operator[](LoanField field) { return m_fields.field(qsizetype(field)); }
    // Whether the field is a text equal to `text` (see JsonFieldReader).
    bool isText(LoanField field, const QCborValue &text) { return m_fields.isText(qsizetype(field), text); }

private:
    JsonFieldReader m_fields;
};

// The reading rules of a field read in place.
QString loanValueText(const JsonField &field);
std::optional<qint64> loanWholeNumber(const JsonField &field);
std::optional<double> loanFraction(const JsonField &field);

// ---- Loan arithmetic

// The total due of a new loan, unrounded: interest = rate × principal ÷ 100,
// times the cycles when the basis is exactly "per_period" and cycles > 1;
// total = principal + interest + tax% of the interest + fixed extra cost +
// extra cost% of the principal. A one-time loan is previewed with 1 cycle.
double previewLoanTotalDue(double principal, double interestRate, const QString &interestBasis, int cycles,
                           double taxRate, double extraCostAmount, double extraCostRate);

// The number of repayment cycles (at least 1): `repayment_cycles` when it is
// a whole number above 0, else the "(N cycle" of "Repayment period: Word (N
// cycles)" in the notes, else 1.
int loanRepaymentCycles(const QJsonObject &loan);
int loanRepaymentCycles(LoanReader &loan);

// The repayment period key, trimmed and lower-cased: `repayment_period`, else
// the word of "Repayment period: Word (N cycles)" in the notes, else
// "one_time". An unlisted key is returned as it is.
QString loanRepaymentPeriod(const QJsonObject &loan);
QString loanRepaymentPeriod(LoanReader &loan);

// The period label in the given language: Daily, Weekly, Quarterly, One
// payment on due date, and Monthly for "monthly" and every unlisted key.
QString loanRepaymentPeriodLabel(const QString &language, const QJsonObject &loan);
QString loanRepaymentPeriodLabel(const QObject *context, const QJsonObject &loan);
// The same with the texts of a whole list, each looked up once.
QString loanRepaymentPeriodLabel(TextTemplates &texts, const QJsonObject &loan);
QString loanRepaymentPeriodLabel(TextTemplates &texts, LoanReader &loan);

// The interest basis key: `interest_rate_basis` trimmed and lower-cased, else
// "Interest basis: per_period|whole_loan" in the notes, else "whole_loan".
QString loanInterestBasis(const QJsonObject &loan);
QString loanInterestBasis(LoanReader &loan);

// "10% per payment period (monthly)" or "10% for the whole loan period", one
// sentence of the given language.
QString loanInterestLabel(const QString &language, const QJsonObject &loan);
QString loanInterestLabel(const QObject *context, const QJsonObject &loan);
QString loanInterestLabel(TextTemplates &texts, const QJsonObject &loan);
QString loanInterestLabel(TextTemplates &texts, LoanReader &loan);

// The amount due at the next payment: `installment_amount` when above 0;
// else 0 for a balance of 0 or less; the balance for a one-time loan or a
// single cycle; otherwise the smaller of the balance and total due ÷ cycles.
double loanInstallmentAmount(const QJsonObject &loan);
double loanInstallmentAmount(LoanReader &loan);

// The amount a repayment is prefilled with: loanInstallmentAmount rounded to
// the cent; but the whole balance when what it would leave is no more than
// the rounding of the instalments (a cent per cycle), so that paying the
// prefilled amounts settles the loan exactly (a 1,000 loan over three
// cycles: 333.33, 333.33, then 333.34). 0 for a balance of 0 or less.
double loanPrefilledPayment(const QJsonObject &loan);

// `next_payment_date` when present and not null (an unreadable one gives
// none, with no fall-back), else `due_date`, read as a date.
std::optional<QDateTime> loanNextPaymentDate(const QJsonObject &loan);
// Its calendar date (loanDay).
std::optional<QDate> loanNextPaymentDay(const QJsonObject &loan);

// Days overdue (at least 0): the stored `days_overdue` when it is a whole
// number; else the calendar days from the next payment date to today; 0
// without a next payment date.
int loanDaysOverdue(const QJsonObject &loan, const QDate &today);

// "Paid", "Overdue by N day(s)", "Payment due today" or "Next payment in N
// day(s)", in the language.
QString loanPaymentTimingLabel(const QJsonObject &loan, const QDate &today, const QString &language = QStringLiteral("en"));
// The same with the texts of a whole list, each looked up once.
QString loanPaymentTimingLabel(const QJsonObject &loan, const QDate &today, TextTemplates &texts);
// The same label from the loan's next payment day (loanNextPaymentDay) and
// days overdue (loanDaysOverdue) read already.
QString loanPaymentTimingLabel(const std::optional<QDate> &nextDay, int daysOverdue, const QDate &today,
                               TextTemplates &texts);

// ---- Borrowers

// The borrower key: the text form of `borrower_id`, or of `borrower_name`
// when the id is missing or null, trimmed and lower-cased ("null" when both
// are missing).
QString loanBorrowerKey(const QJsonObject &loan);

// The loans grouped by borrower key, each group ordered by the text of
// `due_date`; groups holding a loan whose `status` is exactly "overdue" come
// first, then groups by the text of their first loan's `borrower_name`
// (plain, case-sensitive comparison).
QList<QList<QJsonObject>> groupLoansByBorrower(const QList<QJsonObject> &loans);

// The summary of one borrower's loans: `borrower_name`, `borrower_id`,
// `borrower_phone` and (unless a loan is overdue) `status` of the first loan,
// `loans`, `loan_count`, the sums `balance`, `amount_paid`, `total_due` and
// `installment_total`, and `due_date`: the earliest next payment date as
// "yyyy-MM-dd" (else the first loan's raw date value). An empty list gives a
// summary with no borrower and zero sums.
QJsonObject summarizeBorrowerLoans(const QList<QJsonObject> &loans);

// The figures of that summary without building it: the sums, whether a loan
// is overdue and the calendar day of the earliest next payment date.
struct BorrowerLoanTotals {
    double balance = 0;
    double amountPaid = 0;
    double totalDue = 0;
    double installments = 0;
    bool overdue = false;
    std::optional<QDate> earliestNextPayment;
};
BorrowerLoanTotals borrowerLoanTotals(const QList<QJsonObject> &loans);

// What those totals read of one loan, each field looked up once: its
// balance, amount paid and total due (amounts), its instalment
// (loanInstallmentAmount), whether `status` is exactly "overdue", and its
// next payment date (`next_payment_date`, else `due_date`) as written.
struct LoanSummaryFields {
    double balance = 0;
    double amountPaid = 0;
    double totalDue = 0;
    double installment = 0;
    bool overdue = false;
    std::optional<IsoStamp> nextPayment;
};
LoanSummaryFields loanSummaryFields(const QJsonObject &loan);
LoanSummaryFields loanSummaryFields(LoanReader &loan);
// The same for a caller that has read whether `status` is exactly "overdue".
LoanSummaryFields loanSummaryFields(LoanReader &loan, bool overdue);
// borrowerLoanTotals of the loans whose fields these are, in the same order.
BorrowerLoanTotals borrowerLoanTotals(const QList<LoanSummaryFields> &loans);
// The summary's `due_date` as text: the earliest next payment day as
// "yyyy-MM-dd", else the text of the first loan's raw date value.
QString borrowerDueDateText(const BorrowerLoanTotals &totals, const QList<QJsonObject> &loans);

// The upcoming-repayment rows of the dashboard grouped by borrower key, each
// group summed into {borrower_name, borrower_id, borrower_phone, amount,
// due_date, loan_count, due_dates}, ordered by `due_date` text.
QList<QJsonObject> groupUpcomingByBorrower(const QList<QJsonObject> &rows);

// ---- Counts and sums over kept lists

// The loans whose `due_date` reads as a date with a calendar date not after
// the calendar date of the day (`next_payment_date` plays no part).
int loansDueBy(const QList<QJsonObject> &loans, const QDateTime &day);

// The sum of the amounts (read as amounts) of the "loan_repayment" entries
// whose `entry_date` has a calendar date from start's to end's, both included.
double sumRepaymentsBetween(const QList<QJsonObject> &entries, const QDateTime &start, const QDateTime &end);

// The rows of a decoded answer: each object element of a list, copied; an
// element that is not an object is skipped; null or a non-list gives an
// empty list.
QList<QJsonObject> financeRows(const QJsonValue &value);

} // namespace kivo
