#pragma once

// The report of the My sales page: what was sold and collected in a period
// (the seller's own sales, a counter's collections, or the whole business),
// read from the server with its fall-backs, and joined with the sales this
// device made offline that the server does not have yet.

#include "core/JsonRows.h"
#include "core/PeriodRows.h"
#include "core/QueuedSale.h"
#include "net/ApiTypes.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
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

// A sale made on this device that has operations in the sync queue.
using MySalesLocalSale = QueuedLocalSale;

// The local data of the signed-in business that the report joins: what the
// first paint needs and no payload.
struct MySalesLocalData {
    std::vector<MySalesLocalSale> sales; // newest first
};

// The items ({product_name, quantity, description}) of one sale made on this
// device. payloads: the sale's queued payloads in queue order; the last one
// that can be read and has items gives them, each named by its
// "product_name", else by the description of the line of the sale's local
// document that sells the same product, else "Product". Without such a
// payload the document's lines give them (description, else product_name). A
// payload that cannot be read is skipped. document is called only when a
// name is missing or no payload has items.
QList<QJsonObject> offlineSaleItems(const QStringList &payloads, const std::function<QJsonObject()> &document);

// What is read of a sale made on this device when its row is first shown.
struct OfflineSaleDetails {
    QString receiptNumber;
    QList<QJsonObject> items;
};
// Reads it (the sale's id, its queued operations in queue order).
using OfflineSaleDetailsReader = std::function<OfflineSaleDetails(const QString &saleId, const QStringList &operations)>;

// The sales of this device that a report lists: those whose queued "sale"
// operation still waits (status "pending") and those the server refused,
// made within the period, newest first. The list gets a light row per sale;
// the row the page shows (and the sale sheet opens) is made when first asked
// for, its items read then, and kept.
class MySalesPendingSales {
public:
    MySalesPendingSales() = default;
    MySalesPendingSales(std::vector<MySalesLocalSale> listed, OfflineSaleDetailsReader reader);

    const std::vector<MySalesLocalSale> &sales() const { return m_sales; }
    bool isEmpty() const { return m_sales.empty(); }
    // One row per sale for the list: its "id", "pending_offline" true and,
    // when refused, "sync_refused" (the server's words). With `most` at 0 or
    // more, the rows of the first `most` sales only.
    QList<QJsonObject> listRows(qsizetype most = -1) const;
    // A light row of these sales as shown: "receipt_number", "total",
    // "created_at", "recorded_by" "This device", "payment_method" "offline",
    // its "items" and their "item_count" added. Any other row as given.
    QJsonObject shown(const QJsonObject &row) const;

private:
    QJsonObject fullRow(const MySalesLocalSale &sale) const;

    std::vector<MySalesLocalSale> m_sales;
    QHash<QString, qsizetype> m_index;
    OfflineSaleDetailsReader m_reader;
    mutable QHash<QString, QJsonObject> m_shown;
};

// The sales of the local data that the report lists in the period (see
// MySalesPendingSales), their items read through reader when asked for.
MySalesPendingSales pendingSalesOf(MySalesLocalData local, const PeriodBounds &bounds,
                                   OfflineSaleDetailsReader reader);

// The report with the figures of the listed sales added: their totals and
// number to "sales_total" and "sales_count" ("items_sold" and
// "average_sale" stay). A refused sale adds nothing: the business's books
// never took it. Unchanged when no sale is listed.
QJsonObject withPendingFigures(const QJsonObject &report, const MySalesPendingSales &pending);

// The local data of the session's business; none when signed out.
std::optional<MySalesLocalData> readMySalesLocalData(AppState &state);

// Reads a sale's receipt number and items from the session business's
// local sales, queue and local documents (none when signed out). What
// cannot be read gives nothing and is logged; nothing is thrown (it runs
// while a list paints).
OfflineSaleDetailsReader sessionOfflineSaleDetailsReader(AppState &state);

// A report and the device's sales it lists before its own.
struct MySalesReport {
    // The report without its recent sales.
    QJsonObject report;
    // The report's recent sales ("recent_sales", as asRows reads them). From
    // the bytes of an answer or of the kept copy they are read in place: a
    // sale is decoded when it is first asked for.
    JsonRows sales;
    MySalesPendingSales pending;
};

// The report held in the bytes of an answer (UTF-8 JSON): every member of
// the object decoded but "recent_sales", whose sales are read in place. None
// when the bytes are not such an object, when its "recent_sales" is not a
// list of records written once, or when a member name is written with an
// escape: the caller then decodes the bytes whole.
std::optional<MySalesReport> mySalesReportInPlace(const QByteArray &json);

// The report of the period, for the team member when one is chosen:
// 1. the server's answer (an object);
// 2. otherwise a second try of the same request, which gives the kept answer
//    of the same request when the server cannot be reached;
// 3. otherwise the kept month report cut down to the period;
// 4. otherwise the all-zero report;
// then the pending sales of the device joined in (their figures added, their
// rows beside it). Only a failure of the second try or of the month request
// that is not a connection failure reaches the caller. The first try reads
// the answer's bytes (or the kept copy's, the server gone) with the recent
// sales in place, and keeps the server's answer as its bytes, as the client
// keeps the answer of any read.
QCoro::Task<MySalesReport> loadMySalesReport(AppState &state, ListPeriod period, QString staffId);

} // namespace kivo
