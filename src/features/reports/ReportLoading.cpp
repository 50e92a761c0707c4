#include "features/reports/ReportLoading.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/PerformanceReport.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineOverlays.h"
#include "ui/ScreenGuard.h"

#include <QDebug>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kivo {

QJsonObject withUnsyncedWork(AppState &state, const QJsonObject &report, const ReportPeriodState &period)
{
    try {
        const QJsonObject overlaid = applyOfflineDashboardOverlays(state, reportOverlayFigures(report), period.period,
                                                                   period.customStart, period.customEnd);
        return withOverlayFigures(report, overlaid);
    } catch (const std::exception &error) {
        // The server's figures are still right; only the unsynced part is missing.
        qWarning() << "report: unsynced local work could not be read:" << error.what();
        return report;
    }
}

QCoro::Task<QJsonObject> loadPerformanceReport(AppState &state, ReportPeriodState period)
{
    const ScreenGuard stateGuard(&state);
    const ScreenGuard::Ticket alive = stateGuard.ticket();
    const QueryParams query = period.query(state.clock());
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await state.api().get(kPerformancePath, query);
        if (!response.data.isObject())
            throw std::runtime_error("The report answer is not a JSON object");
        answer = response.data.toObject();
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!isConnectionFailure(failure))
            std::rethrow_exception(failure);
        if (!alive)
            co_return QJsonObject();
        // Asks once more; on a second connection failure the kept copy of
        // this address, when there is one.
        const std::optional<QJsonObject> kept = co_await loadOfflineJson(state, kPerformancePath, query);
        if (!alive)
            co_return QJsonObject();
        answer = kept ? *kept : zeroPerformanceReport(period.days(state.clock()));
    }
    if (!alive)
        co_return QJsonObject();
    co_return withUnsyncedWork(state, *answer, period);
}

} // namespace kivo
