#pragma once

#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "support/ManualClock.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <memory>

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
    std::unique_ptr<AppState> state;
};

// Runs a coroutine to completion on the event loop.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace kivo::test
