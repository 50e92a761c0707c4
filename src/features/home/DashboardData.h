#pragma once

#include "net/ApiPaths.h"
#include "sync/OfflineKit.h" // pendingOperationCount

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;

// The dashboard figures of a period, as the home page shows them:
// 1. the server's dashboard report of the period (12 s send and receive);
//    when it cannot be had or is not an object, the device's kept copy of
//    the same request, else the zero answer;
// 2. profit fields completed from the performance report of the same period
//    when the answer lacks them (completeDashboardProfit; a failing report
//    counts as an empty summary);
// 3. raised by the work still waiting on the device (the offline overlays).
// Only a failure of the last step (the local database) reaches the caller.
QCoro::Task<QJsonObject> loadDashboardFigures(AppState &state, QString period, QDateTime customStart,
                                              QDateTime customEnd);

} // namespace kivo
