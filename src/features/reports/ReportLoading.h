#pragma once

#include "core/ReportPeriod.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

namespace kivo {

class AppState;

// The business performance report of a period (GET the performance report
// with the period's query), and whether it is the copy the device kept.
// Without a connection, or without an answer after a moment (the offline
// kit's bounded read): the kept copy of the same address, else the all-zero
// report of the period's days. Every answer is raised by the business's
// unsynced local work of the period (sales and their payments, expenses,
// debt payments, debts made offline). Fails only for failures other than a
// lost connection, and for an answer that is not a JSON object.
struct PerformanceReportRead {
    QJsonObject report;
    bool fromDevice = false;
};
QCoro::Task<PerformanceReportRead> loadPerformanceReport(AppState &state, ReportPeriodState period);

// The report with the unsynced local work of the period added to its summary.
// A failure to read the device's data leaves the report as answered.
// serverDebts: the server's debts read beside the report (a credit sale
// whose answer is late, named by one of them, is in the report already).
QJsonObject withUnsyncedWork(AppState &state, const QJsonObject &report, const ReportPeriodState &period,
                             const QList<QJsonObject> &serverDebts = {});

} // namespace kivo
