// The ledger's rules: which kept entries a ledger shows for its mode, branch
// and period, the entry types and categories of each business type, the
// category suggestions, the bodies it sends and the collections board's figures.

#include "features/finance/FinanceRules.h"

#include "core/JsonRows.h"
#include "core/PeriodRows.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// rather than an error. A typo in a test's literal therefore shows up only as missing fields
// further on.
QJsonObject rec(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The id is the type, date and branch joined, and the amount is not part of it. Rows that differ
// only in amount share one id, as the 25 entries of the twenty-recent test do.
QJsonObject entry(const QString &type, const QString &date, const QString &branch = {}, double amount = 100)
{
    QJsonObject row{{"id", type + date + branch}, {"entry_type", type}, {"entry_date", date}, {"amount", amount},
                    {"category", "Rent"}};
    // Without a branch the key is left out altogether instead of being stored empty. The cases
    // about rows without a branch depend on that.
    if (!branch.isEmpty())
        row.insert("location_id", branch);
    return row;
}

// The entry types come from allowedEntryTypes, so each filter case checks that table together with
// ledgerKeeps. Leaving out the branch gives nullopt, which means every branch, including rows that
// name none.
LedgerFilter filterOf(FinanceEntriesMode mode, const QString &type, QDate from, QDate to,
                      std::optional<QString> branch = std::nullopt)
{
    return LedgerFilter{mode, allowedEntryTypes(mode, type), std::move(branch), LocalDateRange{from, to}};
}

} // namespace

TEST(FinanceLedgerFilter, KeepsWhatTheModeBranchAndDaysAllow)
{
    // The day is fixed, so no result depends on the clock of the machine that runs the tests.
    const QDate today(2026, 12, 15); // a Tuesday
    // The first day of the week that holds today. The filter knows only a from and a to, so day,
    // week, month and year are each written out as a range below.
    const QDate monday(2026, 12, 14);
    struct Case {
        const char *what;
        QJsonObject row;
        LedgerFilter filter;
        bool shown;
    };
    // Both ends of a range count, and a date with a time counts by its day: 2025-03-05T23:59:00 is
    // inside 3 to 5 March, while 2025-03-02T23:59:59 is one second too early. A date in another
    // notation, or none, stays out even of a range of ten years, so it cannot slip in as some
    // default day.
    const QList<Case> cases = {
        {"today under day", entry("income", "2026-12-15"), filterOf(FinanceEntriesMode::all, "church", today, today), true},
        {"today under week", entry("income", "2026-12-15"), filterOf(FinanceEntriesMode::all, "church", monday, today), true},
        {"today under month", entry("income", "2026-12-15"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2026, 12, 1), today), true},
        {"today under year", entry("income", "2026-12-15"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2026, 1, 1), today), true},
        {"yesterday not under day", entry("income", "2026-12-14"), filterOf(FinanceEntriesMode::all, "church", today, today), false},
        {"3 March in 3-5", entry("income", "2025-03-03"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2025, 3, 3), QDate(2025, 3, 5)), true},
        {"5 March late evening in 3-5", entry("income", "2025-03-05T23:59:00"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2025, 3, 3), QDate(2025, 3, 5)), true},
        {"3 March at midnight in 3-5", entry("income", "2025-03-03T00:00:00"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2025, 3, 3), QDate(2025, 3, 5)), true},
        {"2 March late not in 3-5", entry("income", "2025-03-02T23:59:59"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2025, 3, 3), QDate(2025, 3, 5)), false},
        {"6 March not in 3-5", entry("income", "2025-03-06"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2025, 3, 3), QDate(2025, 3, 5)), false},
        {"05/03/2025 never", entry("income", "05/03/2025"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2020, 1, 1), QDate(2030, 1, 1)), false},
        {"missing date never", rec(R"({"entry_type":"income"})"),
         filterOf(FinanceEntriesMode::all, "church", QDate(2020, 1, 1), QDate(2030, 1, 1)), false},
        {"expenses mode hides a donation", entry("donation", "2026-12-15"),
         filterOf(FinanceEntriesMode::expenses, "church", today, today), false},
        {"expenses mode shows an expense", entry("expense", "2026-12-15"),
         filterOf(FinanceEntriesMode::expenses, "church", today, today), true},
        {"mode all keeps a church's custom_out", entry("custom_out", "2026-12-15"),
         filterOf(FinanceEntriesMode::all, "church", today, today), true},
        {"collections keeps a repayment", entry("loan_repayment", "2026-12-15"),
         filterOf(FinanceEntriesMode::collections, "microfinance", today, today), true},
        {"collections drops a disbursement", entry("loan_disbursement", "2026-12-15"),
         filterOf(FinanceEntriesMode::collections, "microfinance", today, today), false},
        {"a branch drops rows without one", entry("income", "2026-12-15"),
         filterOf(FinanceEntriesMode::all, "sacco", today, today, QStringLiteral("loc_1")), false},
        {"a branch drops another branch", entry("income", "2026-12-15", "loc_2"),
         filterOf(FinanceEntriesMode::all, "sacco", today, today, QStringLiteral("loc_1")), false},
        {"a branch keeps its own rows", entry("income", "2026-12-15", "loc_1"),
         filterOf(FinanceEntriesMode::all, "sacco", today, today, QStringLiteral("loc_1")), true},
        {"all branches keeps a row without one", entry("income", "2026-12-15"),
         filterOf(FinanceEntriesMode::all, "sacco", today, today), true},
    };
    // The case's text is printed on failure. EXPECT lets the remaining cases run, so one broken
    // rule shows every row it touches.
    for (const Case &c : cases)
        EXPECT_EQ(ledgerKeeps(c.row, c.filter), c.shown) << c.what;
}

TEST(FinanceLedgerFilter, KeepsTheKeptOrder)
{
    // The November row sits between the two December ones, so dropping it must close the gap
    // without moving the rows around it.
    const QList<QJsonObject> rows = {entry("income", "2026-12-02"), entry("expense", "2026-11-02"),
                                     entry("income", "2026-12-01")};
    const QList<QJsonObject> shown =
        ledgerRows(rows, filterOf(FinanceEntriesMode::all, "church", QDate(2026, 12, 1), QDate(2026, 12, 15)));
    // Stops here if the count is wrong, because reading index 1 of a shorter list would abort the
    // whole test program.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].value("entry_date").toString(), "2026-12-02");
    EXPECT_EQ(shown[1].value("entry_date").toString(), "2026-12-01");
}

TEST(FinanceLedgerOrder, NewestDayFirstThenTheLaterRecorded)
{
    // A null created leaves created_at out. That is a different input from a created_at that
    // cannot be read, such as "soon" below, though both rank after the readable times of their
    // day.
    const auto row = [](const char *id, const char *day, const char *created) {
        QJsonObject r{{"id", id}, {"entry_date", day}};
        if (created)
            r.insert("created_at", created);
        return r;
    };
    // There is no created_at here, so only the pending_offline flag can lift such an entry above
    // the recorded ones of its day.
    const auto offline = [](const char *id, const char *day) {
        return QJsonObject{{"id", id}, {"entry_date", day}, {"pending_offline", true}};
    };
    const auto ids = [](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &r : rows)
            out << r.value("id").toString();
        return out;
    };
    struct Case {
        const char *what;
        // In the order they arrive, which matters because it decides between entries that are
        // equal in everything else.
        QList<QJsonObject> rows;
        // The expected ids follow four steps: later day first, then entries still on the device,
        // then the later recorded instant with unreadable or missing times last, then order of
        // arrival. Entries without a readable day come after the dated ones.
        QStringList order;
    };
    // Traced by instant: 10:00+03:00 is 07:00Z, so it falls behind 08:00Z. In the ISO case 24:00
    // is the start of 3 December and leads. The fraction .1235 rounds to 124 ms and beats .123,
    // and .12 is 120 ms. 12:00+03:00 is 09:00Z, and 23:00+23:59 is 23:01Z on the day before.
    // "23:00:00.Z" has no digits after its dot, counts as no time and goes last.
    const Case cases[] = {
        {"a saved entry kept at the end rises to its day",
         {row("a", "2026-12-02", "2026-12-02T08:00:00Z"), row("b", "2026-12-01", nullptr),
          row("c", "2026-12-02", "2026-12-02T09:30:00Z")},
         {"c", "a", "b"}},
        {"an entry on the device comes before the recorded ones of its day",
         {row("a", "2026-12-02", "2026-12-02T08:00:00Z"), offline("offline", "2026-12-02")},
         {"offline", "a"}},
        {"a recorded time before none", {row("old", "2026-12-02", nullptr), row("new", "2026-12-02", "2026-12-02T10:00:00Z")},
         {"new", "old"}},
        {"a time in the day counts as its day", {row("a", "2026-12-01T23:00:00Z", nullptr), row("b", "2026-12-02", nullptr)},
         {"b", "a"}},
        {"ties keep the order they came in", {row("x", "2026-12-02", nullptr), row("y", "2026-12-02", nullptr)}, {"x", "y"}},
        {"no readable day goes last", {row("none", "", nullptr), row("a", "2026-01-01", nullptr)}, {"a", "none"}},
        {"a day the calendar lacks is no day",
         {row("feb30", "2026-02-30", nullptr), row("a", "2026-01-01", nullptr), row("month13", "2026-13-01", nullptr)},
         {"a", "feb30", "month13"}},
        {"days of other years and months compare as days",
         {row("a", "2025-12-31", nullptr), row("b", "2026-01-01", nullptr), row("c", "2024-02-29", nullptr),
          row("d", "2026-10-01", nullptr)},
         {"d", "b", "a", "c"}},
        {"a date with something after it counts as its day",
         {row("x", "2026-12-02x", nullptr), row("time", "2026-12-02 08:00", nullptr), row("tab", "2026-12-02\t", nullptr),
          row("a", "2026-12-01", nullptr)},
         {"x", "time", "tab", "a"}},
        {"recorded times compare as instants whatever their offset",
         {row("east", "2026-12-02", "2026-12-02T10:00:00+03:00"), row("utc", "2026-12-02", "2026-12-02T08:00:00Z"),
          row("unreadable", "2026-12-02", "soon")},
         {"utc", "east", "unreadable"}},
        {"recorded times compare as the ISO reading of them gives them",
         {row("ms", "2026-12-02", "2026-12-02T10:00:00.123Z"), row("rounded", "2026-12-02", "2026-12-02T10:00:00.1235Z"),
          row("tenth", "2026-12-02", "2026-12-02T10:00:00.12Z"), row("east", "2026-12-02", "2026-12-02T12:00:00+03:00"),
          row("midnight", "2026-12-02", "2026-12-02T24:00:00Z"), row("half", "2026-12-02", "2026-12-02T10:00:00.5Z"),
          row("far", "2026-12-02", "2026-12-02T23:00:00+23:59"), row("dot", "2026-12-02", "2026-12-02T23:00:00.Z"),
          row("space", "2026-12-02", "2026-12-02 10:00:01Z")},
         {"midnight", "space", "half", "rounded", "ms", "tenth", "east", "far", "dot"}},
        {"dates not written as the usual day are read as text",
         {row("accent", "2026-12-02\u00e9", nullptr), row("wide", "2026-12-0\uff12", nullptr),
          QJsonObject{{"id", "number"}, {"entry_date", 20261203}}, row("a", "2026-12-01", nullptr)},
         {"accent", "a", "wide", "number"}},
    };
    // Each case runs through three ways to the same order: ledgerInOrder, ledgerOrdered on decoded
    // objects, and ledgerOrdered on rows read from bytes. A change to one of them has to keep the
    // others in step.
    for (const Case &c : cases) {
        EXPECT_EQ(ids(ledgerInOrder(c.rows)), c.order) << c.what;
        // The calendar day told beside each entry is that entry's own.
        const LedgerOrder ordered = ledgerOrdered(c.rows);
        // dayKeys runs parallel to entries. The loop below indexes both with one counter, so
        // unequal sizes must end the test first.
        ASSERT_EQ(ordered.dayKeys.size(), std::size_t(ordered.entries.size())) << c.what;
        for (qsizetype i = 0; i < ordered.entries.size(); ++i)
            EXPECT_EQ(ordered.dayKeys[std::size_t(i)], calendarDayKey(ordered.entries[i].value("entry_date")))
                << c.what << " " << ordered.entries[i].value("id").toString().toStdString();
        // Entries read in place from the answer's bytes take the same order
        // and days, and none of them is decoded for it.
        QJsonArray array;
        // The same rows are written out as JSON and read back, so the odd dates above, with their
        // tab, accent and wide digit, also pass through the byte reader.
        for (const QJsonObject &r : c.rows)
            array.append(r);
        // The result is optional, so it is asserted before it is dereferenced.
        const std::optional<JsonRows> read = JsonRows::fromJsonList(QJsonDocument(array).toJson(), ledgerReadKeys());
        ASSERT_TRUE(read) << c.what;
        const LedgerRowOrder inPlace = ledgerOrdered(*read);
        // Compared with the keys of the decoded path, which were checked against calendarDayKey
        // just above, so both readers must agree on every day, including the unreadable ones.
        EXPECT_EQ(inPlace.dayKeys, ordered.dayKeys) << c.what;
        // This runs before toList, which hands out every row as a QJsonObject, so it sees the rows
        // as the ordering left them.
        for (qsizetype i = 0; i < inPlace.entries.size(); ++i)
            EXPECT_FALSE(inPlace.entries.isDecoded(i)) << c.what << " " << i;
        EXPECT_EQ(ids(inPlace.entries.toList()), c.order) << c.what;
    }
}

TEST(FinanceLedgerOrder, EntriesOfTheDeviceAmongEntriesReadInPlaceKeepTheirPlaces)
{
    // An entry written on this device (a decoded record) may come first;
    // the entries after it are still not decoded, and a date written with
    // escapes reads as the decoder reads it.
    const QByteArray answer = R"([{"id":"a","entry_date":"2026-12-01"},)"
                              R"({"id":"b","entry_date":"2026\u002d12\u002d03"},{"id":"c","entry_date":"2026-12-02"}])";
    std::optional<JsonRows> read = JsonRows::fromJsonList(answer, ledgerReadKeys());
    ASSERT_TRUE(read);
    JsonRows rows = *read;
    // Appended last, yet expected first: it shares 3 December with b, and pending_offline wins
    // within a day.
    rows.append(QJsonObject{{"id", "mine"}, {"entry_date", "2026-12-03"}, {"pending_offline", true}});
    const LedgerRowOrder ordered = ledgerOrdered(rows);
    // Being decoded belongs to the row and moves with it: the appended object is now at 0, and the
    // three rows from the answer follow still undecoded.
    EXPECT_TRUE(ordered.entries.isDecoded(0));
    EXPECT_FALSE(ordered.entries.isDecoded(1));
    EXPECT_FALSE(ordered.entries.isDecoded(2));
    EXPECT_FALSE(ordered.entries.isDecoded(3));
    QStringList order;
    for (const QJsonObject &r : ordered.entries.toList())
        order << r.value("id").toString();
    EXPECT_EQ(order, (QStringList{"mine", "b", "c", "a"}));
    // A key is year * 10000 + month * 100 + day, so 2026-12-03 becomes 20261203 and comparing the
    // numbers compares the days. Equal keys for mine and b show that the escaped date was read in
    // full.
    EXPECT_EQ(ordered.dayKeys, (std::vector<int>{20261203, 20261203, 20261202, 20261201}));
}

TEST(FinanceCategories, DefaultsShowInTheLanguageAndAreKeptInEnglish)
{
    // Every default of every business type has its name in every language.
    for (const char *type : {"personal_finance", "church", "sacco", "microfinance", "custom"}) {
        for (const QString &category : financeCategoryDefaults(type)) {
            // English is not in the list because the stored text is already the English name.
            for (const char *language : {"sw", "fr", "es", "ar", "pt"}) {
                const QString shown = shownFinanceCategory(language, category);
                // An underscore would point to a text key, like entry_custom_in, shown in place of
                // a name.
                EXPECT_FALSE(shown.isEmpty() || shown.contains('_')) << type << " " << language << " " << category.toStdString();
                // The way back takes only the language and the shown text, not the business type.
                // Two defaults must therefore not share a name within a language, even when they
                // belong to different business types, or one of them would be stored as the other.
                EXPECT_EQ(storedFinanceCategory(language, shown), category) << language << " " << shown.toStdString();
            }
        }
    }
    struct Case {
        const char *language;
        const char *text;
        const char *shown;  // shownFinanceCategory of the text as stored
        const char *stored; // storedFinanceCategory of the text as typed
    };
    // Typed text is matched without its outer blanks, so " Chakula " is stored as Food, while
    // showing it leaves the blanks alone. The match minds case: "food" is not the default "Food"
    // and stays as it is in both directions.
    const Case cases[] = {
        {"sw", "Food", "Chakula", "Food"},
        {"sw", "Chakula", "Chakula", "Food"},
        {"sw", " Chakula ", " Chakula ", "Food"},
        {"ar", "Offering", "العطايا", "Offering"},
        // What a user wrote stays as written, in both directions.
        {"sw", "Mafuta ya gari", "Mafuta ya gari", "Mafuta ya gari"},
        {"sw", "food", "food", "food"},
        {"en", "Food", "Food", "Food"},
        {"sw", "", "", ""},
    };
    // Both functions get the same text, although one expects a stored name and the other a typed
    // one. That is why "Chakula" passes through the first unchanged.
    for (const Case &c : cases) {
        EXPECT_EQ(shownFinanceCategory(c.language, QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(storedFinanceCategory(c.language, QString::fromUtf8(c.text)), QString::fromUtf8(c.stored)) << c.text;
    }
}

TEST(FinanceEntryTypes, FollowTheBusinessType)
{
    EXPECT_EQ(entryTypeOptions("microfinance").front().type, "loan_repayment");
    EXPECT_EQ(entryTypeOptions("sacco").size(), 4);
    // An option pairs the stored entry type with the key of the text that labels it.
    EXPECT_EQ(entryTypeOptions("custom").front(), (EntryTypeOption{"custom_in", "entry_custom_in"}));
    EXPECT_EQ(financeCategoryDefaults("church"), financeCategoryDefaults("mosque"));
    EXPECT_EQ(financeCategoryDefaults("custom").size(), 10);
    EXPECT_EQ(financeCategoryDefaults("custom").front(), "Sales income");
    EXPECT_EQ(financeCategoryDefaults("personal_finance").size(), 14);
    EXPECT_EQ(financeCategoryDefaults("microfinance").size(), 9);
    // One option in expenses mode for a person; none for a custom business.
    ASSERT_EQ(recordableEntryTypes(FinanceEntriesMode::expenses, "personal_finance").size(), 1);
    EXPECT_TRUE(recordableEntryTypes(FinanceEntriesMode::expenses, "custom").isEmpty());
    for (const char *in : {"income", "donation", "contribution", "loan_repayment", "custom_in"})
        EXPECT_TRUE(isMoneyInEntry(in)) << in;
    // "anything" stands for a type the rules do not know. There are only two answers here, so it
    // counts as money out, whereas an approval request with an unknown type gets the direction
    // Unknown.
    for (const char *out : {"expense", "loan_disbursement", "custom_out", "anything"})
        EXPECT_FALSE(isMoneyInEntry(out)) << out;
    EXPECT_EQ(defaultLedgerPeriod(FinanceEntriesMode::expenses), "day");
    EXPECT_EQ(defaultLedgerPeriod(FinanceEntriesMode::collections), "month");
    // The mode alone is not enough: a sacco in the same collections mode does not get the smart
    // board.
    EXPECT_TRUE(isSmartCollections("microfinance", FinanceEntriesMode::collections));
    EXPECT_FALSE(isSmartCollections("sacco", FinanceEntriesMode::collections));
}

TEST(FinanceCategorySuggestions, MergeTrimmedTextsOnce)
{
    // Given with Rent first, while the expected lists start with Food, so the result is sorted and
    // does not keep the order of the defaults.
    const QStringList defaults = {"Rent", "Food"};
    struct Case {
        const char *what;
        QStringList setup;
        QStringList used;
        QStringList expected;
    };
    // Texts are trimmed before they are compared, so " Rent " falls together with the default. The
    // comparison minds case, so "rent" stays a chip of its own and sorts after "Rent".
    const QList<Case> cases = {
        {"a blank-padded repeat is one chip", {}, {" Rent "}, {"Food", "Rent"}},
        {"case differs: two chips side by side", {}, {"rent"}, {"Food", "Rent", "rent"}},
        {"setup and used merge, blanks dropped", {"Tithe", "  "}, {"", "Water"}, {"Food", "Rent", "Tithe", "Water"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entryCategorySuggestions(defaults, c.setup, c.used), c.expected) << c.what;
}

TEST(FinanceEntryBody, BlankFieldsTakeTheirStandIns)
{
    EntryInput input{"expense", " Rent ", "  ", "  ", 2500.5, QDate(2026, 12, 15)};
    const QJsonObject all = newEntryBody(input, std::nullopt);
    // Without a branch the key is absent, not null.
    EXPECT_FALSE(all.contains("location_id"));
    EXPECT_EQ(all.value("category").toString(), "Rent");
    // A blank description takes the trimmed category, not the text as typed.
    EXPECT_EQ(all.value("description").toString(), "Rent");
    // isNull is true only for an explicit JSON null. A missing key reads as undefined and would
    // fail here, so the body has to carry person_name even when nobody is named.
    EXPECT_TRUE(all.value("person_name").isNull());
    EXPECT_EQ(all.value("amount").toDouble(), 2500.5);
    EXPECT_EQ(all.value("entry_date").toString(), "2026-12-15");
    EXPECT_EQ(newEntryBody(input, QStringLiteral("loc_1")).value("location_id").toString(), "loc_1");
    // An edit does not send a branch, so its body says nothing about where the entry belongs.
    EXPECT_FALSE(editedEntryBody(input).contains("location_id"));

    // An entry needs a category that is not blank and an amount above zero; 0.01 is enough.
    EXPECT_FALSE(entryIsRecordable("  ", 10));
    EXPECT_FALSE(entryIsRecordable("Rent", 0));
    EXPECT_FALSE(entryIsRecordable("Rent", -1));
    EXPECT_TRUE(entryIsRecordable("Rent", 0.01));
    // A loan repayment can be listed in the ledger but is not edited there, unlike a plain
    // expense.
    EXPECT_FALSE(entryEditableInLedger(entry("loan_repayment", "2026-12-15")));
    EXPECT_TRUE(entryEditableInLedger(entry("expense", "2026-12-15")));
}

TEST(CollectionsFigures, SumTheDayAndWeekAndCountDueLoans)
{
    struct Case {
        const char *what;
        QDate today;
        QList<QJsonObject> entries;
        double today_sum;
        double week_sum;
    };
    const QDate monday(2026, 12, 14);
    const QDate thursday(2026, 12, 17);
    // On Thursday the 17th the week covers Monday the 14th up to that day: 300 + 50 = 350, and the
    // 7 of Sunday the 13th belongs to the week before. The sum stops at today, so the 18th is left
    // out although it lies in the same calendar week. Only repayments are added up.
    const QList<Case> cases = {
        {"on a Monday the week is the day", monday,
         {entry("loan_repayment", "2026-12-14", {}, 300), entry("loan_repayment", "2026-12-13", {}, 50)}, 300, 300},
        {"the week runs from Monday", thursday,
         {entry("loan_repayment", "2026-12-17", {}, 300), entry("loan_repayment", "2026-12-14", {}, 50),
          entry("loan_repayment", "2026-12-13", {}, 7)},
         300, 350},
        {"tomorrow counts in neither", thursday, {entry("loan_repayment", "2026-12-18", {}, 300)}, 0, 0},
        {"income never counts", thursday, {entry("income", "2026-12-17", {}, 300)}, 0, 0},
    };
    for (const Case &c : cases) {
        // No loans are passed, since the sums come from the entries alone.
        const CollectionsFigures figures = collectionsFigures(c.entries, {}, c.today);
        EXPECT_EQ(figures.collectedToday, c.today_sum) << c.what;
        EXPECT_EQ(figures.collectedThisWeek, c.week_sum) << c.what;
    }
}

TEST(CollectionsFigures, GroupBorrowersAndKeepTwentyRecent)
{
    const QDate today(2026, 12, 17);
    // Two open loans of one borrower and a paid one of another, so grouping, status and branch can
    // be told apart by count.
    const QList<QJsonObject> loans = {
        rec(R"({"id":"l1","borrower_id":"b1","borrower_name":"Neema","status":"active","due_date":"2026-12-16","balance":100,"location_id":"loc_1"})"),
        rec(R"({"id":"l2","borrower_id":"b1","borrower_name":"Neema","status":"active","due_date":"2026-12-30","balance":50,"location_id":"loc_1"})"),
        rec(R"({"id":"l3","borrower_id":"b2","borrower_name":"Juma","status":"paid","due_date":"2026-12-01","balance":0,"location_id":"loc_2"})"),
    };
    const QList<QJsonObject> open = activeLoansOf(loans, std::nullopt);
    ASSERT_EQ(open.size(), 2);
    // The only loan of loc_2 is paid, so the right branch does not bring it back.
    EXPECT_EQ(activeLoansOf(loans, QStringLiteral("loc_2")).size(), 0);
    QList<QJsonObject> entries;
    // These are income entries, which the sums above ignore, yet they fill the recent list. They
    // all share one id, so a count of 20 also shows that equal ids are not merged.
    for (int i = 0; i < 25; ++i)
        entries.append(entry("income", "2026-12-17", {}, i));
    // The loans go in already narrowed by activeLoansOf. Of the two, l1 was due on the 16th and
    // counts, while l2 is due on the 30th and does not.
    const CollectionsFigures figures = collectionsFigures(entries, open, today);
    EXPECT_EQ(figures.dueCount, 1); // due yesterday
    EXPECT_EQ(collectionsFigures({}, {}, today).dueCount, 0);
    // Both open loans carry b1, so they form one group of two.
    ASSERT_EQ(figures.borrowerGroups.size(), 1);
    EXPECT_EQ(figures.borrowerGroups.front().size(), 2);
    EXPECT_EQ(figures.recent.size(), 20);
}

TEST(TransactionApprovals, KeepOnlyTheTransactionsGroup)
{
    // The group is the whole part before the dot, or the whole text when there is no dot.
    // "transactionsx.create" only begins alike and is dropped, and an item that is not an object
    // is skipped without ending the list.
    const QJsonArray rows = QJsonDocument::fromJson(R"([
        {"id":"a1","action_type":"transactions.create"},
        {"id":"a2","action_type":"expenses.create"},
        {"id":"a3","action_type":"transactions"},
        {"id":"a4","action_type":"transactionsx.create"},
        "not a request"])").array();
    const QList<QJsonObject> kept = transactionApprovalRequests(rows);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].value("id").toString(), "a1");
    EXPECT_EQ(kept[1].value("id").toString(), "a3");
    // An answer of the wrong shape, here an object in place of a list, gives no requests instead
    // of failing.
    EXPECT_TRUE(transactionApprovalRequests(QJsonValue(QJsonObject())).isEmpty());
}

TEST(TransactionApprovals, EachRequestSaysWhatWhoWhenAndWhichWay)
{
    using D = TransactionApprovalView::Direction;
    struct Case {
        const char *name;
        const char *json;
        TransactionApprovalView view;
    };
    // Values come from the payload, or from the labelled display when there is no payload. A date
    // with a time is cut to its day, and "Expense" as a label means the same as the type expense.
    // Missing texts are empty and a missing amount is 0. An unknown type leaves only the direction
    // open: the transfer keeps its amount of 5.
    const Case cases[] = {
        {"the proposed entry",
         R"({"payload":{"entry_type":"expense","amount":2500,"category":"Rent","description":"March rent",
             "person_name":"Asha Mrisho","entry_date":"2024-03-06T10:00:00Z"},
             "display":{"Category":"Rent","Proposed amount":2500}})",
         {"Rent", 2500, "March rent", "Asha Mrisho", "2024-03-06", D::Out}},
        {"money in",
         R"({"payload":{"entry_type":"donation","amount":"1,000","category":"Tithe"}})",
         {"Tithe", "1,000", "", "", "", D::In}},
        {"labelled values only",
         R"({"display":{"Category":"Fuel","Proposed amount":300,"Description":"Generator","Person":"Juma",
             "Date":"2024-03-05","Type":"Expense"}})",
         {"Fuel", 300, "Generator", "Juma", "2024-03-05", D::Out}},
        {"nothing known", R"({})", {"", 0, "", "", "", D::Unknown}},
        {"an unknown kind of entry", R"({"payload":{"entry_type":"transfer","amount":5}})", {"", 5, "", "", "", D::Unknown}},
    };
    for (const Case &c : cases) {
        // Adds the case's name to each failure below, so the six checks need no message of their
        // own.
        SCOPED_TRACE(c.name);
        const TransactionApprovalView view = transactionApprovalView(rec(c.json));
        EXPECT_EQ(view.category, c.view.category);
        // The amount is compared as it was sent: 2500 stays a number, and "1,000" stays a text
        // with its comma.
        EXPECT_EQ(view.amount, c.view.amount);
        EXPECT_EQ(view.description, c.view.description);
        EXPECT_EQ(view.person, c.view.person);
        EXPECT_EQ(view.date, c.view.date);
        EXPECT_EQ(view.direction, c.view.direction);
    }
}
