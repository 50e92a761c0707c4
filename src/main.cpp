#include "app/Application.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo Revaz"));
    QApplication::setOrganizationName(QStringLiteral("Kivo"));

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);

    kivo::SystemClock clock;
    kivo::Preferences prefs(QDir(dataDir).filePath(QStringLiteral("preferences.sqlite")));
    kivo::KeychainSecureStore secure(QStringLiteral("Kivo Revaz"));

    kivo::AppEnvironment env;
    env.clock = &clock;
    env.prefs = &prefs;
    env.secureStore = &secure;
    env.dataDir = dataDir;
    env.defaultApiUrl = QString::fromUtf8(kivo::buildconfig::kDefaultApiUrl);
    env.package = kivo::PackageInfo::current();

    kivo::AppState state(env);
    kivo::ApplicationWindow window(state);
    window.show();
    return app.exec();
}
