// Borrower rows: the borrowers screen derives the rows of 2,000 kept
// borrowers over 5,000 kept loans (the loan index of the load, then each
// row's open loans, overdue days, late fine and subtitle lines). Floor:
// putting the same loans into a hash by borrower id and looking each
// borrower up once.

#include "BenchPaths.h"

#include "features/microfinance/BorrowerRules.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Times deriving the borrowers screen's rows against a bare hash lookup over the same made-up
// data. Both benchmarks build their borrowers and loans ahead of the timed loop, so that only the
// derivation or the lookup is measured. The path makes its loan index anew in every iteration, as
// the floor does its hash. Initialising this constant registers the entry under the key that both
// benchmark names carry before their slash.
[[maybe_unused]] const bool borrowerRowsRegistered =
    kivo::bench::addBenchPath({"borrower_rows", "borrower rows of 2,000 borrowers over 5,000 loans", 5.0, 50});

constexpr int kBorrowers = 2000;
constexpr int kLoans = 5000;
// A fixed day, so that the dates counted from it are the same whenever the benchmark runs.
const QDate kToday(2026, 3, 15);

QList<QJsonObject> keptBorrowers()
{
    QList<QJsonObject> borrowers;
    for (int i = 0; i < kBorrowers; ++i) {
        borrowers.append(QJsonObject{{"id", QStringLiteral("br_%1").arg(i)},
                                     {"name", QStringLiteral("Borrower number %1").arg(i)},
                                     {"phone", QStringLiteral("+2557131%1").arg(i, 5, 10, QLatin1Char('0'))},
                                     {"location_id", QStringLiteral("loc_%1").arg(i % 3)},
                                     {"id_number", QStringLiteral("TZ-%1").arg(i)},
                                     {"guarantor_name", QStringLiteral("Guarantor %1").arg(i)},
                                     {"has_photo", i % 2 == 0}});
    }
    return borrowers;
}

QList<QJsonObject> keptLoans()
{
    const char *statuses[] = {"active", "overdue", "paid", "active"};
    QList<QJsonObject> loans;
    for (int i = 0; i < kLoans; ++i) {
        // Wraps the loans round the borrowers: borrowers 0 to 999 get three loans, the others two.
        // Loans 1, 2001 and 4001 all fall to borrower 1, and as 2,000 is a multiple of both 4 and
        // 40 they also share a status and a next payment date.
        const int borrower = i % kBorrowers;
        // The name differs from the borrower's own in case and outer spaces, so a plain comparison
        // would not match them. Next payments run from 20 days before kToday (2026-02-23) to 19
        // days after it (2026-04-03).
        QJsonObject loan{{"id", QStringLiteral("ln_%1").arg(i)},
                         {"borrower_name", QStringLiteral("  borrower NUMBER %1 ").arg(borrower)},
                         {"status", statuses[i % 4]},
                         {"installment_amount", 1000 + i},
                         {"balance", 50000 + i},
                         {"next_payment_date", kToday.addDays(i % 40 - 20).toString(Qt::ISODate)},
                         {"due_date", kToday.addDays(60).toString(Qt::ISODate)}};
        // Most loans name their borrower's id; every seventh only the name.
        if (i % 7 != 0)
            loan.insert("borrower_id", QStringLiteral("br_%1").arg(borrower));
        loans.append(loan);
    }
    return loans;
}

void borrowerRowsPath(benchmark::State &state)
{
    const QList<QJsonObject> borrowers = keptBorrowers();
    const QList<QJsonObject> loans = keptLoans();
    const QList<QJsonObject> locations{QJsonObject{{"id", "loc_0"}, {"name", "Kariakoo"}},
                                       QJsonObject{{"id", "loc_1"}, {"name", "Mwenge"}},
                                       QJsonObject{{"id", "loc_2"}, {"name", "Tegeta"}}};
    for (auto _ : state) {
        const kivo::BorrowerLoanIndex index(loans);
        // The input takes the borrowers, index and locations by pointer, so these must outlive the
        // call to borrowerRows.
        kivo::BorrowerRowsInput input;
        input.borrowers = &borrowers;
        input.loans = &index;
        input.locations = &locations;
        input.rate = 2.5;
        input.currency = QStringLiteral("TZS");
        input.today = kToday;
        const QList<kivo::BorrowerRow> rows = kivo::borrowerRows(input);
        if (rows.size() != kBorrowers)
            state.SkipWithError("not every borrower has a row");
        benchmark::DoNotOptimize(rows);
    }
}

void borrowerRowsFloor(benchmark::State &state)
{
    const QList<QJsonObject> borrowers = keptBorrowers();
    const QList<QJsonObject> loans = keptLoans();
    for (auto _ : state) {
        QHash<QString, QList<QJsonObject>> byId;
        // Loans without a borrower_id gather under the empty string, which is no borrower's id.
        // They are 715 of the 5,000 (0, 7, up to 4998), so found ends at 4,285.
        for (const QJsonObject &loan : loans)
            byId[loan.value(QStringLiteral("borrower_id")).toString()].append(loan);
        qsizetype found = 0;
        for (const QJsonObject &borrower : borrowers)
            found += byId.value(borrower.value(QStringLiteral("id")).toString()).size();
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(borrowerRowsPath)->Name("borrower_rows/path")->Unit(benchmark::kMillisecond);
BENCHMARK(borrowerRowsFloor)->Name("borrower_rows/floor")->Unit(benchmark::kMillisecond);
