#include "sync/ConnectivityMonitor.h"

#include "core/AppState.h"

#include <QNetworkInformation>

namespace kivo {

bool isOnlineState(const ConnectivityState &state)
{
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
    return QStringLiteral("other");
}

namespace {

ConnectionKind kindOfMedium(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::mobile;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::wifi;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::bluetooth;
    default:
        return ConnectionKind::other;
    }
}

class SystemConnectivityMonitor final : public ConnectivityMonitor {
public:
    SystemConnectivityMonitor()
    {
        if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()
            || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            m_info = QNetworkInformation::instance();
        if (!m_info)
            return;
        connect(m_info, &QNetworkInformation::reachabilityChanged, this, [this] { Q_EMIT changed(stateNow()); });
        if (m_info->supports(QNetworkInformation::Feature::TransportMedium))
            connect(m_info, &QNetworkInformation::transportMediumChanged, this, [this] { Q_EMIT changed(stateNow()); });
    }

    QCoro::Task<ConnectivityState> currentState() override { co_return stateNow(); }

private:
    ConnectivityState stateNow() const
    {
        // No backend, or a backend that cannot tell: the device counts as online.
        if (!m_info)
            return {ConnectionKind::other};
        switch (m_info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return {ConnectionKind::none};
        case QNetworkInformation::Reachability::Unknown:
            return {ConnectionKind::other};
        default:
            return {kindOfMedium(m_info->transportMedium())};
        }
    }

    QNetworkInformation *m_info = nullptr;
};

} // namespace

std::shared_ptr<ConnectivityMonitor> makeSystemConnectivityMonitor()
{
    return std::make_shared<SystemConnectivityMonitor>();
}

ConnectivityMonitor &AppState::connectivityMonitor()
{
    if (!m_connectivity)
        m_connectivity = m_env.connectivityMonitor ? m_env.connectivityMonitor : makeSystemConnectivityMonitor();
    return *m_connectivity;
}

} // namespace kivo
