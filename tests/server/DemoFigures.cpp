/*
 * Turns a business's stored records into sales, costs and totals for a period. A query is first
 * resolved to a pair of local days, and a record's instant is shifted by the caller's offset
 * before it is compared with them. keptSales brings the different kinds of sale into one list with
 * the same fields, which shopTakings filters by day and adds up with the help of costOfSale. The
 * sales are copies rebuilt on each call, while productsById hands out pointers into the store, so
 * a result belongs to the request that asked for it.
 */
#include "server/DemoFigures.h"

#include "server/DemoCollections.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>


namespace kivo::test::demo {

// A missing or unreadable offset reads as 0, so the days are then UTC days.
int offsetMinutesOf(const QUrlQuery &query) { return query.queryItemValue("utc_offset_minutes").toInt(); }

std::pair<QDate, QDate> periodDays(const QUrlQuery &query)
{
    // Shifting the UTC time and taking its date gives the caller's day: at 22:30 UTC an offset of
    // 180 minutes makes it 01:30 of the next day.
    return periodDaysUpTo(query, serverNowUtc().addSecs(qint64(offsetMinutesOf(query)) * 60).date());
}

std::pair<QDate, QDate> periodDaysUpTo(const QUrlQuery &query, const QDate &today)
{
    const QString period = query.queryItemValue("period");
    if (period == QLatin1String("custom")) {
        const QDate start = QDate::fromString(query.queryItemValue("start_date"), Qt::ISODate);
        const QDate end = QDate::fromString(query.queryItemValue("end_date"), Qt::ISODate);
        // Both dates must be readable. A start after the end is returned as it is, and madeWithin
        // then matches no record.
        if (start.isValid() && end.isValid())
            return {start, end};
        return {today, today};
    }
    // Weeks start on Monday, which Qt numbers 1: on a Wednesday (3) this goes back 1 - 3 = -2
    // days.
    if (period == QLatin1String("week"))
        return {today.addDays(1 - today.dayOfWeek()), today};
    if (period == QLatin1String("month"))
        return {QDate(today.year(), today.month(), 1), today};
    if (period == QLatin1String("year"))
        return {QDate(today.year(), 1, 1), today};
    // An absent or unknown period name ends here too, as today alone.
    return {today, today};
}

QDate localDayOf(const QJsonValue &instant, int offsetMinutes)
{
    const QDateTime at = QDateTime::fromString(textOf(instant), Qt::ISODate);
    if (!at.isValid())
        return {};
    // toUTC comes first because the text may carry an offset of its own.
    return at.toUTC().addSecs(qint64(offsetMinutes) * 60).date();
}

bool madeWithin(const QJsonObject &record, const QDate &first, const QDate &last, int offsetMinutes)
{
    const QDate day = localDayOf(record.value("created_at"), offsetMinutes);
    // A record without a readable "created_at" belongs to no period.
    return day.isValid() && day >= first && day <= last;
}

std::vector<QJsonObject> keptSales(DemoCall &call)
{
    std::vector<QJsonObject> sales;
    for (const QString &collection : {kSalesHistory, kSales}) {
        for (const QJsonObject &sale : call.records(collection)) {
            // A sale with no status at all counts as kept.
            if (textOf(sale.value("status")) != QLatin1String("voided"))
                sales.push_back(sale);
        }
    }
    // A service sold is a sale of one line: the service, at no goods cost.
    for (const QJsonObject &service : call.records(QStringLiteral("service_sales"))) {
        if (textOf(service.value("status")) == QLatin1String("voided"))
            continue;
        QJsonObject sale = service;
        // At least 1, so the division below cannot be by zero. A total of 5000 for a quantity of 2
        // gives a unit price of 2500.
        const double quantity = std::max(1.0, numberOf(service.value("quantity")));
        sale.insert("items", QJsonArray{QJsonObject{{"product_id", service.value("service_id")},
                                                    {"name", service.value("service_name")},
                                                    {"quantity", quantity},
                                                    {"unit_price", money(numberOf(service.value("total")) / quantity)}}});
        // The explicit 0 makes costOfSale stop at the recorded cost instead of looking the
        // service's id up among the products.
        sale.insert("cost_of_goods", 0);
        sales.push_back(sale);
    }
    for (QJsonObject &taking : tableTakings(call))
        sales.push_back(std::move(taking));
    return sales;
}

std::vector<QJsonObject> tableTakings(DemoCall &call)
{
    std::vector<QJsonObject> takings;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        QJsonArray lines;
        // The bill is the sum of the lines not cancelled; the payments are measured against it.
        double total = 0;
        for (const QJsonValue &value : tab.value("lines").toArray()) {
            const QJsonObject line = value.toObject();
            if (textOf(line.value("line_status")) == QLatin1String("cancelled"))
                continue;
            lines.append(line);
            total += numberOf(line.value("line_total"));
        }
        for (const QJsonValue &value : tab.value("payments").toArray()) {
            const QJsonObject payment = value.toObject();
            const double amount = numberOf(payment.value("amount"));
            if (!(amount > 0))
                continue;
            // A payment of 6000 on a bill of 24000 has a share of 0.25, so a line of 4 pieces
            // sells 1. With nothing billed the share is 0: the money counts, but no goods are
            // sold.
            const double share = total > 0 ? amount / total : 0;
            QJsonArray items;
            for (const QJsonValue &line : lines) {
                const QJsonObject sold = line.toObject();
                items.append(QJsonObject{{"product_id", sold.value("product_id")},
                                         {"name", sold.value("product_name")},
                                         {"quantity", numberOf(sold.value("quantity")) * share},
                                         {"unit_price", sold.value("unit_price")}});
            }
            QString takenBy = textOf(payment.value("received_by_user_id"));
            if (takenBy.isEmpty())
                takenBy = textOf(tab.value("attendant_user_id"));
            QString method = textOf(payment.value("payment_method"));
            if (method.isEmpty())
                method = QStringLiteral("cash");
            // No "cost_of_goods" is set, so costOfSale works the cost out from the items, whose
            // quantities already carry the share.
            takings.push_back(QJsonObject{{"id", payment.value("id")},
                                          {"tab_id", tab.value("id")},
                                          {"label", tab.value("label")},
                                          {"attendant_name", tab.value("attendant_name")},
                                          {"total", amount},
                                          {"amount_paid", amount},
                                          {"payment_method", method},
                                          {"recorded_by_user_id", takenBy},
                                          {"items", items},
                                          {"created_at", payment.value("created_at")}});
        }
    }
    return takings;
}

bool isTableTaking(const QJsonObject &sale) { return !textOf(sale.value("tab_id")).isEmpty(); }

ProductsById productsById(DemoCall &call)
{
    ProductsById byId;
    // The pointers lead into the store's own vector and hold until products are added or removed.
    // Of two products with the same id the first is kept.
    for (const QJsonObject &product : call.records(kProducts))
        byId.emplace(textOf(product.value("id")), &product);
    return byId;
}

double costOfSale(const ProductsById &products, const QJsonObject &sale)
{
    // Tests for the key, not its value: a recorded cost of 0 stands.
    if (sale.contains("cost_of_goods"))
        return numberOf(sale.value("cost_of_goods"));
    double cost = 0;
    for (const QJsonValue &value : sale.value("items").toArray()) {
        const QJsonObject item = value.toObject();
        const auto product = products.find(textOf(item.value("product_id")));
        // An item whose product is no longer known adds no cost.
        if (product != products.end())
            cost += numberOf(item.value("quantity")) * numberOf(product->second->value("cost_price"));
    }
    return money(cost);
}

ShopTakings shopTakings(DemoCall &call, const QDate &first, const QDate &last, int offsetMinutes)
{
    ShopTakings t;
    const ProductsById products = productsById(call);
    for (const QJsonObject &sale : keptSales(call)) {
        if (!madeWithin(sale, first, last, offsetMinutes))
            continue;
        t.sales += numberOf(sale.value("total"));
        t.salesCount += 1;
        t.cost += costOfSale(products, sale);
        // A sale that does not say what was paid counts as paid in full; a recorded 0, as for a
        // sale on credit, stays 0.
        t.paidAtSale += sale.contains("amount_paid") ? numberOf(sale.value("amount_paid")) : numberOf(sale.value("total"));
    }
    for (const QJsonObject &payment : call.records(kSalePayments)) {
        // The "debt_id" marks money paid on a debt; other payments in this collection are passed
        // over.
        if (payment.contains("debt_id") && madeWithin(payment, first, last, offsetMinutes))
            t.collections += numberOf(payment.value("amount"));
    }
    for (const QJsonObject &expense : call.records(QStringLiteral("expenses"))) {
        if (madeWithin(expense, first, last, offsetMinutes))
            t.expenses += numberOf(expense.value("amount"));
    }
    for (const QJsonObject &purchase : call.records(QStringLiteral("purchases"))) {
        if (madeWithin(purchase, first, last, offsetMinutes)) {
            t.purchases += numberOf(purchase.value("total"));
            t.purchaseCount += 1;
        }
    }
    t.sales = money(t.sales);
    t.cost = money(t.cost);
    return t;
}

int waitingApprovals(DemoCall &call)
{
    int waiting = 0;
    for (const QJsonObject &request : call.records(kApprovals)) {
        const QString status = textOf(request.value("status"));
        // A request without a status counts as pending.
        waiting += status.isEmpty() || status == QLatin1String("pending") ? 1 : 0;
    }
    return waiting;
}

} // namespace kivo::test::demo
