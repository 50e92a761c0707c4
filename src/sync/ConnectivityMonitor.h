#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>

namespace kivo {

// One kind of network connection the device reports.
enum class ConnectionKind {
    none,
    wifi,
    mobile,
    ethernet,
    bluetooth,
    other,
};

// The device's current connection kinds, for example {wifi} or the single
// kind {none}.
using ConnectivityState = QList<ConnectionKind>;

// Whether the device counts as online: at least one kind that is not none.
// An empty state counts as offline.
bool isOnlineState(const ConnectivityState &state);

// Short lower-case names ("none", "wifi", "mobile", ...) for logs and tests.
QString connectionKindName(ConnectionKind kind);

// Watches the device's network connectivity. One monitor serves the whole
// process (AppState::connectivityMonitor()). Every answer and every change is
// delivered on the thread that owns the monitor.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override = default;

    // The state right now. May fail (throw) when the platform cannot tell.
    virtual QCoro::Task<ConnectivityState> currentState() = 0;

Q_SIGNALS:
    // Emitted with the new state whenever the connectivity changes.
    void changed(const kivo::ConnectivityState &state);
};

// The platform monitor (QNetworkInformation). When the platform offers no
// connectivity backend, the device is reported online and no change is ever
// signalled.
std::shared_ptr<ConnectivityMonitor> makeSystemConnectivityMonitor();

namespace netinfomodule {
struct Api;
}

// The system's network information through the network information module
// (Qt Network is opened with the first question, not at start): the module's
// Api and the information (its backend loaded with defaultFirst, see
// plugins/netinfo/NetInfoModule.h). Both nullptr when the module or the
// platform has none.
std::pair<const netinfomodule::Api *, void *> systemNetworkInformation(bool defaultFirst);

} // namespace kivo
