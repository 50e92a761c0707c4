/*
 * Turns the texts of the loan forms and the JSON loan records into request bodies, rows for loans
 * and payments made offline, payment histories and the texts of borrower cards. Records come in by
 * const reference and changed copies go out; ids, dates and the current time are arguments.
 * Repayment entries written here are read back by loanPaymentsFromEntries, which finds them by
 * entry type and borrower name, so both ends must agree on those keys. For a card list,
 * collectCardGroups filters, groups and reads the loans once, borrowerCardRows orders the groups,
 * and cardTexts writes each card with words shared by the whole list.
 */
#include "core/LoanRules.h"

#include "core/Json.h"
#include "core/LoanArithmetic.h"
#include "core/Money.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "core/TextTemplates.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kivo {

namespace {

const QString kId = QStringLiteral("id");
const QString kStatus = QStringLiteral("status");
const QString kPaid = QStringLiteral("paid");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Form text is wrapped as a JSON value so that it goes through the same parseAmount as record
// fields: a typed "1,500" and a stored "1,500" both give 1500.
double amountOf(const QString &text)
{
    return parseAmount(QJsonValue(text));
}

double amountOf(const QJsonValue &value)
{
    return parseAmount(QJsonValue(loanValueText(value)));
}

// The value, or null when it is missing.
QJsonValue valueOrNull(const QJsonValue &value)
{
    // Inserting an undefined value into a QJsonObject removes the key. Turning it into null first
    // keeps the key in the row.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// The value, or 0 when it is missing or null.
QJsonValue valueOrZero(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QJsonValue(0) : value;
}

// Blanks around the number are allowed. Empty text, "2.5" and a number too large for 64 bits give
// none. Base 10 is fixed, so "010" is ten and not octal eight.
std::optional<qint64> wholeNumberOf(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

// Compares the dates as text, which puts "yyyy-MM-dd" values in calendar order. The sort is
// stable, so rows of equal date keep their incoming order. A row without a date reads "null",
// which sorts above digits and so comes first.
void sortNewestFirst(QList<QJsonObject> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return loanValueText(a.value(QStringLiteral("payment_date"))) >
            loanValueText(b.value(QStringLiteral("payment_date")));
    });
}

} // namespace

// Gives 1 to 100000 for whatever was typed: "0", "-3" and "abc" give 1, and "250000" gives 100000.
// The cap is applied while the number is still 64 bits wide, so the narrowing to int cannot
// overflow.
int loanCyclesFromText(const QString &text)
{
    const std::optional<qint64> n = wholeNumberOf(text);
    if (!n || *n < 1)
        return 1;
    return int(std::min<qint64>(*n, 100000));
}

// Counts fixed numbers of days, not calendar months: 4 weekly cycles end 28 days after
// disbursement, 2 quarterly ones 182 days and 3 monthly ones 90 days. A cycle count below 1 is
// taken as 1.
QDate agreedReturnDate(const QDate &disbursed, const QString &period, int cycles)
{
    const qint64 n = std::max(1, cycles);
    if (period == QLatin1String("daily"))
        return disbursed.addDays(n);
    if (period == QLatin1String("weekly"))
        return disbursed.addDays(7 * n);
    if (period == QLatin1String("quarterly"))
        return disbursed.addDays(91 * n);
    // "monthly" and every key not tested above, "one_time" among them, count 30 days a cycle.
    return disbursed.addDays(30 * n);
}

// Raises an invalid date, the disbursement day itself or an earlier day to the day after
// disbursement; a later date is returned unchanged.
QDate returnDateAfterDisbursement(const QDate &disbursed, const QDate &returnDate)
{
    const QDate earliest = disbursed.addDays(1);
    if (!returnDate.isValid() || returnDate < earliest)
        return earliest;
    return returnDate;
}

// The total is worked out unrounded, then split into payments of whole cents. With a total of 1000
// over 3 cycles, perPayment is 333.33 recurring, eachPaid 333.33 and lastPaid 1000 - 2 × 333.33 =
// 333.34. A one-time loan ignores the typed cycles and has a single payment of the whole total.
LoanPreview newLoanPreview(const NewLoanInput &input)
{
    const int n = loanCyclesFromText(input.cycles);
    const bool oneTime = input.period == QLatin1String("one_time");
    LoanPreview preview;
    preview.total = previewLoanTotalDue(amountOf(input.principal), amountOf(input.interestRate), input.basis,
                                        oneTime ? 1 : n, amountOf(input.taxRate), amountOf(input.extraCost),
                                        amountOf(input.extraCostRate));
    preview.perPayment = oneTime || n == 1 ? preview.total : preview.total / n;
    const int payments = oneTime ? 1 : std::max(1, n);
    const double totalPaid = roundHalfAwayFromZero(preview.total, 2);
    preview.eachPaid = roundHalfAwayFromZero(preview.perPayment, 2);
    // The last payment takes up what rounding the others left over, in either direction: 200 over
    // 3 cycles gives 66.67 twice and then 66.66. Rounding once more removes the binary residue of
    // the subtraction.
    preview.lastPaid = roundHalfAwayFromZero(totalPaid - preview.eachPaid * (payments - 1), 2);
    return preview;
}

// Amounts are sent as numbers and dates as "yyyy-MM-dd" text. The amounts and cycles are read by
// the same helpers as in newLoanPreview, so a text cannot mean one number in the preview and
// another in the request.
QJsonObject newLoanBody(const NewLoanInput &input)
{
    QJsonObject body;
    // A borrower without an id leaves this key out of the body, because inserting an undefined
    // value adds nothing.
    body.insert(QStringLiteral("borrower_id"), input.borrower.value(kId));
    body.insert(QStringLiteral("principal"), amountOf(input.principal));
    body.insert(QStringLiteral("interest_rate"), amountOf(input.interestRate));
    body.insert(QStringLiteral("interest_rate_basis"), input.basis);
    body.insert(QStringLiteral("interest_method"), input.interestMethod);
    body.insert(QStringLiteral("tax_rate"), amountOf(input.taxRate));
    body.insert(QStringLiteral("extra_cost_amount"), amountOf(input.extraCost));
    body.insert(QStringLiteral("extra_cost_rate"), amountOf(input.extraCostRate));
    body.insert(QStringLiteral("repayment_period"), input.period);
    body.insert(QStringLiteral("repayment_cycles"), loanCyclesFromText(input.cycles));
    body.insert(QStringLiteral("disbursed_date"), input.disbursed.toString(kDateFormat));
    body.insert(QStringLiteral("due_date"), input.returnDate.toString(kDateFormat));
    return body;
}

// Starts from the request body, so the row holds the same terms that are to be sent, and adds the
// fields the loan lists read. Nothing has been paid yet, so the total serves as both total_due and
// balance.
QJsonObject offlineLoanRow(const QJsonObject &body, const QJsonObject &borrower, const QString &loanId, double total)
{
    QJsonObject row = body;
    row.insert(kId, loanId);
    row.insert(QStringLiteral("borrower_name"), borrower.value(QStringLiteral("name")));
    // A missing phone or location becomes an explicit null, while a missing name leaves its key
    // out.
    row.insert(QStringLiteral("borrower_phone"), valueOrNull(borrower.value(QStringLiteral("phone"))));
    row.insert(QStringLiteral("location_id"), valueOrNull(borrower.value(QStringLiteral("location_id"))));
    row.insert(QStringLiteral("total_due"), total);
    row.insert(QStringLiteral("balance"), total);
    row.insert(QStringLiteral("amount_paid"), 0);
    row.insert(kStatus, QStringLiteral("active"));
    row.insert(QStringLiteral("pending_offline"), true);
    return row;
}

QString borrowerChoiceLabel(const QJsonObject &borrower)
{
    const QString name = jsonText(borrower, QStringLiteral("name"));
    const QString phone = jsonText(borrower, QStringLiteral("phone"));
    // A phone made of blanks counts as none, so the label does not end in a bare separator.
    if (phone.trimmed().isEmpty())
        return name;
    return name + QStringLiteral(" · ") + phone;
}

// Recognised by the "offline_" prefix of the id alone, compared case-sensitively; the
// pending_offline flag plays no part. Ids given to offline rows need this prefix to be found here.
bool isDeviceOnlyLoan(const QJsonObject &loan)
{
    return jsonText(loan, kId).startsWith(QLatin1String("offline_"));
}

bool isDeviceOnlyBorrower(const QJsonObject &borrower)
{
    return jsonText(borrower, kId).startsWith(QLatin1String("offline_"));
}

QJsonObject loanPaymentBody(double amount, const QDate &paymentDate)
{
    QJsonObject body;
    body.insert(QStringLiteral("amount"), amount);
    body.insert(QStringLiteral("payment_date"), paymentDate.toString(kDateFormat));
    return body;
}

// The plain payment body does not say which loan it belongs to, so the loan's id is added. If the
// loan has no id, the key is left out.
QJsonObject offlineLoanPaymentPayload(const QJsonObject &loan, double amount, const QDate &paymentDate)
{
    QJsonObject payload = loanPaymentBody(amount, paymentDate);
    payload.insert(QStringLiteral("loan_id"), loan.value(kId));
    return payload;
}

namespace {

// The part shared by online and offline repayments. loanPaymentsFromEntries finds these entries by
// entry_type and person_name and reads entry_date as the payment date, so a change to those keys
// or to the type text has to be made there too.
QJsonObject repaymentEntry(const QJsonObject &loan, double amount, const QDate &paymentDate)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("entry_type"), QStringLiteral("loan_repayment"));
    entry.insert(QStringLiteral("category"), QStringLiteral("Loan repayment"));
    entry.insert(QStringLiteral("description"),
                 QStringLiteral("Loan payment from ") + jsonText(loan, QStringLiteral("borrower_name")));
    entry.insert(QStringLiteral("person_name"), loan.value(QStringLiteral("borrower_name")));
    entry.insert(QStringLiteral("amount"), amount);
    entry.insert(QStringLiteral("entry_date"), paymentDate.toString(kDateFormat));
    return entry;
}

} // namespace

// The id is built from the given milliseconds, so two entries made with the same nowMs get the
// same id.
QJsonObject onlineRepaymentEntry(const QJsonObject &loan, double amount, const QDate &paymentDate, qint64 nowMs)
{
    QJsonObject entry = repaymentEntry(loan, amount, paymentDate);
    entry.insert(kId, QStringLiteral("local_") + QString::number(nowMs));
    return entry;
}

QJsonObject offlineRepaymentEntry(const QJsonObject &loan, double amount, const QDate &paymentDate,
                                  const QString &paymentId)
{
    QJsonObject entry = repaymentEntry(loan, amount, paymentDate);
    entry.insert(kId, paymentId);
    entry.insert(QStringLiteral("location_id"), valueOrNull(loan.value(QStringLiteral("location_id"))));
    entry.insert(QStringLiteral("pending_offline"), true);
    return entry;
}

// Works on a copy of the loan. Paying 80 on a balance of 50 leaves a balance of 0, while
// amount_paid still grows by the full 80.
QJsonObject loanAfterOfflinePayment(const QJsonObject &loan, double amount)
{
    QJsonObject paid = loan;
    const double balance = std::max(0.0, amountOf(loan.value(QStringLiteral("balance"))) - amount);
    paid.insert(QStringLiteral("amount_paid"), amountOf(loan.value(QStringLiteral("amount_paid"))) + amount);
    paid.insert(QStringLiteral("balance"), balance);
    // A tenth of a cent is allowed for the residue of subtracting doubles; an exact test against 0
    // could leave a settled loan open. Above that the status stays as it was, so an overdue loan
    // remains overdue after a part payment.
    if (balance <= 0.001)
        paid.insert(kStatus, kPaid);
    paid.insert(QStringLiteral("pending_offline"), true);
    return paid;
}

// No branch id means every loan matches. Ids are compared in text form, so a numeric 5 matches
// "5". A loan without a location reads "null" and so falls outside ordinary branch ids.
bool loanInBranch(const QJsonObject &loan, const std::optional<QString> &branchId)
{
    if (!branchId)
        return true;
    return loanValueText(loan.value(QStringLiteral("location_id"))) == *branchId;
}

// Keeps the order of the list. The status is compared exactly, so "Paid" would not count as paid.
// collectCardGroups applies the same two tests in its own loop, and the two must be changed
// together.
QList<QJsonObject> unpaidLoans(const QList<QJsonObject> &loans, const std::optional<QString> &branchId)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &loan : loans) {
        if (loanValueText(loan.value(kStatus)) != kPaid && loanInBranch(loan, branchId))
            kept.append(loan);
    }
    return kept;
}

QString loanSettingFieldText(const QJsonValue &value)
{
    // An absent setting gives an empty field, not the word "null" or a 0 that nobody entered.
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isDouble())
        return numberText(value.toDouble());
    return valueText(value);
}

// Only the penalty and the reminder come from typed text. The default interest and tax rates are
// carried over from the answer, with 0 when missing or null, so that saving sends them back
// unchanged.
QJsonObject loanSettingsBody(const QJsonObject &answer, const QString &penaltyText, const QString &reminderText)
{
    QJsonObject body;
    body.insert(QStringLiteral("default_loan_interest_rate"),
                valueOrZero(answer.value(QStringLiteral("default_loan_interest_rate"))));
    body.insert(QStringLiteral("default_loan_tax_rate"), valueOrZero(answer.value(QStringLiteral("default_loan_tax_rate"))));
    body.insert(QStringLiteral("late_penalty_rate"), amountOf(penaltyText));
    const std::optional<qint64> days = wholeNumberOf(reminderText);
    // Text that is not a whole number, including an empty field, gives 7 days. A typed 0 is a
    // whole number and is kept.
    body.insert(QStringLiteral("loan_due_reminder_days"), days ? *days : 7);
    return body;
}

bool borrowerNamesMatch(const QString &a, const QString &b)
{
    return a.trimmed().toLower() == b.trimmed().toLower();
}

// Entries carry no loan id to match on, so the borrower's name decides, ignoring case and outer
// blanks. Two loans of one borrower therefore get the same entries, each time stamped with the id
// of the loan asked for; borrowerPaymentHistory drops such repeats.
QList<QJsonObject> loanPaymentsFromEntries(const QJsonObject &loan, const QList<QJsonObject> &entries)
{
    const QString borrower = loanValueText(loan.value(QStringLiteral("borrower_name"))).trimmed().toLower();
    QList<QJsonObject> payments;
    for (const QJsonObject &entry : entries) {
        if (loanValueText(entry.value(QStringLiteral("entry_type"))) != QLatin1String("loan_repayment"))
            continue;
        if (jsonText(entry, QStringLiteral("person_name")).trimmed().toLower() != borrower)
            continue;
        QJsonObject payment;
        payment.insert(kId, entry.value(kId));
        payment.insert(QStringLiteral("amount"), entry.value(QStringLiteral("amount")));
        payment.insert(QStringLiteral("payment_date"), entry.value(QStringLiteral("entry_date")));
        payment.insert(QStringLiteral("note"), valueOrNull(entry.value(QStringLiteral("description"))));
        payment.insert(QStringLiteral("loan_id"), loan.value(kId));
        payments.append(payment);
    }
    sortNewestFirst(payments);
    return payments;
}

// Merges the payments of several loans into one list, newest first, each row marked with its loan.
// The kept entries are used only when no loan at all has server payments. Since entries match by
// name, mixing both sources could show a payment under its own loan and again under another loan
// of that borrower.
QList<QJsonObject> borrowerPaymentHistory(const QString &currency, const QList<LoanWithPayments> &loans,
                                          const QList<QJsonObject> &entries)
{
    const bool anyServerPayments = std::any_of(loans.begin(), loans.end(),
                                               [](const LoanWithPayments &l) { return !l.serverPayments.isEmpty(); });
    QSet<QString> seen;
    QList<QJsonObject> rows;
    for (const LoanWithPayments &item : loans) {
        QList<QJsonObject> payments = item.serverPayments;
        if (payments.isEmpty() && !anyServerPayments)
            payments = loanPaymentsFromEntries(item.loan, entries);
        for (const QJsonObject &payment : payments) {
            const QJsonValue id = payment.value(kId);
            // The key is id, date and amount, without the loan. An entry matched to two loans is
            // thus kept once, under the loan that comes first. Payments without an id that share
            // date and amount also count as one.
            const QString key = (id.isUndefined() || id.isNull() ? QString() : loanValueText(id)) + QLatin1Char('|') +
                loanValueText(payment.value(QStringLiteral("payment_date"))) + QLatin1Char('|') +
                loanValueText(payment.value(QStringLiteral("amount")));
            if (seen.contains(key))
                continue;
            seen.insert(key);
            QJsonObject row = payment;
            const QJsonValue principal = item.loan.value(QStringLiteral("principal"));
            // Overwrites a loan_id the payment already holds, so that historySpansLoans counts the
            // loans this history was built from.
            row.insert(QStringLiteral("loan_id"), item.loan.value(kId));
            row.insert(QStringLiteral("loan_principal"), principal);
            row.insert(QStringLiteral("loan_label"), currency + QLatin1Char(' ') + formatAmount(principal));
            row.insert(QStringLiteral("loan_status"), item.loan.value(kStatus));
            rows.append(row);
        }
    }
    // The rows were gathered loan by loan, so they need ordering across loans even where each
    // loan's own payments were in order.
    sortNewestFirst(rows);
    return rows;
}

double paymentHistoryTotal(const QList<QJsonObject> &rows)
{
    double total = 0;
    for (const QJsonObject &row : rows)
        total += amountOf(row.value(QStringLiteral("amount")));
    return total;
}

// Ids are compared in text form. Rows without a loan id all read "null" and together count as one
// loan; an empty history gives false.
bool historySpansLoans(const QList<QJsonObject> &rows)
{
    QSet<QString> loans;
    for (const QJsonObject &row : rows)
        loans.insert(loanValueText(row.value(QStringLiteral("loan_id"))));
    return loans.size() > 1;
}

namespace {

// The fixed words of a borrower card in one language, looked up once for a
// whole list of cards, and the texts of the list (period and interest words).
struct CardWords {
    QString language;
    QString payEachTime;
    QString remaining;
    QStringList nextDue; // split at "{date}"
    QStringList due;     // split at "{date}"
    TextTemplates texts;

    // Splitting at the placeholder here makes filling in a date a plain join for each card: "Due
    // {date}." becomes "Due " and ".". A text without the placeholder stays a single part, and the
    // join then adds no date.
    explicit CardWords(const QString &language)
        : language(language), payEachTime(kivo::tr(language, QStringLiteral("loan_pay_each_time"))),
          remaining(kivo::tr(language, QStringLiteral("remaining_balance"))),
          nextDue(kivo::tr(language, QStringLiteral("next_due_on_date")).split(QStringLiteral("{date}"))),
          due(kivo::tr(language, QStringLiteral("due_on_date")).split(QStringLiteral("{date}"))),
          texts(language)
    {
    }

    // A loan's state as the server sends it ("active", "overdue") as a card
    // shows it: in English as sent, in another language through the known
    // codes, looked up once per state for the whole list (a list has a few
    // states and hundreds of cards).
    const QString &shownState(const QString &sent)
    {
        if (language == QLatin1String("en"))
            return sent;
        auto found = shownStates.constFind(sent);
        if (found == shownStates.constEnd())
            found = shownStates.insert(sent, shownKnownValue(language, sent));
        return *found;
    }

private:
    QHash<QString, QString> shownStates;
};

// The text with every "{date}" replaced by the date, from its parts around them.
QString withDate(const QStringList &parts, const QString &date)
{
    return parts.join(date);
}

// The card of a group from its loans (in display order), their summary
// fields and the texts (valueText) of the first loan's `borrower_name` and
// `status`. A card of one loan reads that loan's interest and period through
// the reader.
BorrowerCardTexts cardTexts(CardWords &words, const QString &currency, const QList<QJsonObject> &group,
                            const QList<LoanSummaryFields> &fields, const QString &firstName,
                            const QString &firstStatus, LoanReader &reader)
{
    // Fields and group must describe the same loans in the same order, because the totals come
    // from the fields while the fall-back due date and the loan count come from the group.
    const BorrowerLoanTotals totals = borrowerLoanTotals(fields);
    BorrowerCardTexts card;
    card.name = firstName;
    card.loanCount = int(group.size());
    card.overdue = totals.overdue;
    const QString dueDate = borrowerDueDateText(totals, group);
    // Static, because shownState may hand back a reference to its argument. One overdue loan makes
    // the whole card overdue, whatever the first loan's status says.
    static const QString overdue = QStringLiteral("overdue");
    const QString &status = words.shownState(totals.overdue ? overdue : firstStatus);
    const auto money = [&currency](double value) { return formatMoneyNumber(currency, value); };
    // Each line is put together once (QStringBuilder's %), not through a
    // temporary text per "+".
    const QString paidOfTotal = money(totals.amountPaid) % QLatin1String(" / ") % money(totals.totalDue);
    const QString balance = money(totals.balance);
    const QLatin1String colon(": ");
    const QString dot = QStringLiteral(" · ");
    // Several loans give three lines, without interest or period since these may differ between
    // loans. One loan gives four lines with both, and an empty group gives none.
    if (group.size() > 1) {
        card.lines.reserve(3);
        card.lines << words.payEachTime % colon % money(totals.installments);
        card.lines << words.remaining % colon % balance % dot % withDate(words.nextDue, dueDate) % dot % status;
        card.lines << paidOfTotal;
    } else if (!group.isEmpty()) {
        // The reader may stand on another loan, as both callers have run it over their loans
        // before, so it has to be put on this one before the labels read from it.
        reader.read(group.first());
        // The totals of a group of one hold that loan's instalment.
        card.lines.reserve(4);
        card.lines << words.payEachTime % colon % money(totals.installments);
        card.lines << loanInterestLabel(words.texts, reader);
        card.lines << loanRepaymentPeriodLabel(words.texts, reader) % dot % withDate(words.due, dueDate) % dot % status;
        card.lines << paidOfTotal % dot % words.remaining % colon % balance;
    }
    return card;
}

// One unpaid loan of the card list with what the cards read of it, each
// field looked up once.
struct CardLoan {
    qsizetype at = 0; // in the list of loans
    // The text form of `due_date`, not of the next payment date that the card shows.
    QString dueText;  // orders a borrower's loans
    LoanSummaryFields fields;
    bool pending = false;
};

// One borrower's loans (positions in the list of CardLoan) and what orders
// the cards.
struct CardGroup {
    // Positions rather than pointers, because the list of CardLoan still grows while groups are
    // being filled and may move its elements.
    QVarLengthArray<qsizetype, 4> members; // a borrower has a few loans
    bool overdue = false;
    QString firstName;     // valueText of the first loan's `borrower_name` once ordered
    QString firstNameText; // its loanValueText
    QString firstStatus;   // valueText of the first loan's `status`
};

// The unpaid loans (of the branch, when one is given) as card entries, and
// the borrowers' groups of them, each group's loans in due order with the
// first one's name read: every field of a loan read once through reader.
struct CardGroups {
    QList<CardLoan> kept;
    QList<CardGroup> groups;
};

// The first pass filters the loans, reads their fields and assigns each to a group; the second
// orders each group and reads the name and status of its first loan. The groups themselves stay in
// order of first appearance, and each has at least one member.
CardGroups collectCardGroups(LoanReader &reader, const QList<QJsonObject> &loans, const std::optional<QString> &branchId)
{
    CardGroups out;
    QList<CardLoan> &kept = out.kept;
    QList<CardGroup> &groups = out.groups;
    kept.reserve(loans.size());
    QHash<QString, qsizetype> groupOfKey;
    groupOfKey.reserve(loans.size());
    // The state is compared in place: its text is written out only for the
    // loan that heads a card.
    static const QCborValue paid(kPaid);
    static const QCborValue overdueState(QStringLiteral("overdue"));
    for (qsizetype at = 0; at < loans.size(); ++at) {
        reader.read(loans.at(at));
        if (reader.isText(LoanField::Status, paid))
            continue;
        if (branchId && loanValueText(reader[LoanField::LocationId]) != *branchId)
            continue;
        const bool overdue = reader.isText(LoanField::Status, overdueState);
        // The same key as loanBorrowerKey: the id, or the name when the id is missing or null,
        // trimmed and lower-cased. Numeric id 12 and text " 12 " share a group. Loans with neither
        // id nor name all get the key "null" and end up together.
        JsonField key = reader[LoanField::BorrowerId];
        if (key.isMissingOrNull())
            key = reader[LoanField::BorrowerName];
        const QString groupKey = loanValueText(key).trimmed().toLower();
        CardLoan entry;
        entry.at = at;
        entry.dueText = loanValueText(reader[LoanField::DueDate]);
        entry.fields = loanSummaryFields(reader, overdue);
        // jsonBool: true only for the boolean true.
        entry.pending = reader[LoanField::PendingOffline].toBool(false);
        auto found = groupOfKey.constFind(groupKey);
        if (found == groupOfKey.constEnd()) {
            // The size before the append is the position the new group is about to take, so the
            // insert has to come first.
            found = groupOfKey.insert(groupKey, groups.size());
            groups.append(CardGroup());
        }
        // Taken after the append above, which may move the groups and would leave an earlier
        // reference dangling.
        CardGroup &group = groups[*found];
        // The entry is appended at the end of this round, so the current size of kept is its
        // position. Appending it earlier would make this point one too far.
        group.members.append(kept.size());
        if (overdue)
            group.overdue = true;
        kept.append(std::move(entry));
    }
    for (CardGroup &group : groups) {
        // A stable insertion sort: a borrower's loans are few.
        for (qsizetype i = 1; i < group.members.size(); ++i) {
            const qsizetype moving = group.members[i];
            qsizetype j = i;
            // The strict comparison stops at an equal date, so loans due on the same day keep
            // their list order. With due texts B, C, A the last one moves past C and B to give A,
            // B, C. A missing due date reads "null" and sorts after dates that start with a digit.
            for (; j > 0 && kept.at(moving).dueText < kept.at(group.members[j - 1]).dueText; --j)
                group.members[j] = group.members[j - 1];
            group.members[j] = moving;
        }
        // Read only after the sort, since the loan now in front gives the card its name and
        // status.
        reader.read(loans.at(kept.at(group.members.front()).at));
        const JsonField name = reader[LoanField::BorrowerName];
        // This form orders the cards, while firstName is what they show; the two can differ when
        // the name is not a text.
        group.firstNameText = loanValueText(name);
        // valueText and loanValueText agree on a text.
        group.firstName = name.isString() ? group.firstNameText : valueText(name);
        const JsonField status = reader[LoanField::Status];
        group.firstStatus = status.isString() ? status.toString() : valueText(status.value());
    }
    return out;
}

} // namespace

// Writes one card for a group as given: the loans are neither filtered nor sorted, so the caller's
// first loan supplies the name and, unless a loan is overdue, the status.
BorrowerCardTexts borrowerCardTexts(const QString &language, const QString &currency, const QList<QJsonObject> &group)
{
    CardWords words(language);
    LoanReader reader;
    QList<LoanSummaryFields> fields;
    fields.reserve(group.size());
    for (const QJsonObject &loan : group) {
        reader.read(loan);
        fields.append(loanSummaryFields(reader));
    }
    // An empty group reads its name and status from an empty record instead of calling first() on
    // an empty list.
    const QJsonObject first = group.isEmpty() ? QJsonObject() : group.first();
    return cardTexts(words, currency, group, fields, valueText(first.value(QStringLiteral("borrower_name"))),
                     valueText(first.value(kStatus)), reader);
}

QList<BorrowerCardRow> borrowerCardRows(const QString &language, const QString &currency,
                                        const QList<QJsonObject> &loans, const std::optional<QString> &branchId)
{
    // The same cards as grouping unpaidLoans with groupLoansByBorrower and
    // writing each group's borrowerCardTexts, with every field of a loan read
    // once, through one reader for the whole list: looking fields up costs
    // more than the arithmetic on them. The loans stay where they are until
    // the cards are written; groups are ordered by their position.
    LoanReader reader;
    CardGroups collected = collectCardGroups(reader, loans, branchId);
    QList<CardLoan> &kept = collected.kept;
    QList<CardGroup> &groups = collected.groups;
    // Positions are sorted instead of the groups, which leaves the groups with their texts and
    // member lists in place.
    QList<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&groups](qsizetype a, qsizetype b) {
        const CardGroup &first = groups.at(a);
        const CardGroup &second = groups.at(b);
        // Overdue groups come first, then the names in case-sensitive order; equal names keep
        // their order of first appearance. With group 0 "A", group 1 "C" overdue and group 2 "B",
        // the order is 1, 0, 2.
        if (first.overdue != second.overdue)
            return first.overdue;
        return first.firstNameText < second.firstNameText;
    });

    CardWords words(language);
    QList<BorrowerCardRow> rows;
    rows.reserve(groups.size());
    QList<LoanSummaryFields> fields;
    for (qsizetype g : order) {
        const CardGroup &group = groups.at(g);
        BorrowerCardRow row;
        row.loans.reserve(group.members.size());
        // One list is reused for all cards, so the previous group's fields must be cleared or they
        // would be added to this card's sums.
        fields.clear();
        for (qsizetype member : group.members) {
            const CardLoan &entry = kept.at(member);
            row.loans.append(loans.at(entry.at));
            fields.append(entry.fields);
            // One loan still waiting to be sent marks the whole card as pending.
            row.pending = row.pending || entry.pending;
        }
        row.texts = cardTexts(words, currency, row.loans, fields, group.firstName, group.firstStatus, reader);
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace kivo
