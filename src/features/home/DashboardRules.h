#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kivo {

// The plain rules of the home dashboard: no widgets, no state.

// The answer shown when neither the server nor the device's kept copy gives
// the dashboard figures: every figure 0 and no low-stock items.
QJsonObject dashboardZeroAnswer();

// Whether the answer holds both "cost_of_goods" and "net_profit" (not null).
bool dashboardHasProfitFields(const QJsonObject &answer);

// The answer with "cost_of_goods", "gross_profit" and "net_profit" set, for
// sales S ("sales_total") and expenses E ("expense_total"):
// - a non-empty performance summary gives the cost C = "cost_of_goods",
//   scaled by S / s when its "sales" s is above 0 and differs from S by more
//   than 0.01;
// - else an "owner_overview" with "lifetime_sales" L above 0 gives the
//   lifetime margin: C = (1 - "lifetime_gross_profit" / L) x S, kept within 0 and S;
// - else C is the answer's own cost (0 when absent).
// Gross profit is S - C, net profit S - C - E. An answer that already has
// both profit fields is returned unchanged.
QJsonObject completeDashboardProfit(const QJsonObject &answer, const QJsonObject &performanceSummary);

// The business value: the overview's "known_asset_value" when the answer has
// an "owner_overview"; else "inventory_cost_value" plus "money_to_collect"
// (or "outstanding_customer_debt" when that key is absent).
double dashboardBusinessValue(const QJsonObject &answer);

// The text key of the period's name on the Sell card: "today", "yesterday",
// "week", "month", "year", else "custom_period".
QString sellCardPeriodKey(const QString &period);

// Work-area cards: four per row from 820 px of width, else two.
int workAreaColumns(int width);
// The width of one card: (width - (columns - 1) x 10) / columns.
int workAreaCardWidth(int width, int columns);
inline constexpr int kWorkAreaGap = 10;
inline constexpr int kWorkAreaCardHeight = 142;

// Tables served but not paid: the amount and the rows, each read at the
// top level and else inside "owner_overview".
struct UnpaidTables {
    double amount = 0;
    QList<QJsonObject> rows;
    // Shown when the amount is above 0 or there is any row.
    bool shown() const { return amount > 0 || !rows.isEmpty(); }
};
UnpaidTables unpaidTablesOf(const QJsonObject &answer);
// The block's subtitle: what to decide when there are rows, else who decides.
QString unpaidTablesSubtitle(const UnpaidTables &tables);

// The open-debts section is shown only while "outstanding_customer_debt" is above 0.
bool debtsSectionShown(const QJsonObject &answer);
// The debts listed in the section: the first 12 of the list.
inline constexpr int kDashboardDebtRows = 12;
QList<QJsonObject> dashboardDebtRows(const QList<QJsonObject> &debts);

// The quantity typed into the add-stock dialog: a plain decimal number above
// 0; nothing for 0, a negative or empty text, letters or "1,000".
std::optional<double> addStockQuantity(const QString &text);

// The status card is the green "connected and synchronized" one only while
// the device is online and nothing of the business waits in the sync queue.
bool dashboardShowsSynced(bool online, int pendingOperations);

} // namespace kivo
