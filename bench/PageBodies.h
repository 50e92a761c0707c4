/*
 * Builds the JSON a server would send for three long lists and constructs the pages that read it.
 * A caller picks a LongListPage, hands the bodies from longListAnswers to a transport such as
 * PathTransport, which looks them up by URL path, and opens the page from newLongListPage on the
 * application's state. Each row is computed from its index, so a given count yields the same rows
 * again, except in the ledger, whose dates follow the current day.
 */
#pragma once

// The answers of the long lists the page benchmarks open (the rental
// contracts and their rooms, the finance ledger's entries of the month, the
// rent payments), as the server writes them, and the pages that show them:
// shared by the benchmarks of this process and the page probe, which opens
// a page in a process of its own.

#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "net/ApiPaths.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kivo::bench {

// The ids line up with contractsBody, which takes its unit from i % 200 and its property from i %
// 10. As 200 is a multiple of 10, both sides agree: contract 437 names u37 in p7, and room u37
// here is in p7 too. Changing the 200 or the 10 on one side only would break that match.
inline QByteArray contractRoomsBody()
{
    QJsonArray rows;
    for (int i = 0; i < 200; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("u%1").arg(i)},
                                {"property_id", QStringLiteral("p%1").arg(i % 10)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"property_type", "rental"},
                                {"status", "occupied"},
                                {"name", QStringLiteral("Unit %1").arg(i)}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Past 200 contracts the rooms are shared, while the contract ids stay unique. A count of zero
// gives an empty array.
inline QByteArray contractsBody(int count)
{
    static const char *names[] = {"Asha", "Baraka", "Neema", "Juma", "Rehema", "Musa", "Zawadi", "Upendo", "Salma", "Peter"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonArray history;
        // Zero to four payments by index, so that rows with and without a history are mixed:
        // contract 5 has none, contract 7 has two.
        for (int p = 0; p < i % 5; ++p)
            history.append(QJsonObject{{"payment_date", "2026-03-01"}, {"amount", 400000}, {"method", "mobile_money:M-Pesa"}});
        // The rent figures fit together: 800000 paid at a rate of 400000 is two full months, which
        // from 2026-01-15 run through 2026-03-14. The phone index is padded to five digits, so
        // contract 42 gets +255712000042, and every tenth contract, from index 9, is upcoming.
        rows.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)},
                                {"occupant_name", QStringLiteral("%1 Tenant %2").arg(QString::fromLatin1(names[i % 10])).arg(i)},
                                {"occupant_phone", QStringLiteral("+2557120%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {"unit_id", QStringLiteral("u%1").arg(i % 200)},
                                {"unit_name", QStringLiteral("Unit %1").arg(i % 200)},
                                {"property_id", QStringLiteral("p%1").arg(i % 10)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"status", i % 10 == 9 ? "upcoming" : "active"},
                                {"mode", "rental"},
                                {"start_date", "2026-01-15"},
                                {"end_date", "2027-01-15"},
                                {"rate", 400000},
                                {"paid", 800000},
                                {"rent_due_now", 400000},
                                {"full_months_paid", 2},
                                {"paid_through_date", "2026-03-14"},
                                {"next_rent_month", "2026-03-01"},
                                {"payment_history", history}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Entries of the current month, each with the time the server recorded it.
inline QByteArray ledgerEntriesBody(int count)
{
    const char *types[] = {"contribution", "loan_repayment", "expense", "income", "contribution"};
    // Read once, so that all rows fall in the same month even if midnight passes during the loop.
    const QDate today = QDate::currentDate();
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // The day runs from 1 to today's, so it exists in the month and no entry is dated after
        // today: on the 10th, entry 23 falls on the 4th. Its recorded time is 08:00:23.023; the
        // offset stays under ten hours, so the time never wraps past midnight.
        rows.append(QJsonObject{{"id", QStringLiteral("fe_%1").arg(i)},
                                {"entry_type", types[i % 5]},
                                {"category", QStringLiteral("Category %1").arg(i % 40)},
                                {"description", QStringLiteral("Entry number %1").arg(i)},
                                {"amount", 1000 + i},
                                {"entry_date", QDate(today.year(), today.month(), 1 + i % today.day()).toString(Qt::ISODate)},
                                // When the server recorded it, as it writes the time.
                                {"created_at", QDateTime(QDate(today.year(), today.month(), 1 + i % today.day()),
                                                         QTime(8, 0).addSecs(i % 36000).addMSecs(i % 1000), Qt::UTC)
                                                   .toString(Qt::ISODateWithMs)}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Payments cycle through 500 contract ids and the tenant names that go with them: payment 612
// belongs to c112 and Tenant number 112, as payment 112 does.
inline QByteArray rentalPaymentsBody(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("pay_%1").arg(i)},
                                {"contract_id", QStringLiteral("c%1").arg(i % 500)},
                                {"occupant_name", QStringLiteral("Tenant number %1").arg(i % 500)},
                                {"unit_name", QStringLiteral("Unit %1").arg(i % 200)},
                                {"property_name", QStringLiteral("Block %1").arg(i % 10)},
                                {"payment_type", "rent"},
                                {"method", "cash"},
                                {"payment_date", "2026-03-01"},
                                {"created_at", "2026-03-01T09:30:00Z"},
                                {"amount", 400000}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Contracts and rooms go together because PathTransport answers a path it has no body for with an
// empty list. The count sets the contracts alone; there are 200 rooms whatever it is.
inline QHash<QString, QByteArray> contractAnswers(int count)
{
    return {{kAccommodationContractsPath, contractsBody(count)}, {kAccommodationUnitsPath, contractRoomsBody()}};
}

// One of the long-list pages, its answers and its list.
enum class LongListPage { Ledger, Contracts, Payments };

inline QHash<QString, QByteArray> longListAnswers(LongListPage page, int count)
{
    switch (page) {
    case LongListPage::Ledger: return {{kFinanceEntriesPath, ledgerEntriesBody(count)}};
    case LongListPage::Contracts: return contractAnswers(count);
    case LongListPage::Payments: return {{kAccommodationPaymentsPath, rentalPaymentsBody(count)}};
    }
    // Reached only by a value outside the enumerators. Without a default label, a compiler can
    // warn when a new page has no case.
    return {};
}

// The caller owns the page and should destroy it before the application behind the state, as
// timeFirstOpen does.
inline std::unique_ptr<ListPage> newLongListPage(LongListPage page, AppState &state)
{
    switch (page) {
    case LongListPage::Ledger:
        return std::make_unique<FinanceEntriesScreen>(state, QStringLiteral("sacco"), FinanceEntriesMode::all);
    case LongListPage::Contracts: return std::make_unique<AccommodationContractsScreen>(state, false);
    case LongListPage::Payments: return std::make_unique<AccommodationPaymentsScreen>(state, false);
    }
    // A new page needs its case both here and in longListAnswers, or it ends up as a null pointer.
    return nullptr;
}

} // namespace kivo::bench
