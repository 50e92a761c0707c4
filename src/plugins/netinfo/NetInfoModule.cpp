// The network information module: the device's connection through Qt
// Network (see NetInfoModule.h).

#include "plugins/netinfo/NetInfoModule.h"

#include <QNetworkInformation>

namespace kivo::netinfomodule {

namespace {

// Answers questions about the connection from Qt's one QNetworkInformation object. open loads a
// backend if none is there and hands that object out as an untyped handle, which the other
// functions cast back without a check, so they need a non-null handle from open. Qt owns the
// object, so nothing here frees it.
void *open(bool defaultFirst)
{
    if (!QNetworkInformation::instance() && defaultFirst)
        QNetworkInformation::loadDefaultBackend();
    // Still without an instance when defaultFirst is false or the default backend did not load;
    // once one is loaded, defaultFirst changes nothing.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
}

Reachability reachability(void *info)
{
    switch (static_cast<QNetworkInformation *>(info)->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return Reachability::unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::disconnected;
    // Local, Site and Online all end here, so a device that reaches only its local network counts
    // as connected.
    default:
        return Reachability::connected;
    }
}

Medium medium(void *info)
{
    const auto *network = static_cast<QNetworkInformation *>(info);
    // open may have picked a backend for reachability alone, so the medium is not a given.
    if (!network->supports(QNetworkInformation::Feature::TransportMedium))
        return Medium::unknown;
    switch (network->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return Medium::ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return Medium::cellular;
    case QNetworkInformation::TransportMedium::WiFi:
        return Medium::wifi;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return Medium::bluetooth;
    default:
        return Medium::unknown;
    }
}

void watch(void *info, QObject *receiver, std::function<void()> changed)
{
    auto *network = static_cast<QNetworkInformation *>(info);
    QObject::connect(network, &QNetworkInformation::reachabilityChanged, receiver, [changed] { changed(); });
    if (network->supports(QNetworkInformation::Feature::TransportMedium))
        QObject::connect(network, &QNetworkInformation::transportMediumChanged, receiver, [changed] { changed(); });
}

} // namespace

} // namespace kivo::netinfomodule

extern "C" Q_DECL_EXPORT const kivo::netinfomodule::Api *kivo_netinfo_module()
{
    // Filled by position, so the order must follow the fields of Api.
    static const kivo::netinfomodule::Api api{kivo::netinfomodule::kInterfaceVersion, &kivo::netinfomodule::open,
                                              &kivo::netinfomodule::reachability, &kivo::netinfomodule::medium,
                                              &kivo::netinfomodule::watch};
    return &api;
}
