/*
 * Raises the server's dashboard figures by the work still waiting on the device, and writes
 * nothing back to the database. applyOfflineDashboardOverlays gathers local rows, product costs
 * and the server's debts into one OfflineOverlayData; deviceSums reduces that to a few totals, and
 * overlayDashboardFigures adds them to a copy of the figures. The pending queue rows are the gate:
 * a local sale, expense or debt counts while a queue row of its type names its id, which keeps
 * delivered work from being counted twice. Products are the exception and go by the flags on their
 * own records.
 */
#include "sync/OfflineOverlays.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Periods.h"
#include "database/AppDatabase.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineValues.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo {

namespace {

// The same text filters the database read and the later passes over the rows, so a caller may also
// hand over rows of other statuses.
const QString kPending = QStringLiteral("pending");
const QString kOverlayAmountPaid = QStringLiteral("amount_paid");


// A figure, or its older name when the figure is absent.
double figureOr(const QJsonObject &o, const QString &key, const QString &olderKey)
{
    const QJsonValue v = o.value(key);
    return moneyValue(isMissing(v) ? o.value(olderKey) : v);
}

double figure(const QJsonObject &o, const QString &key) { return moneyValue(o.value(key)); }

// The first record of an id wins and later ones are ignored, the reverse of productCostsOf, where
// the last one wins.
QHash<QString, QJsonObject> byId(const QList<QJsonObject> &records)
{
    QHash<QString, QJsonObject> map;
    for (const QJsonObject &record : records) {
        const QString id = rowIdText(record);
        if (!map.contains(id))
            map.insert(id, record);
    }
    return map;
}

} // namespace

// Being a set, the result names an entity once even when several of its operations wait, so its
// record is not added once per queued row.
QSet<QString> pendingEntityIds(const std::vector<SyncQueueData> &rows, const QString &entityType)
{
    QSet<QString> ids;
    for (const SyncQueueData &row : rows) {
        if (row.status == kPending && row.entityType == entityType)
            ids.insert(row.entityId);
    }
    return ids;
}

std::optional<QDateTime> parseLocalDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = parseIsoDateTime(value.toString());
    if (!parsed.isValid())
        return std::nullopt;
    // This changes the zone the time is expressed in, not the instant it stands for.
    return parsed.toLocalTime();
}

namespace {

// What the device's own waiting work adds to the server's figures.
struct DeviceSums {
    double salesSum = 0;       // sales of the period not yet applied by the server
    double costSum = 0;        // what the goods of those sales cost
    double cashSum = 0;        // what those sales received
    double allExpenses = 0;    // expenses waiting, of any time
    double periodExpenses = 0; // expenses waiting, of the period
    double debtPayments = 0;   // debt payments waiting, of the period
    double openDebts = 0;      // debts of credit sales still waiting
    qint64 newProducts = 0;
    qint64 deletedProducts = 0;
};

// What the goods of a kept sale cost: each line's quantity at its
// product's cost (a product of unknown cost counts nothing).
double keptSaleCost(const QString &requestJson, const QHash<QString, double> &costs)
{
    // Without known costs each line would add nothing, so the request is not even parsed.
    if (requestJson.isEmpty() || costs.isEmpty())
        return 0;
    bool ok = false;
    const QJsonObject request = jsonObjectFromText(requestJson, &ok);
    // A request that cannot be read adds no cost, which leaves the whole total of that sale in the
    // profit.
    if (!ok)
        return 0;
    double cost = 0;
    for (const QJsonValue &item : request.value(QStringLiteral("items")).toArray()) {
        const QJsonObject line = item.toObject();
        // The product id is turned into text to match the keys of costs. Three pieces at a cost of
        // 4.50 and two of a product missing from costs give 13.50 + 0.
        cost += moneyValue(line.value(QStringLiteral("quantity"))) * costs.value(valueText(line.value(QStringLiteral("product_id"))));
    }
    // An infinite or undefined product would spread into the cost of goods and both profits, so
    // such a sale counts as costing nothing.
    return std::isfinite(cost) ? cost : 0;
}

// The kept credit sales whose debt the server lists already (their answer
// is late), each with the balance the server's figures hold for it: by the
// rule of the debts page, which lists the copy in the server debt's place.
QHash<QString, double> serverBalancesOfKeptSales(const OfflineOverlayData &local)
{
    QHash<QString, double> held;
    if (local.serverDebts.isEmpty() || local.debts.isEmpty())
        return held;
    // Sale id to operation id, for waiting sales alone. The sale's id is also the id of its debt's
    // copy, which is what lets the result be looked up by either.
    QHash<QString, QString> saleOperations;
    for (const SyncQueueData &row : local.queueRows)
        if (row.status == kPending && row.entityType == QLatin1String("sale"))
            saleOperations.insert(row.entityId, row.operationId);
    const QList<QJsonObject> named = serverDebtsUnderDeviceIds(local.serverDebts, local.debts, saleOperations);
    // The two lists are read in step: entry i of named stands for server debt i. An id that
    // differs at the same position therefore marks a server debt that was recognised as a device
    // copy.
    for (qsizetype i = 0; i < named.size() && i < local.serverDebts.size(); ++i) {
        const QString copy = rowIdText(named.at(i));
        // If server debt "901" with a balance of 40 comes back named "s1", held gets "s1" with 40.
        // The balance is read from the server's row, because that is what the server's outstanding
        // figure contains.
        if (copy != rowIdText(local.serverDebts.at(i)))
            held.insert(copy, moneyValue(local.serverDebts.at(i).value(QStringLiteral("balance"))));
    }
    return held;
}

// The queued sales' requests, whose lines name the goods sold; and the
// payments waiting on each debt: the debt's copy holds them in its
// "amount_paid", and they count as payments of their own.
struct QueuedSaleFacts {
    QHash<QString, QString> saleRequests;
    QHash<QString, double> paymentsWaitingOn;
};

QueuedSaleFacts queuedSaleFacts(const std::vector<SyncQueueData> &queueRows)
{
    QueuedSaleFacts facts;
    for (const SyncQueueData &row : queueRows) {
        if (row.status != kPending)
            continue;
        if (row.entityType == QLatin1String("sale")) {
            // When a sale has more than one waiting row, the last one read supplies the request.
            facts.saleRequests.insert(row.entityId, row.payloadJson);
        } else if (row.entityType == QLatin1String("debt_payment")) {
            const QJsonObject payload = jsonObjectFromText(row.payloadJson);
            // Several payments can wait on one debt, so they are added up; a debt seen for the
            // first time starts from 0.
            facts.paymentsWaitingOn[jsonText(payload, QStringLiteral("debt_id"))] +=
                moneyValue(payload.value(QStringLiteral("amount")));
        }
    }
    return facts;
}

// Adds the sales made on the device and not yet applied by the server.
void addWaitingSales(DeviceSums &sums, const OfflineOverlayData &local, const PeriodBounds &bounds,
                     const QSet<QString> &pendingSales, const QHash<QString, double> &heldByServer)
{
    const QHash<QString, QJsonObject> debtsById = byId(local.debts);
    const QHash<QString, QJsonObject> documentsById = byId(local.documents);
    const QueuedSaleFacts queued = queuedSaleFacts(local.queueRows);
    for (const LocalSale &sale : local.sales) {
        // The sale must be waiting, made in the period and unknown to the server's debts. Without
        // the last test a sale whose answer is late would be in the server's totals and be added
        // here again.
        if (!pendingSales.contains(sale.id) || !bounds.contains(sale.createdAt) || heldByServer.contains(sale.id))
            continue;
        sums.salesSum += sale.total;
        sums.costSum += keptSaleCost(queued.saleRequests.value(sale.id), local.productCosts);
        double received = sale.total;
        // A sale of 100 with 30 paid at once and a queued payment of 20 has a debt copy showing 50
        // paid. Taking off the 20 gives 30 here, and the 20 arrives through debtPayments. The
        // document is looked up only when there is no debt, and a sale with neither counts as
        // fully paid.
        if (const auto debt = debtsById.constFind(sale.id); debt != debtsById.constEnd())
            received = moneyValue(debt->value(kOverlayAmountPaid)) - queued.paymentsWaitingOn.value(sale.id);
        else if (const auto doc = documentsById.constFind(QStringLiteral("doc_") + sale.id);
                 doc != documentsById.constEnd())
            received = moneyValue(doc->value(kOverlayAmountPaid));
        // The bounds hold even when the records disagree: 120 received on a sale of 100 counts as
        // 100, and a result below zero counts as 0.
        sums.cashSum += std::max(0.0, std::min(received, sale.total));
    }
}

DeviceSums deviceSums(const OfflineOverlayData &local, const PeriodBounds &bounds)
{
    DeviceSums sums;
    const auto inPeriod = [&bounds](const QDateTime &value) { return bounds.contains(value); };
    const QSet<QString> pendingSales = pendingEntityIds(local.queueRows, QStringLiteral("sale"));
    const QSet<QString> pendingExpenses = pendingEntityIds(local.queueRows, QStringLiteral("expense"));
    // Worked out once for two uses: it keeps these sales out of the sums, and it is taken off
    // their debt copies' balances further down.
    const QHash<QString, double> heldByServer = serverBalancesOfKeptSales(local);
    addWaitingSales(sums, local, bounds, pendingSales, heldByServer);

    // Expenses count only while their operation waits in the queue: once the
    // server has applied it (or refused it) the record no longer adds anything.
    for (const QJsonObject &expense : local.expenses) {
        if (!pendingExpenses.contains(rowIdText(expense)))
            continue;
        const double amount = moneyValue(expense.value(QStringLiteral("amount")));
        // Added before the date is looked at, so an expense with a missing or unreadable date
        // still reaches the lifetime figure.
        sums.allExpenses += amount;
        // Only the instant is compared: no conversion to local time per row.
        const QJsonValue created = expense.value(QStringLiteral("created_at"));
        if (created.isString() && inPeriod(parseIsoDateTime(created.toString())))
            sums.periodExpenses += amount;
    }

    // Payments are taken from the queue rows themselves: the row's own creation time decides the
    // period and its payload gives the amount.
    for (const SyncQueueData &row : local.queueRows) {
        if (row.status != kPending || row.entityType != QLatin1String("debt_payment") || !inPeriod(row.createdAt))
            continue;
        bool ok = false;
        const QJsonObject payload = jsonObjectFromText(row.payloadJson, &ok);
        if (!ok)
            continue;
        sums.debtPayments += moneyValue(payload.value(QStringLiteral("amount")));
    }

    // A debt opened on the device is the debt of a credit sale (same id): it
    // counts while that sale still waits in the queue.
    for (const QJsonObject &debt : local.debts) {
        // A copy marked as deleted owes nothing more, even if it is also marked as made offline.
        if (jsonBool(debt, QStringLiteral("pending_delete")) || !jsonBool(debt, QStringLiteral("pending_offline")))
            continue;
        if (!pendingSales.contains(rowIdText(debt)))
            continue;
        // A debt the server does not hold subtracts 0. If the copy says 50 and the server still
        // says 80, this adds -30, and the server's total moves from 80 to 50 for that debt. The
        // period plays no part, since a debt is owed whenever it was made.
        sums.openDebts += moneyValue(debt.value(QStringLiteral("balance"))) - heldByServer.value(rowIdText(debt));
    }

    for (const QJsonObject &product : local.products) {
        if (jsonBool(product, QStringLiteral("pending_delete")))
            ++sums.deletedProducts;
        else if (jsonBool(product, QStringLiteral("pending_offline")))
            ++sums.newProducts;
    }

    return sums;
}

// The owner's overview with the device's waiting work added.
QJsonObject overlayOwnerOverview(QJsonObject overview, const QJsonObject &figures, const DeviceSums &sums,
                                 double outstanding)
{
    const double salesSum = sums.salesSum, allExpenses = sums.allExpenses, debtPayments = sums.debtPayments,
                 cashSum = sums.cashSum;
    const double lifetimeSales = figure(overview, QStringLiteral("lifetime_sales")) + salesSum;
    const double lifetimeExpenses = figure(overview, QStringLiteral("lifetime_expenses")) + allExpenses;
    // An overview without its own inventory value borrows the cost value from the surrounding
    // figures; the device's sales do not change it here.
    const QJsonValue inventory = overview.value(QStringLiteral("inventory_value"));
    const double inventoryValue =
        moneyValue(isMissing(inventory) ? figures.value(QStringLiteral("inventory_cost_value")) : inventory);
    // Replaced rather than raised: outstanding already includes the device's debts, and adding
    // them again would make this disagree with the main figures.
    overview.insert(QStringLiteral("money_to_collect"), outstanding);
    overview.insert(QStringLiteral("lifetime_sales"), lifetimeSales);
    overview.insert(QStringLiteral("lifetime_expenses"), lifetimeExpenses);
    overview.insert(QStringLiteral("debt_collections"), figure(overview, QStringLiteral("debt_collections")) + debtPayments);
    // cashSum leaves out the payments waiting on new debts, so adding debtPayments beside it
    // counts no payment twice.
    overview.insert(QStringLiteral("cash_received"),
                    figure(overview, QStringLiteral("cash_received")) + cashSum + debtPayments);
    overview.insert(QStringLiteral("lifetime_net_profit"), lifetimeSales - lifetimeExpenses);
    overview.insert(QStringLiteral("inventory_value"), inventoryValue);
    // Worked out from the two values just written, so the parts shown always add up to it: 50 owed
    // and 200 in stock give 250.
    overview.insert(QStringLiteral("known_asset_value"), outstanding + inventoryValue);
    return overview;
}

} // namespace

QJsonObject overlayDashboardFigures(const QJsonObject &figures, const OfflineOverlayData &local, const Clock &clock,
                                    const QString &period, const QDateTime &customStart, const QDateTime &customEnd)
{
    const PeriodBounds bounds = periodBounds(clock, period, customStart, customEnd);
    const DeviceSums sums = deviceSums(local, bounds);
    const double salesSum = sums.salesSum, periodExpenses = sums.periodExpenses, debtPayments = sums.debtPayments;

    QJsonObject out = figures;
    const double salesTotal = figure(figures, QStringLiteral("sales_total")) + salesSum;
    const double cashReceived =
        figureOr(figures, QStringLiteral("cash_received_total"), QStringLiteral("cash_total")) + sums.cashSum + debtPayments;
    const double collections =
        figureOr(figures, QStringLiteral("collections_total"), QStringLiteral("debt_collections_total")) + debtPayments;
    const double expenseTotal = figure(figures, QStringLiteral("expense_total")) + periodExpenses;
    // openDebts can be negative when a device copy has been paid down further than the server's
    // row, so this may lower the server's figure.
    const double outstanding = figure(figures, QStringLiteral("outstanding_customer_debt")) + sums.openDebts;
    out.insert(QStringLiteral("sales_total"), salesTotal);
    out.insert(QStringLiteral("cash_received_total"), cashReceived);
    // Both names get the same amount, so a reader of the older one sees the raised figure too.
    out.insert(QStringLiteral("cash_total"), cashReceived);
    out.insert(QStringLiteral("collections_total"), collections);
    out.insert(QStringLiteral("expense_total"), expenseTotal);
    out.insert(QStringLiteral("outstanding_customer_debt"), outstanding);

    const QJsonValue cost = figures.value(QStringLiteral("cost_of_goods"));
    // With no cost from the server and nothing added, the three fields stay as they came; writing
    // them would state a cost the server never gave. Otherwise, sales of 500 at a cost of 300, a
    // kept sale of 100 costing 60 and expenses of 40 give a cost of 360, a gross profit of 240 and
    // a net profit of 200.
    if (!isMissing(cost) || salesSum != 0 || periodExpenses != 0) {
        // A kept sale's goods count at their cost, as the server will count them.
        const double costOfGoods = moneyValue(cost) + sums.costSum;
        out.insert(QStringLiteral("cost_of_goods"), costOfGoods);
        out.insert(QStringLiteral("gross_profit"), salesTotal - costOfGoods);
        out.insert(QStringLiteral("net_profit"), salesTotal - costOfGoods - expenseTotal);
    }

    const double roundedCount = std::round(figure(figures, QStringLiteral("product_count")));
    // The limits are applied while the number is still a double, because converting an
    // out-of-range double to an integer is undefined. Three products with one added and five
    // deleted come to -1 and are written as 0.
    const double count = std::clamp(roundedCount + static_cast<double>(sums.newProducts - sums.deletedProducts), 0.0,
                                    static_cast<double>(std::numeric_limits<int>::max()));
    out.insert(QStringLiteral("product_count"), static_cast<qint64>(count));

    const QJsonValue overviewValue = figures.value(QStringLiteral("owner_overview"));
    // An absent overview stays absent. The outstanding debt is passed in already raised.
    if (overviewValue.isObject())
        out.insert(QStringLiteral("owner_overview"), overlayOwnerOverview(overviewValue.toObject(), figures, sums, outstanding));
    return out;
}

OfflineOverlayData readOfflineOverlayData(AppDatabase &db, const QString &businessId)
{
    // productCosts and serverDebts stay empty here and are for the caller to fill. Left empty,
    // kept sales cost nothing and none is taken as known to the server.
    OfflineOverlayData data;
    const Condition ofBusiness = Condition::equals(QStringLiteral("business_id"), businessId);
    data.sales = db.localSales.select(ofBusiness);
    data.queueRows = db.syncQueue.select(ofBusiness && Condition::equals(QStringLiteral("status"), kPending));
    data.debts = db.localRecordsFor(businessId, QStringLiteral("customer_debt"));
    data.documents = db.localRecordsFor(businessId, QStringLiteral("document"));
    data.expenses = db.localRecordsFor(businessId, QStringLiteral("expense"));
    data.products = db.localRecordsFor(businessId, QStringLiteral("product"));
    return data;
}

QHash<QString, double> productCostsOf(const QList<QJsonObject> &catalogue, const QList<QJsonObject> &deviceProducts)
{
    QHash<QString, double> costs;
    // The device's products come second, so their cost replaces the catalogue's for the same id.
    // Pointers are listed so that neither list is copied.
    for (const QList<QJsonObject> *products : {&catalogue, &deviceProducts}) {
        for (const QJsonObject &product : *products) {
            const QString id = rowIdText(product);
            if (!id.isEmpty())
                costs.insert(id, moneyValue(product.value(QStringLiteral("cost_price"))));
        }
    }
    return costs;
}

QJsonObject applyOfflineDashboardOverlays(AppState &state, const QJsonObject &figures, const QString &period,
                                          const QDateTime &customStart, const QDateTime &customEnd,
                                          const QList<QJsonObject> &serverDebts)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return figures;
    OfflineOverlayData local = readOfflineOverlayData(state.database(), session->businessId);
    // This must follow the read above, because the device's products take part in the costs.
    local.productCosts = productCostsOf(OfflineProductCatalog::load(state, session->businessId), local.products);
    local.serverDebts = serverDebts;
    return overlayDashboardFigures(figures, local, state.clock(), period, customStart, customEnd);
}

} // namespace kivo
