// Microfinance overview built on the device: with no kept answer, the
// overview reads the kept borrower, loan and finance-entry lists (2,000 loans
// of 700 borrowers, as the loan cards path keeps them, and 6,000 entries) and
// works out every figure. Floor: reading and decoding the same three lists
// alone.

#include "BenchPaths.h"
#include "BenchSupport.h"

#include "core/Preferences.h"
#include "sync/LoanOfflineBuilders.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool microfinanceOverviewRegistered =
    kivo::bench::addBenchPath({"mfi_overview_local", "microfinance overview from 2,000 kept loans", 0, 200});

// A fixed start keeps the dates below the same whatever day the benchmark runs.
const QDate kStart(2026, 1, 5);

// The ids br_0 to br_699 are the ones the loans refer to, so changing the count or the prefix here
// means changing keptOverviewLoans too.
QList<QJsonObject> keptBorrowers()
{
    QList<QJsonObject> borrowers;
    for (int i = 0; i < 700; ++i) {
        QJsonObject borrower;
        borrower.insert("id", QStringLiteral("br_%1").arg(i));
        borrower.insert("name", QStringLiteral("Borrower number %1").arg(i));
        borrower.insert("location_id", QStringLiteral("loc_%1").arg(i % 3));
        borrower.insert("created_at", kStart.addDays(i % 120).toString(Qt::ISODate));
        // One borrower in five, 140 in all, has a requested amount; the others carry an explicit
        // zero rather than a missing field.
        borrower.insert("requested_amount", i % 5 == 0 ? 50000 : 0);
        borrowers.append(borrower);
    }
    return borrowers;
}

QList<QJsonObject> keptOverviewLoans()
{
    const char *statuses[] = {"active", "active", "overdue", "paid"};
    QList<QJsonObject> loans;
    for (int i = 0; i < 2000; ++i) {
        const int borrower = i % 700;
        QJsonObject loan;
        loan.insert("id", QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        loan.insert("borrower_id", QStringLiteral("br_%1").arg(borrower));
        loan.insert("borrower_name", QStringLiteral("Borrower number %1").arg(borrower));
        loan.insert("borrower_phone", QStringLiteral("+2557131%1").arg(borrower, 5, 10, QLatin1Char('0')));
        // The location follows the loan's number, not its borrower: loan 700 belongs to br_0, who
        // is at loc_0, but the loan itself is at loc_1.
        loan.insert("location_id", QStringLiteral("loc_%1").arg(i % 3));
        loan.insert("principal", 100000 + 500 * i);
        loan.insert("disbursed_date", kStart.addDays(i % 90).toString(Qt::ISODate));
        loan.insert("total_due", 120000 + 600 * i);
        loan.insert("balance", 120000 + 600 * i - 1000 * (i % 7));
        loan.insert("status", statuses[i % 4]);
        loans.append(loan);
    }
    return loans;
}

QList<QJsonObject> keptOverviewEntries()
{
    // Read in step with the categories below by the same index, so both arrays need six items in
    // matching order. Each position yields 1,000 entries, which makes 2,000 repayments.
    const char *types[] = {"loan_repayment", "loan_repayment", "loan_disbursement", "expense", "income", "custom_out"};
    const char *categories[] = {"Repayment", "Repayment", "Loan", "Rent", "Processing fees", "Member savings"};
    QList<QJsonObject> entries;
    for (int i = 0; i < 6000; ++i) {
        QJsonObject entry;
        entry.insert("id", QStringLiteral("fe_%1").arg(i));
        entry.insert("entry_type", types[i % 6]);
        entry.insert("category", categories[i % 6]);
        entry.insert("amount", 1000 + i % 900);
        // Dates run from 5 January to 23 July 2026, with 30 entries on each day. July therefore
        // holds 690 entries, 90 of them dated after the 20 July that overviewPath passes as the
        // current day.
        entry.insert("entry_date", kStart.addDays(i % 200).toString(Qt::ISODate));
        entry.insert("person_name", QStringLiteral("Borrower number %1").arg(i % 700));
        entry.insert("location_id", QStringLiteral("loc_%1").arg(i % 3));
        entries.append(entry);
    }
    return entries;
}

// Wraps the rows in an object with the time they were saved. readList looks for the same "rows"
// name, so the two must change together.
QString listText(const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    QJsonObject kept;
    kept.insert("saved_at", "2026-07-01T08:00:00.000Z");
    kept.insert("rows", array);
    return QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

// The order is borrowers, loans, entries. keepLists writes by these positions and both benchmarks
// read by them, so a reordering would feed one list in place of another without any error.
const char *kKeys[] = {"offline_finance_biz-1__api_v1_finance_borrowers", "offline_finance_biz-1__api_v1_finance_loans",
                       "offline_finance_biz-1__api_v1_finance_entries"};

// Uses its own Preferences object, gone on return; each benchmark then opens another on the same
// file to read the lists back.
void keepLists(const QString &file)
{
    kivo::Preferences prefs(file);
    prefs.setString(QString::fromLatin1(kKeys[0]), listText(keptBorrowers()));
    prefs.setString(QString::fromLatin1(kKeys[1]), listText(keptOverviewLoans()));
    prefs.setString(QString::fromLatin1(kKeys[2]), listText(keptOverviewEntries()));
}

// A missing key gives an empty list. So does text that is not valid JSON or has no "rows" array,
// because Qt's JSON accessors fall back to empty values; a row that is not an object becomes an
// empty one.
QList<QJsonObject> readList(const kivo::Preferences &prefs, const char *key)
{
    QList<QJsonObject> rows;
    const std::optional<QString> text = prefs.getString(QString::fromLatin1(key));
    if (!text)
        return rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(text->toUtf8()).object().value("rows").toArray())
        rows.append(row.toObject());
    return rows;
}

void overviewPath(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    const QString file = dir->filePath(QStringLiteral("preferences.sqlite"));
    // Writing the lists is setup and stays outside the timed loop.
    keepLists(file);
    kivo::Preferences prefs(file);
    // A fixed current time keeps the chosen month, and so the amount of work, the same on every
    // run.
    const QDateTime now(QDate(2026, 7, 20), QTime(10, 0));
    for (auto _ : state) {
        // The lists are read and decoded again in each pass, as in the floor, so the gap between
        // the two times is the cost of working out the figures.
        const auto built = kivo::microfinanceDashboardFromLists(readList(prefs, kKeys[0]), readList(prefs, kKeys[1]),
                                                                readList(prefs, kKeys[2]), std::nullopt,
                                                                QStringLiteral("month"), {}, {}, now);
        // Guards against timing a call that gave up without producing figures.
        if (!built)
            state.SkipWithError("no figures");
        benchmark::DoNotOptimize(built);
    }
}

void overviewFloor(benchmark::State &state)
{
    const auto dir = kivo::bench::benchDataDir();
    const QString file = dir->filePath(QStringLiteral("preferences.sqlite"));
    keepLists(file);
    kivo::Preferences prefs(file);
    for (auto _ : state) {
        // Goes through the same readList as the path, so a change to the decoding moves both times
        // together.
        const auto borrowers = readList(prefs, kKeys[0]);
        const auto loans = readList(prefs, kKeys[1]);
        const auto entries = readList(prefs, kKeys[2]);
        // Each list is handed over separately, so the compiler can't drop the reading of one that
        // nothing else uses.
        benchmark::DoNotOptimize(borrowers);
        benchmark::DoNotOptimize(loans);
        benchmark::DoNotOptimize(entries);
    }
}

} // namespace

BENCHMARK(overviewPath)->Name("mfi_overview_local/path")->Unit(benchmark::kMillisecond);
BENCHMARK(overviewFloor)->Name("mfi_overview_local/floor")->Unit(benchmark::kMillisecond);
