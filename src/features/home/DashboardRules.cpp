#include "features/home/DashboardRules.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "sync/OfflineValues.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

double money(const QJsonObject &o, const char *key)
{
    return moneyValue(o.value(QLatin1String(key)));
}

// A table key read at the top level, else inside the owner overview.
QJsonValue tableValue(const QJsonObject &answer, const QString &key)
{
    const QJsonValue top = answer.value(key);
    if (!top.isUndefined())
        return top;
    return jsonMap(answer, QStringLiteral("owner_overview")).value(key);
}

QJsonObject withProfit(QJsonObject answer, double sales, double cost, double expenses)
{
    answer.insert(QStringLiteral("cost_of_goods"), cost);
    answer.insert(QStringLiteral("gross_profit"), sales - cost);
    answer.insert(QStringLiteral("net_profit"), sales - cost - expenses);
    return answer;
}

} // namespace

QJsonObject dashboardZeroAnswer()
{
    QJsonObject zero;
    for (const char *key : {"sales_total", "cash_total", "cash_received_total", "collections_total", "expense_total",
                            "outstanding_customer_debt", "low_rezor_count", "product_count", "inventory_cost_value"})
        zero.insert(QLatin1String(key), 0);
    zero.insert(QStringLiteral("low_rezor_items"), QJsonArray());
    return zero;
}

bool dashboardHasProfitFields(const QJsonObject &answer)
{
    const auto present = [&answer](const char *key) {
        const QJsonValue v = answer.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    return present("cost_of_goods") && present("net_profit");
}

QJsonObject completeDashboardProfit(const QJsonObject &answer, const QJsonObject &performanceSummary)
{
    if (dashboardHasProfitFields(answer))
        return answer;
    const double sales = money(answer, "sales_total");
    const double expenses = money(answer, "expense_total");
    if (!performanceSummary.isEmpty()) {
        const double summarySales = money(performanceSummary, "sales");
        double cost = money(performanceSummary, "cost_of_goods");
        if (summarySales > 0 && std::abs(sales - summarySales) > 0.01)
            cost = cost * sales / summarySales;
        return withProfit(answer, sales, cost, expenses);
    }
    const QJsonValue overviewValue = answer.value(QStringLiteral("owner_overview"));
    if (overviewValue.isObject()) {
        const QJsonObject overview = overviewValue.toObject();
        const double lifetimeSales = money(overview, "lifetime_sales");
        if (lifetimeSales > 0) {
            const double margin = money(overview, "lifetime_gross_profit") / lifetimeSales;
            const double cost = std::clamp((1 - margin) * sales, std::min(0.0, sales), std::max(0.0, sales));
            return withProfit(answer, sales, cost, expenses);
        }
    }
    return withProfit(answer, sales, money(answer, "cost_of_goods"), expenses);
}

double dashboardBusinessValue(const QJsonObject &answer)
{
    const QJsonValue overview = answer.value(QStringLiteral("owner_overview"));
    if (overview.isObject())
        return money(overview.toObject(), "known_asset_value");
    const double toCollect = answer.contains(QStringLiteral("money_to_collect")) ? money(answer, "money_to_collect")
                                                                                  : money(answer, "outstanding_customer_debt");
    return money(answer, "inventory_cost_value") + toCollect;
}

QString sellCardPeriodKey(const QString &period)
{
    if (period == QLatin1String("day"))
        return QStringLiteral("today");
    for (const char *key : {"yesterday", "week", "month", "year"}) {
        if (period == QLatin1String(key))
            return period;
    }
    return QStringLiteral("custom_period");
}

int workAreaColumns(int width)
{
    return width >= 820 ? 4 : 2;
}

int workAreaCardWidth(int width, int columns)
{
    if (columns < 1)
        return width;
    return std::max(0, (width - (columns - 1) * kWorkAreaGap) / columns);
}

UnpaidTables unpaidTablesOf(const QJsonObject &answer)
{
    UnpaidTables tables;
    tables.amount = moneyValue(tableValue(answer, QStringLiteral("outstanding_table_unpaid")));
    tables.rows = asRows(tableValue(answer, QStringLiteral("outstanding_table_unpaid_orders")));
    return tables;
}

QString unpaidTablesSubtitle(const UnpaidTables &tables)
{
    if (!tables.rows.isEmpty())
        return QStringLiteral("Decide below: take payment at Counter, or clear if the customer did not pay.");
    return QStringLiteral("Served but not paid. The owner decides these on the dashboard.");
}

bool debtsSectionShown(const QJsonObject &answer)
{
    return money(answer, "outstanding_customer_debt") > 0;
}

QList<QJsonObject> dashboardDebtRows(const QList<QJsonObject> &debts)
{
    return debts.mid(0, kDashboardDebtRows);
}

std::optional<double> addStockQuantity(const QString &text)
{
    bool ok = false;
    const double quantity = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(quantity) || quantity <= 0)
        return std::nullopt;
    return quantity;
}

bool dashboardShowsSynced(bool online, int pendingOperations)
{
    return online && pendingOperations == 0;
}

} // namespace kivo
