/*
 * Reads a period's report through the offline kit and lays the device's unsynced work over it.
 * loadPerformanceReport awaits the answer, then the server's debts, and hands both to
 * withUnsyncedWork, which takes the overlay figures out of the report, has them raised and writes
 * them back.
 */
#include "features/reports/ReportLoading.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/PerformanceReport.h"
#include "net/ApiPaths.h"
#include "sync/DashboardData.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineOverlays.h"
#include "sync/OfflineValueRead.h"
#include "ui/ScreenGuard.h"

#include <QDebug>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kivo {

QJsonObject withUnsyncedWork(AppState &state, const QJsonObject &report, const ReportPeriodState &period,
                             const QList<QJsonObject> &serverDebts)
{
    try {
        const QJsonObject overlaid = applyOfflineDashboardOverlays(state, reportOverlayFigures(report), period.period,
                                                                   period.customStart, period.customEnd, serverDebts);
        return withOverlayFigures(report, overlaid);
    } catch (const std::exception &error) {
        // The server's figures are still right; only the unsynced part is missing.
        qWarning() << "report: unsynced local work could not be read:" << error.what();
        return report;
    }
}

// The period is taken by value because the coroutine still reads it after it has been suspended,
// when a caller's own object could be gone.
QCoro::Task<PerformanceReportRead> loadPerformanceReport(AppState &state, ReportPeriodState period)
{
    const ScreenGuard stateGuard(&state);
    const ScreenGuard::Ticket alive = stateGuard.ticket();
    const QString path = kPerformancePath;
    const QueryParams query = period.query(state.clock());
    const OfflineValue read = co_await loadOfflineValueTold(state, path, query);
    // The state may have gone during the wait, so the ticket is tested before the state is used
    // again; the second wait below needs the same test.
    if (!alive)
        co_return PerformanceReportRead();
    QJsonObject answer;
    if (!read.value)
        answer = zeroPerformanceReport(period.days(state.clock()));
    else if (read.value->isObject())
        answer = read.value->toObject();
    else
        throw std::runtime_error("The report answer is not a JSON object");
    // The flag is true for an answer from the server and false for the device's kept copy.
    const QList<QJsonObject> serverDebts = co_await serverDebtsBesideKeptSales(state, !read.fromDevice);
    if (!alive)
        co_return PerformanceReportRead();
    co_return PerformanceReportRead{withUnsyncedWork(state, answer, period, serverDebts), read.fromDevice};
}

} // namespace kivo
