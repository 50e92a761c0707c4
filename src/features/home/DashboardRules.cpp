/*
 * Turns the dashboard's server answer, chosen period, card width and sync state into plain values
 * for the page to show. The functions keep nothing between calls, so they can be called in any
 * order. Amounts are read through moneyValue, and the unpaid-table values through a lookup that
 * tries two levels of the answer.
 */
#include "features/home/DashboardRules.h"

#include "core/DateText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/TextLookup.h"
#include "sync/OfflineValues.h"

#include <QDate>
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
    // Only an absent key falls through to the overview: a null at the top level is returned as it
    // is.
    if (!top.isUndefined())
        return top;
    return jsonMap(answer, QStringLiteral("owner_overview")).value(key);
}

} // namespace

double dashboardBusinessValue(const QJsonObject &answer)
{
    const QJsonValue overview = answer.value(QStringLiteral("owner_overview"));
    // An overview object decides alone: when it lacks known_asset_value, the sum below is still
    // not tried.
    if (overview.isObject())
        return money(overview.toObject(), "known_asset_value");
    // Presence decides, not the amount: a money_to_collect of 0 is used even when
    // outstanding_customer_debt is 50.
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
    // Width 375 with 2 columns gives (375 - 10) / 2 = 182, the odd pixel dropped; the floor of 0
    // covers widths smaller than the gaps.
    return std::max(0, (width - (columns - 1) * kWorkAreaGap) / columns);
}

UnpaidTables unpaidTablesOf(const QJsonObject &answer)
{
    UnpaidTables tables;
    tables.amount = moneyValue(tableValue(answer, QStringLiteral("outstanding_table_unpaid")));
    tables.rows = asRows(tableValue(answer, QStringLiteral("outstanding_table_unpaid_orders")));
    return tables;
}

QString unpaidTablesSubtitleKey(const UnpaidTables &tables)
{
    return tables.rows.isEmpty() ? QStringLiteral("unpaid_tables_owner_decides") : QStringLiteral("unpaid_tables_decide_below");
}

bool debtsSectionShown(const QJsonObject &answer)
{
    return money(answer, "outstanding_customer_debt") > 0;
}

QList<QJsonObject> dashboardDebtRows(const QList<QJsonObject> &debts)
{
    return debts.mid(0, kDashboardDebtRows);
}

bool dashboardShowsSynced(bool online, bool serverAnswers, int pendingOperations)
{
    return online && serverAnswers && pendingOperations == 0;
}

QString dueDateText(const QString &language, const QString &sent)
{
    // The first ten characters hold the day of an ISO time: "2026-12-15T08:30" is read as
    // 2026-12-15.
    const QString head = sent.trimmed().left(10);
    const QDate date = QDate::fromString(head, Qt::ISODate);
    if (!date.isValid())
        return sent;
    return dateText(language, date, QStringLiteral("d MMM yyyy"));
}

} // namespace kivo
