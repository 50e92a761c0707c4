#pragma once

// What the application and its network information module (kivo-netinfo.so)
// share. The module holds Qt Network's view of the device's connection (with
// the Kerberos and proxy libraries Qt Network brings), which the application
// then loads when it first asks whether the device is online, not at start.
// Both sides are built from this tree together; they share plain types of
// Qt Core and the standard library only.

#include <QObject>

#include <functional>

namespace kivo::netinfomodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-netinfo.so";
inline constexpr const char kEntryPoint[] = "kivo_netinfo_module";

enum class Reachability { unknown, disconnected, connected };
enum class Medium { unknown, ethernet, cellular, wifi, bluetooth };

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // The system's network information, its backend loaded once per process:
    // with defaultFirst the platform's default backend, else (and when that
    // fails) one that tells reachability. An opaque handle, nullptr when the
    // platform has none.
    void *(*open)(bool defaultFirst) = nullptr;
    Reachability (*reachability)(void *info) = nullptr;
    // The medium, when the backend tells it (unknown otherwise).
    Medium (*medium)(void *info) = nullptr;
    // Calls changed on the receiver's thread whenever the reachability or the
    // medium changes, for as long as the receiver lives.
    void (*watch)(void *info, QObject *receiver, std::function<void()> changed) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::netinfomodule
