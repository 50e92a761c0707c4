/*
 * Builds the program's long-lived objects on the stack of main, hands the clock, preferences and
 * secure store to the shared state through one environment record, then shows the root's window
 * and runs the event loop.
 */
#include "app/TallymoraApp.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/PrivateFiles.h"
#include "core/SecureStore.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo Revaz"));
    QApplication::setOrganizationName(QStringLiteral("Kivo"));

    // AppDataLocation is derived from the organisation and application names, so both must be set
    // before this call; asked earlier, it would give another folder.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // What the device keeps is readable by its user only.
    if (!kivo::makePrivateFolder(dataDir))
        qWarning("the data folder could not be made private: %s", qPrintable(dataDir));

    // env keeps the addresses of these three, so they are declared before state and root, which
    // are destroyed first.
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

    // The shared state lives as long as the process; the root builds the window.
    kivo::AppState state(env);
    kivo::TallymoraApp root(state);
    root.window()->show();
    return app.exec();
}
