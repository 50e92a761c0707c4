/*
 * Builds the home dashboard's figures for a period in stages: a report is read, its profit fields
 * are completed, and the work waiting on the device is laid over the result.
 * loadDashboardFiguresTold runs the stages in that order, so the overlays work on figures that
 * already have a profit. Its fromServer flag, settled by the first stage, decides whether the
 * later reads may ask the server or use kept copies only. completeDashboardProfit does its
 * arithmetic without reading anything, and loadDashboardFigures gives the same figures without the
 * flag.
 */
#include "sync/DashboardData.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/Periods.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "net/ApiPaths.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineOverlays.h"
#include "sync/OfflineValueRead.h"
#include "sync/OfflineValues.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Overwrites the three profit fields in its own copy of the answer. Sales of 1000, cost 600 and
// expenses 150 give a gross profit of 400 and a net profit of 250.
QJsonObject withProfit(QJsonObject answer, double sales, double cost, double expenses)
{
    answer.insert(QStringLiteral("cost_of_goods"), cost);
    answer.insert(QStringLiteral("gross_profit"), sales - cost);
    answer.insert(QStringLiteral("net_profit"), sales - cost - expenses);
    return answer;
}

// Only the performance report uses these limits; the dashboard report and the debts are read
// through the offline kit, which is handed none from here.
RequestOptions reportOptions()
{
    RequestOptions options;
    options.sendTimeoutMs = 12000;
    options.receiveTimeoutMs = 12000;
    return options;
}

// The performance summary of the period; empty when the report cannot be had.
QCoro::Task<QJsonObject> performanceSummary(AppState &state, QueryParams query)
{
    const RequestOptions options = reportOptions();
    try {
        const ApiResponse answer = co_await state.api().get(kPerformancePath, query, options);
        // A reply that is not an object, or one without a "summary" object, ends as the empty
        // summary too, so callers have a single case to handle.
        if (answer.data.isObject())
            co_return answer.data.toObject().value(QStringLiteral("summary")).toObject();
    } catch (const std::exception &error) {
        // The profit then comes from the lifetime margin or the plain difference.
        qCDebug(lcSync) << "performance report unavailable:" << error.what();
    }
    co_return QJsonObject();
}

// The performance summary the device kept of the period; empty without one.
QJsonObject keptPerformanceSummary(AppState &state, const QueryParams &query)
{
    // Looks under the same path and query that performanceSummary asks with, so the copy found
    // belongs to the same period.
    const std::optional<QJsonValue> kept = readOfflineApiCache(state, kPerformancePath, query);
    if (kept && kept->isObject())
        return kept->toObject().value(QStringLiteral("summary")).toObject();
    return QJsonObject();
}

} // namespace

QJsonObject dashboardZeroAnswer()
{
    // The profit fields are left out, so dashboardHasProfitFields is false for this answer and the
    // completion step still runs and adds them.
    QJsonObject zero;
    for (const char *key : {"sales_total", "cash_total", "cash_received_total", "collections_total", "expense_total",
                            "outstanding_customer_debt", "low_rezor_count", "product_count", "inventory_cost_value"})
        zero.insert(QLatin1String(key), 0);
    zero.insert(QStringLiteral("low_rezor_items"), QJsonArray());
    return zero;
}

bool dashboardHasProfitFields(const QJsonObject &answer)
{
    // A field that is there but null counts as missing and gets worked out; a 0 counts as present
    // and is kept.
    const auto present = [&answer](const char *key) {
        const QJsonValue v = answer.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    return present("cost_of_goods") && present("net_profit");
}

QJsonObject completeDashboardProfit(const QJsonObject &answer, const QJsonObject &performanceSummary)
{
    if (dashboardHasProfitFields(answer))
        return answer;
    const double sales = moneyValue(answer.value(QStringLiteral("sales_total")));
    const double expenses = moneyValue(answer.value(QStringLiteral("expense_total")));
    if (!performanceSummary.isEmpty()) {
        const double summarySales = moneyValue(performanceSummary.value(QStringLiteral("sales")));
        double cost = moneyValue(performanceSummary.value(QStringLiteral("cost_of_goods")));
        // Keeps the summary's ratio of cost to sales but fits it to the dashboard's sales: a cost
        // of 600 on summary sales of 1000 becomes 720 for dashboard sales of 1200. The first test
        // also prevents a division by zero.
        if (summarySales > 0 && std::abs(sales - summarySales) > 0.01)
            cost = cost * sales / summarySales;
        return withProfit(answer, sales, cost, expenses);
    }
    const QJsonValue overviewValue = answer.value(QStringLiteral("owner_overview"));
    if (overviewValue.isObject()) {
        const QJsonObject overview = overviewValue.toObject();
        const double lifetimeSales = moneyValue(overview.value(QStringLiteral("lifetime_sales")));
        if (lifetimeSales > 0) {
            const double margin = moneyValue(overview.value(QStringLiteral("lifetime_gross_profit"))) / lifetimeSales;
            // Lifetime sales of 5000 with a gross profit of 2000 give a margin of 0.4, so sales of
            // 1000 cost 600. The min and max keep the bounds in order when sales are negative, as
            // std::clamp requires. For positive sales, a negative margin stops at a cost equal to
            // the sales and a margin above 1 stops at 0.
            const double cost = std::clamp((1 - margin) * sales, std::min(0.0, sales), std::max(0.0, sales));
            return withProfit(answer, sales, cost, expenses);
        }
    }
    // With no cost in the answer either, net profit is simply sales less expenses.
    return withProfit(answer, sales, moneyValue(answer.value(QStringLiteral("cost_of_goods"))), expenses);
}

QCoro::Task<QList<QJsonObject>> serverDebtsBesideKeptSales(AppState &state, bool figuresFromServer)
{
    QList<QJsonObject> debts;
    if (sessionLocalRecords(state, kCustomerDebtLocalKind).isEmpty())
        co_return debts;
    // Both branches below use this one query, so the kept copy looked up is that of the same
    // request.
    const QueryParams every{{QStringLiteral("status"), QStringLiteral("all")}};
    std::optional<QJsonValue> read;
    try {
        if (figuresFromServer)
            read = co_await loadOfflineValue(state, kDebtsPath, every);
        else
            read = readOfflineApiCache(state, kDebtsPath, every);
    } catch (const std::exception &error) {
        // The list stays empty after a failure, and the dashboard goes on without the server's
        // debts instead of failing.
        qCDebug(lcSync) << "debts beside the dashboard unavailable:" << error.what();
    }
    if (read && read->isObject())
        for (const QJsonValue &row : read->toObject().value(QStringLiteral("debts")).toArray())
            if (row.isObject())
                debts.append(row.toObject());
    co_return debts;
}

QCoro::Task<DashboardFiguresRead> loadDashboardFiguresTold(AppState &state, QString period, QDateTime customStart,
                                                           QDateTime customEnd)
{
    // Worked out once and shared by the dashboard read, its kept copy and the performance report,
    // so that all of them cover the same span of time.
    const PeriodQuery periodParams = periodQuery(state.clock(), period, customStart, customEnd);
    const QueryParams query(periodParams.begin(), periodParams.end());

    // The kit's read: the server's answer, or the kept copy of the same
    // request (this session's business) when the server does not answer in
    // a moment or cannot be reached.
    DashboardFiguresRead read;
    std::optional<QJsonObject> answer;
    std::exception_ptr refused;
    try {
        const OfflineValue value = co_await loadOfflineValueTold(state, kDashboardPath, query);
        read.fromServer = !value.fromDevice;
        if (value.value && value.value->isObject())
            answer = value.value->toObject();
    } catch (const std::exception &error) {
        qCDebug(lcSync) << "dashboard report unavailable:" << error.what();
        // Held back rather than thrown on, because a kept copy may still answer; it is rethrown
        // below when there is none.
        refused = std::current_exception();
    }
    if (!answer) {
        // The read may have reached the server and still brought no object. The figures from here
        // on are the kept copy's or zeros, so the flag must not claim the server.
        read.fromServer = false;
        const std::optional<QJsonValue> kept = readOfflineApiCache(state, kDashboardPath, query);
        // A server that refused, with no copy kept: its reason, never figures
        // of zero that look like an answer.
        if (refused && !(kept && kept->isObject()))
            std::rethrow_exception(refused);
        // Zeros are reached only when the read threw nothing, gave no object and left no kept
        // object to use.
        answer = kept && kept->isObject() ? kept->toObject() : dashboardZeroAnswer();
    }

    QJsonObject completed = *answer;
    if (!dashboardHasProfitFields(completed)) {
        // A server that did not give the report is not asked for another:
        // the performance report's kept copy stands in.
        QJsonObject summary;
        if (read.fromServer)
            summary = co_await performanceSummary(state, query);
        else
            summary = keptPerformanceSummary(state, query);
        completed = completeDashboardProfit(completed, summary);
    }
    // The flag already includes the reset above, so the server is asked for debts only beside
    // figures it gave itself.
    const QList<QJsonObject> serverDebts = co_await serverDebtsBesideKeptSales(state, read.fromServer);
    read.figures = applyOfflineDashboardOverlays(state, completed, period, customStart, customEnd, serverDebts);
    co_return read;
}

QCoro::Task<QJsonObject> loadDashboardFigures(AppState &state, QString period, QDateTime customStart,
                                              QDateTime customEnd)
{
    // The dates and the period are used after awaits further down, which is why these coroutines
    // take them by value: each frame holds its own copies. The state is held by reference and must
    // outlive the task.
    const DashboardFiguresRead read = co_await loadDashboardFiguresTold(state, std::move(period), customStart, customEnd);
    co_return read.figures;
}

} // namespace kivo
