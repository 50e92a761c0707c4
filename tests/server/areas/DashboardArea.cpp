// The home dashboard's figures and the performance summary, computed from the
// shop's records: its products (stock value, low stock), its sales and
// expenses of the period asked for (none until those areas record them) and
// its open customer debts.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>
#include <utility>

namespace kivo::test::demo {

// The unpaid tables of a bar (ServiceTabsArea.cpp).
QJsonObject unpaidTablesFigures(DemoCall &call);

namespace {


void seedDebts(DemoStore &store)
{
    const QString shop = QString::fromLatin1(kDemoBusinessId);
    const QString today = serverToday().toString(Qt::ISODate);
    const QString lastWeek = serverToday().addDays(-7).toString(Qt::ISODate);
    store.records(shop, kDebts) = {
        QJsonObject{{"id", "d_amina"}, {"customer_name", "Amina Said"}, {"amount", 25000}, {"amount_paid", 5000},
                    {"balance", 20000}, {"status", "partial"}, {"due_date", today}},
        QJsonObject{{"id", "d_juma"}, {"customer_name", "Juma Ali"}, {"amount", 12000}, {"amount_paid", 0},
                    {"balance", 12000}, {"status", "overdue"}, {"due_date", lastWeek}},
    };
}

bool debtIsOpen(const QJsonObject &debt)
{
    return textOf(debt.value("status")) != QLatin1String("paid") && numberOf(debt.value("balance")) > 0;
}

} // namespace

// The client's local days of the period the query names, both ends included.
std::pair<QDate, QDate> periodDays(const QUrlQuery &query)
{
    const int offsetMinutes = query.queryItemValue("utc_offset_minutes").toInt();
    const QDate today = serverNowUtc().addSecs(qint64(offsetMinutes) * 60).date();
    const QString period = query.queryItemValue("period");
    if (period == QLatin1String("custom")) {
        const QDate start = QDate::fromString(query.queryItemValue("start_date"), Qt::ISODate);
        const QDate end = QDate::fromString(query.queryItemValue("end_date"), Qt::ISODate);
        if (start.isValid() && end.isValid())
            return {start, end};
        return {today, today};
    }
    if (period == QLatin1String("week"))
        return {today.addDays(1 - today.dayOfWeek()), today};
    if (period == QLatin1String("month"))
        return {QDate(today.year(), today.month(), 1), today};
    if (period == QLatin1String("year"))
        return {QDate(today.year(), 1, 1), today};
    return {today, today};
}

namespace {

// The sum of one field over the records of a collection made within the period.
double periodSum(DemoCall &call, const QString &collection, const char *field)
{
    const auto [first, last] = periodDays(call.query);
    const int offsetSeconds = call.query.queryItemValue("utc_offset_minutes").toInt() * 60;
    double sum = 0;
    for (const QJsonObject &record : call.records(collection)) {
        const QDateTime at = QDateTime::fromString(textOf(record.value("created_at")), Qt::ISODate);
        if (!at.isValid())
            continue;
        const QDate day = at.toUTC().addSecs(offsetSeconds).date();
        if (day >= first && day <= last)
            sum += numberOf(record.value(QLatin1String(field)));
    }
    return sum;
}

struct Takings {
    double sales = 0;
    double cost = 0;
    double expenses = 0;
};

Takings takingsOf(DemoCall &call)
{
    return Takings{periodSum(call, QStringLiteral("sales"), "total"), periodSum(call, QStringLiteral("sales"), "cost_of_goods"),
                   periodSum(call, QStringLiteral("expenses"), "amount")};
}

Reply dashboard(DemoCall &call)
{
    const std::vector<QJsonObject> &products = call.records(QStringLiteral("products"));
    double inventory = 0;
    QJsonArray low;
    for (const QJsonObject &product : products) {
        const double rezor = numberOf(product.value("rezor"));
        inventory += rezor * numberOf(product.value("cost_price"));
        const QString type = textOf(product.value("low_rezor_threshold_type"));
        const double threshold = numberOf(product.value("low_rezor_threshold"));
        if (type != QLatin1String("none") && type != QLatin1String("percent") && rezor <= threshold) {
            low.append(QJsonObject{{"id", product.value("id")},
                                   {"name", product.value("name")},
                                   {"rezor", rezor},
                                   {"cost_price", product.value("cost_price")},
                                   {"threshold", threshold},
                                   {"threshold_type", "number"}});
        }
    }
    double owed = 0;
    for (const QJsonObject &debt : call.records(kDebts)) {
        if (debtIsOpen(debt))
            owed += numberOf(debt.value("balance"));
    }
    const Takings t = takingsOf(call);
    QJsonObject figures{{"sales_total", t.sales},
                                      {"cash_total", t.sales},
                                      {"cash_received_total", t.sales},
                                      {"collections_total", 0},
                                      {"expense_total", t.expenses},
                                      {"cost_of_goods", t.cost},
                                      {"gross_profit", t.sales - t.cost},
                                      {"net_profit", t.sales - t.cost - t.expenses},
                                      {"outstanding_customer_debt", owed},
                                      {"pending_approvals", 0},
                                      {"product_count", static_cast<int>(products.size())},
                                      {"inventory_cost_value", inventory},
                                      {"low_rezor_count", low.size()},
                                      {"low_rezor_items", low}};
    const QJsonObject tables = unpaidTablesFigures(call);
    for (auto it = tables.begin(); it != tables.end(); ++it)
        figures.insert(it.key(), it.value());
    return jsonReply(200, figures);
}

Reply performance(DemoCall &call)
{
    const Takings t = takingsOf(call);
    return jsonReply(200, QJsonObject{{"summary", QJsonObject{{"sales", t.sales},
                                                              {"cost_of_goods", t.cost},
                                                              {"expenses", t.expenses},
                                                              {"net_profit", t.sales - t.cost - t.expenses}}}});
}

} // namespace

void addDashboardArea(DemoRouter &router)
{
    router.seed(seedDebts);
    router.get(QStringLiteral("/api/v1/reports/dashboard"), dashboard);
    // The reports area answers the full report; this summary stands in without it.
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/reports/performance"), performance);
}

} // namespace kivo::test::demo
