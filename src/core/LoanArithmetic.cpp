/*
 * Reads loans from JSON records whose fields may be missing, null or numbers written as text, and
 * derives amounts, dates, labels and per-borrower groups from them. The reading rules at the top
 * turn a raw value into a text, number or day, and the later functions build on them. Many
 * functions come in two forms: the one for a QJsonObject wraps it in a LoanReader and calls the
 * other, so a caller that needs several results can read the record once. Terms absent from the
 * fields are looked for in the loan's notes before a default applies. Borrower totals are added up
 * from LoanSummaryFields, one per loan.
 */
#include "core/LoanArithmetic.h"
#include "core/PluralText.h"

#include "core/IsoStamp.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "core/TextTemplates.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace kivo {

namespace {

const QString kNull = QStringLiteral("null");

// The names of the loan fields, in the order of LoanField.
const JsonFieldNames &loanFieldNames()
{
    static const JsonFieldNames names{"amount_paid",       "balance",         "borrower_id",      "borrower_name",
                                      "days_overdue",      "due_date",        "installment_amount", "interest_rate",
                                      "interest_rate_basis", "location_id",   "next_payment_date", "notes",
                                      "pending_offline",   "repayment_cycles", "repayment_period", "status",
                                      "total_due"};
    return names;
}

// Text form of a value that may be missing, "" instead of "null" (the notes
// and the period fields are read this way).
QString textOrEmpty(const JsonField &field)
{
    // Without this check a missing field would come back as the text "null", and callers that test
    // for an empty text would take it as a stored value.
    if (field.isMissingOrNull())
        return {};
    return loanValueText(field);
}

// The first capture of the pattern in the loan's notes, or empty.
QString notesCapture(LoanReader &loan, const QRegularExpression &pattern)
{
    const QString notes = textOrEmpty(loan[LoanField::Notes]);
    if (notes.isEmpty())
        return {};
    // An unmatched pattern and missing notes both end as an empty text, so callers need one test
    // before they fall back to their default.
    const QRegularExpressionMatch match = pattern.match(notes);
    return match.hasMatch() ? match.captured(1) : QString();
}

// parseAmount of a field read in place.
double fieldAmount(const JsonField &field)
{
    // parseAmount reads a number as itself.
    if (field.isDouble()) {
        const double d = field.toDouble();
        // NaN and infinity become 0 so that one bad amount cannot spoil a sum; the test against 0
        // also turns negative zero into plain 0.
        return std::isfinite(d) && d != 0 ? d : 0.0;
    }
    return parseAmount(field.value());
}

// The whole number of a number's value (loanWholeNumber of a number).
std::optional<qint64> wholeNumberOfDouble(double d)
{
    // The upper bound is exclusive because 2^63 is the first double too large for qint64, while
    // -2^63 still fits. Casting a value outside this range would be undefined behaviour.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// The fraction of a number's value (loanFraction of a number).
std::optional<double> fractionOfDouble(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    // Negative zero compares equal to 0 and leaves here as plain 0, so it never shows a minus
    // sign.
    return d == 0 ? 0.0 : d;
}

// Inserting an undefined value into a QJsonObject removes the key; null keeps the key present in
// the summaries built below.
QJsonValue presentOrNull(const QJsonValue &value) { return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value; }

// `next_payment_date` when present and not null, else `due_date` (raw).
QJsonValue nextPaymentValue(const QJsonObject &loan)
{
    const QJsonValue next = loan.value(QStringLiteral("next_payment_date"));
    if (!next.isUndefined() && !next.isNull())
        return next;
    return loan.value(QStringLiteral("due_date"));
}

// Same choice as nextPaymentValue, but through the reader; the two must agree, or the single-loan
// labels and the borrower totals would show different days.
JsonField nextPaymentField(LoanReader &loan)
{
    const JsonField next = loan[LoanField::NextPaymentDate];
    if (!next.isMissingOrNull())
        return next;
    return loan[LoanField::DueDate];
}


QString periodLabelKey(const QString &period)
{
    if (period == QLatin1String("daily"))
        return QStringLiteral("daily");
    if (period == QLatin1String("weekly"))
        return QStringLiteral("weekly");
    if (period == QLatin1String("quarterly"))
        return QStringLiteral("quarterly");
    if (period == QLatin1String("one_time"))
        return QStringLiteral("one_payment_on_due_date");
    // A period outside the known names gets the monthly label. Only the label is affected:
    // loanRepaymentPeriod still returns the text itself.
    return QStringLiteral("monthly");
}

// The interest line as one sentence of the language ("10% for the whole loan
// period"): the choice labels "Per payment period" and "For whole loan
// period" begin with a capital and cannot stand in the middle of a line.
QString interestLabel(const std::function<QString(const QString &, const TrParams &)> &text, LoanReader &loan)
{
    // formatMoney without a code: the rate's number, or "—" for one no loan has.
    const QString rate = formatMoney(QString(), loan[LoanField::InterestRate].value());
    // Only the exact text "per_period" selects the first sentence; any other stored basis reads as
    // a rate for the whole loan, matching previewLoanTotalDue, which multiplies interest for that
    // text alone.
    if (loanInterestBasis(loan) == QLatin1String("per_period")) {
        const QString period = text(periodLabelKey(loanRepaymentPeriod(loan)), {}).toLower();
        return text(QStringLiteral("loan_interest_rate_per_period"),
                    {{QStringLiteral("rate"), rate}, {QStringLiteral("period"), period}});
    }
    return text(QStringLiteral("loan_interest_rate_whole_loan"), {{QStringLiteral("rate"), rate}});
}

// Whether a comes before b as instants. Two local times compare by their
// fields, so a list of plain dates never converts to local time.
bool stampBefore(const IsoStamp &a, const IsoStamp &b)
{
    if (a.zone == IsoStamp::Zone::Local && b.zone == IsoStamp::Zone::Local)
        return a.date != b.date ? a.date < b.date : a.time < b.time;
    // Once either stamp carries a zone, the fields alone no longer tell which instant is earlier,
    // so both are converted.
    return a.toDateTime() < b.toDateTime();
}

// Groups rows by borrower key in order of first appearance.
QList<QList<QJsonObject>> groupByBorrowerKey(const QList<QJsonObject> &rows)
{
    QList<QList<QJsonObject>> groups;
    // Holds positions in groups rather than pointers, since appending a group may move the ones
    // already there.
    QHash<QString, qsizetype> indexOfKey;
    for (const QJsonObject &row : rows) {
        const QString key = loanBorrowerKey(row);
        auto it = indexOfKey.constFind(key);
        if (it == indexOfKey.constEnd()) {
            // The size is taken before the append, so it is the position the new group is about to
            // get.
            indexOfKey.insert(key, groups.size());
            groups.append(QList<QJsonObject>{row});
        } else {
            groups[*it].append(row);
        }
    }
    return groups;
}

} // namespace

// ---- Reading rules

QString loanValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Qt's JSON keeps no difference between 3 and 3.0 (a whole value is held
        // as an integer once parsed), so a whole number always reads "3".
        const double d = value.toDouble();
        // NaN and infinity get fixed words here, so numberText only receives finite values.
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return numberText(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return jsonToText(value.toArray());
    case QJsonValue::Object:
        return jsonToText(value.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Missing and null share one text, so comparing or sorting by text needs no special case.
    // "null" sorts after texts that begin with a digit, which puts undated rows behind dated ones.
    return kNull;
}

std::optional<qint64> loanWholeNumber(const QJsonValue &value)
{
    // A missing value reads "null", never a number; a number's text form is
    // whole exactly when it is a whole number that fits.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return wholeNumberOfDouble(value.toDouble());
    // Only a sign and digits count as whole in a text: " +12 " gives 12, while "12.0" gives
    // nothing although the JSON number 12.0 gives 12. Booleans, lists and objects fail here
    // through their text form.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = loanValueText(value).trimmed();
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    // The pattern sets no limit on length, so a run of digits too long for qint64 is turned away
    // here.
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<double> loanFraction(const QJsonValue &value)
{
    // A missing value reads "null", never a number; a number's text form
    // reads back to the same double.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return fractionOfDouble(value.toDouble());
    const QString text = loanValueText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // The texts "inf" and "nan" convert without an error, so finiteness is tested apart from ok.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QDateTime> loanDate(const QJsonValue &value)
{
    const QDateTime time = parseIsoDateTime(loanValueText(value));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Gives the calendar day of the stamp without building a QDateTime. Overdue counts, due counts and
// repayment sums compare days, and use this rather than loanDate.
std::optional<QDate> loanDay(const QJsonValue &value)
{
    const std::optional<IsoStamp> stamp = parseIsoStamp(loanValueText(value));
    if (!stamp)
        return std::nullopt;
    return stamp->calendarDay();
}

QDate loanCalendarDate(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    if (time.timeSpec() == Qt::LocalTime)
        return time.date();
    // A time with a zone or offset counts by its UTC day: 2024-03-01T01:00+03:00 is 22:00 UTC the
    // day before, so it gives 2024-02-29. A local time keeps the day it shows.
    return time.toUTC().date();
}

// ---- Reading a loan's fields

LoanReader::LoanReader() : m_fields(loanFieldNames()) {}

// Ready for use at once; a reader made without a loan needs a read() before its fields mean
// anything.
LoanReader::LoanReader(const QJsonObject &loan) : m_fields(loanFieldNames())
{
    m_fields.read(loan);
}

QString loanValueText(const JsonField &field)
{
    // A text needs no QJsonValue; a missing value reads "null" as above.
    switch (field.type()) {
    case QJsonValue::String:
        return field.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return kNull;
    // Numbers, booleans, lists and objects go through the QJsonValue form, so both forms give the
    // same text for the same value.
    default:
        return loanValueText(field.value());
    }
}

std::optional<qint64> loanWholeNumber(const JsonField &field)
{
    // Numbers are settled without making a QJsonValue; only texts and the other types go on to the
    // slower form below.
    if (field.isDouble())
        return wholeNumberOfDouble(field.toDouble());
    if (field.isMissingOrNull())
        return std::nullopt;
    return loanWholeNumber(field.value());
}

std::optional<double> loanFraction(const JsonField &field)
{
    if (field.isDouble())
        return fractionOfDouble(field.toDouble());
    if (field.isMissingOrNull())
        return std::nullopt;
    return loanFraction(field.value());
}

// ---- Loan arithmetic

double previewLoanTotalDue(double principal, double interestRate, const QString &interestBasis, int cycles,
                           double taxRate, double extraCostAmount, double extraCostRate)
{
    // Interest is worked out on the principal, once or per cycle. 1000 at 10 percent per_period
    // over 3 cycles gives 100 * 3 = 300; a tax rate of 5 adds 15.
    double interest = interestRate * principal / 100;
    if (interestBasis == QLatin1String("per_period") && cycles > 1)
        interest = interest * cycles;
    // Tax falls on the interest alone, while the extra rate falls on the principal. With 1000
    // principal, 300 interest, 5 percent tax, 20 extra and a 1 percent extra rate, the total is
    // 1300 + 15 + (20 + 10) = 1345.
    return ((principal + interest) + taxRate * interest / 100) + (extraCostAmount + extraCostRate * principal / 100);
}

int loanRepaymentCycles(const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanRepaymentCycles(reader);
}

// Takes the stored count when it is above 0, then the count in the notes, then 1. The result is at
// least 1 on every path, which is what lets callers divide by it.
int loanRepaymentCycles(LoanReader &loan)
{
    const auto stored = loanWholeNumber(loan[LoanField::RepaymentCycles]);
    // A count beyond the range of int is capped before the cast, as the cast would otherwise
    // change its value.
    if (stored && *stored > 0)
        return static_cast<int>(std::min<qint64>(*stored, std::numeric_limits<int>::max()));
    // Matches notes such as "Repayment period: monthly (6 cycles)" and captures 6. The period
    // pattern in loanRepaymentPeriod reads the same phrase, so a change to the wording must reach
    // both.
    static const QRegularExpression pattern(QStringLiteral(R"(Repayment period:\s*\w+\s*\((\d+)\s*cycle)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString captured = notesCapture(loan, pattern);
    if (captured.isEmpty())
        return 1;
    bool ok = false;
    const int n = captured.toInt(&ok, 10);
    // Digits too many for an int fail the conversion and count as one cycle; "(0 cycles)" converts
    // but is raised to 1 below.
    if (!ok)
        return 1;
    return std::max(n, 1);
}

QString loanRepaymentPeriod(const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanRepaymentPeriod(reader);
}

// Returns a lower-case text, since callers compare it with fixed names such as "one_time". The
// stored field comes first, then the word in the notes, then "one_time", which makes the whole
// balance one instalment.
QString loanRepaymentPeriod(LoanReader &loan)
{
    const QString stored = textOrEmpty(loan[LoanField::RepaymentPeriod]).trimmed().toLower();
    if (!stored.isEmpty())
        return stored;
    static const QRegularExpression pattern(QStringLiteral(R"(Repayment period:\s*(\w+)\s*\(\d+\s*cycle)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString captured = notesCapture(loan, pattern);
    if (!captured.isEmpty())
        return captured.toLower();
    return QStringLiteral("one_time");
}

// The four overloads pick the same key through periodLabelKey and differ only in where the text of
// that key is looked up.
QString loanRepaymentPeriodLabel(const QString &language, const QJsonObject &loan)
{
    return tr(language, periodLabelKey(loanRepaymentPeriod(loan)));
}

QString loanRepaymentPeriodLabel(const QObject *context, const QJsonObject &loan)
{
    return trContext(context, periodLabelKey(loanRepaymentPeriod(loan)));
}

QString loanRepaymentPeriodLabel(TextTemplates &texts, const QJsonObject &loan)
{
    return texts(periodLabelKey(loanRepaymentPeriod(loan)));
}

QString loanRepaymentPeriodLabel(TextTemplates &texts, LoanReader &loan)
{
    return texts(periodLabelKey(loanRepaymentPeriod(loan)));
}

QString loanInterestBasis(const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanInterestBasis(reader);
}

// A stored basis is returned as it stands, trimmed and in lower case, whereas the notes can only
// yield one of the two names in the pattern. With neither, the rate counts for the whole loan.
QString loanInterestBasis(LoanReader &loan)
{
    const QString stored = textOrEmpty(loan[LoanField::InterestRateBasis]).trimmed().toLower();
    if (!stored.isEmpty())
        return stored;
    static const QRegularExpression pattern(QStringLiteral(R"(Interest basis:\s*(per_period|whole_loan))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString captured = notesCapture(loan, pattern);
    if (!captured.isEmpty())
        return captured.toLower();
    return QStringLiteral("whole_loan");
}

// Each overload wraps its own text source in a function of key and parameters, so interestLabel
// holds the wording rules once for all of them.
QString loanInterestLabel(const QString &language, const QJsonObject &loan)
{
    LoanReader reader(loan);
    return interestLabel([&](const QString &key, const TrParams &params) { return tr(language, key, params); }, reader);
}

QString loanInterestLabel(const QObject *context, const QJsonObject &loan)
{
    LoanReader reader(loan);
    return interestLabel([&](const QString &key, const TrParams &params) { return trContext(context, key, params); },
                         reader);
}

QString loanInterestLabel(TextTemplates &texts, const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanInterestLabel(texts, reader);
}

QString loanInterestLabel(TextTemplates &texts, LoanReader &loan)
{
    return interestLabel([&](const QString &key, const TrParams &params) { return texts(key, params); }, loan);
}

namespace {

// The stored instalment when it is above 0.
std::optional<double> storedInstallment(LoanReader &loan)
{
    const auto stored = loanFraction(loan[LoanField::InstallmentAmount]);
    // A stored 0, a negative amount or an unreadable text counts as no instalment, which sends the
    // caller on to installmentFromBalance.
    if (stored && *stored > 0)
        return stored;
    return std::nullopt;
}

// The instalment of a loan without a stored one, from its balance and its
// total due (read only when needed).
double installmentFromBalance(LoanReader &loan, double balance, std::optional<double> totalDue)
{
    if (balance <= 0)
        return 0;
    const int cycles = loanRepaymentCycles(loan);
    // A one-time loan is due in full even when a count of cycles is stored beside it.
    if (cycles <= 1 || loanRepaymentPeriod(loan) == QLatin1String("one_time"))
        return balance;
    // cycles > 1 here, so the division is safe.
    const double total = totalDue ? *totalDue : fieldAmount(loan[LoanField::TotalDue]);
    // The last instalment shrinks to what is left: a total of 1200 over 6 cycles gives 200 each,
    // but with a balance of 150 the result is 150.
    return std::min(balance, total / cycles);
}

} // namespace

double loanInstallmentAmount(const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanInstallmentAmount(reader);
}

double loanInstallmentAmount(LoanReader &loan)
{
    // The balance is read only when no instalment is stored.
    if (const auto stored = storedInstallment(loan))
        return *stored;
    return installmentFromBalance(loan, fieldAmount(loan[LoanField::Balance]), std::nullopt);
}

// Suggests the instalment in whole cents, or the full balance when paying the instalment would
// leave only cents from rounding. 100 over 3 cycles gives 33.33; after two such payments 33.34 is
// left, and 33.34 is suggested so that the loan closes.
double loanPrefilledPayment(const QJsonObject &loan)
{
    LoanReader reader(loan);
    const double balance = roundHalfAwayFromZero(fieldAmount(reader[LoanField::Balance]), 2);
    const double instalment = roundHalfAwayFromZero(loanInstallmentAmount(reader), 2);
    if (balance <= 0 || instalment <= 0)
        return std::max(instalment, 0.0);
    // Rounded to whole cents because the difference of two doubles such as 33.34 and 33.33 is not
    // exactly 0.01.
    const qint64 leftCents = std::llround((balance - instalment) * 100.0);
    // Allows one cent per cycle, the most that rounding each instalment can add up to. With 3
    // cycles and a balance of 100, 6667 cents would remain, far above 3, so the instalment stands.
    const qint64 residueCents = std::max(1, loanRepaymentCycles(reader));
    if (leftCents > 0 && leftCents <= residueCents)
        return balance;
    return instalment;
}

std::optional<QDateTime> loanNextPaymentDate(const QJsonObject &loan) { return loanDate(nextPaymentValue(loan)); }

std::optional<QDate> loanNextPaymentDay(const QJsonObject &loan) { return loanDay(nextPaymentValue(loan)); }

// A readable stored count wins over the dates, even when it is 0. Otherwise the days run from the
// next payment day to today: due 1 March and today 4 March gives 3, while a day still ahead gives
// 0.
int loanDaysOverdue(const QJsonObject &loan, const QDate &today)
{
    // The clamp keeps a negative count from reaching the labels and a huge one from changing value
    // in the cast to int.
    if (const auto stored = loanWholeNumber(loan.value(QStringLiteral("days_overdue"))))
        return static_cast<int>(std::clamp<qint64>(*stored, 0, std::numeric_limits<int>::max()));
    const auto next = loanNextPaymentDay(loan);
    if (!next)
        return 0;
    return static_cast<int>(std::max<qint64>(next->daysTo(today), 0));
}

QString loanPaymentTimingLabel(const QJsonObject &loan, const QDate &today, const QString &language)
{
    TextTemplates texts(language);
    return loanPaymentTimingLabel(loan, today, texts);
}

QString loanPaymentTimingLabel(const QJsonObject &loan, const QDate &today, TextTemplates &texts)
{
    const auto next = loanNextPaymentDay(loan);
    // Without a next payment day the count is not worked out, as the label below settles that case
    // before it looks at the count.
    return loanPaymentTimingLabel(next, next ? loanDaysOverdue(loan, today) : 0, today, texts);
}

// The order of the tests matters: no day gives the paid label, then an overdue count is shown, and
// only then is the day compared with today. A stored overdue count therefore shows even when the
// day itself is not past.
QString loanPaymentTimingLabel(const std::optional<QDate> &next, int overdue, const QDate &today, TextTemplates &texts)
{
    // The count of days takes the language's form of the number.
    const auto days = [&texts](qint64 n, const char *key) {
        // The number goes in twice: n selects the plural form, and the "days" parameter is the
        // text put into the sentence.
        return trCount(texts.language(), QLatin1String(key), n, {{QStringLiteral("days"), QString::number(n)}});
    };
    if (!next)
        return texts(QStringLiteral("paid"));
    if (overdue >= 1)
        return days(overdue, "loan_overdue_by_days");
    const qint64 d = today.daysTo(*next);
    if (d == 0)
        return texts(QStringLiteral("loan_payment_due_today"));
    return days(d, "loan_next_payment_in_days");
}

// ---- Borrowers

QString loanBorrowerKey(const QJsonObject &loan)
{
    QJsonValue key = loan.value(QStringLiteral("borrower_id"));
    if (key.isUndefined() || key.isNull())
        key = loan.value(QStringLiteral("borrower_name"));
    return loanValueText(key).trimmed().toLower();
}

// Orders loans inside each group by due date, then the groups: those with an overdue loan first,
// and by borrower name within each half. Both sorts are stable, so ties keep the order of the
// input.
QList<QList<QJsonObject>> groupLoansByBorrower(const QList<QJsonObject> &loans)
{
    struct Group {
        QList<QJsonObject> loans;
        bool overdue = false;
        QString firstName;
    };
    const QString dueKey = QStringLiteral("due_date");
    QList<Group> groups;
    groups.reserve(loans.size());
    for (QList<QJsonObject> &list : groupByBorrowerKey(loans)) {
        Group g;
        // Sort on the due-date texts once, not on every comparison.
        QList<std::pair<QString, qsizetype>> order;
        order.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The position travels with the text so the loans can be picked in sorted order
            // afterwards. Dates compare as text, which follows time for dates written the same way
            // as yyyy-MM-dd.
            order.append({loanValueText(list[i].value(dueKey)), i});
            if (list[i].value(QStringLiteral("status")).toString() == QLatin1String("overdue"))
                g.overdue = true;
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        g.loans.reserve(list.size());
        for (const auto &entry : order)
            g.loans.append(list[entry.second]);
        // Read after sorting, so the name comes from the loan with the earliest due date. A group
        // holds at least the row that opened it, so first() has something to return.
        g.firstName = loanValueText(g.loans.first().value(QStringLiteral("borrower_name")));
        groups.append(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        // The comparison must put a before b only when a is the overdue one; returning true both
        // ways would break the ordering std::stable_sort relies on.
        if (a.overdue != b.overdue)
            return a.overdue;
        return a.firstName < b.firstName;
    });
    QList<QList<QJsonObject>> out;
    out.reserve(groups.size());
    for (Group &g : groups)
        out.append(std::move(g.loans));
    return out;
}

// Takes the overdue flag from the caller, so a caller with its own rule can use it; the overload
// below derives it from the status text.
LoanSummaryFields loanSummaryFields(LoanReader &loan, bool overdue)
{
    LoanSummaryFields fields;
    fields.balance = fieldAmount(loan[LoanField::Balance]);
    fields.totalDue = fieldAmount(loan[LoanField::TotalDue]);
    fields.amountPaid = fieldAmount(loan[LoanField::AmountPaid]);
    if (const auto stored = storedInstallment(loan))
        fields.installment = *stored;
    else
        fields.installment = installmentFromBalance(loan, fields.balance, fields.totalDue);
    fields.overdue = overdue;
    // Kept as a full stamp instead of a day, because borrowerLoanTotals compares instants across
    // loans before it reduces the winner to a day.
    fields.nextPayment = parseIsoStamp(loanValueText(nextPaymentField(loan)));
    return fields;
}

LoanSummaryFields loanSummaryFields(LoanReader &loan)
{
    return loanSummaryFields(loan, loan[LoanField::Status].toString() == QLatin1String("overdue"));
}

LoanSummaryFields loanSummaryFields(const QJsonObject &loan)
{
    LoanReader reader(loan);
    return loanSummaryFields(reader);
}

BorrowerLoanTotals borrowerLoanTotals(const QList<LoanSummaryFields> &loans)
{
    BorrowerLoanTotals totals;
    // Points into the loans list, which stays unchanged during the loop; no stamp is copied while
    // searching.
    const IsoStamp *earliest = nullptr;
    for (const LoanSummaryFields &loan : loans) {
        totals.balance += loan.balance;
        totals.amountPaid += loan.amountPaid;
        totals.totalDue += loan.totalDue;
        totals.installments += loan.installment;
        if (loan.overdue)
            totals.overdue = true;
        // Loans without a readable date are passed over. On equal instants the first loan stays,
        // as stampBefore is strict.
        if (loan.nextPayment && (!earliest || stampBefore(*loan.nextPayment, *earliest)))
            earliest = &*loan.nextPayment;
    }
    if (earliest)
        totals.earliestNextPayment = earliest->calendarDay();
    return totals;
}

BorrowerLoanTotals borrowerLoanTotals(const QList<QJsonObject> &loans)
{
    QList<LoanSummaryFields> fields;
    fields.reserve(loans.size());
    // One reader serves the whole list, so each loan's fields are taken out before the next read()
    // replaces them.
    LoanReader reader;
    for (const QJsonObject &loan : loans) {
        reader.read(loan);
        fields.append(loanSummaryFields(reader));
    }
    return borrowerLoanTotals(fields);
}

namespace {

// A day as "yyyy-MM-dd", written digit by digit for the years of four digits
// (a pattern is read anew on every QDate::toString).
QString loanDayText(const QDate &day)
{
    int year = 0;
    int month = 0;
    int date = 0;
    day.getDate(&year, &month, &date);
    // The digits below have room for exactly four places of year. An invalid day gives year 0 and
    // also goes this way, ending as an empty text.
    if (year < 1 || year > 9999)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    // Each place is cut out by division and remainder: for 2024, 2024 / 1000 is 2, 2024 / 100 % 10
    // is 0, 2024 / 10 % 10 is 2 and 2024 % 10 is 4. Months and days below 10 get their leading 0
    // the same way.
    const char16_t text[10] = {char16_t(u'0' + year / 1000),       char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10),    char16_t(u'0' + year % 10),
                               u'-',
                               char16_t(u'0' + month / 10),        char16_t(u'0' + month % 10),
                               u'-',
                               char16_t(u'0' + date / 10),         char16_t(u'0' + date % 10)};
    // The length is passed because the array has no terminating zero; QString copies the
    // characters, so the local array may go.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

} // namespace

// Expects the totals of the same list. When no date in it could be read, the first loan's raw
// value is shown as text, and an empty list gives an empty text.
QString borrowerDueDateText(const BorrowerLoanTotals &totals, const QList<QJsonObject> &loans)
{
    if (totals.earliestNextPayment)
        return loanDayText(*totals.earliestNextPayment);
    return loans.isEmpty() ? QString() : valueText(nextPaymentValue(loans.first()));
}

QJsonObject summarizeBorrowerLoans(const QList<QJsonObject> &loans)
{
    QJsonObject summary;
    // An empty list gives an empty object, so the borrower fields, status and due date below come
    // out as null instead of reading past the list.
    const QJsonObject first = loans.isEmpty() ? QJsonObject() : loans.first();
    summary.insert(QStringLiteral("borrower_name"), presentOrNull(first.value(QStringLiteral("borrower_name"))));
    summary.insert(QStringLiteral("borrower_id"), presentOrNull(first.value(QStringLiteral("borrower_id"))));
    summary.insert(QStringLiteral("borrower_phone"), presentOrNull(first.value(QStringLiteral("borrower_phone"))));

    const BorrowerLoanTotals totals = borrowerLoanTotals(loans);
    QJsonArray list;
    for (const QJsonObject &loan : loans)
        list.append(loan);
    summary.insert(QStringLiteral("loans"), list);
    summary.insert(QStringLiteral("loan_count"), static_cast<qint64>(loans.size()));
    summary.insert(QStringLiteral("balance"), totals.balance);
    summary.insert(QStringLiteral("amount_paid"), totals.amountPaid);
    summary.insert(QStringLiteral("total_due"), totals.totalDue);
    summary.insert(QStringLiteral("installment_total"), totals.installments);
    // One overdue loan marks the borrower as overdue; otherwise the status is that of the first
    // loan, so the order of the list matters.
    summary.insert(QStringLiteral("status"), totals.overdue ? QJsonValue(QStringLiteral("overdue"))
                                                            : presentOrNull(first.value(QStringLiteral("status"))));
    if (totals.earliestNextPayment)
        summary.insert(QStringLiteral("due_date"), borrowerDueDateText(totals, loans));
    else
        summary.insert(QStringLiteral("due_date"), presentOrNull(nextPaymentValue(first)));
    return summary;
}

// Merges the upcoming payments of each borrower into one row with the summed amount and the
// distinct dates, then orders the rows by earliest date. Borrower details come from the first row
// of the group.
QList<QJsonObject> groupUpcomingByBorrower(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> out;
    for (const QList<QJsonObject> &group : groupByBorrowerKey(rows)) {
        const QJsonObject &first = group.first();
        double amount = 0;
        QStringList dates;
        for (const QJsonObject &row : group) {
            // An amount that cannot be read adds 0, but its row still counts in loan_count and its
            // date is still listed.
            amount += loanFraction(row.value(QStringLiteral("amount"))).value_or(0.0);
            const QString date = loanValueText(row.value(QStringLiteral("due_date")));
            if (!dates.contains(date))
                dates.append(date);
        }
        // Sorting makes the first text the earliest date for the "due_date" below. A missing date
        // is listed as "null" and falls behind the dates, so it comes first only when the group
        // has no other.
        std::sort(dates.begin(), dates.end());
        QJsonObject g;
        g.insert(QStringLiteral("borrower_name"), presentOrNull(first.value(QStringLiteral("borrower_name"))));
        g.insert(QStringLiteral("borrower_id"), presentOrNull(first.value(QStringLiteral("borrower_id"))));
        g.insert(QStringLiteral("borrower_phone"), presentOrNull(first.value(QStringLiteral("borrower_phone"))));
        g.insert(QStringLiteral("amount"), amount);
        g.insert(QStringLiteral("due_date"), dates.first());
        g.insert(QStringLiteral("loan_count"), static_cast<qint64>(group.size()));
        g.insert(QStringLiteral("due_dates"), dates.join(QStringLiteral(", ")));
        out.append(g);
    }
    // Uses the text stored above, which is always a string, so toString() gives no empty result
    // for a missing date.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("due_date")).toString() < b.value(QStringLiteral("due_date")).toString();
    });
    return out;
}

// ---- Counts and sums over kept lists

int loansDueBy(const QList<QJsonObject> &loans, const QDateTime &day)
{
    // The time of day is dropped, so a loan due on the last day counts in full. An invalid day
    // gives 0, and loans without a readable due date are not counted.
    const QDate last = loanCalendarDate(day);
    if (!last.isValid())
        return 0;
    int count = 0;
    for (const QJsonObject &loan : loans) {
        const auto due = loanDay(loan.value(QStringLiteral("due_date")));
        if (due && *due <= last)
            ++count;
    }
    return count;
}

// Both ends are whole calendar days and both are included: with local times and an end of 31 March
// 00:00, a repayment at 18:00 on 31 March still counts. An invalid start or end gives 0.
double sumRepaymentsBetween(const QList<QJsonObject> &entries, const QDateTime &start, const QDateTime &end)
{
    const QDate first = loanCalendarDate(start);
    const QDate last = loanCalendarDate(end);
    if (!first.isValid() || !last.isValid())
        return 0;
    double sum = 0;
    for (const QJsonObject &entry : entries) {
        // The type must match exactly; a missing one reads "null" and is skipped before its date
        // is parsed.
        if (loanValueText(entry.value(QStringLiteral("entry_type"))) != QLatin1String("loan_repayment"))
            continue;
        const auto date = loanDay(entry.value(QStringLiteral("entry_date")));
        if (!date)
            continue;
        const QDate day = *date;
        if (day < first || day > last)
            continue;
        sum += parseAmount(entry.value(QStringLiteral("amount")));
    }
    return sum;
}

// Unlike asRows, items that are not objects are dropped rather than wrapped, and an object is not
// searched for a list inside. The result can therefore be shorter than the list, and positions in
// the two need not match.
QList<QJsonObject> financeRows(const QJsonValue &value)
{
    QList<QJsonObject> rows;
    if (!value.isArray())
        return rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (element.isObject())
            rows.append(element.toObject());
    }
    return rows;
}

} // namespace kivo
