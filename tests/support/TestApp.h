#pragma once

#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "support/FakeConnectivityMonitor.h"
#include "support/FakeTransport.h"
#include "support/ManualClock.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

namespace kivo::test {

// The default API server of tests: loopback, but not a local-network address.
inline const QString kTestApiUrl = QStringLiteral("http://127.0.0.2:9");

// A complete application state on a temporary folder, a manual clock and an
// in-memory secure store. Nothing touches the user's real files.
struct TestApp {
    explicit TestApp(QString defaultApiUrl = kTestApiUrl);
    ~TestApp();

    // Rebuilds the state over the same stores (as a restart of the program would).
    void restart();

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<Preferences> prefs;
    MemorySecureStore secure;
    QString defaultApiUrl;
    // The scripted transport every HTTP client of the state is built on.
    std::shared_ptr<FakeTransport> http;
    // When set, used instead of the fake (for example the libcurl transport
    // against the loopback API server); takes effect at the next client build.
    std::shared_ptr<HttpTransport> transport;
    // The device's connectivity as the state's monitor reports it.
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::unique_ptr<AppState> state;
};

namespace detail {
template<typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error)
{
    try {
        T result = co_await std::move(task);
        value->emplace(std::move(result));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace detail

// Runs a coroutine to completion on the event loop; an exception it throws is
// thrown again here.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settle(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor(detail::settle(std::move(task), &value, &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

} // namespace kivo::test
