#pragma once

// What the My sales page shows of a report: which view the server answered,
// the headline texts and the tiles of its lists. Plain functions, so each
// rule is tested alone.

#include "ui/RecordList.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kivo {

class AppState;

// The three views the server's answer selects.
enum class MySalesView { Own, Counter, Overview };

// Overview when "is_business_overview" is true, else counter when
// "is_counter_view" is true, else the seller's own sales.
MySalesView mySalesView(const QJsonObject &report);
bool isCounterView(const QJsonObject &report);
bool isOverview(const QJsonObject &report);

// Whether the collections block shows: a counter, money received, payments,
// table orders or service orders.
bool showsCollections(const QJsonObject &report);

// Whether the report holds table orders: a count of table orders, completed
// orders or given items above 0, or a list of table orders. A shop without
// tables gets no tables block and no "(tables)" heading.
bool showsTables(const QJsonObject &report);

// The heading of the collections block: the counter's, the tables', or the
// plain "Amount received".
QString collectionsHeading(const AppState &state, const QJsonObject &report);

// One line per payment method: "Mobile Money: TZS 5,000" (the method's words,
// never its key).
QStringList receivedByMethodLines(const AppState &state, const QJsonObject &report);

// The money text of the page: the currency code and the amount ("TZS 1,500").
QString mySalesMoney(const AppState &state, const QJsonValue &value);

// A date-time field as "d MMM yyyy, HH:mm" in local time; empty when it is
// absent or unreadable.
QString mySalesDateText(const QJsonValue &value, const QString &language = QStringLiteral("en"));

// The headline card.
struct MySalesHeadline {
    QString icon;
    QString title;
    QString line;     // "<seller> • <start> to <end>"
    QString figure;   // the large figure
    QString caption;  // under it
    QString posSales; // "POS sales <money>", or empty
};
MySalesHeadline mySalesHeadline(const AppState &state, const QJsonObject &report);

// The heading over the recent sales of the view.
QString recentSalesHeading(const AppState &state, const QJsonObject &report);

// "2 × Sugar, 1 × Rice"; without items "<item_count> items" ("-" when absent).
QString saleItemsText(const AppState &state, const QJsonObject &sale);
// An item's name: product_name, else description, else "Item".
QString saleItemName(const AppState &state, const QJsonObject &item);

// The tiles of the page's lists.
RecordTile saleTile(const AppState &state, const QJsonObject &sale, bool overview);
// The text of "Remove this sale?": which sale (its receipt, items, total and
// time), then that its stock is returned.
QString removeSaleText(const AppState &state, const QJsonObject &sale);
RecordTile productTile(const AppState &state, const QJsonObject &row, bool overview);
RecordTile teamTile(const AppState &state, const QJsonObject &row);
RecordTile orderTile(const AppState &state, const QJsonObject &row, bool overview, bool paid);
RecordTile paymentTile(const AppState &state, const QJsonObject &row, bool overview);

} // namespace kivo
