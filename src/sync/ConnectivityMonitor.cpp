/*
 * Turns what the network information module reports into lists of connection kinds, and gives
 * AppState the monitor it keeps. The monitor takes the module's Api and an information handle
 * once, in its constructor; direct questions and change signals then both go through stateNow(),
 * so they judge the network by the same rules. Without a handle there is nothing to watch, and the
 * answer stays {other}, which isOnlineState counts as online.
 */
#include "sync/ConnectivityMonitor.h"

#include "core/AppState.h"
#include "plugins/ModuleLoader.h"
#include "plugins/netinfo/NetInfoModule.h"

#include <tuple>

namespace kivo {

bool isOnlineState(const ConnectivityState &state)
{
    // One real connection is enough: {none, wifi} is online, while {none} is not.
    for (ConnectionKind kind : state)
        if (kind != ConnectionKind::none)
            return true;
    return false;
}

QString connectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::none:
        return QStringLiteral("none");
    case ConnectionKind::wifi:
        return QStringLiteral("wifi");
    case ConnectionKind::mobile:
        return QStringLiteral("mobile");
    case ConnectionKind::ethernet:
        return QStringLiteral("ethernet");
    case ConnectionKind::bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectionKind::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the named kinds, since each of those returns above.
    return QStringLiteral("other");
}

namespace {

ConnectionKind kindOfMedium(netinfomodule::Medium medium)
{
    switch (medium) {
    case netinfomodule::Medium::ethernet:
        return ConnectionKind::ethernet;
    case netinfomodule::Medium::cellular:
        return ConnectionKind::mobile;
    case netinfomodule::Medium::wifi:
        return ConnectionKind::wifi;
    case netinfomodule::Medium::bluetooth:
        return ConnectionKind::bluetooth;
    // A medium without a case of its own still counts as a connection, because other is not none.
    default:
        return ConnectionKind::other;
    }
}

class SystemConnectivityMonitor final : public ConnectivityMonitor {
public:
    SystemConnectivityMonitor()
    {
        std::tie(m_api, m_info) = systemNetworkInformation(true);
        // The handler asks stateNow() afresh, so the signal carries the state at the moment it is
        // emitted.
        if (m_info)
            m_api->watch(m_info, this, [this] { Q_EMIT changed(stateNow()); });
    }

    QCoro::Task<ConnectivityState> currentState() override { co_return stateNow(); }

private:
    ConnectivityState stateNow() const
    {
        // No backend, or a backend that cannot tell: the device counts as online.
        if (!m_info)
            return {ConnectionKind::other};
        switch (m_api->reachability(m_info)) {
        case netinfomodule::Reachability::disconnected:
            return {ConnectionKind::none};
        case netinfomodule::Reachability::unknown:
            return {ConnectionKind::other};
        // Every reachability but the two above counts as connected. The medium then picks the
        // kind, and kindOfMedium never gives none.
        default:
            return {kindOfMedium(m_api->medium(m_info))};
        }
    }

    // Either both pointers are set or both are null (see systemNetworkInformation), so testing
    // m_info is enough before using m_api.
    const netinfomodule::Api *m_api = nullptr;
    void *m_info = nullptr;
};

} // namespace

std::pair<const netinfomodule::Api *, void *> systemNetworkInformation(bool defaultFirst)
{
    // Looked up at the first call and kept for the life of the process; a null result is kept too,
    // so the lookup is not repeated.
    static const netinfomodule::Api *const api = moduleApi<netinfomodule::Api>(
        netinfomodule::kFileName, netinfomodule::kEntryPoint, netinfomodule::kInterfaceVersion, nullptr);
    void *info = api ? api->open(defaultFirst) : nullptr;
    return {info ? api : nullptr, info};
}

std::shared_ptr<ConnectivityMonitor> makeSystemConnectivityMonitor()
{
    return std::make_shared<SystemConnectivityMonitor>();
}

ConnectivityMonitor &AppState::connectivityMonitor()
{
    // Made at first use. A monitor supplied in m_env goes before the system one, and later calls
    // give the same object.
    if (!m_connectivity)
        m_connectivity = m_env.connectivityMonitor ? m_env.connectivityMonitor : makeSystemConnectivityMonitor();
    return *m_connectivity;
}

} // namespace kivo
