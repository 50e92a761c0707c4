#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kivo {

// The plain rules of the home dashboard: no widgets, no state.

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
// The unpaid tables and the products needing stock show this many rows and
// scroll beyond.
inline constexpr int kDashboardListRows = 5;
// The key of the block's subtitle: what to decide when there are rows, else who decides.
QString unpaidTablesSubtitleKey(const UnpaidTables &tables);

// The open-debts section is shown only while "outstanding_customer_debt" is above 0.
bool debtsSectionShown(const QJsonObject &answer);
// The debts listed in the section: the first 12 of the list.
inline constexpr int kDashboardDebtRows = 12;
QList<QJsonObject> dashboardDebtRows(const QList<QJsonObject> &debts);
// A debt's due date as the language writes a day ("15 Dec 2026", "15 déc. 2026");
// a text that is no date ("yyyy-MM-dd" or an ISO time) stays as sent.
QString dueDateText(const QString &language, const QString &sent);

// The status card is the green "connected and synchronized" one only while
// the device is online, the server answered its last call, and nothing of
// the user waits in the sync queue (in this business or another; a negative
// count is unknown).
bool dashboardShowsSynced(bool online, bool serverAnswers, int pendingOperations);

} // namespace kivo
