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

// The shop's own products and people (ProductsArea.cpp, DemoStore.cpp, TeamArea.cpp).
const char *const kProductNames[] = {"Rice 5 kg", "Cooking oil 1 L", "Sugar 1 kg", "Bar soap", "Soda 350 ml"};
const double kPrices[] = {17000, 6500, 3500, 1200, 1000};
const char *const kStaff[] = {"Amina Juma", "Baraka Mushi", "Daudi Mrema"};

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
    double cost = 0;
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

// One day's money for the trend.
struct DayMoney {
    double sales = 0;
    double cost = 0;
    double expenses = 0;
};

// The seeded month of takings (its goods cost 62 % of their price) and the
// sales the shop recorded (seeded history and the point of sale's), by the
// caller's local day.
Totals totalsOf(DemoCall &call, const QDate &first, const QDate &last, int offsetMinutes)
{
    Totals t;
    std::map<QDate, DayMoney> byDay;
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
        t.cost += std::round(daySales * 0.62);
        t.cash += daySales * numberOf(day.value("cash_share"));
        t.mobile += daySales * (1 - numberOf(day.value("cash_share")));
        t.expenses += dayExpenses;
        const double purchases = numberOf(day.value("purchases"));
        t.purchases += purchases;
        t.purchaseCount += purchases > 0 ? 1 : 0;
        DayMoney &money = byDay[date];
        money.sales += daySales;
        money.cost += std::round(daySales * 0.62);
        money.expenses += dayExpenses;
    }

    std::map<QString, const QJsonObject *> products;
    for (const QJsonObject &product : call.records(kProducts))
        products[textOf(product.value("id"))] = &product;
    std::vector<QJsonObject> sales = call.records(QStringLiteral("sales_history"));
    for (const QJsonObject &sale : call.records(kSales))
        sales.push_back(sale);
    for (const QJsonObject &sale : sales) {
        const QDateTime at = QDateTime::fromString(textOf(sale.value("created_at")), Qt::ISODate);
        const QDate date = at.toUTC().addSecs(qint64(offsetMinutes) * 60).date();
        if (!at.isValid() || date < first || date > last || textOf(sale.value("status")) == QLatin1String("voided"))
            continue;
        const double total = numberOf(sale.value("total"));
        double cost = 0;
        double quantity = 0;
        for (const QJsonValue &value : sale.value("items").toArray()) {
            const QJsonObject item = value.toObject();
            const auto product = products.find(textOf(item.value("product_id")));
            const double q = numberOf(item.value("quantity"));
            const double revenue = q * numberOf(item.value("unit_price"));
            quantity += q;
            if (product != products.end()) {
                cost += q * numberOf(product->second->value("cost_price"));
                auto &row = t.products[textOf(product->second->value("name"))];
                row.first += q;
                row.second += revenue;
            }
        }
        if (sale.contains("cost_of_goods"))
            cost = numberOf(sale.value("cost_of_goods"));
        const User *seller = call.store.userById(textOf(sale.value("recorded_by_user_id")));
        auto &[count, items, sum] = t.staff[seller ? seller->fullName : QStringLiteral("Staff")];
        count += 1;
        items += quantity;
        sum += total;
        t.salesCount += 1;
        t.sales += total;
        t.cost += cost;
        (textOf(sale.value("payment_method")) == QLatin1String("cash") ? t.cash : t.mobile) += total;
        byDay[date].sales += total;
        byDay[date].cost += cost;
    }

    // Every day of the period, up to its last.
    for (QDate date = first; date.isValid() && date <= last && first.daysTo(date) < 400; date = date.addDays(1)) {
        const DayMoney money = byDay[date];
        t.trend.append(QJsonObject{{"label", date.toString(Qt::ISODate)},
                                   {"sales", money.sales},
                                   {"cogs", money.cost},
                                   {"expenses", money.expenses},
                                   {"profit", money.sales - money.cost - money.expenses}});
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
    const int offset = call.query.queryItemValue("utc_offset_minutes").toInt();
    const qint64 length = first.daysTo(last) + 1;
    Totals t = totalsOf(call, first, last, offset);
    const Totals before = totalsOf(call, first.addDays(-length), first.addDays(-1), offset);
    const double gross = t.sales - t.cost;
    const double net = gross - t.expenses;
    const double previousNet = before.sales - before.cost - before.expenses;

    QJsonArray products;
    for (const auto &[name, figures] : t.products)
        products.append(QJsonObject{{"name", name}, {"quantity", figures.first}, {"revenue", figures.second}});
    QJsonArray staff;
    for (const auto &[name, figures] : t.staff)
        staff.append(QJsonObject{{"name", name},
                                 {"sales_count", std::get<0>(figures)},
                                 {"items_sold", std::get<1>(figures)},
                                 {"sales_total", std::get<2>(figures)}});

    // The stock as the shop holds it now, valued at cost and at price (the
    // dashboard's stock value is the same cost value).
    QJsonArray items;
    double units = 0;
    double costValue = 0;
    double sellingValue = 0;
    int low = 0;
    for (const QJsonObject &product : call.records(kProducts)) {
        const double rezor = numberOf(product.value("rezor"));
        const double cost = numberOf(product.value("cost_price"));
        const QString type = textOf(product.value("low_rezor_threshold_type"));
        const bool isLow = type != QLatin1String("none") && type != QLatin1String("percent")
                           && rezor <= numberOf(product.value("low_rezor_threshold"));
        QJsonObject item{{"name", product.value("name")},
                         {"sku", product.value("sku")},
                         {"quantity", rezor},
                         {"unit_cost", cost},
                         {"cost_value", money(rezor * cost)}};
        if (isLow)
            item.insert("is_low_rezor", true);
        items.append(item);
        units += rezor;
        costValue += rezor * cost;
        sellingValue += rezor * numberOf(product.value("selling_price"));
        low += isLow ? 1 : 0;
    }
    double owed = 0;
    for (const QJsonObject &debt : call.records(kDebts)) {
        if (textOf(debt.value("status")) != QLatin1String("paid"))
            owed += std::max(0.0, numberOf(debt.value("balance")));
    }
    double collected = 0;
    const auto [firstDay, lastDay] = std::pair{first, last};
    for (const QJsonObject &payment : call.records(kSalePayments)) {
        const QDateTime at = QDateTime::fromString(textOf(payment.value("created_at")), Qt::ISODate);
        const QDate day = at.toUTC().addSecs(qint64(offset) * 60).date();
        if (at.isValid() && day >= firstDay && day <= lastDay && payment.contains("debt_id"))
            collected += numberOf(payment.value("amount"));
    }
    const QJsonObject summary{{"sales", t.sales},
                              {"sales_count", t.salesCount},
                              {"cash_received", t.sales + collected},
                              {"debt_collections", collected},
                              {"purchases", t.purchases},
                              {"purchase_count", t.purchaseCount},
                              {"expenses", t.expenses},
                              {"cost_of_goods", t.cost},
                              {"gross_profit", gross},
                              {"net_profit", net},
                              {"margin_percent", t.sales > 0 ? std::round(gross / t.sales * 1000) / 10 : 0},
                              {"average_sale", t.salesCount > 0 ? t.sales / t.salesCount : 0},
                              {"outstanding_customer_debt", owed},
                              {"outstanding_table_unpaid", 0}};
    return jsonReply(200, QJsonObject{
        {"business_name", call.business->name},
        {"start_date", first.toString(Qt::ISODate)},
        {"end_date", last.toString(Qt::ISODate)},
        {"summary", summary},
        {"inventory", QJsonObject{{"product_count", items.size()}, {"remaining_units", units}, {"cost_value", money(costValue)},
                                  {"selling_value", money(sellingValue)}, {"potential_profit", money(sellingValue - costValue)},
                                  {"low_rezor_count", low}}},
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
