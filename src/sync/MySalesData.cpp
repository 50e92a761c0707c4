#include "sync/MySalesData.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/Periods.h"
#include "core/SyncRefusal.h"
#include "database/AppDatabase.h"
#include "database/DatabaseError.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"

#include <QJsonArray>

#include <cmath>

namespace kivo {

namespace {

const QString kSummary = QStringLiteral("summary");
const QString kRecentSales = QStringLiteral("recent_sales");
const QString kSalesTotal = QStringLiteral("sales_total");
const QString kSalesCount = QStringLiteral("sales_count");
const QString kProductName = QStringLiteral("product_name");
const QString kDescription = QStringLiteral("description");
const QString kQuantity = QStringLiteral("quantity");
const QString kProduct = QStringLiteral("Product");

// A figure that must be a number (or a text holding one); anything else is none.
std::optional<double> strictFigure(const QJsonValue &value)
{
    return valueNumberStrict(value);
}

// A count read as a whole number; absent, fractional or not a number counts 0.
qint64 wholeCount(const QJsonValue &value)
{
    const std::optional<double> n = strictFigure(value);
    if (!n || !std::isfinite(*n) || std::floor(*n) != *n)
        return 0;
    return static_cast<qint64>(*n);
}

QJsonObject saleItem(const QString &name, const QJsonValue &quantity)
{
    return QJsonObject{{kProductName, name}, {kQuantity, quantity}, {kDescription, name}};
}

// product id -> the description of that product's line in the document.
QHash<QString, QString> documentNames(const QJsonObject &document)
{
    QHash<QString, QString> names;
    for (const QJsonObject &item : asRows(document.value(QStringLiteral("items")))) {
        const QString id = valueText(item.value(QStringLiteral("product_id")));
        const QString name = jsonText(item, kDescription);
        if (!id.isEmpty() && !name.isEmpty() && !names.contains(id))
            names.insert(id, name);
    }
    return names;
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A kept document's payload; one that is not a JSON object is refused as the
// database refuses any unreadable payload.
QJsonObject storedDocument(const QString &payload, const QString &id)
{
    bool ok = false;
    QJsonObject document = jsonObjectFromText(payload, &ok);
    if (!ok)
        throw DatabaseError(DatabaseErrorKind::Decoding,
                            QStringLiteral("the stored payload of record %1 is not a JSON object").arg(id));
    return document;
}

} // namespace

QueryParams mySalesQuery(const Clock &clock, const ListPeriod &period, const QString &staffId)
{
    QueryParams query = periodQuery(clock, period.key, period.customStartTime(), period.customEndTime());
    if (!staffId.isEmpty())
        query.emplace_back(QStringLiteral("staff_user_id"), staffId);
    return query;
}

QJsonObject mySalesZeroReport(const LocalDateRange &days)
{
    QJsonObject summary;
    for (const char *key : {"sales_total", "sales_count", "items_sold", "average_sale", "table_orders_count",
                            "table_completed_count", "table_paid_count", "table_unpaid_count", "table_paid_total",
                            "table_unpaid_balance", "table_given_items", "amount_received", "payments_received_count"})
        summary.insert(QLatin1String(key), 0);
    QJsonObject report{{kSummary, summary},
                       {QStringLiteral("seller_name"), QStringLiteral("You")},
                       {QStringLiteral("is_business_overview"), false},
                       {QStringLiteral("is_counter_view"), false},
                       {QStringLiteral("offline"), true},
                       {QStringLiteral("start_date"), periodDateText(days.start)},
                       {QStringLiteral("end_date"), periodDateText(days.end)}};
    for (const char *key : {"recent_sales", "service_orders", "service_orders_paid", "service_orders_unpaid",
                            "payments_received", "received_by_method", "products_by_person", "staff_options",
                            "team_sales"})
        report.insert(QLatin1String(key), QJsonArray());
    return report;
}

QJsonObject filterMySalesReport(const QJsonObject &monthReport, const PeriodBounds &bounds, const LocalDateRange &days)
{
    QJsonArray kept;
    double total = 0;
    double items = 0;
    for (const QJsonObject &row : asRows(monthReport.value(kRecentSales))) {
        if (!rowInPeriod(row, bounds))
            continue;
        kept.append(row);
        total += decimalFigure(row.value(QStringLiteral("total")));
        if (const std::optional<double> count = strictFigure(row.value(QStringLiteral("item_count")))) {
            items += *count;
        } else {
            for (const QJsonObject &item : asRows(row.value(QStringLiteral("items"))))
                items += decimalFigure(item.value(kQuantity));
        }
    }
    QJsonObject report = monthReport;
    QJsonObject summary = monthReport.value(kSummary).toObject();
    const qsizetype count = kept.size();
    summary.insert(kSalesTotal, total);
    summary.insert(kSalesCount, count);
    summary.insert(QStringLiteral("items_sold"), items);
    summary.insert(QStringLiteral("average_sale"), count > 0 ? total / double(count) : 0.0);
    report.insert(kSummary, summary);
    report.insert(kRecentSales, kept);
    report.insert(QStringLiteral("start_date"), periodDateText(days.start));
    report.insert(QStringLiteral("end_date"), periodDateText(days.end));
    return report;
}

SaleItemsById offlineSaleItemsById(const MySalesLocalData &local)
{
    const QString prefix = QStringLiteral("doc_");
    QHash<QString, QJsonObject> documentsBySale;
    for (const QJsonObject &document : local.documents) {
        const QString id = jsonText(document, QStringLiteral("id"));
        if (id.startsWith(prefix) && !documentsBySale.contains(id.mid(prefix.size())))
            documentsBySale.insert(id.mid(prefix.size()), document);
    }

    SaleItemsById items;
    for (const MySalesQueuedSale &queued : local.queued) {
        bool ok = false;
        const QJsonObject payload = jsonObjectFromText(queued.payloadJson, &ok);
        if (!ok) {
            qCDebug(lcSync) << "a queued sale's payload could not be read; its items are left out:" << queued.entityId;
            continue;
        }
        const QHash<QString, QString> names = documentNames(documentsBySale.value(queued.entityId));
        QList<QJsonObject> list;
        for (const QJsonObject &item : asRows(payload.value(QStringLiteral("items")))) {
            QString name = jsonText(item, kProductName);
            if (name.isEmpty())
                name = names.value(valueText(item.value(QStringLiteral("product_id"))), kProduct);
            list.append(saleItem(name, decimalFigure(item.value(kQuantity))));
        }
        if (!list.isEmpty())
            items.insert(queued.entityId, list);
    }
    for (auto it = documentsBySale.cbegin(); it != documentsBySale.cend(); ++it) {
        if (items.contains(it.key()))
            continue; // the queued payload's items win
        QList<QJsonObject> list;
        for (const QJsonObject &item : asRows(it.value().value(QStringLiteral("items")))) {
            const QString description = jsonText(item, kDescription);
            const QString name = description.isEmpty() ? jsonText(item, kProductName) : description;
            list.append(QJsonObject{{kProductName, name}, {kQuantity, item.value(kQuantity)}, {kDescription, name}});
        }
        if (!list.isEmpty())
            items.insert(it.key(), list);
    }
    return items;
}

QJsonObject joinPendingSales(const QJsonObject &report, const MySalesLocalData &local, const SaleItemsById &items,
                             const PeriodBounds &bounds)
{
    if (local.sales.empty() && items.isEmpty())
        return report;
    QSet<QString> waiting;
    for (const MySalesQueuedSale &queued : local.queued) {
        if (queued.status == QLatin1String("pending"))
            waiting.insert(queued.entityId);
    }
    QJsonArray recent;
    double addedTotal = 0;
    int added = 0;
    for (const MySalesLocalSale &sale : local.sales) {
        const bool refused = !sale.refusal.isEmpty();
        if ((!waiting.contains(sale.id) && !refused) || !bounds.contains(sale.createdAt))
            continue;
        const QList<QJsonObject> saleItems = items.value(sale.id);
        double count = 0;
        for (const QJsonObject &item : saleItems)
            count += decimalFigure(item.value(kQuantity));
        QJsonObject row{{QStringLiteral("id"), sale.id},
                        {QStringLiteral("receipt_number"), sale.receiptNumber},
                        {QStringLiteral("total"), sale.total},
                        {QStringLiteral("created_at"), toIsoUtc(sale.createdAt)},
                        {QStringLiteral("pending_offline"), true},
                        {QStringLiteral("recorded_by"), QStringLiteral("This device")},
                        {QStringLiteral("payment_method"), QStringLiteral("offline")},
                        {QStringLiteral("item_count"), count},
                        {QStringLiteral("items"), jsonArrayOf(saleItems)}};
        if (refused)
            row.insert(kSyncRefusedField, sale.refusal);
        recent.append(row);
        // A refused sale is shown, never counted: the books never took it.
        if (!refused) {
            addedTotal += sale.total;
            ++added;
        }
    }
    if (recent.isEmpty())
        return report;
    for (const QJsonObject &row : asRows(report.value(kRecentSales)))
        recent.append(row);
    QJsonObject joined = report;
    QJsonObject summary = report.value(kSummary).toObject();
    summary.insert(kSalesTotal, decimalFigure(summary.value(kSalesTotal)) + addedTotal);
    summary.insert(kSalesCount, wholeCount(summary.value(kSalesCount)) + added);
    joined.insert(kSummary, summary);
    joined.insert(kRecentSales, recent);
    return joined;
}

std::optional<MySalesLocalData> readMySalesLocalData(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return std::nullopt;
    AppDatabase &db = state.database();
    const Condition ofBusiness = Condition::equals(QStringLiteral("business_id"), session->businessId);
    MySalesLocalData local;
    // The sale's instant is kept in UTC: a local time would consult the zone
    // for every sale when it is read, again when it is checked against the
    // period and again when written out.
    const std::vector<AppDatabase::LocalSaleRead> sales = db.localSalesFor(session->businessId);
    local.sales.reserve(sales.size());
    for (const AppDatabase::LocalSaleRead &sale : sales)
        local.sales.push_back(MySalesLocalSale{sale.id, sale.receiptNumber, sale.total, sale.createdAt, sale.refusal});
    const std::vector<QVariantList> queued = db.syncQueue.selectColumns(
        {QStringLiteral("entity_id"), QStringLiteral("status"), QStringLiteral("payload_json")},
        ofBusiness && Condition::equals(QStringLiteral("entity_type"), QStringLiteral("sale")));
    local.queued.reserve(queued.size());
    for (const QVariantList &row : queued)
        local.queued.push_back(MySalesQueuedSale{textOf(row.value(0)), textOf(row.value(1)), textOf(row.value(2))});
    const std::vector<QVariantList> documents = db.localRecords.selectColumns(
        {QStringLiteral("id"), QStringLiteral("payload_json")},
        ofBusiness && Condition::equals(QStringLiteral("kind"), QStringLiteral("document")),
        {OrderTerm::desc(QStringLiteral("created_at"))});
    local.documents.reserve(qsizetype(documents.size()));
    for (const QVariantList &row : documents)
        local.documents.append(storedDocument(textOf(row.value(1)), textOf(row.value(0))));
    return local;
}

SaleItemsById sessionOfflineSaleItems(AppState &state)
{
    const std::optional<MySalesLocalData> local = readMySalesLocalData(state);
    return local ? offlineSaleItemsById(*local) : SaleItemsById();
}

QCoro::Task<QJsonObject> loadMySalesReport(AppState &state, ListPeriod period, QString staffId)
{
    const Clock &clock = state.clock();
    const QueryParams query = mySalesQuery(clock, period, staffId);
    const QString path = kMySalesPath;
    std::optional<QJsonObject> report;
    try {
        const ApiResponse answer = co_await state.api().get(path, query);
        if (answer.data.isObject())
            report = answer.data.toObject();
        else
            qCInfo(lcSync) << "the my-sales answer is not an object; trying again";
    } catch (const std::exception &error) {
        // Any failure of the first try starts the fall-backs below.
        qCDebug(lcSync) << "my-sales report failed, trying again:" << error.what();
    }
    const LocalDateRange days = periodLocalDateRange(clock, period.key, period.customStartTime(), period.customEndTime());
    if (!report) {
        const std::optional<QJsonObject> again = co_await loadOfflineJson(state, path, query);
        if (again) {
            report = *again;
        } else {
            ListPeriod month;
            month.key = QStringLiteral("month");
            const QueryParams monthQuery = mySalesQuery(clock, month, QString());
            const std::optional<QJsonObject> monthReport = co_await loadOfflineJson(state, path, monthQuery);
            report = monthReport ? filterMySalesReport(*monthReport, period.bounds(clock), days) : mySalesZeroReport(days);
        }
    }
    const std::optional<MySalesLocalData> local = readMySalesLocalData(state);
    if (!local)
        co_return *report;
    co_return joinPendingSales(*report, *local, offlineSaleItemsById(*local), period.bounds(clock));
}

} // namespace kivo
