#pragma once

// The report of the My sales page: what was sold and collected in a period
// (the seller's own sales, a counter's collections, or the whole business),
// read from the server with its fall-backs, and joined with the sales this
// device made offline that the server does not have yet.

#include "core/PeriodRows.h"
#include "net/ApiTypes.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kivo {

class AppState;
class Clock;

// The query of the report: the period's query (period, utc_offset_minutes,
// and the dates of "custom" and "yesterday") and, when a team member is
// chosen, "staff_user_id".
QueryParams mySalesQuery(const Clock &clock, const ListPeriod &period, const QString &staffId);

// The report shown when neither the server nor a kept answer gives one: every
// figure 0, every list empty, seller "You", dated with the period's days.
QJsonObject mySalesZeroReport(const LocalDateRange &days);

// A month report cut down to the period: the recent sales made within its
// days (a sale without a readable "created_at" is dropped), the sales total,
// count, items sold and average of those sales, the period's dates; every
// other figure and list as the month report holds it.
QJsonObject filterMySalesReport(const QJsonObject &monthReport, const PeriodBounds &bounds, const LocalDateRange &days);

// ---- What the device holds of its offline sales

struct MySalesLocalSale {
    QString id;
    QString receiptNumber;
    double total = 0;
    QDateTime createdAt;
    // The server's words when it refused the sale's queued operation.
    QString refusal;
};

struct MySalesQueuedSale {
    QString entityId;
    QString status;
    QString payloadJson;
};

// The local data of the signed-in business that the report joins.
struct MySalesLocalData {
    std::vector<MySalesLocalSale> sales;   // newest first
    std::vector<MySalesQueuedSale> queued; // sync-queue rows of entity type "sale", in queue order
    QList<QJsonObject> documents;          // local records of kind "document"
};

// Sale id -> its items ({product_name, quantity, description}), never an
// empty list.
using SaleItemsById = QHash<QString, QList<QJsonObject>>;

// The items of the sales kept on the device. A queued sale's payload items
// come first: each is named by its "product_name", else by the description
// of the line of the sale's local document ("doc_" + sale id) that sells the
// same product, else "Product". The local documents give the items of sales
// with no queued items. A payload that cannot be read is skipped.
SaleItemsById offlineSaleItemsById(const MySalesLocalData &local);

// The report with the device's pending sales put first: the local sales whose
// queued "sale" operation still waits (status "pending") and that were made
// within the period, newest first, as rows marked "pending_offline"; their
// totals and number added to "sales_total" and "sales_count" ("items_sold"
// and "average_sale" stay). A local sale the server refused is listed among
// them with the refused mark ("sync_refused", the server's words) and adds
// nothing to the figures: the business's books never took it.
QJsonObject joinPendingSales(const QJsonObject &report, const MySalesLocalData &local, const SaleItemsById &items,
                             const PeriodBounds &bounds);

// The local data of the session's business; none when signed out.
std::optional<MySalesLocalData> readMySalesLocalData(AppState &state);

// The items of the session's offline sales (empty when signed out).
SaleItemsById sessionOfflineSaleItems(AppState &state);

// The report of the period, for the team member when one is chosen:
// 1. the server's answer (an object);
// 2. otherwise a second try of the same request, which gives the kept answer
//    of the same request when the server cannot be reached;
// 3. otherwise the kept month report cut down to the period;
// 4. otherwise the all-zero report;
// then the pending sales of the device joined in. Only a failure of the
// second try or of the month request that is not a connection failure
// reaches the caller.
QCoro::Task<QJsonObject> loadMySalesReport(AppState &state, ListPeriod period, QString staffId);

} // namespace kivo
