/*
 * Turns the loosely typed JSON of a sales report into texts and tiles the page can show as they
 * are. The view flags and the summary decide the headings and which blocks appear, while list rows
 * become RecordTiles one at a time through shared money, date and name helpers. The functions keep
 * nothing between calls; those that make words or money take the language and currency from the
 * app state. A missing quantity reads "-" and a missing payment or table count reads "0", so a
 * partial report still gives complete sentences.
 */
#include "features/reports/MySalesRules.h"
#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/PeriodRows.h"
#include "core/TextLookup.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"

#include <QLocale>

#include <cmath>

namespace kivo {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QString t(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

QJsonObject summaryOf(const QJsonObject &report)
{
    // toObject() gives an empty object when the summary is missing or is not an object, so figures
    // read from it take their defaults instead of failing.
    return report.value(QStringLiteral("summary")).toObject();
}

// A count as given, 0 when absent, null or not a number.
QString countText(const QJsonValue &value)
{
    return figureTextOr(value, QStringLiteral("0"));
}

// A whole number, 0 when absent, fractional or not a number.
qint64 wholeNumber(const QJsonValue &value)
{
    const std::optional<double> n = valueNumberStrict(value);
    // The floor test runs before the cast, which would otherwise cut 2.5 down to 2: here 3.0 gives
    // 3 and 2.5 gives 0.
    if (!n || !isBusinessFigure(*n) || std::floor(*n) != *n)
        return 0;
    return static_cast<qint64>(*n);
}

// A name the application stored in English ("You") in the user's language.
QString storedName(const AppState &state, const QString &name)
{
    return shownStoredText(const_cast<AppState &>(state).languageProvider().state(), name);
}

// "Label • attendant" in the overview.
QString withAttendant(const AppState &state, const QJsonObject &row, const QString &title, bool overview, const char *field)
{
    // The field is a parameter because sales name the person in "recorded_by", orders and payments
    // in "attendant_name".
    return overview ? title + QStringLiteral(" • ") + storedName(state, jsonText(row, QLatin1String(field))) : title;
}

} // namespace

MySalesView mySalesView(const QJsonObject &report)
{
    // Overview is tested first, so a report with both flags set counts as an overview. The
    // comparison accepts only a JSON boolean: 1 or "true" leaves the flag off.
    if (report.value(QStringLiteral("is_business_overview")) == QJsonValue(true))
        return MySalesView::Overview;
    if (report.value(QStringLiteral("is_counter_view")) == QJsonValue(true))
        return MySalesView::Counter;
    return MySalesView::Own;
}

bool isCounterView(const QJsonObject &report)
{
    // Reads its flag alone, unlike mySalesView(): with both flags true, this and isOverview() both
    // hold, and the order in which a caller asks them decides the result.
    return report.value(QStringLiteral("is_counter_view")) == QJsonValue(true);
}

bool isOverview(const QJsonObject &report)
{
    return report.value(QStringLiteral("is_business_overview")) == QJsonValue(true);
}

bool showsCollections(const QJsonObject &report)
{
    const QJsonObject summary = summaryOf(report);
    // One sign of collected money or table service is enough: with nothing received and no
    // payments, a table_orders_count of 1 still shows the block. A count of 0.5 does not pass, as
    // wholeNumber() makes it 0.
    return isCounterView(report) || decimalFigure(summary.value(QStringLiteral("amount_received"))) > 0
        || !asRows(report.value(QStringLiteral("payments_received"))).isEmpty()
        || wholeNumber(summary.value(QStringLiteral("table_orders_count"))) >= 1
        || !asRows(report.value(QStringLiteral("service_orders"))).isEmpty();
}

bool showsTables(const QJsonObject &report)
{
    const QJsonObject summary = summaryOf(report);
    // The counts are tried before the lists and the first hit decides, so table_given_items of 2
    // is enough without any order rows. Both the heading and the page's tables block ask this
    // function, which keeps the two in step.
    for (const char *count : {"table_orders_count", "table_completed_count", "table_given_items"}) {
        if (decimalFigure(summary.value(QLatin1String(count))) > 0)
            return true;
    }
    for (const char *list : {"service_orders", "service_orders_paid", "service_orders_unpaid"}) {
        if (!asRows(report.value(QLatin1String(list))).isEmpty())
            return true;
    }
    return false;
}

QString collectionsHeading(const AppState &state, const QJsonObject &report)
{
    // Asked first, so a counter keeps its own heading even when its report also holds table
    // orders.
    if (isCounterView(report))
        return t(state, "amount_you_received");
    return showsTables(report) ? t(state, "amount_received_tables") : t(state, "amount_received");
}

QStringList receivedByMethodLines(const AppState &state, const QJsonObject &report)
{
    const QString language = screenLanguage(state);
    QStringList lines;
    // Lines follow the order of the report's rows. Without rows the list is empty, which the page
    // takes as the sign to hide the label.
    for (const QJsonObject &row : asRows(report.value(QStringLiteral("received_by_method"))))
        lines << paymentMethodText(language, jsonText(row, QStringLiteral("method"))) + QStringLiteral(": ")
                     + mySalesMoney(state, row.value(QStringLiteral("total")));
    return lines;
}

QString mySalesMoney(const AppState &state, const QJsonValue &value)
{
    // Callers can pass a field straight from a row; teamTile() passes a computed double, which
    // converts to a QJsonValue on the way in.
    return formatMoney(state.currencyProvider.code(), decimalFigure(value));
}

QString mySalesDateText(const QJsonValue &value, const QString &language)
{
    const QDateTime when = parseIsoDateTime(valueText(value));
    if (!when.isValid())
        return QString();
    // The time moves to the device's zone before it is formatted: 21:30 UTC reads 00:30 of the
    // next day on a device at UTC+3.
    return dateText(language, when.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

MySalesHeadline mySalesHeadline(const AppState &state, const QJsonObject &report)
{
    const QJsonObject summary = summaryOf(report);
    const bool counter = isCounterView(report);
    MySalesHeadline h;
    h.icon = counter ? QStringLiteral("payments") : QStringLiteral("query_stats");
    h.title = counter ? t(state, "counter_collections")
                      : (isOverview(report) ? t(state, "business_sales_performance") : t(state, "my_sales_performance"));
    h.line = t(state, "my_sales_period_line",
               {{"seller", storedName(state, jsonText(report, QStringLiteral("seller_name")))},
                {"start", jsonText(report, QStringLiteral("start_date"))},
                {"end", jsonText(report, QStringLiteral("end_date"))}});
    const double received = decimalFigure(summary.value(QStringLiteral("amount_received")));
    // A counter, or a report with money received, leads with amount_received; otherwise
    // sales_total leads. With 5,000 received and sales of 12,000 the large figure is 5,000; with
    // nothing received it is 12,000. A counter that received nothing still leads with its 0.
    if (counter || received > 0) {
        h.figure = mySalesMoney(state, summary.value(QStringLiteral("amount_received")));
        h.caption = trCount(state, QStringLiteral("amount_received_payments_count"),
                            countText(summary.value(QStringLiteral("payments_received_count"))));
    } else {
        h.figure = mySalesMoney(state, summary.value(QStringLiteral("sales_total")));
        h.caption = trCount(state, QStringLiteral("completed_sales_count"), countText(summary.value(QStringLiteral("sales_count"))));
    }
    // Both amounts must be above 0. When nothing was received, the sales total is already the
    // large figure of an own or overview report, and this note would say it twice.
    if (received > 0 && decimalFigure(summary.value(QStringLiteral("sales_total"))) > 0)
        h.posSales = t(state, "pos_sales_amount", {{"amount", mySalesMoney(state, summary.value(QStringLiteral("sales_total")))}});
    return h;
}

QString recentSalesHeading(const AppState &state, const QJsonObject &report)
{
    if (isOverview(report))
        return t(state, "recent_business_sales");
    return isCounterView(report) ? t(state, "recent_pos_sales_if_any") : t(state, "recent_pos_sales");
}

QString saleItemName(const AppState &state, const QJsonObject &item)
{
    for (const char *field : {"product_name", "description"}) {
        const QString name = jsonText(item, QLatin1String(field));
        if (!name.isEmpty())
            return name;
    }
    return t(state, "sale_item");
}

QString saleItemsText(const AppState &state, const QJsonObject &sale)
{
    const QList<QJsonObject> items = asRows(sale.value(QStringLiteral("items")));
    if (items.isEmpty()) {
        return trCount(state, QStringLiteral("sale_items_count"),
                       figureTextOr(sale.value(QStringLiteral("item_count")), QStringLiteral("-")));
    }
    QStringList parts;
    for (const QJsonObject &item : items)
        parts << figureTextOr(item.value(QStringLiteral("quantity")), QStringLiteral("-")) + QStringLiteral(" × ")
                     + saleItemName(state, item);
    return parts.join(QStringLiteral(", "));
}

QString removeSaleText(const AppState &state, const QJsonObject &sale)
{
    QString receipt = jsonText(sale, QStringLiteral("receipt_number"));
    // A receipt number made of spaces counts as missing; the sale's id then names it, so the
    // question still points at one sale.
    if (receipt.trimmed().isEmpty())
        receipt = valueText(sale.value(QStringLiteral("id")));
    const QString named = t(state, "remove_sale_named",
                            {{"sale", receipt},
                             {"items", saleItemsText(state, sale)},
                             {"amount", mySalesMoney(state, sale.value(QStringLiteral("total")))},
                             {"date", mySalesDateText(sale.value(QStringLiteral("created_at")), screenLanguage(state))}});
    return named + QStringLiteral("\n\n") + t(state, "remove_sale_stock_returned");
}

RecordTile saleTile(const AppState &state, const QJsonObject &sale, bool overview)
{
    RecordTile tile;
    const bool pending = waitsToSync(sale);
    tile.iconName = pending ? QStringLiteral("cloud_upload") : QStringLiteral("receipt_long");
    tile.title = withAttendant(state, sale, jsonText(sale, QStringLiteral("receipt_number")), overview, "recorded_by");
    tile.subtitle = saleItemsText(state, sale);
    tile.addLine(mySalesDateText(sale.value(QStringLiteral("created_at")), screenLanguage(state)));
    tile.trailing = mySalesMoney(state, sale.value(QStringLiteral("total")));
    tile.pending = pending;
    // Only a sale that is not waiting to sync gets the delete button. MySalesScreen::voidSale()
    // makes the same waitsToSync() test again before it asks the user.
    if (!pending) {
        tile.button.iconName = QStringLiteral("delete");
        tile.button.look = TileButton::Look::Outlined;
    }
    return tile;
}

RecordTile productTile(const AppState &state, const QJsonObject &row, bool overview)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("inventory_2");
    tile.title = jsonText(row, QStringLiteral("product_name"));
    const QString quantity = figureTextOr(row.value(QStringLiteral("quantity")), QStringLiteral("-"));
    tile.subtitle = overview ? t(state, "seller_qty", {{"seller", storedName(state, jsonText(row, QStringLiteral("seller_name")))}, {"quantity", quantity}})
                             : t(state, "qty_value", {{"quantity", quantity}});
    tile.trailing = mySalesMoney(state, row.value(QStringLiteral("total")));
    return tile;
}

RecordTile teamTile(const AppState &state, const QJsonObject &row)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("person");
    tile.title = jsonText(row, QStringLiteral("name"));
    // The sales count opens the line even at 0; tables, money received and items join it only when
    // there are some.
    QString line = trCount(state, QStringLiteral("team_pos_sales"), countText(row.value(QStringLiteral("sales_count"))));
    const qint64 tables = wholeNumber(row.value(QStringLiteral("table_orders_count")));
    if (tables >= 1)
        line += kSeparator + trCount(state, QStringLiteral("team_table_orders"), tables);
    const double received = decimalFigure(row.value(QStringLiteral("amount_received")));
    if (received > 0)
        line += kSeparator + t(state, "team_received", {{"amount", mySalesMoney(state, received)}});
    if (decimalFigure(row.value(QStringLiteral("items_sold"))) > 0)
        line += kSeparator + trCount(state, QStringLiteral("sale_items_count"), figureTextOr(row.value(QStringLiteral("items_sold")), QStringLiteral("0")));
    tile.subtitle = line;
    // Sales and collections are added up: sales_total 12,000 and amount_received 3,000 show as
    // 15,000.
    tile.trailing = mySalesMoney(state, decimalFigure(row.value(QStringLiteral("sales_total"))) + received);
    return tile;
}

RecordTile orderTile(const AppState &state, const QJsonObject &row, bool overview, bool paid)
{
    RecordTile tile;
    tile.title = withAttendant(state, row, jsonText(row, QStringLiteral("label")), overview, "attendant_name");
    const bool completed = jsonBool(row, QStringLiteral("completed"));
    const QString done = completed ? kSeparator + t(state, "completed") : QString();
    const QString given = countText(row.value(QStringLiteral("given_count")));
    // The paid argument comes from the list the row stands in. The row's own payment_status is
    // read only in the other branch, to tell partly paid orders from those with nothing paid.
    if (paid) {
        tile.iconName = QStringLiteral("check_circle");
        tile.accent = theme::success;
        tile.subtitle = t(state, "paid_given", {{"given", given}}) + done;
        const QJsonValue updated = row.value(QStringLiteral("updated_at"));
        // Only an absent or null updated_at falls back to created_at; one that is present but
        // unreadable goes on to mySalesDateText() and gives an empty text.
        const bool hasUpdated = !(updated.isUndefined() || updated.isNull());
        tile.addLine(mySalesDateText(hasUpdated ? updated : row.value(QStringLiteral("created_at")), screenLanguage(state)));
    } else {
        // Any status other than exactly "partially_paid", a missing one included, reads as unpaid
        // in the danger colour.
        const bool partly = jsonText(row, QStringLiteral("payment_status")) == QLatin1String("partially_paid");
        tile.iconName = QStringLiteral("schedule");
        tile.accent = partly ? theme::accentAmber : theme::danger;
        tile.subtitle = (partly ? t(state, "partially_paid") : t(state, "unpaid")) + kSeparator
            + t(state, "order_balance", {{"amount", mySalesMoney(state, row.value(QStringLiteral("balance")))}}) + done;
        tile.addLine(t(state, "given_waiting",
                       {{"given", given}, {"waiting", countText(row.value(QStringLiteral("waiting_count")))}}));
    }
    tile.trailing = mySalesMoney(state, row.value(QStringLiteral("total_amount")));
    return tile;
}

RecordTile paymentTile(const AppState &state, const QJsonObject &row, bool overview)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("payments");
    tile.accent = theme::success;
    tile.title = withAttendant(state, row, jsonText(row, QStringLiteral("label")), overview, "attendant_name");
    const QString method = paymentMethodText(screenLanguage(state), jsonText(row, QStringLiteral("payment_method")));
    QString by = storedName(state, jsonText(row, QStringLiteral("recorded_by")));
    // Tested after storedName(), so the fallback covers whatever name ends up empty.
    if (by.isEmpty())
        by = t(state, "staff");
    tile.subtitle = t(state, "payment_by", {{"method", method}, {"name", by}});
    tile.addLine(mySalesDateText(row.value(QStringLiteral("created_at")), screenLanguage(state)));
    tile.trailing = mySalesMoney(state, row.value(QStringLiteral("amount")));
    tile.trailingColor = theme::success;
    return tile;
}

} // namespace kivo
