#pragma once

#include "BenchSupport.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "net/HttpTransport.h"

#include <QCoroTask>
#include <memory>

namespace kivo::bench {

// The application's state as a page sees it, signed in to one business,
// with its files in a fresh bench folder and every request handed to
// `transport`.
class BenchApp {
public:
    explicit BenchApp(std::shared_ptr<HttpTransport> transport)
        : m_dir(benchDataDir()), m_prefs(m_dir->filePath(QStringLiteral("preferences.sqlite")))
    {
        AppEnvironment env;
        env.clock = &m_clock;
        env.prefs = &m_prefs;
        env.secureStore = &m_secure;
        env.dataDir = m_dir->path();
        env.defaultApiUrl = QStringLiteral("http://127.0.0.2:9");
        env.httpTransportFactory = [transport] { return transport; };
        m_state = std::make_unique<AppState>(env);
        QCoro::waitFor(m_state->sessionProvider.set(Session{QStringLiteral("token"), QStringLiteral("biz-1"), QStringLiteral("user-1")}));
    }

    AppState &state() { return *m_state; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    SystemClock m_clock;
    Preferences m_prefs;
    MemorySecureStore m_secure;
    std::unique_ptr<AppState> m_state;
};

} // namespace kivo::bench
