#include "features/home/DashboardData.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/Periods.h"
#include "features/home/DashboardRules.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineOverlays.h"

namespace kivo {

namespace {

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
        if (answer.data.isObject())
            co_return answer.data.toObject().value(QStringLiteral("summary")).toObject();
    } catch (const std::exception &error) {
        // The profit then comes from the lifetime margin or the plain difference.
        qCDebug(lcUi) << "performance report unavailable:" << error.what();
    }
    co_return QJsonObject();
}

} // namespace

QCoro::Task<QJsonObject> loadDashboardFigures(AppState &state, QString period, QDateTime customStart,
                                              QDateTime customEnd)
{
    const PeriodQuery periodParams = periodQuery(state.clock(), period, customStart, customEnd);
    const QueryParams query(periodParams.begin(), periodParams.end());
    const RequestOptions options = reportOptions();

    std::optional<QJsonObject> answer;
    std::exception_ptr refused;
    try {
        const ApiResponse response = co_await state.api().get(kDashboardPath, query, options);
        if (response.data.isObject())
            answer = response.data.toObject();
    } catch (const std::exception &error) {
        // The kept copy (or, without a connection, the zero answer) stands in.
        qCDebug(lcUi) << "dashboard report unavailable:" << error.what();
        if (!isConnectionFailure(error))
            refused = std::current_exception();
    }
    if (!answer) {
        const std::optional<QJsonValue> kept = readOfflineApiCache(state, kDashboardPath, query);
        // A server that refused, with no copy kept: its reason, never figures
        // of zero that look like an answer.
        if (refused && !(kept && kept->isObject()))
            std::rethrow_exception(refused);
        answer = kept && kept->isObject() ? kept->toObject() : dashboardZeroAnswer();
    }

    QJsonObject completed = *answer;
    if (!dashboardHasProfitFields(completed)) {
        const QJsonObject summary = co_await performanceSummary(state, query);
        completed = completeDashboardProfit(completed, summary);
    }
    co_return applyOfflineDashboardOverlays(state, completed, period, customStart, customEnd);
}

} // namespace kivo
