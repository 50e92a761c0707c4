// The business performance report of the demo shop: a seeded month of daily
// takings (sales by product, staff and payment method, purchases, expenses)
// and the stock valuation, answered for any period with the previous period
// of the same length to compare with.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>
#include <map>
#include <utility>

namespace kivo::test::demo {

// The client's local days of the period the query names (DashboardArea.cpp).
std::pair<QDate, QDate> periodDays(const QUrlQuery &query);

namespace {

const QString kReportDays = QStringLiteral("report_days");

const char *const kProductNames[] = {"Rice 5kg", "Cooking oil 1L", "Sugar 1kg", "Soap bar", "Soda 500ml"};
const double kPrices[] = {18000, 6500, 3200, 1500, 1000};
const char *const kStaff[] = {"Amina Said", "Juma Ali", "Neema Mushi"};

// One row per day of the last 31 days: what was sold, by whom and how paid.
void seedReportDays(DemoStore &store)
{
    std::vector<QJsonObject> &days = store.records(QString::fromLatin1(kDemoBusinessId), kReportDays);
    const QDate today = serverToday();
    for (int back = 30; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        QJsonArray lines;
        for (int p = 0; p < 5; ++p) {
            const int quantity = 1 + (day.day() + p * 3) % 6;
            lines.append(QJsonObject{{"product", kProductNames[p]},
                                     {"quantity", quantity},
                                     {"revenue", quantity * kPrices[p]},
                                     {"staff", kStaff[(day.day() + p) % 3]}});
        }
        days.push_back(QJsonObject{{"date", day.toString(Qt::ISODate)},
                                   {"lines", lines},
                                   {"cash_share", 0.7},
                                   {"purchases", (day.day() % 7 == 0) ? 45000 : 0},
                                   {"expenses", 2500 + (day.day() % 4) * 1000}});
    }
}

struct Totals {
    double sales = 0;
    double cash = 0;
    double mobile = 0;
    double purchases = 0;
    int purchaseCount = 0;
    double expenses = 0;
    int salesCount = 0;
    std::map<QString, std::pair<double, double>> products; // quantity, revenue
    std::map<QString, std::tuple<int, double, double>> staff; // sales, items, total
    QJsonArray trend;
};

Totals totalsOf(DemoCall &call, const QDate &first, const QDate &last)
{
    Totals t;
    for (const QJsonObject &day : call.records(kReportDays)) {
        const QDate date = QDate::fromString(textOf(day.value("date")), Qt::ISODate);
        if (date < first || date > last)
            continue;
        double daySales = 0;
        for (const QJsonValue &value : day.value("lines").toArray()) {
            const QJsonObject line = value.toObject();
            const double revenue = numberOf(line.value("revenue"));
            const double quantity = numberOf(line.value("quantity"));
            daySales += revenue;
            auto &product = t.products[textOf(line.value("product"))];
            product.first += quantity;
            product.second += revenue;
            auto &[count, items, total] = t.staff[textOf(line.value("staff"))];
            count += 1;
            items += quantity;
            total += revenue;
            t.salesCount += 1;
        }
        const double dayExpenses = numberOf(day.value("expenses"));
        t.sales += daySales;
        t.cash += daySales * numberOf(day.value("cash_share"));
        t.mobile += daySales * (1 - numberOf(day.value("cash_share")));
        t.expenses += dayExpenses;
        const double purchases = numberOf(day.value("purchases"));
        t.purchases += purchases;
        t.purchaseCount += purchases > 0 ? 1 : 0;
        t.trend.append(QJsonObject{{"label", date.toString(Qt::ISODate)}, {"sales", daySales}, {"expenses", dayExpenses}});
    }
    return t;
}

double changePercent(double now, double before)
{
    return before == 0 ? 0 : std::round((now - before) / std::fabs(before) * 1000) / 10;
}

Reply performance(DemoCall &call)
{
    const auto [first, last] = periodDays(call.query);
    const qint64 length = first.daysTo(last) + 1;
    Totals t = totalsOf(call, first, last);
    const Totals before = totalsOf(call, first.addDays(-length), first.addDays(-1));
    const double cost = std::round(t.sales * 0.62);
    const double gross = t.sales - cost;
    const double net = gross - t.expenses;
    const double previousNet = before.sales - std::round(before.sales * 0.62) - before.expenses;

    QJsonArray products;
    for (const auto &[name, figures] : t.products)
        products.append(QJsonObject{{"name", name}, {"quantity", figures.first}, {"revenue", figures.second}});
    QJsonArray staff;
    for (const auto &[name, figures] : t.staff)
        staff.append(QJsonObject{{"name", name},
                                 {"sales_count", std::get<0>(figures)},
                                 {"items_sold", std::get<1>(figures)},
                                 {"sales_total", std::get<2>(figures)}});
    const QJsonArray items{
        QJsonObject{{"name", "Rice 5kg"}, {"sku", "RICE-5"}, {"quantity", 24}, {"unit_cost", 15000}, {"cost_value", 360000}},
        QJsonObject{{"name", "Cooking oil 1L"}, {"sku", "OIL-1"}, {"quantity", 30}, {"unit_cost", 5200}, {"cost_value", 156000}},
        QJsonObject{{"name", "Sugar 1kg"}, {"sku", "SUG-1"}, {"quantity", 0}, {"unit_cost", 2600}, {"cost_value", 0},
                    {"is_low_rezor", true}},
        QJsonObject{{"name", "Soap bar"}, {"sku", "SOAP"}, {"quantity", 3}, {"unit_cost", 1100}, {"cost_value", 3300},
                    {"is_low_rezor", true}},
        QJsonObject{{"name", "Soda 500ml"}, {"sku", "SODA"}, {"quantity", 48}, {"unit_cost", 700}, {"cost_value", 33600}},
    };
    const QJsonObject summary{{"sales", t.sales},
                              {"sales_count", t.salesCount},
                              {"cash_received", t.sales},
                              {"debt_collections", 0},
                              {"purchases", t.purchases},
                              {"purchase_count", t.purchaseCount},
                              {"expenses", t.expenses},
                              {"cost_of_goods", cost},
                              {"gross_profit", gross},
                              {"net_profit", net},
                              {"margin_percent", t.sales > 0 ? std::round(gross / t.sales * 1000) / 10 : 0},
                              {"average_sale", t.salesCount > 0 ? t.sales / t.salesCount : 0},
                              {"outstanding_customer_debt", 32000},
                              {"outstanding_table_unpaid", 0}};
    return jsonReply(200, QJsonObject{
        {"business_name", "Demo Shop"},
        {"start_date", first.toString(Qt::ISODate)},
        {"end_date", last.toString(Qt::ISODate)},
        {"summary", summary},
        {"inventory", QJsonObject{{"product_count", items.size()}, {"remaining_units", 105}, {"cost_value", 552900},
                                  {"selling_value", 801000}, {"potential_profit", 248100}, {"low_rezor_count", 2}}},
        {"inventory_items", items},
        {"comparison", QJsonObject{{"previous_sales", before.sales},
                                   {"sales_change_percent", changePercent(t.sales, before.sales)},
                                   {"previous_net_profit", previousNet},
                                   {"net_profit_change_percent", changePercent(net, previousNet)},
                                   {"expenses_change_percent", changePercent(t.expenses, before.expenses)}}},
        {"trend", t.trend},
        {"top_products", products},
        {"payment_methods", QJsonArray{QJsonObject{{"method", "cash"}, {"total", t.cash}},
                                       QJsonObject{{"method", "mobile_money"}, {"total", t.mobile}}}},
        {"staff_performance", staff}});
}

} // namespace

void addReportsArea(DemoRouter &router)
{
    router.seed(seedReportDays);
    router.get(QStringLiteral("/api/v1/reports/performance"), performance);
}

} // namespace kivo::test::demo
