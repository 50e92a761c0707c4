#pragma once

// The rules of the money-activity ledger of the finance businesses (personal
// finance, churches, mosques, saccos, microfinance lenders, custom types):
// which entry types a business offers, the default categories, which kept
// entries a ledger shows for its mode, branch and period, the category
// suggestions, the bodies the ledger sends and the figures of a lender's
// collections board. Plain functions, no widgets.

#include "core/JsonRows.h"
#include "core/Periods.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kivo {

// The three menus the ledger serves: "Transactions", "Collections", "Expenses".
enum class FinanceEntriesMode { all, collections, expenses };

// "all", "collections", "expenses"; anything else is all.
FinanceEntriesMode financeEntriesModeFrom(const QString &text);

// One choice of the entry type: the type sent and the key of its label.
struct EntryTypeOption {
    QString type;
    QString labelKey;
    bool operator==(const EntryTypeOption &) const = default;
};

// The entry types a business type records, the first being the default.
QList<EntryTypeOption> entryTypeOptions(const QString &businessType);

// The categories every business of the type starts with (the finance setup
// reads them too).
QStringList financeCategoryDefaults(const QString &businessType);

// The default categories are kept and sent in English, so that entries made on
// devices in different languages fall under one category. On screen a default
// is shown in the user's language; any other category as it was written.
QString shownFinanceCategory(const QString &language, const QString &stored);
// What is kept for a category the user typed or picked: the English name of a
// default when the text is that default in the user's language, else the text.
QString storedFinanceCategory(const QString &language, const QString &typed);

// Money in: income, donation, contribution, loan_repayment and custom_in;
// every other type is money out.
bool isMoneyInEntry(const QString &entryType);

// The types a mode lists: mode all those the business offers, collections
// loan_repayment and income, expenses expense.
QStringList allowedEntryTypes(FinanceEntriesMode mode, const QString &businessType);
// The options of the entry dialog: those the business offers that the mode allows.
QList<EntryTypeOption> recordableEntryTypes(FinanceEntriesMode mode, const QString &businessType);

// The period a mode opens on: "day" for expenses, else "month".
QString defaultLedgerPeriod(FinanceEntriesMode mode);

// Only a lender's "Collections" shows the collections board.
bool isSmartCollections(const QString &businessType, FinanceEntriesMode mode);

// The calendar day of an entry_date: "yyyy-MM-dd", or a date-time that starts
// with one (the day written in it counts, whatever the time). Anything else
// (such as "05/03/2025") gives an invalid date.
QDate entryCalendarDate(const QJsonValue &value);

// What the ledger keeps of the kept entries.
struct LedgerFilter {
    FinanceEntriesMode mode = FinanceEntriesMode::all;
    // The types shown outside mode all.
    QStringList allowedTypes;
    // The chosen branch; none for all branches.
    std::optional<QString> branchId;
    // The period's days, both ends included.
    LocalDateRange days;
};

bool ledgerKeeps(const QJsonObject &entry, const LedgerFilter &filter);
// The same without the days: the entry's type and branch only.
bool ledgerKeepsKind(const QJsonObject &entry, const LedgerFilter &filter);
// The same for the entry at a place of entries read in place, without
// decoding it.
bool ledgerKeepsKindAt(const JsonRows &entries, qsizetype i, const LedgerFilter &filter);

// The money-activity list in its order: the newest day first; within a day
// the entries waiting on this device (pending_offline), then the one recorded
// last first (by created_at), then rows without a time; rows that tie keep
// the order they came in. A row without a readable day goes last.
QList<QJsonObject> ledgerInOrder(QList<QJsonObject> entries);
// The same order with each entry's calendar day beside it (calendarDayKey of
// its entry_date, dayKeys[i] for entries[i]): the date is read out of each
// entry once, for its place and for the period that shows it.
struct LedgerOrder {
    QList<QJsonObject> entries;
    std::vector<int> dayKeys;
};
LedgerOrder ledgerOrdered(QList<QJsonObject> entries);
// The same for entries read in place: no entry is decoded, each one's
// fields are read from its bytes.
struct LedgerRowOrder {
    JsonRows entries;
    std::vector<int> dayKeys;
};
LedgerRowOrder ledgerOrdered(const JsonRows &entries);
// The fields of an entry that the ledger's order and choices read.
const QList<QLatin1StringView> &ledgerReadKeys();
// The kept entries the ledger shows, in their order.
QList<QJsonObject> ledgerRows(const QList<QJsonObject> &entries, const LedgerFilter &filter);

// The suggestions of the category field: the defaults, the setup's
// categories and those used by the entries, each trimmed, blanks dropped and
// an exact repeat listed once, sorted without regard to case (two spellings
// that differ in case stay two).
QStringList entryCategorySuggestions(const QStringList &defaults, const QStringList &setupCategories,
                                     const QStringList &usedCategories);

// Whether an entry may be sent: a category that is not blank and an amount
// above 0 (otherwise the ledger refuses it before sending anything).
bool entryIsRecordable(const QString &category, double amount);

// What the entry dialogs read.
struct EntryInput {
    QString entryType;
    QString category;
    QString description;
    QString person;
    double amount = 0;
    QDate date;
};

// The body of a new entry, in the order the server reads it: the type, the
// branch when one is chosen, the trimmed category, the description (the
// category when blank), the person (null when blank), the amount and the day.
QJsonObject newEntryBody(const EntryInput &input, const std::optional<QString> &branchId);
// The body of a correction: the same without the branch.
QJsonObject editedEntryBody(const EntryInput &input);

// Whether a row of the ledger can be corrected or removed there (a loan
// repayment is changed from its loan).
bool entryEditableInLedger(const QJsonObject &entry);

// The open loans of the board: not "paid", and of the branch when one is chosen.
QList<QJsonObject> activeLoansOf(const QList<QJsonObject> &loans, const std::optional<QString> &branchId);

// The figures of the collections board on a day.
struct CollectionsFigures {
    double collectedToday = 0;
    double collectedThisWeek = 0; // Monday to today
    int dueCount = 0;             // open loans due today or earlier
    QList<QList<QJsonObject>> borrowerGroups;
    QList<QJsonObject> recent; // the first 20 entries
};
CollectionsFigures collectionsFigures(const QList<QJsonObject> &entries, const QList<QJsonObject> &activeLoans,
                                      const QDate &today);

// The approval requests of the "transactions" group, in their order.
QList<QJsonObject> transactionApprovalRequests(const QJsonValue &rows);

// What the owner needs to tell one staff transaction from another before
// approving it: read from the proposed entry ("payload": category, amount,
// description, person_name, entry_date, entry_type), else from the labelled
// "display" values ("Category", "Proposed amount", "Description", "Person",
// "Date", "Type").
struct TransactionApprovalView {
    enum class Direction { Unknown, In, Out };
    QString category;
    QJsonValue amount;
    QString description;
    QString person;
    QString date;
    Direction direction = Direction::Unknown;
};
TransactionApprovalView transactionApprovalView(const QJsonObject &request);

} // namespace kivo
