// The performance report of the demo hotel and rental businesses, computed
// for every period from their records: payments received on contracts and
// sales ("income"), expenses, contracts (the value expected and what is
// still owed), units (occupancy) and, for rentals, the months each rent
// payment covers. The period comes in the query ("period", and
// "start_date"/"end_date" for a custom range) and is read in the
// businesses' own zone, Africa/Dar_es_Salaam.

#include "server/DemoRouter.h"

#include <QJsonDocument>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>

#include <cmath>
#include <map>

namespace kivo::test::demo {

// The client's local days of the period the query names (DemoFigures.cpp).
std::pair<QDate, QDate> periodDays(const QUrlQuery &query);
// What is owed now (AccommodationArea.cpp).
double accommodationOutstanding(const std::vector<QJsonObject> &contracts, bool hotel);

namespace {

// The businesses' zone is three hours ahead of UTC all year.
const QString kZoneOffsetMinutes = QStringLiteral("180");

struct Days {
    QDate first;
    QDate last;
    bool holds(const QDate &day) const { return day.isValid() && day >= first && day <= last; }
};

// The local day a record was made on: its date field, else its creation time.
QDate dayOf(const QJsonObject &record, const char *dateField)
{
    const QDate given = dateOf(record.value(QLatin1String(dateField)));
    if (given.isValid())
        return given;
    const QDateTime at = QDateTime::fromString(textOf(record.value("created_at")), Qt::ISODate);
    return at.isValid() ? at.toUTC().addSecs(kZoneOffsetMinutes.toInt() * 60).date() : QDate();
}

bool isRent(const QJsonObject &payment) { return textOf(payment.value("payment_type")) != QLatin1String("deposit"); }

bool isReversed(const QJsonObject &payment)
{
    return payment.value("reversed").toBool() || textOf(payment.value("status")) == QLatin1String("reversed");
}

struct Money {
    double payments = 0;
    double sales = 0;
    double expenses = 0;
    double income() const { return payments + sales; }
};

Money moneyOf(DemoCall &call, const Days &days)
{
    Money m;
    for (const QJsonObject &payment : call.records(kPayments)) {
        if (!isReversed(payment) && days.holds(dayOf(payment, "payment_date")))
            m.payments += numberOf(payment.value("amount"));
    }
    for (const QJsonObject &sale : call.records(QStringLiteral("sales"))) {
        if (days.holds(dayOf(sale, "sale_date")) && textOf(sale.value("status")) != QLatin1String("voided"))
            m.sales += numberOf(sale.value("total"));
    }
    for (const QJsonObject &expense : call.records(QStringLiteral("expenses"))) {
        if (days.holds(dayOf(expense, "expense_date")))
            m.expenses += numberOf(expense.value("amount"));
    }
    return m;
}

double changePercent(double now, double before)
{
    return before == 0 ? 0 : std::round((now - before) / std::fabs(before) * 1000) / 10;
}

QJsonObject contractOf(DemoCall &call, const QJsonObject &payment)
{
    const QJsonObject *contract = findRecord(call.records(kContracts), textOf(payment.value("contract_id")));
    return contract ? *contract : QJsonObject();
}

// The nights of a stay that fall on days of the period: a night belongs to
// the day it begins, so a stay's last night is the one before its end date
// (a stay that ends on the period's first day has none in it). A stay that
// begins and ends on one day counts one night, on that day.
qint64 nightsWithin(const QDate &arrival, const QDate &departure, const Days &days)
{
    if (!arrival.isValid() || !departure.isValid() || departure < arrival)
        return 0;
    const QDate lastNight = departure == arrival ? arrival : departure.addDays(-1);
    const QDate first = std::max(arrival, days.first);
    const QDate last = std::min(lastNight, days.last);
    return last < first ? 0 : first.daysTo(last) + 1;
}

// The value the contracts are expected to bring within the days: a hotel's
// nights, or a rental's months, that fall in the period; a stay that has
// ended since counts for the nights it had in the period.
double expectedValue(DemoCall &call, const Days &days)
{
    double expected = 0;
    for (const QJsonObject &contract : call.records(kContracts)) {
        if (textOf(contract.value("status")) == QLatin1String("cancelled"))
            continue;
        const double rate = numberOf(contract.value("rate"));
        if (textOf(contract.value("mode")) == QLatin1String("hotel")) {
            expected += rate * nightsWithin(dateOf(contract.value("start_date")), dateOf(contract.value("end_date")), days);
            continue;
        }
        const QDate start = std::max(dateOf(contract.value("start_date")), days.first);
        const QDate end = std::min(dateOf(contract.value("end_date")), days.last);
        if (!start.isValid() || !end.isValid() || end < start)
            continue;
        expected += rate * ((end.year() - start.year()) * 12 + end.month() - start.month() + 1);
    }
    return expected;
}

// Each rent payment split into the months it pays for: from its first rent
// month on, one month's rate at a time (the whole amount for one month when
// the contract's rate is unknown).
struct MonthShare {
    QDate month; // its first day
    double amount;
    QDate paidOn;
};

std::vector<MonthShare> rentShares(DemoCall &call)
{
    std::vector<MonthShare> shares;
    for (const QJsonObject &payment : call.records(kPayments)) {
        if (isReversed(payment) || !isRent(payment))
            continue;
        QDate month = dateOf(payment.value("rent_start_month"));
        if (!month.isValid())
            continue;
        month = QDate(month.year(), month.month(), 1);
        const double rate = numberOf(contractOf(call, payment).value("rate"));
        double left = numberOf(payment.value("amount"));
        const QDate paidOn = dayOf(payment, "payment_date");
        for (int guard = 0; left > 0 && guard < 120; ++guard) {
            const double share = rate > 0 ? std::min(rate, left) : left;
            shares.push_back({month, share, paidOn});
            left -= share;
            month = month.addMonths(1);
        }
    }
    return shares;
}

QJsonArray byMonth(const std::map<QDate, double> &amounts)
{
    QJsonArray rows;
    for (const auto &[month, amount] : amounts)
        rows.append(QJsonObject{{"month", month.toString(QStringLiteral("yyyy-MM"))}, {"amount", amount}});
    return rows;
}

// One trend point per day for periods of up to 31 days, else per month.
QJsonArray trendOf(DemoCall &call, const Days &days)
{
    QJsonArray trend;
    const bool daily = days.first.daysTo(days.last) < 31;
    QDate from = days.first;
    while (from <= days.last) {
        const QDate to = daily ? from : std::min(QDate(from.year(), from.month(), 1).addMonths(1).addDays(-1), days.last);
        const Money m = moneyOf(call, Days{from, to});
        trend.append(QJsonObject{{"label", daily ? from.toString(Qt::ISODate) : from.toString(QStringLiteral("yyyy-MM"))},
                                 {"income", m.income()},
                                 {"expenses", m.expenses}});
        from = to.addDays(1);
    }
    return trend;
}

Reply performance(DemoCall &call)
{
    QUrlQuery query = call.query;
    query.removeAllQueryItems(QStringLiteral("utc_offset_minutes"));
    query.addQueryItem(QStringLiteral("utc_offset_minutes"), kZoneOffsetMinutes);
    const auto [first, last] = periodDays(query);
    const Days days{first, last};
    const qint64 length = first.daysTo(last) + 1;
    const Days before{first.addDays(-length), first.addDays(-1)};
    const Money now = moneyOf(call, days);
    const Money then = moneyOf(call, before);

    // The contracts with their money as the contracts list answers them (the
    // list also brings stays and units up to today).
    const Reply listed = call.forward(QStringLiteral("GET"), QStringLiteral("/api/v1/accommodation/contracts"), QJsonValue());
    std::vector<QJsonObject> contracts;
    for (const QJsonValue &row : QJsonDocument::fromJson(QByteArray::fromStdString(listed.body)).array())
        contracts.push_back(row.toObject());
    // The same figure as the overview's: what is owed now.
    const bool hotel = call.business && call.business->type == QLatin1String("hotel");
    const double outstanding = accommodationOutstanding(contracts, hotel);
    int unitCount = 0;
    int occupied = 0;
    for (const QJsonObject &unit : call.records(kUnits)) {
        ++unitCount;
        occupied += textOf(unit.value("status")) == QLatin1String("occupied") ? 1 : 0;
    }

    std::map<QString, double> perProperty;
    for (const QJsonObject &payment : call.records(kPayments)) {
        if (isReversed(payment) || !days.holds(dayOf(payment, "payment_date")))
            continue;
        QString name = textOf(contractOf(call, payment).value("property_name"));
        if (name.isEmpty())
            name = textOf(payment.value("property_name"));
        perProperty[name.isEmpty() ? QStringLiteral("Other") : name] += numberOf(payment.value("amount"));
    }
    QJsonArray properties;
    for (const auto &[name, income] : perProperty)
        properties.append(QJsonObject{{"name", name}, {"income", income}});

    std::map<QDate, double> covered;
    std::map<QDate, double> advance;
    double advanceReceived = 0;
    const QDate firstMonth(first.year(), first.month(), 1);
    for (const MonthShare &share : rentShares(call)) {
        if (share.month > last) {
            advance[share.month] += share.amount;
            if (days.holds(share.paidOn))
                advanceReceived += share.amount;
        } else if (share.month >= firstMonth) {
            covered[share.month] += share.amount;
        }
    }
    double coveredTotal = 0;
    for (const auto &[month, amount] : covered)
        coveredTotal += amount;
    double advanceTotal = 0;
    for (const auto &[month, amount] : advance)
        advanceTotal += amount;

    const double net = now.income() - now.expenses;
    const double previousNet = then.income() - then.expenses;
    const QJsonObject summary{{"income", now.income()},
                              {"net_profit", net},
                              {"expenses", now.expenses},
                              {"outstanding", outstanding},
                              {"occupied_count", occupied},
                              {"unit_count", unitCount},
                              {"occupancy_percent", unitCount > 0 ? std::round(occupied * 1000.0 / unitCount) / 10 : 0},
                              {"expected", expectedValue(call, days)},
                              {"accommodation_income", now.payments},
                              {"product_sales", now.sales},
                              {"rent_covered_in_period", coveredTotal},
                              {"advance_received_in_period", advanceReceived},
                              {"advance_rent_already_paid", advanceTotal}};
    const QJsonObject comparison{{"previous_income", then.income()},
                                 {"income_change_percent", changePercent(now.income(), then.income())},
                                 {"previous_net_profit", previousNet},
                                 {"net_profit_change_percent", changePercent(net, previousNet)},
                                 {"previous_expenses", then.expenses},
                                 {"expenses_change_percent", changePercent(now.expenses, then.expenses)}};
    return jsonReply(200, QJsonObject{{"start_date", first.toString(Qt::ISODate)},
                                      {"end_date", last.toString(Qt::ISODate)},
                                      {"summary", summary},
                                      {"comparison", comparison},
                                      {"trend", trendOf(call, days)},
                                      {"property_performance", properties},
                                      {"rent_paid_by_month", byMonth(covered)},
                                      {"advance_rent_by_month", byMonth(advance)}});
}

} // namespace

void addAccommodationReportsArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/accommodation/reports/performance"), performance);
}

} // namespace kivo::test::demo
