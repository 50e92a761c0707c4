// The month summary of the demo hotel and rental businesses, worked out from
// their records whenever it is asked for: units and occupancy, the month's
// payments and sales, each contract's money as the contracts list answers it
// (paid, balance, rent due now, money saved toward the next month), the
// agreements ending this month and next, the overdue ones and, for rentals,
// who owes rent and the money of each house. Dates are the businesses' own
// days in Africa/Dar_es_Salaam.

#include "server/DemoRouter.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

namespace kivo::test::demo {

// The occupancy rule and what is owed (AccommodationArea.cpp).
bool holdsUnitOn(const QJsonObject &contract, const QDate &today);
// Declared by hand, so the signature must stay the same as the definition's or the link fails.
// Only the hotel branch calls it; the rentals branch works out arrears row by row.
double accommodationOutstanding(const std::vector<QJsonObject> &contracts, bool hotel);

namespace {

// Compares year and month, so March of last year does not match March of this year. A missing or
// unreadable day gives false, which keeps undated records out of every monthly figure.
bool sameMonth(const QDate &day, const QDate &month)
{
    return day.isValid() && day.year() == month.year() && day.month() == month.month();
}

// Every contract of the business with its money, as the contracts list answers.
std::vector<QJsonObject> contractsWithMoney(DemoCall &call)
{
    // Asks the contracts route itself, so paid, balance, rent_due_now and the other money fields
    // have one source and the dashboard cannot disagree with the list. A body that is not a JSON
    // array gives no contracts, and the figures drawn from them come out as zero.
    const Reply reply = call.forward(QStringLiteral("GET"), QStringLiteral("/api/v1/accommodation/contracts"), QJsonValue());
    std::vector<QJsonObject> rows;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).array();
    for (const QJsonValue &row : list)
        rows.push_back(row.toObject());
    return rows;
}

// Decides which contracts appear in the ending and overdue lists and in the hotel's expected and
// received money. Any other status is left out of those.
bool running(const QJsonObject &contract)
{
    const QString status = textOf(contract.value("status"));
    return status == QLatin1String("active") || status == QLatin1String("upcoming");
}

bool holdsUnit(const QJsonObject &contract, const QDate &today) { return holdsUnitOn(contract, today); }

// Builds the row shared by the ending, overdue, unpaid and partial lists; callers add their own
// fields to it. A key the contract lacks stays absent.
QJsonObject agreementRow(const QJsonObject &contract, const QDate &today)
{
    const QDate end = dateOf(contract.value("end_date"));
    QJsonObject row;
    for (const char *key : {"id", "mode", "occupant_name", "occupant_phone", "occupant_whatsapp_phone", "property_name",
                            "unit_name", "start_date", "end_date", "status", "rate", "paid", "balance"})
        row.insert(QLatin1String(key), contract.value(QLatin1String(key)));
    // Counts from today to the end: on 10 March an end of 15 March gives 5 and one of 7 March
    // gives -3. Without a valid end date the field is null.
    row.insert("days_remaining", end.isValid() ? QJsonValue(static_cast<double>(today.daysTo(end))) : QJsonValue());
    return row;
}

Reply dashboard(DemoCall &call)
{
    // Read once, so that every count and list below is judged against the same day.
    const QDate today = serverToday();
    // Only its month and year are used. December rolls over to January of the next year.
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    const bool hotel = call.business && call.business->type == QLatin1String("hotel");
    const std::vector<QJsonObject> contracts = contractsWithMoney(call);
    const std::vector<QJsonObject> &units = call.records(QStringLiteral("accommodation_units"));
    const std::vector<QJsonObject> &properties = call.records(QStringLiteral("accommodation_properties"));

    // Units held by a stay that has begun.
    QStringList heldUnits;
    // A unit held by two contracts is listed twice here, but the count below goes over the units
    // and asks whether each is in the list, so it is counted once and occupied cannot exceed the
    // number of units.
    for (const QJsonObject &contract : contracts) {
        if (holdsUnit(contract, today))
            heldUnits << textOf(contract.value("unit_id"));
    }
    int occupied = 0;
    for (const QJsonObject &unit : units)
        occupied += heldUnits.contains(textOf(unit.value("id"))) ? 1 : 0;
    const int unitCount = static_cast<int>(units.size());

    // The month's money.
    double payments = 0;
    // The same month's payments split by contract id, kept for the money of each house further
    // down.
    std::map<QString, double> receivedByContract;
    for (const QJsonObject &payment : call.records(QStringLiteral("accommodation_payments"))) {
        if (payment.value("reversed").toBool() || !sameMonth(dateOf(payment.value("payment_date")), today))
            continue;
        payments += numberOf(payment.value("amount"));
        receivedByContract[textOf(payment.value("contract_id"))] += numberOf(payment.value("amount"));
    }
    double sales = 0;
    for (const QJsonObject &sale : call.records(QStringLiteral("sales"))) {
        // A sale without a valid sale_date is placed by the day it was created.
        const QDate day = dateOf(sale.value("sale_date")).isValid() ? dateOf(sale.value("sale_date"))
                                                                   : dateOf(sale.value("created_at"));
        if (sameMonth(day, today) && textOf(sale.value("status")) != QLatin1String("voided"))
            sales += numberOf(sale.value("total"));
    }

    QJsonArray endingThis;
    QJsonArray endingNext;
    QJsonArray next30;
    QJsonArray overdue;
    // A contract lands in at most one of overdue, this month and next month, while the 30 day list
    // is filled independently. On 20 March, an active contract that ended on 5 March is overdue
    // only, one ending 28 March is in this month and the 30 days, and one ending 25 April is in
    // next month only.
    for (const QJsonObject &contract : contracts) {
        if (!running(contract))
            continue;
        const QDate end = dateOf(contract.value("end_date"));
        if (!end.isValid())
            continue;
        const QJsonObject row = agreementRow(contract, today);
        if (end < today && textOf(contract.value("status")) == QLatin1String("active"))
            overdue.append(row);
        else if (sameMonth(end, today))
            endingThis.append(row);
        else if (sameMonth(end, nextMonth))
            endingNext.append(row);
        // Both ends count, today and the thirtieth day. The window can reach past next month: on
        // 31 January an end of 1 March is in this list alone.
        if (end >= today && end <= today.addDays(30))
            next30.append(row);
    }

    // These fields are common to both kinds of business. The occupancy is rounded to one decimal:
    // 5 of 7 units gives 714.28, rounded to 714, so 71.4. With no units it is 0, which avoids
    // dividing by zero.
    QJsonObject summary{{"property_count", static_cast<int>(properties.size())},
                        {"unit_count", unitCount},
                        {"occupied_count", occupied},
                        {"available_count", std::max(0, unitCount - occupied)},
                        {"occupancy_percent", unitCount > 0 ? std::round(occupied * 1000.0 / unitCount) / 10 : 0},
                        {"payments_this_month", payments},
                        {"product_sales_this_month", sales},
                        {"ending_this_month", endingThis},
                        {"ending_next_month", endingNext},
                        {"ending_next_30_days", next30},
                        {"overdue_agreements", overdue}};

    if (hotel) {
        int arriving = 0;
        int leaving = 0;
        int started = 0;
        double expected = 0;
        double received = 0;
        QJsonArray expectedBookings; // the bookings the expected value adds up
        for (const QJsonObject &contract : contracts) {
            const QDate start = dateOf(contract.value("start_date"));
            const QDate end = dateOf(contract.value("end_date"));
            arriving += start == today ? 1 : 0;
            leaving += end == today ? 1 : 0;
            // Begun this month: a guest still to arrive has not started.
            started += sameMonth(start, today) && start <= today
                    && textOf(contract.value("status")) != QLatin1String("cancelled")
                ? 1
                : 0;
            if (!running(contract))
                continue;
            const double balance = numberOf(contract.value("balance"));
            // Takes all that was paid on the booking, whatever the month, unlike
            // payments_this_month. With 40 paid and a balance of 60, received grows by 40 and
            // expected by 100.
            received += numberOf(contract.value("paid"));
            expected += numberOf(contract.value("paid")) + balance;
            expectedBookings.append(QJsonObject{{"id", contract.value("id")},
                                                {"occupant_name", contract.value("occupant_name")},
                                                {"unit_name", contract.value("unit_name")},
                                                {"start_date", contract.value("start_date")},
                                                {"end_date", contract.value("end_date")},
                                                {"value", numberOf(contract.value("paid")) + balance}});
        }
        // Gets every contract, not just the running ones, so it need not equal the sum of the
        // balances added up above.
        const double outstanding = accommodationOutstanding(contracts, true);
        summary.insert("arriving_today", arriving);
        summary.insert("leaving_today", leaving);
        summary.insert("expected_total", expected);
        summary.insert("expected_bookings", expectedBookings);
        summary.insert("received_total", received);
        summary.insert("new_agreements_this_month", started);
        summary.insert("outstanding_balance", outstanding);
        return jsonReply(200, summary);
    }

    // Rentals: this month's rent, who owes and the money of each house.
    double expectedRent = 0;
    double covered = 0;
    double unpaidTotal = 0;
    QJsonArray unpaid;
    QJsonArray partial;
    std::map<QString, double> expectedByUnit;
    for (const QJsonObject &contract : contracts) {
        // A charity agreement gets a rate of 0 and is dropped by the next check, so it adds
        // neither expected rent nor arrears.
        const double rate = contract.value("is_charity").toBool() ? 0 : numberOf(contract.value("rate"));
        // What is owed follows accommodationOutstanding: every agreement but a cancelled one.
        if (rate <= 0 || textOf(contract.value("status")) == QLatin1String("cancelled"))
            continue;
        // The paid figure includes the deposit, which is not rent: 500 paid with a deposit of 100
        // is 400 of rent.
        const double rentPaid = numberOf(contract.value("paid")) - numberOf(contract.value("deposit_paid"));
        if (holdsUnit(contract, today)) {
            // This month is covered in full once the first month still owed
            // lies after it, in part by the money saved toward it when it is
            // this month.
            const QDate owed = dateOf(contract.value("next_rent_month"));
            const QDate thisMonth(today.year(), today.month(), 1);
            expectedRent += rate;
            expectedByUnit[textOf(contract.value("unit_id"))] += rate;
            // With a rate of 300 in May: next owed month June covers 300, May with 120 saved
            // covers 120, and April or an unset date covers 0.
            covered += owed > thisMonth ? rate : sameMonth(owed, today) ? numberOf(contract.value("partial_next_month")) : 0;
        }
        // Outside the check for a held unit, so a tenant who has left still appears while rent is
        // owed.
        const double arrears = numberOf(contract.value("rent_due_now"));
        if (arrears > 0) {
            QJsonObject row = agreementRow(contract, today);
            // What should have been paid up to now: 400 paid with 300 in arrears means 700 was
            // due.
            row.insert("rent_due", rentPaid + arrears);
            row.insert("rent_paid", rentPaid);
            row.insert("arrears", arrears);
            unpaid.append(row);
            unpaidTotal += arrears;
        }
        const double saved = numberOf(contract.value("partial_next_month"));
        if (saved > 0 && holdsUnit(contract, today)) {
            QJsonObject row = agreementRow(contract, today);
            // The English locale is fixed so that the month name does not change with the
            // machine's settings.
            row.insert("month", QLocale(QLocale::English).toString(dateOf(contract.value("next_rent_month")),
                                                                   QStringLiteral("MMMM yyyy")));
            row.insert("partial_paid", saved);
            row.insert("remaining_for_month", rate - saved);
            partial.append(row);
        }
    }
    QJsonArray byHouse;
    // A house with no units still gets a row, with zeros.
    for (const QJsonObject &property : properties) {
        const QString propertyId = textOf(property.value("id"));
        int houseUnits = 0;
        int houseOccupied = 0;
        double houseExpected = 0;
        double houseReceived = 0;
        for (const QJsonObject &unit : units) {
            if (textOf(unit.value("property_id")) != propertyId)
                continue;
            ++houseUnits;
            const QString unitId = textOf(unit.value("id"));
            houseOccupied += heldUnits.contains(unitId) ? 1 : 0;
            // Indexing the map gives 0 for a unit with no expected rent.
            houseExpected += expectedByUnit[unitId];
            // Contracts of any status are matched, so money from an agreement that has since ended
            // still reaches its house. A payment whose contract or unit is not found counts in the
            // month's total but in no house.
            for (const QJsonObject &contract : contracts) {
                if (textOf(contract.value("unit_id")) == unitId)
                    houseReceived += receivedByContract[textOf(contract.value("id"))];
            }
        }
        byHouse.append(QJsonObject{{"property_name", property.value("name")},
                                   {"occupied_count", houseOccupied},
                                   {"unit_count", houseUnits},
                                   {"received_this_month", houseReceived},
                                   {"expected_this_month", houseExpected}});
    }
    summary.insert("rental_cash_this_month", payments);
    summary.insert("expected_rent_this_month", expectedRent);
    summary.insert("rent_covered_this_month", covered);
    // Held at zero in case the money saved exceeds the rent. With 900 expected and 420 covered,
    // 480 is still due.
    summary.insert("rent_still_due_this_month", std::max(0.0, expectedRent - covered));
    summary.insert("unpaid_rent_total", unpaidTotal);
    summary.insert("unpaid_rents", unpaid);
    summary.insert("partial_rent_credits", partial);
    summary.insert("by_house", byHouse);
    return jsonReply(200, summary);
}

} // namespace

// One route serves both kinds of business; the handler picks the branch from the business type,
// and a call without a business is answered as rentals.
void addAccommodationDashboardArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/accommodation/dashboard"), dashboard);
}

} // namespace kivo::test::demo
