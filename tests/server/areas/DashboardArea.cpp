// The home dashboard's figures and the performance summary, computed from the
// shop's records at the moment of the request: its products (stock value, low
// stock), its kept sales, debt collections and expenses of the period asked
// for, its open customer debts and the approval requests still waiting.

#include "server/DemoFigures.h"

#include <QDateTime>
#include <QTimeZone>
#include <utility>

namespace kivo::test::demo {

// The unpaid tables of a bar (ServiceTabsArea.cpp).
QJsonObject unpaidTablesFigures(DemoCall &call);

namespace {


// Assigns the whole list, so debts the demo business already held are replaced. The amounts have
// to agree with each other, as in 25000 less 5000 paid leaving 20000.
void seedDebts(DemoStore &store)
{
    const QString shop = QString::fromLatin1(kDemoBusinessId);
    // Counted from the server's day and not fixed, so one debt is always due on the day of seeding
    // and the other a week late.
    const QString today = serverToday().toString(Qt::ISODate);
    const QString lastWeek = serverToday().addDays(-7).toString(Qt::ISODate);
    store.records(shop, kDebts) = {
        QJsonObject{{"id", "d_amina"}, {"customer_name", "Amina Said"}, {"amount", 25000}, {"amount_paid", 5000},
                    {"balance", 20000}, {"status", "partial"}, {"due_date", today}},
        QJsonObject{{"id", "d_juma"}, {"customer_name", "Juma Ali"}, {"amount", 12000}, {"amount_paid", 0},
                    {"balance", 12000}, {"status", "overdue"}, {"due_date", lastWeek}},
    };
}

// Needs both signs: a debt marked paid is closed whatever its balance, and one with nothing left
// is closed whatever its status.
bool debtIsOpen(const QJsonObject &debt)
{
    return textOf(debt.value("status")) != QLatin1String("paid") && numberOf(debt.value("balance")) > 0;
}

// Mixes two kinds of figures: stock, open debts and waiting approvals as they stand now, and
// takings for the period in the query. Changing the period leaves the first kind alone.
Reply dashboard(DemoCall &call)
{
    const std::vector<QJsonObject> &products = call.records(QStringLiteral("products"));
    double inventory = 0;
    QJsonArray low;
    for (const QJsonObject &product : products) {
        const double rezor = numberOf(product.value("rezor"));
        // Sums rezor times cost price over all products, so 10 at a cost of 500 add 5000.
        inventory += rezor * numberOf(product.value("cost_price"));
        const QString type = textOf(product.value("low_rezor_threshold_type"));
        const double threshold = numberOf(product.value("low_rezor_threshold"));
        // Percent thresholds are not compared here, so those products are not listed as low. Other
        // types, even a missing one, are read as a plain number, and reaching the threshold is
        // enough: 5 against a threshold of 5 is low.
        if (type != QLatin1String("none") && type != QLatin1String("percent") && rezor <= threshold) {
            low.append(QJsonObject{{"id", product.value("id")},
                                   {"name", product.value("name")},
                                   {"rezor", rezor},
                                   {"cost_price", product.value("cost_price")},
                                   {"threshold", threshold},
                                   {"threshold_type", "number"}});
        }
    }
    // Has no period filter: an open debt counts in full however old it is.
    double owed = 0;
    for (const QJsonObject &debt : call.records(kDebts)) {
        if (debtIsOpen(debt))
            owed += numberOf(debt.value("balance"));
    }
    const auto [first, last] = periodDays(call.query);
    const ShopTakings t = shopTakings(call, first, last, offsetMinutesOf(call.query));
    // With sales of 1000, cost of 600 and expenses of 150, the gross profit is 400 and the net
    // profit 250. Collections raise cash_received_total but enter neither profit.
    QJsonObject figures{{"sales_total", t.sales},
                        {"sales_count", t.salesCount},
                        {"cash_total", t.paidAtSale},
                        {"cash_received_total", money(t.paidAtSale + t.collections)},
                        {"collections_total", t.collections},
                        {"expense_total", t.expenses},
                        {"cost_of_goods", t.cost},
                        {"gross_profit", money(t.sales - t.cost)},
                        {"net_profit", money(t.sales - t.cost - t.expenses)},
                        {"outstanding_customer_debt", owed},
                        {"pending_approvals", waitingApprovals(call)},
                                      {"product_count", static_cast<int>(products.size())},
                                      {"inventory_cost_value", inventory},
                                      {"low_rezor_count", low.size()},
                                      {"low_rezor_items", low}};
    const QJsonObject tables = unpaidTablesFigures(call);
    // Runs after the figures above are set, so a table figure with the same key would replace the
    // one already there.
    for (auto it = tables.begin(); it != tables.end(); ++it)
        figures.insert(it.key(), it.value());
    return jsonReply(200, figures);
}

// Uses the same takings and the same net profit formula as the dashboard, so that both show one
// result for one period. Change them together.
Reply performance(DemoCall &call)
{
    const auto [first, last] = periodDays(call.query);
    const ShopTakings t = shopTakings(call, first, last, offsetMinutesOf(call.query));
    return jsonReply(200, QJsonObject{{"summary", QJsonObject{{"sales", t.sales},
                                                              {"cost_of_goods", t.cost},
                                                              {"expenses", t.expenses},
                                                              {"net_profit", money(t.sales - t.cost - t.expenses)}}}});
}

} // namespace

void addDashboardArea(DemoRouter &router)
{
    // The debts list reads the same kDebts records, so these seeds show up there as well as in the
    // dashboard's total.
    router.seed(seedDebts);
    router.get(QStringLiteral("/api/v1/reports/dashboard"), dashboard);
    // The reports area answers the full report; this summary stands in without it.
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/reports/performance"), performance);
}

} // namespace kivo::test::demo
