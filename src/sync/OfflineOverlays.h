#pragma once

#include "database/LocalRows.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace kivo {

class AppDatabase;
class AppState;
class Clock;

// What the device still holds for the server, as the dashboard overlays read it.
struct OfflineOverlayData {
    std::vector<LocalSale> sales;
    // Sync-queue rows; only those whose status is "pending" count.
    std::vector<SyncQueueData> queueRows;
    // Local records of kinds "customer_debt", "document", "expense" and "product".
    QList<QJsonObject> debts;
    QList<QJsonObject> documents;
    QList<QJsonObject> expenses;
    QList<QJsonObject> products;
    // What each product cost the business ("cost_price" of the kept
    // catalogue and of products made on the device), by product id: a kept
    // sale's goods count at their cost in the profit.
    QHash<QString, double> productCosts = {};
    // The server's debts as read with the figures: a credit sale kept on the
    // device whose answer is late may be among them already (see
    // serverDebtsUnderDeviceIds), and then the server's figures hold it.
    QList<QJsonObject> serverDebts = {};
};

// The entity ids of the rows of one entity type whose status is "pending".
QSet<QString> pendingEntityIds(const std::vector<SyncQueueData> &rows, const QString &entityType);

// A record's date-time value: an ISO-8601 text read as a date-time in local
// time; none when absent or unreadable.
std::optional<QDateTime> parseLocalDate(const QJsonValue &value);

// The dashboard figures raised by the work still waiting on the device, in
// the period (see core/Periods.h):
// - sales whose "sale" operation is still pending and made in the period:
//   sales total, cash received (by what was paid: the credit debt's
//   "amount_paid" less the payments waiting on that debt, which count below,
//   or the document's "amount_paid", else the total, kept between 0 and the
//   total);
// - expenses whose "expense" operation is still pending: expense total when
//   dated in the period, lifetime expenses always;
// - "debt_payment" operations still pending and made in the period: cash
//   received and collections;
// - debts opened by a credit sale whose operation is still pending:
//   outstanding customer debt;
// - a credit sale the server's debts name already (its answer is late)
//   counts in the server's figures: its sale is not added again, and its
//   copy's balance stands in for the server debt's in the outstanding debt,
//   as the debts page lists it;
// - products added ("pending_offline") or deleted ("pending_delete") on the
//   device: product count, never below 0.
// Cost of goods and profits are worked out again when the figures hold a
// cost of goods or anything was added; an "owner_overview" object follows the
// same figures. Money figures are written as decimals; other fields are kept.
QJsonObject overlayDashboardFigures(const QJsonObject &figures, const OfflineOverlayData &local, const Clock &clock,
                                    const QString &period, const QDateTime &customStart, const QDateTime &customEnd);

// Each product's cost by id: the kept catalogue's, then the products made on
// the device ("cost_price"; 0 when it has none).
QHash<QString, double> productCostsOf(const QList<QJsonObject> &catalogue, const QList<QJsonObject> &deviceProducts);

// The business's local sales, its pending sync-queue rows and its local
// records of the four kinds above. Database failures are thrown.
OfflineOverlayData readOfflineOverlayData(AppDatabase &db, const QString &businessId);

// overlayDashboardFigures with the session business's local data; the
// figures unchanged without a session. Database failures reach the caller,
// which then shows the server's figures as they are.
// serverDebts: the server's debts read with the figures (none: every kept
// sale counts as one the server does not have yet).
QJsonObject applyOfflineDashboardOverlays(AppState &state, const QJsonObject &figures, const QString &period,
                                          const QDateTime &customStart, const QDateTime &customEnd,
                                          const QList<QJsonObject> &serverDebts = {});

} // namespace kivo
