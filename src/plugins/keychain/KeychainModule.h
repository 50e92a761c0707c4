#pragma once

// What the application and its keychain module (kivo-keychain.so) share. The
// module holds the platform keychain library (and the message bus it talks
// over), opened by the first read or write of a secret, not at start (see
// core/SecureStore.h). Both sides are built from this tree together; they
// share plain types of the standard library and Qt Core only.

#include <QString>

#include <functional>

namespace kivo::keychainmodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-keychain.so";
inline constexpr const char kEntryPoint[] = "kivo_keychain_module";

enum class Status {
    ok,
    notFound,  // no entry under that key
    noService, // the device has no usable keychain service
    failed,    // refused by the user or the service: message says why
};

struct Result {
    Status status = Status::failed;
    QString text; // what a read found
    QString message;
};

// Called once, on the thread that started the job, from its event loop.
using Done = std::function<void(Result)>;

// Each call starts a job of the platform keychain (never its plain-text
// fallback) on the calling thread, which must run an event loop.
struct Api {
    int interfaceVersion = kInterfaceVersion;
    void (*read)(const QString &service, const QString &key, Done done) = nullptr;
    void (*write)(const QString &service, const QString &key, const QString &value, Done done) = nullptr;
    void (*remove)(const QString &service, const QString &key, Done done) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::keychainmodule
