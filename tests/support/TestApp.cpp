#include "support/TestApp.h"

#include "core/PasswordVault.h"

#include <QDir>

namespace kivo::test {

TestApp::TestApp(QString url) : defaultApiUrl(std::move(url)), http(std::make_shared<FakeTransport>(clock))
{
    // The slow password derivation at its lowest cost keeps the suite fast;
    // the application itself uses the library's interactive level.
    setPasswordCost(minimumPasswordCost());
    prefs = std::make_unique<Preferences>(QDir(dir.path()).filePath(QStringLiteral("preferences.sqlite")));
    restart();
}

TestApp::~TestApp()
{
    state.reset();
    prefs.reset();
}

void TestApp::restart()
{
    state.reset();
    AppEnvironment env;
    env.clock = &clock;
    env.prefs = prefs.get();
    env.secureStore = &secure;
    env.dataDir = dir.path();
    env.defaultApiUrl = defaultApiUrl;
    env.package = PackageInfo{QStringLiteral("1.0.0"), 10};
    env.httpTransportFactory = [this]() -> std::shared_ptr<HttpTransport> { return transport ? transport : http; };
    env.connectivityMonitor = connectivity;
    state = std::make_unique<AppState>(env);
}

} // namespace kivo::test
