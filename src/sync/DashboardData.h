#pragma once

// The figures of the home dashboard: the server's report of a period (or the
// device's kept copy of it), its profit completed, raised by the work still
// waiting on the device.

#include "net/ApiPaths.h"
#include "sync/OfflineKit.h" // pendingOperationCount

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;

// ---- The dashboard answer

// The answer shown when neither the server nor the device's kept copy gives
// the dashboard figures: every figure 0 and no low-stock items.
QJsonObject dashboardZeroAnswer();

// Whether the answer holds both "cost_of_goods" and "net_profit" (not null).
bool dashboardHasProfitFields(const QJsonObject &answer);

// The answer with "cost_of_goods", "gross_profit" and "net_profit" set, for
// sales S ("sales_total") and expenses E ("expense_total"):
// - a non-empty performance summary gives the cost C = "cost_of_goods",
//   scaled by S / s when its "sales" s is above 0 and differs from S by more
//   than 0.01;
// - else an "owner_overview" with "lifetime_sales" L above 0 gives the
//   lifetime margin: C = (1 - "lifetime_gross_profit" / L) x S, kept within 0 and S;
// - else C is the answer's own cost (0 when absent).
// Gross profit is S - C, net profit S - C - E. An answer that already has
// both profit fields is returned unchanged.
QJsonObject completeDashboardProfit(const QJsonObject &answer, const QJsonObject &performanceSummary);

// ---- Loading it

// The dashboard figures of a period, as the home page shows them:
// 1. the server's dashboard report of the period, read through the offline
//    kit; when it cannot be had or is not an object, the device's kept copy
//    of the same request, else the zero answer;
// 2. profit fields completed from the performance report of the same period
//    when the answer lacks them (completeDashboardProfit; a failing report
//    counts as an empty summary);
// 3. raised by the work still waiting on the device (the offline overlays).
// Only a failure of the last step (the local database) reaches the caller.
QCoro::Task<QJsonObject> loadDashboardFigures(AppState &state, QString period, QDateTime customStart,
                                              QDateTime customEnd);

// The same figures, telling whether the server gave the report (rather than
// the device's kept copy or the zero answer standing in). A server that does
// not answer is given a second and a half when the device keeps the report
// (two seconds when it keeps none), and the profit is then completed from
// the kept performance report.
struct DashboardFiguresRead {
    QJsonObject figures;
    bool fromServer = false;
};
QCoro::Task<DashboardFiguresRead> loadDashboardFiguresTold(AppState &state, QString period, QDateTime customStart,
                                                           QDateTime customEnd);

// The server's debts, read only while the device keeps a debt of a credit
// sale of its own: the server may hold that sale already (its answer is
// late), and figures raised by the device's work must count it once (see
// OfflineOverlayData::serverDebts). Beside the server's figures, the same
// read as the debts page's; beside figures the device kept, the kept copy
// (the server is not waited for twice). None when it cannot be read.
QCoro::Task<QList<QJsonObject>> serverDebtsBesideKeptSales(AppState &state, bool figuresFromServer);

} // namespace kivo
