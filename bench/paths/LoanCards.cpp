// Loan cards: the loans screen groups 2,000 kept loans by borrower and
// writes the texts of every borrower card. Floor: grouping the same loans by
// borrower key alone, without summaries or texts.

#include "BenchPaths.h"

#include "core/LoanRules.h"
#include "core/LoanArithmetic.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] const bool loanCardsRegistered =
    kivo::bench::addBenchPath({"loan_cards", "loan cards of 2,000 kept loans", 5.0, 50});

// Every value comes from the index alone, so the path and the floor work on equal loans in every
// run.
QList<QJsonObject> keptLoans()
{
    const char *periods[] = {"daily", "weekly", "monthly", "quarterly", "one_time"};
    // "active" stands twice so that half the loans are active, a quarter overdue and a quarter
    // paid.
    const char *statuses[] = {"active", "active", "overdue", "paid"};
    const QDate start(2026, 1, 5);
    QList<QJsonObject> loans;
    for (int i = 0; i < 2000; ++i) {
        // 2,000 loans over 700 borrowers wrap unevenly: borrowers 0 to 599 get three loans each
        // and 600 to 699 get two. A borrower's loans lie 700 apart in the list, so grouping can't
        // rely on neighbours.
        const int borrower = i % 700;
        QJsonObject loan;
        loan.insert("id", QStringLiteral("3f1c2a7e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        loan.insert("borrower_id", QStringLiteral("br_%1").arg(borrower));
        loan.insert("borrower_name", QStringLiteral("Borrower number %1").arg(borrower));
        loan.insert("borrower_phone", QStringLiteral("+2557131%1").arg(borrower, 5, 10, QLatin1Char('0')));
        loan.insert("location_id", QStringLiteral("loc_%1").arg(i % 3));
        loan.insert("principal", 100000 + 500 * i);
        loan.insert("interest_rate", 10);
        loan.insert("interest_rate_basis", i % 2 ? "per_period" : "whole_loan");
        loan.insert("repayment_period", periods[i % 5]);
        loan.insert("repayment_cycles", 1 + i % 6);
        loan.insert("disbursed_date", start.addDays(i % 90).toString(Qt::ISODate));
        // Disbursement falls 0 to 89 days after the start and the due date 90 to 209 days after
        // it, so no loan is due before it is paid out.
        loan.insert("due_date", start.addDays(90 + i % 120).toString(Qt::ISODate));
        loan.insert("next_payment_date", start.addDays(30 + i % 60).toString(Qt::ISODate));
        loan.insert("total_due", 120000 + 600 * i);
        loan.insert("amount_paid", 1000 * (i % 7));
        // Must stay the total due less the amount paid: loan 10 owes 126000, has paid 3000 and
        // keeps a balance of 123000.
        loan.insert("balance", 120000 + 600 * i - 1000 * (i % 7));
        loan.insert("status", statuses[i % 4]);
        loans.append(loan);
    }
    return loans;
}

void loanCardsPath(benchmark::State &state)
{
    // Made before the loop, so building the JSON objects is not timed.
    const QList<QJsonObject> loans = keptLoans();
    for (auto _ : state) {
        const QList<kivo::BorrowerCardRow> rows = kivo::borrowerCardRows(QStringLiteral("en"), QStringLiteral("TZS"), loans, std::nullopt);
        // An empty result would time almost no work, so it is reported as an error rather than as
        // a fast run.
        if (rows.isEmpty())
            state.SkipWithError("no borrower cards");
        benchmark::DoNotOptimize(rows);
    }
}

void loanCardsFloor(benchmark::State &state)
{
    const QList<QJsonObject> loans = keptLoans();
    for (auto _ : state) {
        QHash<QString, QList<QJsonObject>> groups;
        // The key comes from the application's own rule, not from borrower_id directly. The first
        // loan of a key creates its empty group, and later ones are appended in list order.
        for (const QJsonObject &loan : loans)
            groups[kivo::loanBorrowerKey(loan)].append(loan);
        benchmark::DoNotOptimize(groups);
    }
}

} // namespace

BENCHMARK(loanCardsPath)->Name("loan_cards/path")->Unit(benchmark::kMillisecond);
BENCHMARK(loanCardsFloor)->Name("loan_cards/floor")->Unit(benchmark::kMillisecond);
