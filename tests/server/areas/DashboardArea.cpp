// The home dashboard's figures, computed from the products of the shop.

#include "server/DemoRouter.h"

namespace kivo::test::demo {

namespace {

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
    // The demo records no sales or expenses: the money of every period is 0.
    return jsonReply(200, QJsonObject{{"sales_total", 0},
                                      {"cash_total", 0},
                                      {"cash_received_total", 0},
                                      {"collections_total", 0},
                                      {"expense_total", 0},
                                      {"cost_of_goods", 0},
                                      {"gross_profit", 0},
                                      {"net_profit", 0},
                                      {"outstanding_customer_debt", 0},
                                      {"pending_approvals", 0},
                                      {"product_count", static_cast<int>(products.size())},
                                      {"inventory_cost_value", inventory},
                                      {"low_rezor_count", low.size()},
                                      {"low_rezor_items", low}});
}

} // namespace

void addDashboardArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/reports/dashboard"), dashboard);
}

} // namespace kivo::test::demo
