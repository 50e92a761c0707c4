/*
 * Holds the rules the finance ledger pages work by: which entry types and categories a business
 * type offers, how entries are ordered and filtered, what a recorded entry's body contains, and
 * how loans and approval requests become figures to show. Ordering turns the rows into small
 * numeric keys, sorts those, then builds the result with a calendar day key beside each row. The
 * same sort serves JSON objects and the JsonRows table through callables that read a field, so
 * both come out in one order. Filtering takes a LedgerFilter and is separate from ordering. The
 * functions keep no changing state between calls.
 */
#include "features/finance/FinanceRules.h"

#include "core/Approvals.h"
#include "core/Json.h"
#include "core/LoanArithmetic.h"
#include "core/PeriodRows.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"

#include <QDateTime>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace kivo {

namespace {

// Shared by the option lists, the money-in test, the collections mode and the edit lock, which
// compare it exactly, so one spelling has to serve them all.
const QString kLoanRepayment = QStringLiteral("loan_repayment");

// The text form of a value as the ledger compares it (numbers included).
QString textForm(const QJsonValue &value)
{
    return valueText(value);
}

} // namespace

// Text that is neither of the two names, empty text included, gives the unrestricted mode.
FinanceEntriesMode financeEntriesModeFrom(const QString &text)
{
    if (text == QLatin1String("collections"))
        return FinanceEntriesMode::collections;
    if (text == QLatin1String("expenses"))
        return FinanceEntriesMode::expenses;
    return FinanceEntriesMode::all;
}

// The order here carries through to allowedEntryTypes and recordableEntryTypes, which walk this
// list. A business type without a branch of its own gets the pair custom_in and custom_out.
QList<EntryTypeOption> entryTypeOptions(const QString &businessType)
{
    if (businessType == QLatin1String("personal_finance"))
        return {{QStringLiteral("income"), QStringLiteral("entry_income")},
                {QStringLiteral("expense"), QStringLiteral("entry_personal_expense")}};
    if (businessType == QLatin1String("church"))
        return {{QStringLiteral("donation"), QStringLiteral("entry_donation_church")},
                {QStringLiteral("income"), QStringLiteral("entry_other_income")},
                {QStringLiteral("expense"), QStringLiteral("entry_church_expenditure")}};
    if (businessType == QLatin1String("mosque"))
        return {{QStringLiteral("donation"), QStringLiteral("entry_donation_mosque")},
                {QStringLiteral("income"), QStringLiteral("entry_other_income")},
                {QStringLiteral("expense"), QStringLiteral("entry_mosque_expenditure")}};
    if (businessType == QLatin1String("sacco"))
        return {{QStringLiteral("contribution"), QStringLiteral("entry_member_contribution")},
                {kLoanRepayment, QStringLiteral("entry_loan_repayment")},
                {QStringLiteral("loan_disbursement"), QStringLiteral("entry_loan_disbursement")},
                {QStringLiteral("expense"), QStringLiteral("entry_operating_expense")}};
    if (businessType == QLatin1String("microfinance"))
        return {{kLoanRepayment, QStringLiteral("entry_loan_repayment")},
                {QStringLiteral("income"), QStringLiteral("entry_fees_penalties")},
                {QStringLiteral("loan_disbursement"), QStringLiteral("entry_manual_disbursement")},
                {QStringLiteral("expense"), QStringLiteral("entry_operating_expense")}};
    return {{QStringLiteral("custom_in"), QStringLiteral("entry_custom_in")},
            {QStringLiteral("custom_out"), QStringLiteral("entry_custom_out")}};
}

// These are the stored English names. An unlisted business type gets the general list at the end,
// and church and mosque share one list.
QStringList financeCategoryDefaults(const QString &businessType)
{
    if (businessType == QLatin1String("personal_finance"))
        return {QStringLiteral("Salary"),    QStringLiteral("Other income"),  QStringLiteral("Food"),
                QStringLiteral("Rent"),      QStringLiteral("Transport"),     QStringLiteral("Utilities"),
                QStringLiteral("Health"),    QStringLiteral("Education"),     QStringLiteral("Shopping"),
                QStringLiteral("Entertainment"), QStringLiteral("Savings"),   QStringLiteral("Debt payment"),
                QStringLiteral("Family support"), QStringLiteral("Other expense")};
    if (businessType == QLatin1String("church") || businessType == QLatin1String("mosque"))
        return {QStringLiteral("Offering"),  QStringLiteral("Donation"), QStringLiteral("Membership contribution"),
                QStringLiteral("Fundraising"), QStringLiteral("Utilities"), QStringLiteral("Maintenance"),
                QStringLiteral("Staff"),     QStringLiteral("Charity"),  QStringLiteral("Events"),
                QStringLiteral("Other")};
    if (businessType == QLatin1String("sacco"))
        return {QStringLiteral("Member contribution"), QStringLiteral("Savings"), QStringLiteral("Loan repayment"),
                QStringLiteral("Interest"), QStringLiteral("Penalty"), QStringLiteral("Administration"),
                QStringLiteral("Utilities"), QStringLiteral("Other")};
    if (businessType == QLatin1String("microfinance"))
        return {QStringLiteral("Loan disbursed"), QStringLiteral("Loan repayment"), QStringLiteral("Interest"),
                QStringLiteral("Processing fee"), QStringLiteral("Late penalty"),  QStringLiteral("Operations"),
                QStringLiteral("Staff"),          QStringLiteral("Utilities"),     QStringLiteral("Other")};
    return {QStringLiteral("Sales income"), QStringLiteral("Other income"), QStringLiteral("Purchases"),
            QStringLiteral("Rent"),         QStringLiteral("Transport"),    QStringLiteral("Utilities"),
            QStringLiteral("Staff"),        QStringLiteral("Maintenance"),  QStringLiteral("Tax"),
            QStringLiteral("Other expense")};
}


QString shownFinanceCategory(const QString &language, const QString &stored)
{
    return shownDefaultCategory(language, stored);
}

QString storedFinanceCategory(const QString &language, const QString &typed)
{
    return storedDefaultCategory(language, typed);
}

// False does not mean money out: an unknown or empty type is also false. A caller that needs the
// outgoing side has to test for it, as transactionApprovalView does.
bool isMoneyInEntry(const QString &entryType)
{
    return entryType == QLatin1String("income") || entryType == QLatin1String("donation")
        || entryType == QLatin1String("contribution") || entryType == kLoanRepayment
        || entryType == QLatin1String("custom_in");
}

// The two narrow modes give fixed types whatever the business type is; the unrestricted mode takes
// the types of entryTypeOptions in their order.
QStringList allowedEntryTypes(FinanceEntriesMode mode, const QString &businessType)
{
    switch (mode) {
    case FinanceEntriesMode::collections:
        return {kLoanRepayment, QStringLiteral("income")};
    case FinanceEntriesMode::expenses:
        return {QStringLiteral("expense")};
    case FinanceEntriesMode::all:
        break;
    }
    QStringList types;
    for (const EntryTypeOption &option : entryTypeOptions(businessType))
        types.append(option.type);
    return types;
}

// Keeps the business type's own options that the mode also allows, so the result can be shorter
// than either list. A personal_finance business in collections mode offers income alone, since
// loan_repayment is not among its options; a general business in expenses mode offers nothing,
// because its types are custom_in and custom_out.
QList<EntryTypeOption> recordableEntryTypes(FinanceEntriesMode mode, const QString &businessType)
{
    const QStringList allowed = allowedEntryTypes(mode, businessType);
    QList<EntryTypeOption> options;
    for (const EntryTypeOption &option : entryTypeOptions(businessType)) {
        if (allowed.contains(option.type))
            options.append(option);
    }
    return options;
}

QString defaultLedgerPeriod(FinanceEntriesMode mode)
{
    return mode == FinanceEntriesMode::expenses ? QStringLiteral("day") : QStringLiteral("month");
}

// Both conditions are needed: a sacco also records loan repayments, yet its collections do not
// count here.
bool isSmartCollections(const QString &businessType, FinanceEntriesMode mode)
{
    return businessType == QLatin1String("microfinance") && mode == FinanceEntriesMode::collections;
}

QDate entryCalendarDate(const QJsonValue &value)
{
    return calendarDateOf(value);
}

namespace {

// The day of a ledger entry's date text (its first ten characters, as an
// ISO date): the usual "yyyy-MM-dd" read digit by digit, anything else as
// the ISO reading of the date has it. `calendarKey` is the text's calendar
// day (calendarDayKeyOfText), taken from the same digits when the text is
// the usual date alone or before a time.
// The year, month and day of a date written "yyyy-MM-dd" in its first ten
// characters (charAt(i) the i-th of them), read digit by digit; false for
// anything else.
template <typename CharAt>
bool isoDateParts(CharAt charAt, int (&parts)[3])
{
    // Callers make sure of at least ten characters before calling, since places 4 and 7 are read
    // at once. Success speaks for the form alone: "2024-13-45" passes with 13 and 45, and the
    // callers leave it to QDate to refuse such a day.
    if (charAt(4) != u'-' || charAt(7) != u'-')
        return false;
    // Where the year, month and day start and how many digits they have: "2024-03-09" gives 2024,
    // 3 and 9.
    const int starts[3] = {0, 5, 8};
    const int sizes[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part) {
        parts[part] = 0;
        for (int i = starts[part]; i < starts[part] + sizes[part]; ++i) {
            const char16_t c = charAt(i);
            if (c < u'0' || c > u'9')
                return false;
            parts[part] = parts[part] * 10 + (c - u'0');
        }
    }
    return true;
}

// The calendar day of a date's parts, when the date is written alone or
// before a time (calendarDayKeyOfText reads the same day of it).
int calendarKeyOfParts(const QDate &day, const int (&parts)[3])
{
    // The parts become one number that compares like the date: 2024-03-09 gives 20240000 + 300 + 9
    // = 20240309. A day that does not exist gives -1.
    return day.isValid() ? parts[0] * 10000 + parts[1] * 100 + parts[2] : -1;
}

// Gives two answers from one reading: the day used for sorting is returned, the calendar key goes
// out through the reference. The key is set on both paths, so a caller need not reset it.
QDate ledgerDay(const QString &written, int &calendarKey)
{
    const QString text = written.left(10);
    int parts[3];
    if (text.size() == 10 && isoDateParts([&text](int i) { return text.at(i).unicode(); }, parts)) {
        const QDate day(parts[0], parts[1], parts[2]);
        // Place 10 is looked at only when the text is longer than ten characters; the size test in
        // front of it guarantees that, because the first ten are known to be there.
        const bool alone = written.size() == 10 || written.at(10) == QLatin1Char('T') || written.at(10) == QLatin1Char(' ');
        // With any other character after the date, the day still comes from the ten digits and
        // dashes, but the key is left to the full reading, which sees the whole text.
        calendarKey = alone ? calendarKeyOfParts(day, parts) : calendarDayKeyOfText(written);
        return day;
    }
    // Reached by short texts and by dates in another form. The ISO reading gives an invalid QDate
    // for what it cannot read, and the row then sorts as one without a day.
    calendarKey = calendarDayKeyOfText(written);
    return QDate::fromString(text, Qt::ISODate);
}

// ledgerDay of a date text given as its UTF-8 bytes, for the usual
// "yyyy-MM-dd" alone or before a time: read without making a text of it.
// Nothing for any other text.
std::optional<QDate> plainLedgerDay(QByteArrayView written, int &calendarKey)
{
    int parts[3];
    // The length is settled first, so neither place 10 nor the digits are read beyond the end of
    // the bytes.
    const bool alone = written.size() == 10 || (written.size() > 10 && (written.at(10) == 'T' || written.at(10) == ' '));
    if (!alone || !isoDateParts([written](int i) { return char16_t(uchar(written.at(i))); }, parts))
        return std::nullopt;
    // A well-formed date that does not exist, such as 2024-02-30, still returns a value: an
    // invalid QDate with key -1. The caller therefore takes it as read and does not try the full
    // way again.
    const QDate day(parts[0], parts[1], parts[2]);
    calendarKey = calendarKeyOfParts(day, parts);
    return day;
}

// The number written with `count` digits from place `at` (charAt(i) the
// i-th character); -1 when one of them is not a digit.
template <typename CharAt>
int digitsAt(CharAt charAt, int at, int count)
{
    // No valid result is negative, so callers tell a failure by testing for less than zero.
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = charAt(i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The instant of a time recorded in the server's usual form
// "yyyy-MM-ddTHH:mm:ss[.f|.ff|.fff](Z|±HH:mm)" (`size` characters, charAt(i)
// the i-th), in milliseconds since the epoch: what the ISO reading of a
// date-time gives for it, read digit by digit. Nothing for any other form
// (more digits of a second are rounded there, other offsets and hours are
// read there): those are read the full way.
template <typename CharAt>
std::optional<qint64> usualInstantMs(qsizetype size, CharAt charAt)
{
    int date[3];
    // Twenty characters is the shortest form, "yyyy-MM-ddTHH:mm:ssZ". Testing the size first
    // allows the fixed places up to 19 to be read without further checks.
    if (size < 20 || charAt(10) != u'T' || charAt(13) != u':' || charAt(16) != u':' || !isoDateParts(charAt, date))
        return std::nullopt;
    const int hour = digitsAt(charAt, 11, 2);
    const int minute = digitsAt(charAt, 14, 2);
    const int second = digitsAt(charAt, 17, 2);
    const QDate day(date[0], date[1], date[2]);
    // A failed digit reading is -1 and falls out here with the values out of range. Second 60 and
    // hour 24 also leave for the full reading.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || !day.isValid())
        return std::nullopt;
    // From here `at` walks over the part of varying length: place 19 is the character right after
    // the seconds, either the point of a fraction or the start of the zone.
    int at = 19;
    int millis = 0;
    if (charAt(at) == u'.') {
        const int first = ++at;
        // The scale falls from hundreds to ones, so fewer digits still give milliseconds: ".5" is
        // 500, ".25" is 200 + 50 = 250 and ".007" is 7.
        for (int scale = 100; at < size && at - first < 3; scale /= 10, ++at) {
            const char16_t c = charAt(at);
            if (c < u'0' || c > u'9')
                break;
            millis += (c - u'0') * scale;
        }
        // Turns away a point with no digit after it, and a fourth digit, which this reading would
        // cut off where the full one rounds.
        if (at == first || (at < size && charAt(at) >= u'0' && charAt(at) <= u'9'))
            return std::nullopt;
    }
    int offsetMinutes = 0;
    // Measuring from the end makes the zone the last thing in the text: one character for Z, six
    // for an offset. Text with no zone, or with something after it, ends in the refusal below.
    if (at == size - 1 && charAt(at) == u'Z') {
        // UTC
    } else if (at == size - 6 && (charAt(at) == u'+' || charAt(at) == u'-') && charAt(at + 3) == u':') {
        const int hours = digitsAt(charAt, at + 1, 2);
        const int minutes = digitsAt(charAt, at + 4, 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        // Minutes ahead of UTC, signed: "+03:00" gives 180 and "-05:30" gives -330.
        offsetMinutes = (hours * 60 + minutes) * (charAt(at) == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    constexpr qint64 epochDay = 2440588; // 1970-01-01
    constexpr qint64 msPerDay = 86'400'000;
    // A clock ahead of UTC reaches the same reading earlier, so the offset is taken away. For
    // 1970-01-02T03:00:00+03:00 that is 86,400,000 for one day plus 10,800,000 for three hours,
    // less 10,800,000 for the offset, which is 86,400,000.
    return (day.toJulianDay() - epochDay) * msPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + millis
        - offsetMinutes * 60'000LL;
}

// The instant a recorded time names (QDateTime's ISO reading), the usual
// form read digit by digit.
std::optional<qint64> recordedInstantMs(const QString &text)
{
    if (const std::optional<qint64> usual = usualInstantMs(text.size(), [&text](int i) { return text.at(i).unicode(); }))
        return usual;
    // Takes what the quick reading declined. A time written without a zone comes here too, and Qt
    // reads it as local time, so its instant depends on the device's time zone.
    const QDateTime recorded = QDateTime::fromString(text, Qt::ISODate);
    return recorded.isValid() ? std::optional<qint64>(recorded.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

// For callers that need the order without the day keys.
QList<QJsonObject> ledgerInOrder(QList<QJsonObject> entries)
{
    return ledgerOrdered(std::move(entries)).entries;
}

namespace {

// One entry's place in the ledger, worked out once as numbers: its day,
// whether it waits on this device and when it was recorded.
struct LedgerKey {
    // Julian day number, 0 when the date could not be read; hasDay tells the two apart.
    qint64 day = 0;
    // Milliseconds since the epoch, meaningful only with hasRecorded, since 0 is itself a valid
    // instant.
    qint64 recorded = 0;
    // The entry's place in the incoming rows, by which the result is put together after the sort.
    qsizetype row = 0;
    // The calendar day as a yyyyMMdd number or -1. It is handed on with the result and takes no
    // part in the sort.
    int dayKey = -1;
    bool hasDay = false;
    bool onDevice = false;
    bool hasRecorded = false;
};

// The entries' places in the ledger's order (see ledgerInOrder), each entry
// read through fieldOf(row, key) once; the entries themselves are not moved
// while sorting. An entry's date is read once, for its place and for its
// calendar day.
template <typename FieldOf, typename PlainTextOf>
std::vector<LedgerKey> ledgerKeysInOrder(qsizetype count, FieldOf fieldOf, PlainTextOf plainTextOf)
{
    // Two readers are passed in: plainTextOf may give a field's bytes directly, and fieldOf gives
    // its JSON value when the bytes are absent or not in the usual form. A source without plain
    // bytes returns nothing from the first, and the rows take the full way.
    static const QLatin1StringView entryDate("entry_date");
    static const QLatin1StringView pendingOffline("pending_offline");
    static const QLatin1StringView createdAt("created_at");
    std::vector<LedgerKey> keys;
    keys.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        LedgerKey key;
        key.row = i;
        // The usual date written plainly is read from its bytes.
        int calendarKey = -1;
        std::optional<QDate> plainDay;
        if (const std::optional<QByteArrayView> plain = plainTextOf(i, entryDate))
            plainDay = plainLedgerDay(*plain, calendarKey);
        QDate day;
        // Tests whether the bytes were read, not whether the day exists; a date that does not
        // exist has its invalid day and key -1 already.
        if (plainDay) {
            day = *plainDay;
            key.dayKey = calendarKey;
        } else {
            const QJsonValue date = fieldOf(i, entryDate);
            day = ledgerDay(valueText(date), calendarKey);
            // A date held as something other than a JSON string may still sort by its text form,
            // but it gets no calendar key.
            key.dayKey = date.isString() ? calendarKey : -1;
        }
        key.hasDay = day.isValid();
        key.day = key.hasDay ? day.toJulianDay() : 0;
        // toBool gives false for a missing field and for anything that is not a JSON boolean, so a
        // stored 1 or "true" does not count as waiting.
        key.onDevice = fieldOf(i, pendingOffline).toBool();
        // The usual recorded time written plainly is read from its bytes.
        std::optional<qint64> recorded;
        const std::optional<QByteArrayView> plainCreated = plainTextOf(i, createdAt);
        if (plainCreated)
            recorded = usualInstantMs(plainCreated->size(), [&plainCreated](int at) { return char16_t(uchar(plainCreated->at(at))); });
        // Covers both a field without plain bytes and bytes in another form. An empty text is left
        // as not recorded.
        if (!recorded) {
            const QString created = valueText(fieldOf(i, createdAt));
            if (!created.isEmpty())
                recorded = recordedInstantMs(created);
        }
        key.hasRecorded = recorded.has_value();
        key.recorded = recorded.value_or(0);
        keys.push_back(key);
    }
    // Entries with a day come first, the latest day on top; those without one all carry day 0 and
    // are ordered by the later tests. For example, a row of 2024-03-09 waiting on the device
    // stands above one of that day recorded at 18:00, then one recorded at 09:00, then one with no
    // time. Stability matters because rows equal in all tests must stay in the order they came.
    std::stable_sort(keys.begin(), keys.end(), [](const LedgerKey &x, const LedgerKey &y) {
        if (x.hasDay != y.hasDay)
            return x.hasDay;
        if (x.day != y.day)
            return x.day > y.day;
        // The same day: what waits on this device first, then the later
        // recorded, then rows without a time in the order they came.
        if (x.onDevice != y.onDevice)
            return x.onDevice;
        if (x.hasRecorded != y.hasRecorded)
            return x.hasRecorded;
        // Two rows without a recorded time compare as equal here, which leaves their order to the
        // stable sort.
        return x.hasRecorded && x.recorded > y.recorded;
    });
    return keys;
}

} // namespace

LedgerOrder ledgerOrdered(QList<QJsonObject> entries)
{
    // The objects have no plain bytes to offer, so the second reader returns nothing and the dates
    // are read from the JSON values.
    const std::vector<LedgerKey> keys = ledgerKeysInOrder(
        entries.size(), [&entries](qsizetype i, QLatin1StringView key) { return entries.at(i).value(key); },
        [](qsizetype, QLatin1StringView) { return std::optional<QByteArrayView>(); });
    LedgerOrder ordered;
    ordered.entries.reserve(entries.size());
    ordered.dayKeys.reserve(keys.size());
    for (const LedgerKey &key : keys) {
        ordered.entries.append(entries.at(key.row));
        // Appended in step with the entries, so dayKeys[i] belongs to entries[i]. Filtering or
        // moving one list without the other breaks that pairing.
        ordered.dayKeys.push_back(key.dayKey);
    }
    return ordered;
}

LedgerRowOrder ledgerOrdered(const JsonRows &entries)
{
    // Uses the same key building and comparison as the overload for objects; what differs is that
    // the table can offer plain bytes, which spares making a text for the usual dates.
    const std::vector<LedgerKey> keys = ledgerKeysInOrder(
        entries.size(), [&entries](qsizetype i, QLatin1StringView key) { return entries.field(i, key); },
        [&entries](qsizetype i, QLatin1StringView key) { return entries.plainText(i, key); });
    LedgerRowOrder ordered;
    ordered.entries.reserve(entries.size());
    ordered.dayKeys.reserve(keys.size());
    for (const LedgerKey &key : keys) {
        ordered.entries.appendFrom(entries, key.row);
        ordered.dayKeys.push_back(key.dayKey);
    }
    return ordered;
}

// The ordering reads entry_date, pending_offline and created_at of these, and ledgerKeepsKindAt
// reads entry_type and location_id. The list is built on the first call and lives until the
// program ends, so the reference may be kept.
const QList<QLatin1StringView> &ledgerReadKeys()
{
    static const QList<QLatin1StringView> keys{
        QLatin1StringView("id"),          QLatin1StringView("entry_date"),  QLatin1StringView("pending_offline"),
        QLatin1StringView("created_at"),  QLatin1StringView("entry_type"),  QLatin1StringView("location_id"),
        QLatin1StringView("amount")};
    return keys;
}

// In the unrestricted mode allowedTypes is not looked at, so entries of unknown type stay in the
// ledger. Without a branchId the entries of all branches pass; with one, the text has to match
// exactly. Dates are left to ledgerKeeps.
bool ledgerKeepsKind(const QJsonObject &entry, const LedgerFilter &filter)
{
    if (filter.mode != FinanceEntriesMode::all
        && !filter.allowedTypes.contains(textForm(entry.value(QStringLiteral("entry_type")))))
        return false;
    return !filter.branchId || textForm(entry.value(QStringLiteral("location_id"))) == *filter.branchId;
}

// The same test as ledgerKeepsKind for a row of the table. The two have to change together, or the
// ledger would show different entries depending on how its rows are held.
bool ledgerKeepsKindAt(const JsonRows &entries, qsizetype i, const LedgerFilter &filter)
{
    if (filter.mode != FinanceEntriesMode::all
        && !filter.allowedTypes.contains(entries.text(i, QLatin1StringView("entry_type"))))
        return false;
    return !filter.branchId || entries.text(i, QLatin1StringView("location_id")) == *filter.branchId;
}

bool ledgerKeeps(const QJsonObject &entry, const LedgerFilter &filter)
{
    return ledgerKeepsKind(entry, filter) && rowOnDays(entry, QStringLiteral("entry_date"), filter.days);
}

// Keeps the incoming order, so entries that were put in ledger order before filtering remain so.
QList<QJsonObject> ledgerRows(const QList<QJsonObject> &entries, const LedgerFilter &filter)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &entry : entries) {
        if (ledgerKeeps(entry, filter))
            kept.append(entry);
    }
    return kept;
}

QStringList entryCategorySuggestions(const QStringList &defaults, const QStringList &setupCategories,
                                     const QStringList &usedCategories)
{
    QStringList ordered;
    QSet<QString> seen;
    // Earlier sources win a duplicate. The comparison after trimming is case-sensitive: "Rent"
    // from the defaults and " rent " from the setup both stay, as "Rent" and "rent", while a later
    // "Rent" is dropped.
    for (const QStringList *source : {&defaults, &setupCategories, &usedCategories}) {
        for (const QString &raw : *source) {
            const QString text = raw.trimmed();
            if (text.isEmpty() || seen.contains(text))
                continue;
            seen.insert(text);
            ordered.append(text);
        }
    }
    // Sorting ignores case, so spellings that differ only in case compare equal, and stability
    // leaves them in source order: defaults, then setup, then used.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return ordered;
}

bool entryIsRecordable(const QString &category, double amount)
{
    // A category of spaces counts as empty. Zero and negative amounts are refused, and so is NaN,
    // for which the comparison is false.
    return !category.trimmed().isEmpty() && amount > 0;
}

// Builds the body without checking it; entryIsRecordable is the separate test for category and
// amount. The body names no branch, so an edit does not send one.
QJsonObject editedEntryBody(const EntryInput &input)
{
    const QString category = input.category.trimmed();
    const QString description = input.description.trimmed();
    const QString person = input.person.trimmed();
    // An empty description takes the category's text, while an empty person goes out as an
    // explicit null, so the key is present and clearing the name is carried by the edit.
    return QJsonObject{{QStringLiteral("entry_type"), input.entryType},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("description"), description.isEmpty() ? category : description},
                       {QStringLiteral("person_name"), person.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(person)},
                       {QStringLiteral("amount"), input.amount},
                       {QStringLiteral("entry_date"), input.date.toString(QStringLiteral("yyyy-MM-dd"))}};
}

QJsonObject newEntryBody(const EntryInput &input, const std::optional<QString> &branchId)
{
    QJsonObject body = editedEntryBody(input);
    // Without a branch the key is left out altogether rather than sent as null.
    if (branchId)
        body.insert(QStringLiteral("location_id"), *branchId);
    return body;
}

bool entryEditableInLedger(const QJsonObject &entry)
{
    // Repayments are the one locked type; an entry whose type is missing or unknown remains
    // editable.
    return textForm(entry.value(QStringLiteral("entry_type"))) != kLoanRepayment;
}

QList<QJsonObject> activeLoansOf(const QList<QJsonObject> &loans, const std::optional<QString> &branchId)
{
    QList<QJsonObject> open;
    for (const QJsonObject &loan : loans) {
        // Only the exact status "paid" closes a loan, so one with a missing or unfamiliar status
        // still counts as active.
        if (textForm(loan.value(QStringLiteral("status"))) == QLatin1String("paid"))
            continue;
        if (branchId && textForm(loan.value(QStringLiteral("location_id"))) != *branchId)
            continue;
        open.append(loan);
    }
    return open;
}

CollectionsFigures collectionsFigures(const QList<QJsonObject> &entries, const QList<QJsonObject> &activeLoans,
                                      const QDate &today)
{
    CollectionsFigures figures;
    // Noon stands for the day because in some time zones a clock change skips midnight, and a time
    // that does not exist would not name the day reliably.
    const QDateTime day(today, QTime(12, 0));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this goes back to Monday: on a
    // Wednesday 1 - 3 is two days back, on a Sunday 1 - 7 is six, and on a Monday none.
    const QDateTime weekStart(today.addDays(1 - today.dayOfWeek()), QTime(12, 0));
    figures.collectedToday = sumRepaymentsBetween(entries, day, day);
    figures.collectedThisWeek = sumRepaymentsBetween(entries, weekStart, day);
    figures.dueCount = loansDueBy(activeLoans, day);
    figures.borrowerGroups = groupLoansByBorrower(activeLoans);
    // The first twenty as they were passed in, or all when there are fewer. Nothing is sorted
    // here, so they are the newest only when the caller gives the entries in ledger order.
    figures.recent = entries.mid(0, 20);
    return figures;
}

QList<QJsonObject> transactionApprovalRequests(const QJsonValue &rows)
{
    return approvalRequestsForModule(rows, QStringLiteral("transactions"));
}

TransactionApprovalView transactionApprovalView(const QJsonObject &request)
{
    const QJsonObject payload = jsonMap(request, QStringLiteral("payload"));
    const QJsonObject display = jsonMap(request, QStringLiteral("display"));
    // The payload's field wins and the display label fills in when the field is missing or blank
    // after trimming.
    const auto pick = [&](const char *field, const char *label) {
        const QString fromPayload = jsonText(payload, QLatin1String(field)).trimmed();
        return fromPayload.isEmpty() ? jsonText(display, QLatin1String(label)).trimmed() : fromPayload;
    };
    TransactionApprovalView view;
    view.category = pick("category", "Category");
    // The server's display map names its entries by label: a key, not a text shown here.
    const QJsonValue proposed = display.value(QLatin1String("Proposed amount"));
    const QJsonValue planned = payload.value(QStringLiteral("amount"));
    // The amount goes the other way round from the texts: the display's proposed amount comes
    // first, then the payload's, then 0. Only a missing or null value is passed over, so a
    // proposed amount of 0 is kept and does not fall through to the payload.
    view.amount = !proposed.isUndefined() && !proposed.isNull() ? proposed
                  : !planned.isUndefined() && !planned.isNull() ? planned
                                                                : QJsonValue(0);
    view.description = pick("description", "Description");
    view.person = pick("person_name", "Person");
    // Ten characters keep the date of an ISO text and drop a time behind it.
    view.date = pick("entry_date", "Date").left(10);
    // The display may give the type as words, so it is brought to the stored form before
    // comparing: "Loan repayment" becomes "loan_repayment".
    const QString type = pick("entry_type", "Type").toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    // A type in neither group, an empty one included, leaves the direction at the view's initial
    // value instead of guessing a side.
    if (isMoneyInEntry(type))
        view.direction = TransactionApprovalView::Direction::In;
    else if (type == QLatin1String("expense") || type == QLatin1String("loan_disbursement")
             || type == QLatin1String("custom_out"))
        view.direction = TransactionApprovalView::Direction::Out;
    return view;
}

} // namespace kivo
