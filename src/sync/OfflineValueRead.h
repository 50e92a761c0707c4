#pragma once

// A read of the offline kit (sync/OfflineKit.h) for an answer of any shape.

#include "net/ApiTypes.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kivo {

class AppState;

// GET the path: the server's value, or on a connection failure the kept
// value of (path, query); nothing when the device keeps none. A server that
// does not answer is given a second and a half when the device keeps an
// answer (two seconds when it keeps none); then the read goes on as on a
// connection failure, and a later answer that differs from the kept one is
// told as a late answer (see "Late answers" in sync/OfflineKit.h). Other
// failures are thrown. loadOfflineJson is this read for an object.
QCoro::Task<std::optional<QJsonValue>> loadOfflineValue(AppState &state, QString path, QueryParams query);

// The same read, telling whether the value is what the device kept (the
// server did not answer in time, or could not be reached) rather than the
// server's answer.
struct OfflineValue {
    std::optional<QJsonValue> value;
    bool fromDevice = false;
};
QCoro::Task<OfflineValue> loadOfflineValueTold(AppState &state, QString path, QueryParams query);

} // namespace kivo
