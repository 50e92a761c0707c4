#pragma once

#include "BenchSupport.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "database/AppDatabase.h"
#include "net/HttpTransport.h"

#include <QCoroTask>
#include <memory>

namespace kivo::bench {

// The application's state as a page sees it, signed in to one business,
// with its files in a fresh bench folder and every request handed to
// `transport`.
class BenchApp {
public:
    explicit BenchApp(std::shared_ptr<HttpTransport> transport) : BenchApp(std::move(transport), benchDataDir()) {}
    // The application on a data folder kept by the caller: its preferences
    // and database are opened from the files there, as a new start opens them.
    BenchApp(std::shared_ptr<HttpTransport> transport, const QString &folder)
        : BenchApp(std::move(transport), nullptr, folder)
    {
    }

    AppState &state() { return *m_state; }

private:
    BenchApp(std::shared_ptr<HttpTransport> transport, std::unique_ptr<QTemporaryDir> dir)
        : BenchApp(std::move(transport), std::move(dir), QString())
    {
    }
    BenchApp(std::shared_ptr<HttpTransport> transport, std::unique_ptr<QTemporaryDir> dir, const QString &folder)
        : m_dir(std::move(dir)), m_folder(m_dir ? m_dir->path() : folder),
          m_prefs(QDir(m_folder).filePath(QStringLiteral("preferences.sqlite")))
    {
        AppEnvironment env;
        env.clock = &m_clock;
        env.prefs = &m_prefs;
        env.secureStore = &m_secure;
        env.dataDir = m_folder;
        env.defaultApiUrl = QStringLiteral("http://127.0.0.2:9");
        env.httpTransportFactory = [transport] { return transport; };
        m_state = std::make_unique<AppState>(env);
        QCoro::waitFor(m_state->sessionProvider.set(Session{QStringLiteral("token"), QStringLiteral("biz-1"), QStringLiteral("user-1")}));
        // A started application has its device database open: the shell's
        // background sync counts the waiting writes for its badge at once.
        m_state->database().pendingCountFor(QStringLiteral("biz-1"), QStringLiteral("user-1"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    SystemClock m_clock;
    Preferences m_prefs;
    MemorySecureStore m_secure;
    std::unique_ptr<AppState> m_state;
};

} // namespace kivo::bench
