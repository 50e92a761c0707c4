#include "sync/MySalesData.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/JsonFields.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/PendingRead.h"
#include "core/Periods.h"
#include "core/SyncRefusal.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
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
const QString kPendingMark = QStringLiteral("pending_offline");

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

// Calls `f` with each record of a list as asRows reads it, without making
// the list of records.
template<typename F>
void forEachRow(const QJsonValue &value, F &&f)
{
    if (!value.isArray()) {
        for (const QJsonObject &row : asRows(value))
            f(row);
        return;
    }
    const QJsonArray rows = value.toArray();
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            f(row.toObject());
        else
            f(QJsonObject{{QStringLiteral("value"), row}});
    }
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A sale's receipt number and items read from the database: its local sale,
// the payloads of its operations and, when they need it, its local document
// ("doc_" + sale id). A document that cannot be read counts as none. The
// lookups share one read transaction (each alone would begin and end its
// own): the rows on screen are read while the list paints.
OfflineSaleDetails readOfflineSaleDetails(AppDatabase &db, const QString &business, const QString &saleId,
                                          const QStringList &operations)
{
    return db.transaction([&] {
        OfflineSaleDetails details;
        const Condition ofBusiness = Condition::equals(QStringLiteral("business_id"), business);
        for (const QVariantList &row : db.localSales.selectColumns(
                 {QStringLiteral("receipt_number")}, Condition::equals(QStringLiteral("id"), saleId) && ofBusiness))
            details.receiptNumber = textOf(row.value(0));
        QStringList payloads;
        for (const QString &operation : operations) {
            for (const QVariantList &row : db.syncQueue.selectColumns(
                     {QStringLiteral("payload_json")}, Condition::equals(QStringLiteral("operation_id"), operation)))
                payloads.append(textOf(row.value(0)));
        }
        details.items = offlineSaleItems(payloads, [&db, &ofBusiness, &saleId] {
            const QString id = QStringLiteral("doc_") + saleId;
            const std::vector<QVariantList> rows = db.localRecords.selectColumns(
                {QStringLiteral("payload_json")}, Condition::equals(QStringLiteral("id"), id) && ofBusiness);
            if (rows.empty())
                return QJsonObject();
            bool ok = false;
            QJsonObject document = jsonObjectFromText(textOf(rows.front().value(0)), &ok);
            if (!ok)
                qCWarning(lcSync) << "the stored document of an offline sale could not be read:" << id;
            return document;
        });
        return details;
    });
}

// A decoded report parted into the report and its recent sales.
MySalesReport partedReport(QJsonObject report)
{
    MySalesReport parted;
    parted.sales = JsonRows(asRows(report.take(kRecentSales)));
    parted.report = std::move(report);
    return parted;
}

// Keeps the server's answer of a read as the client keeps it (a report
// read in place is a JSON object: its bytes). A failed write is only logged.
void keepAnswer(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query,
                const QByteArray &raw, bool readInPlace, const QJsonValue &decoded)
{
    try {
        const QString key = offlineApiCacheKey(scope.userId, scope.businessId, buildRequestUrl(scope.baseUrl, path, query));
        if (readInPlace)
            storeOfflineApiCacheBytes(state.prefs(), key, raw);
        else
            storeOfflineApiAnswer(state.prefs(), key, raw, decoded);
    } catch (...) {
        qCWarning(lcSync, "answer of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

// The report of the first try's answer, asked as bytes: the server's answer
// (kept on the way), or the kept copy's bytes the client answered with when
// the server could not be reached; each decoded as the client decodes it,
// the recent sales read in place where they can be. None when it is not an
// object.
std::optional<MySalesReport> reportOfAnswer(AppState &state, const SessionScope &scope, const QString &path,
                                            const QueryParams &query, const ApiResponse &answer)
{
    const bool kept = answer.servedFromOfflineCache();
    const QByteArray contentType = kept ? QByteArray() : answer.header("Content-Type").toLower();
    // An answer labelled as text is not read as JSON; one with labelled
    // values ("display") is decoded whole, to keep their order.
    const bool saysText = !contentType.isEmpty() && !contentType.contains("json")
                          && (contentType.startsWith("text/") || contentType.contains("html") || contentType.contains("xml"));
    std::optional<MySalesReport> read;
    if (!saysText && !answer.raw.contains(QByteArrayView("\"display\"")))
        read = mySalesReportInPlace(answer.raw);
    const bool readInPlace = read.has_value();
    QJsonValue decoded;
    if (!read) {
        if (kept) {
            bool ok = false;
            decoded = jsonValueFromUtf8(answer.raw, &ok);
        } else {
            decoded = decodeResponseBody(answer.raw, contentType);
        }
        if (decoded.isObject())
            read = partedReport(decoded.toObject());
    }
    if (!kept)
        keepAnswer(state, scope, path, query, answer.raw, readInPlace, decoded);
    return read;
}

// How long a server that does not answer is given while the device keeps a
// copy of the same request: then the copy shows, and the answer, when it
// comes, is kept for the next read.
constexpr qint64 kKeptReportPatienceMs = 1'500;

// The server's answer to the request, read as reportOfAnswer reads it.
QCoro::Task<std::optional<MySalesReport>> answeredReport(AppState &state, SessionScope scope, QString path, QueryParams query)
{
    RequestOptions options;
    options.rawBytes = true;
    const ApiResponse answer = co_await state.api().get(path, query, std::move(options));
    co_return reportOfAnswer(state, scope, path, query, answer);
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

std::optional<MySalesReport> mySalesReportInPlace(const QByteArray &json)
{
    // The report is checked and its sales found in one pass over the bytes;
    // the rest of the report, with an empty list in their place, is decoded.
    std::optional<JsonRows::MemberRows> sales = JsonRows::fromJsonMember(json, QLatin1StringView("recent_sales"));
    if (!sales)
        return std::nullopt;
    QByteArray rest;
    rest.reserve(json.size() - (sales->end - sales->begin) + 2);
    rest.append(QByteArrayView(json).first(sales->begin)).append("[]").append(QByteArrayView(json).sliced(sales->end));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rest, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    MySalesReport read;
    read.report = document.object();
    read.report.remove(kRecentSales);
    read.sales = std::move(sales->rows);
    return read;
}

QJsonObject filterMySalesReport(const QJsonObject &monthReport, const PeriodBounds &bounds, const LocalDateRange &days)
{
    // A report of thousands of sales: each row's fields are read in place
    // (where they stood in the row before), and when every row is kept the
    // report's own list is kept as it is.
    static const JsonFieldNames saleFields{"total", "item_count", "items", "created_at"};
    static const JsonFieldNames lineFields{"quantity"};
    JsonFieldReader sale(saleFields);
    JsonFieldReader line(lineFields);
    const QJsonValue recent = monthReport.value(kRecentSales);
    QJsonArray kept;
    bool keptAll = recent.isArray();
    qsizetype leading = 0; // rows kept while no row was left out
    double total = 0;
    double items = 0;
    forEachRow(recent, [&](const QJsonObject &row) {
        sale.read(row);
        if (!instantTextInPeriod(valueText(sale.field(3)), bounds)) {
            if (keptAll) {
                const QJsonArray rows = recent.toArray();
                for (qsizetype i = 0; i < leading; ++i)
                    kept.append(rows.at(i));
                keptAll = false;
            }
            return;
        }
        if (keptAll)
            ++leading;
        else
            kept.append(row);
        total += decimalFigure(sale.field(0).value());
        if (const std::optional<double> count = strictFigure(sale.field(1).value())) {
            items += *count;
            return;
        }
        forEachRow(sale.field(2).value(), [&](const QJsonObject &item) {
            line.read(item);
            items += decimalFigure(line.field(0).value());
        });
    });
    if (keptAll)
        kept = recent.toArray();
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

QList<QJsonObject> offlineSaleItems(const QStringList &payloads, const std::function<QJsonObject()> &document)
{
    std::optional<QJsonObject> kept;
    const auto documentRead = [&]() -> const QJsonObject & {
        if (!kept)
            kept = document ? document() : QJsonObject();
        return *kept;
    };
    for (auto payload = payloads.crbegin(); payload != payloads.crend(); ++payload) {
        bool ok = false;
        const QJsonObject read = jsonObjectFromText(*payload, &ok);
        if (!ok) {
            qCDebug(lcSync) << "a queued sale's payload could not be read; its items are left out";
            continue;
        }
        const QList<QJsonObject> lines = asRows(read.value(QStringLiteral("items")));
        if (lines.isEmpty())
            continue;
        std::optional<QHash<QString, QString>> names;
        QList<QJsonObject> items;
        for (const QJsonObject &item : lines) {
            QString name = jsonText(item, kProductName);
            if (name.isEmpty()) {
                if (!names)
                    names = documentNames(documentRead());
                name = names->value(valueText(item.value(QStringLiteral("product_id"))), kProduct);
            }
            items.append(saleItem(name, decimalFigure(item.value(kQuantity))));
        }
        return items;
    }
    QList<QJsonObject> items;
    for (const QJsonObject &item : asRows(documentRead().value(QStringLiteral("items")))) {
        const QString description = jsonText(item, kDescription);
        items.append(saleItem(description.isEmpty() ? jsonText(item, kProductName) : description, item.value(kQuantity)));
    }
    return items;
}

MySalesPendingSales::MySalesPendingSales(std::vector<MySalesLocalSale> listed, OfflineSaleDetailsReader reader)
    : m_sales(std::move(listed)), m_reader(std::move(reader))
{
    m_index.reserve(qsizetype(m_sales.size()));
    for (qsizetype i = 0; i < qsizetype(m_sales.size()); ++i)
        m_index.insert(m_sales[size_t(i)].id, i);
}

QList<QJsonObject> MySalesPendingSales::listRows(qsizetype most) const
{
    // Each row is a copy of one made once with its id set: a fraction of
    // the cost of making each anew, for thousands of rows.
    const QJsonObject light{{QStringLiteral("id"), QString()}, {kPendingMark, true}};
    const qsizetype count = most < 0 ? qsizetype(m_sales.size()) : std::min(most, qsizetype(m_sales.size()));
    QList<QJsonObject> rows;
    rows.reserve(count);
    for (const MySalesLocalSale &sale : m_sales) {
        if (rows.size() == count)
            break;
        QJsonObject row = light;
        row.insert(QLatin1StringView("id"), sale.id);
        if (!sale.refusal.isEmpty())
            row.insert(kSyncRefusedField, sale.refusal);
        rows.append(std::move(row));
    }
    return rows;
}

QJsonObject MySalesPendingSales::shown(const QJsonObject &row) const
{
    if (!row.value(kPendingMark).toBool())
        return row;
    const QString id = valueText(row.value(QStringLiteral("id")));
    const auto found = m_index.constFind(id);
    if (found == m_index.constEnd())
        return row;
    auto kept = m_shown.constFind(id);
    if (kept == m_shown.constEnd())
        kept = m_shown.insert(id, fullRow(m_sales[size_t(*found)]));
    return *kept;
}

QJsonObject MySalesPendingSales::fullRow(const MySalesLocalSale &sale) const
{
    const OfflineSaleDetails details = m_reader ? m_reader(sale.id, sale.operations) : OfflineSaleDetails();
    const QList<QJsonObject> &items = details.items;
    double count = 0;
    for (const QJsonObject &item : items)
        count += decimalFigure(item.value(kQuantity));
    QJsonObject row{{QStringLiteral("id"), sale.id},
                    {QStringLiteral("receipt_number"), details.receiptNumber},
                    {QStringLiteral("total"), sale.total},
                    {QStringLiteral("created_at"), toIsoUtc(sale.createdAt)},
                    {kPendingMark, true},
                    {QStringLiteral("recorded_by"), QStringLiteral("This device")},
                    {QStringLiteral("payment_method"), QStringLiteral("offline")},
                    {QStringLiteral("item_count"), count},
                    {QStringLiteral("items"), jsonArrayOf(items)}};
    if (!sale.refusal.isEmpty())
        row.insert(kSyncRefusedField, sale.refusal);
    return row;
}

MySalesPendingSales pendingSalesOf(MySalesLocalData local, const PeriodBounds &bounds, OfflineSaleDetailsReader reader)
{
    std::vector<MySalesLocalSale> listed;
    listed.reserve(local.sales.size());
    for (MySalesLocalSale &sale : local.sales) {
        if ((sale.waiting || !sale.refusal.isEmpty()) && bounds.contains(sale.createdAt))
            listed.push_back(std::move(sale));
    }
    return MySalesPendingSales(std::move(listed), std::move(reader));
}

QJsonObject withPendingFigures(const QJsonObject &report, const MySalesPendingSales &pending)
{
    if (pending.isEmpty())
        return report;
    double addedTotal = 0;
    int added = 0;
    for (const MySalesLocalSale &sale : pending.sales()) {
        // A refused sale is shown, never counted: the books never took it.
        if (sale.refusal.isEmpty()) {
            addedTotal += sale.total;
            ++added;
        }
    }
    QJsonObject joined = report;
    QJsonObject summary = report.value(kSummary).toObject();
    summary.insert(kSalesTotal, decimalFigure(summary.value(kSalesTotal)) + addedTotal);
    summary.insert(kSalesCount, wholeCount(summary.value(kSalesCount)) + added);
    joined.insert(kSummary, summary);
    return joined;
}

std::optional<MySalesLocalData> readMySalesLocalData(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return std::nullopt;
    // One read of the sales joined with the queue, without the payloads: a
    // sale's items are read by its operations when its row is shown. The
    // sale's instant is kept in UTC: a local time would consult the zone for
    // every sale when it is read and again when it is checked against the
    // period.
    return MySalesLocalData{state.database().queuedSalesFor(session->businessId)};
}

OfflineSaleDetailsReader sessionOfflineSaleDetailsReader(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return {};
    return [&state, business = session->businessId](const QString &saleId, const QStringList &operations) {
        try {
            return readOfflineSaleDetails(state.database(), business, saleId, operations);
        } catch (const std::exception &error) {
            qCWarning(lcSync) << "an offline sale's receipt and items could not be read:" << saleId << error.what();
            return OfflineSaleDetails();
        }
    };
}

QCoro::Task<MySalesReport> loadMySalesReport(AppState &state, ListPeriod period, QString staffId)
{
    const Clock &clock = state.clock();
    const QueryParams query = mySalesQuery(clock, period, staffId);
    const QString path = kMySalesPath;
    std::optional<MySalesReport> read;
    const std::optional<QJsonValue> kept = readOfflineApiCache(state, path, query);
    auto answered = startPendingRead(answeredReport(state, currentScope(state), path, query));
    if (co_await awaitPendingRead(state.clock(), answered, kept ? kKeptReportPatienceMs : 0)) {
        try {
            if (answered->failure())
                std::rethrow_exception(answered->failure());
            read = *answered->value();
            if (!read)
                qCInfo(lcSync) << "the my-sales answer is not an object; trying again";
        } catch (const std::exception &error) {
            // Any failure of the first try starts the fall-backs below.
            qCDebug(lcSync) << "my-sales report failed, trying again:" << error.what();
        }
    } else if (kept && kept->isObject()) {
        // No answer yet: the copy the device kept of this request.
        read = partedReport(kept->toObject());
    }
    const LocalDateRange days = periodLocalDateRange(clock, period.key, period.customStartTime(), period.customEndTime());
    if (!read) {
        const std::optional<QJsonObject> again = co_await loadOfflineJson(state, path, query);
        if (again) {
            read = partedReport(*again);
        } else {
            ListPeriod month;
            month.key = QStringLiteral("month");
            const QueryParams monthQuery = mySalesQuery(clock, month, QString());
            const std::optional<QJsonObject> monthReport = co_await loadOfflineJson(state, path, monthQuery);
            read = partedReport(monthReport ? filterMySalesReport(*monthReport, period.bounds(clock), days)
                                            : mySalesZeroReport(days));
        }
    }
    std::optional<MySalesLocalData> local = readMySalesLocalData(state);
    if (!local)
        co_return std::move(*read);
    read->pending = pendingSalesOf(std::move(*local), period.bounds(clock), sessionOfflineSaleDetailsReader(state));
    read->report = withPendingFigures(read->report, read->pending);
    co_return std::move(*read);
}

} // namespace kivo
