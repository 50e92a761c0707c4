#pragma once

// The shop's figures as every page of the demo server reads them: one set of
// kept sales (the seeded history, the point of sale's, the services sold and
// the payments taken on tables, voided ones left out), counted by the
// caller's local day, so that the dashboard, My sales and the reports of one
// business agree for every period.

#include "server/DemoRouter.h"

#include <QDate>
#include <QUrlQuery>

#include <map>
#include <utility>
#include <vector>

namespace kivo::test::demo {

// The seeded sales of the shop, kept apart from the ones the point of sale
// records so that the shop's list of sales starts empty.
inline const QString kSalesHistory = QStringLiteral("sales_history");

// The minutes the caller's clock is ahead of UTC ("utc_offset_minutes").
int offsetMinutesOf(const QUrlQuery &query);
// The days of the period the query names ("period", and "start_date" and
// "end_date" for a custom one), both ends included, for a calendar whose day
// is `today`; an unreadable custom period is today alone.
std::pair<QDate, QDate> periodDaysUpTo(const QUrlQuery &query, const QDate &today);
// The client's local days of the period the query names, both ends included.
std::pair<QDate, QDate> periodDays(const QUrlQuery &query);
// The caller's local day of an instant (invalid when the value is none).
QDate localDayOf(const QJsonValue &instant, int offsetMinutes);
// Whether a record's "created_at" falls on a day of the period.
bool madeWithin(const QJsonObject &record, const QDate &first, const QDate &last, int offsetMinutes);

// Every sale that counts: the seeded history, the recorded sales, the
// services sold (each as a sale of one line named by its "name") and the
// payments taken on tables, without the voided ones, in the order they were
// kept.
std::vector<QJsonObject> keptSales(DemoCall &call);
// The payments taken on tables (at the counter or by the owner), each as a
// sale of its share of the table's lines (a payment of half the bill sells
// half of each line) made by whoever took it, paid in full, with "tab_id",
// "label" and "attendant_name" of its table. Payments kept with no taker
// name the table's attendant.
std::vector<QJsonObject> tableTakings(DemoCall &call);
// Whether a kept sale is a payment taken on a table.
bool isTableTaking(const QJsonObject &sale);
// The business's products by id.
using ProductsById = std::map<QString, const QJsonObject *>;
ProductsById productsById(DemoCall &call);
// What a sale's goods cost: the cost it was recorded with, else its items at
// their products' cost price.
double costOfSale(const ProductsById &products, const QJsonObject &sale);

// The money of the shop over some local days.
struct ShopTakings {
    double sales = 0;      // totals of the kept sales
    int salesCount = 0;
    double cost = 0;       // their goods at cost
    double paidAtSale = 0; // what was paid when they were made
    double collections = 0; // customer debt paid in
    double expenses = 0;
    double purchases = 0;
    int purchaseCount = 0;
};
ShopTakings shopTakings(DemoCall &call, const QDate &first, const QDate &last, int offsetMinutes);

// The approval requests still waiting for the owner.
int waitingApprovals(DemoCall &call);

} // namespace kivo::test::demo
