// The business performance report of the demo shop, computed from the
// shop's records at the moment of the request: its kept sales (a seeded month
// of history and the point of sale's, by product, staff and payment method),
// its purchases, expenses and debt collections, and the stock valuation,
// answered for any period with the previous period of the same length to
// compare with. Ranked lists come largest first, as a real server ranks them.

#include "server/DemoFigures.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace kivo::test::demo {

// The unpaid tables of a bar (ServiceTabsArea.cpp).
QJsonObject unpaidTablesFigures(DemoCall &call);

namespace {

// One or two sales on each of the last thirty days before today, by the
// shop's owner, cashier and manager (today's are seeded with My sales).
void seedMonthOfSales(DemoStore &store)
{
    // A product and its price for the seeded sales. totalsOf looks the names up by these ids and
    // would show the bare id for one it can't find.
    struct Sold {
        const char *productId;
        double price;
    };
    const Sold goods[] = {{"p_rice", 17000}, {"p_oil", 6500}, {"p_sugar", 3500}, {"p_soap", 1200}, {"p_soda", 1000}};
    const QString sellers[] = {QString::fromLatin1(kDemoOwnerUserId), QString::fromLatin1(kDemoStaffUserId),
                               QStringLiteral("u_demo_manager")};
    std::vector<QJsonObject> &history = store.records(QString::fromLatin1(kDemoBusinessId), kSalesHistory);
    const QDateTime now = serverNowUtc();
    // Raised before use, so the first seeded sale is SALE-901.
    int number = 900;
    // Counts down from 30 so that the oldest day is added first, and stops at 1, which is
    // yesterday.
    for (int back = 30; back >= 1; --back) {
        const QDate day = serverToday().addDays(-back);
        // An even day of the month gets one sale, an odd day two.
        for (int n = 0; n < 1 + day.day() % 2; ++n) {
            // Everything follows from the day of the month, with nothing random. On the 15th, the
            // first sale is 15 % 5 = 0, p_rice, quantity 1, total 17000, by mobile money; the
            // second is 17 % 5 = 2, p_sugar, quantity 2, total 7000, in cash.
            const Sold &sold = goods[(day.day() + n * 2) % 5];
            const double quantity = 1 + (day.day() + n) % 3;
            // Each seeded sale is paid in full, so it leaves no debt. A day's second sale is set
            // one hour before its first.
            history.push_back(QJsonObject{
                {"id", QStringLiteral("s_month_%1").arg(++number)},
                {"receipt_number", QStringLiteral("SALE-%1").arg(number)},
                {"total", quantity * sold.price},
                {"amount_paid", quantity * sold.price},
                {"payment_method", (day.day() + n) % 3 == 0 ? "mobile_money" : "cash"},
                {"recorded_by_user_id", sellers[(day.day() + n) % 3]},
                {"items", QJsonArray{QJsonObject{{"product_id", sold.productId}, {"quantity", quantity}, {"unit_price", sold.price}}}},
                {"created_at", now.addSecs(-qint64(back) * 86400 - n * 3600).toString(Qt::ISODateWithMs)}});
        }
    }
}

// One ranked row: a name and the figures the report gives it.
struct Ranked {
    QString name;
    // Units sold, filled for products and staff; payment methods leave it at 0.
    double quantity = 0;
    // The figure that ranked() sorts by.
    double amount = 0;
    // Number of sales, filled for staff only.
    int count = 0;
};

// Rows largest amount first; equal amounts keep their names' order.
std::vector<Ranked> ranked(const std::map<QString, Ranked> &rows)
{
    std::vector<Ranked> out;
    for (const auto &entry : rows)
        out.push_back(entry.second);
    // The map hands its rows over in name order, and stable_sort keeps that order among ties where
    // plain sort might not: A 5000, B 5000, C 9000 come out as C, A, B.
    std::stable_sort(out.begin(), out.end(), [](const Ranked &a, const Ranked &b) { return a.amount > b.amount; });
    return out;
}

// What one period's sales and expenses add up to: the money figures, three groupings still to be
// ranked, and one trend row per day.
struct Totals {
    ShopTakings money;
    std::map<QString, Ranked> products;
    std::map<QString, Ranked> staff;
    std::map<QString, Ranked> methods;
    QJsonArray trend;
};

// Gathers all groupings in one pass over the kept sales. Only the requested period needs it; the
// period compared with takes its money figures from shopTakings alone.
Totals totalsOf(DemoCall &call, const QDate &first, const QDate &last, int offsetMinutes)
{
    Totals t;
    // Given the same days and offset as the loop below, so that the summary and the lists cover
    // the same period.
    t.money = shopTakings(call, first, last, offsetMinutes);
    const ProductsById productIndex = productsById(call);
    std::map<QDate, std::pair<double, double>> byDay; // sales, cost
    for (const QJsonObject &sale : keptSales(call)) {
        if (!madeWithin(sale, first, last, offsetMinutes))
            continue;
        const double total = numberOf(sale.value("total"));
        double quantity = 0;
        for (const QJsonValue &value : sale.value("items").toArray()) {
            const QJsonObject item = value.toObject();
            const double q = numberOf(item.value("quantity"));
            quantity += q;
            const auto product = productIndex.find(textOf(item.value("product_id")));
            // The product's present name comes first, then the name on the sale line, then the
            // product id, so goods no longer in the product list still get a row.
            QString name = product != productIndex.end() ? textOf(product->second->value("name")) : textOf(item.value("name"));
            if (name.isEmpty())
                name = textOf(item.value("product_id"));
            // Rows are keyed by name, so two products of the same name share one.
            Ranked &row = t.products[name];
            row.name = name;
            row.quantity += q;
            // Priced by the line, while staff, methods and days use the sale's total. For 2 at
            // 1000 with 200 off, the product gets 2000 and the seller 1800.
            row.amount += q * numberOf(item.value("unit_price"));
        }
        const User *seller = call.store.userById(textOf(sale.value("recorded_by_user_id")));
        // Sales whose user is not found are gathered in one row named "Staff".
        const QString sellerName = seller ? seller->fullName : QStringLiteral("Staff");
        Ranked &person = t.staff[sellerName];
        person.name = sellerName;
        person.count += 1;
        person.quantity += quantity;
        person.amount += total;
        const QString method = textOf(sale.value("payment_method"));
        Ranked &paid = t.methods[method];
        paid.name = method;
        // The whole sale counts under its method, not just what was paid: a sale of 4500 under
        // "credit" with 2000 paid adds 4500.
        paid.amount += total;
        auto &day = byDay[localDayOf(sale.value("created_at"), offsetMinutes)];
        day.first += total;
        day.second += costOfSale(productIndex, sale);
    }
    std::map<QDate, double> expensesByDay;
    for (const QJsonObject &expense : call.records(QStringLiteral("expenses"))) {
        if (madeWithin(expense, first, last, offsetMinutes))
            expensesByDay[localDayOf(expense.value("created_at"), offsetMinutes)] += numberOf(expense.value("amount"));
    }
    // Every day of the period, up to its last.
    for (QDate date = first; date.isValid() && date <= last && first.daysTo(date) < 400; date = date.addDays(1)) {
        // operator[] gives zeros for a day with no sales, so quiet days still appear and the trend
        // has no gaps.
        const auto [sales, cost] = byDay[date];
        const double expenses = expensesByDay[date];
        // Profit takes off cost and expenses alike: 10000 sold, 6000 cost and 1500 expenses leave
        // 2500.
        t.trend.append(QJsonObject{{"label", date.toString(Qt::ISODate)},
                                   {"sales", money(sales)},
                                   {"cogs", money(cost)},
                                   {"expenses", money(expenses)},
                                   {"profit", money(sales - cost - expenses)}});
    }
    return t;
}

// Change in percent to one decimal, 900 to 1200 giving 33.3. Growth from zero has no percentage
// and is answered as 0. Dividing by the absolute value keeps the sign right after a loss: from
// -200 to 100 is +150.
double changePercent(double now, double before)
{
    return before == 0 ? 0 : std::round((now - before) / std::fabs(before) * 1000) / 10;
}

Reply performance(DemoCall &call)
{
    const auto [first, last] = periodDays(call.query);
    const int offset = offsetMinutesOf(call.query);
    // Both ends count, so the 8th to the 14th is 6 + 1 = 7 days.
    const qint64 length = first.daysTo(last) + 1;
    const Totals now = totalsOf(call, first, last, offset);
    const ShopTakings &t = now.money;
    // The same number of days, ending the day before the period starts: for the 8th to the 14th,
    // that is the 1st to the 7th.
    const ShopTakings before = shopTakings(call, first.addDays(-length), first.addDays(-1), offset);
    const double gross = money(t.sales - t.cost);
    const double net = money(gross - t.expenses);
    const double previousNet = money(before.sales - before.cost - before.expenses);

    QJsonArray products;
    for (const Ranked &row : ranked(now.products))
        products.append(QJsonObject{{"name", row.name}, {"quantity", row.quantity}, {"revenue", money(row.amount)}});
    QJsonArray staff;
    for (const Ranked &row : ranked(now.staff))
        staff.append(QJsonObject{{"name", row.name},
                                 {"sales_count", row.count},
                                 {"items_sold", row.quantity},
                                 {"sales_total", money(row.amount)}});
    QJsonArray methods;
    for (const Ranked &row : ranked(now.methods))
        methods.append(QJsonObject{{"method", row.name}, {"total", money(row.amount)}});

    // The stock as the shop holds it now, valued at cost and at price (the
    // dashboard's stock value is the same cost value).
    QJsonArray items;
    // These sums are kept unrounded and rounded once in the answer, so they can differ slightly
    // from adding up the rounded cost_value of the items.
    double units = 0;
    double costValue = 0;
    double sellingValue = 0;
    int low = 0;
    for (const QJsonObject &product : call.records(kProducts)) {
        const double rezor = numberOf(product.value("rezor"));
        const double cost = numberOf(product.value("cost_price"));
        const QString type = textOf(product.value("low_rezor_threshold_type"));
        // Reaching the threshold already counts as low: 5 left with a threshold of 5. The types
        // "none" and "percent" are never marked low here, while a product with any other type is
        // compared by units.
        const bool isLow = type != QLatin1String("none") && type != QLatin1String("percent")
                           && rezor <= numberOf(product.value("low_rezor_threshold"));
        QJsonObject item{{"name", product.value("name")},
                         {"sku", product.value("sku")},
                         {"quantity", rezor},
                         {"unit_cost", cost},
                         {"cost_value", money(rezor * cost)}};
        // The key is present only on low items; the others go without it rather than carrying
        // false.
        if (isLow)
            item.insert("is_low_rezor", true);
        items.append(item);
        units += rezor;
        costValue += rezor * cost;
        sellingValue += rezor * numberOf(product.value("selling_price"));
        low += isLow ? 1 : 0;
    }
    // Debts as they stand now, whatever period was asked for. One marked paid is skipped, and a
    // negative balance counts as 0 so it can't reduce what others owe.
    double owed = 0;
    for (const QJsonObject &debt : call.records(kDebts)) {
        if (textOf(debt.value("status")) != QLatin1String("paid"))
            owed += std::max(0.0, numberOf(debt.value("balance")));
    }
    const double collected = t.collections;
    // Cash received is what was paid at the sales plus debts collected in the period. Margin and
    // average are 0 without sales, which avoids a division by zero; a gross profit of 1234 on
    // sales of 5000 gives 24.7 percent.
    const QJsonObject summary{{"sales", t.sales},
                              {"sales_count", t.salesCount},
                              {"cash_received", money(t.paidAtSale + collected)},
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
                              {"outstanding_table_unpaid", numberOf(unpaidTablesFigures(call).value("outstanding_table_unpaid"))}};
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
        {"trend", now.trend},
        {"top_products", products},
        {"payment_methods", methods},
        {"staff_performance", staff}});
}

} // namespace

void addReportsArea(DemoRouter &router)
{
    // Fills the sales history, so that a report on past days has figures before anything is sold.
    router.seed(seedMonthOfSales);
    router.get(QStringLiteral("/api/v1/reports/performance"), performance);
}

} // namespace kivo::test::demo
