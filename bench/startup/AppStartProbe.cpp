// The application's cold start up to its painted sign-in page, or with the
// argument --first-page up to its first painted page (the update gate's
// checking page, before the release check). It starts as src/main.cpp does; the only difference is the server address, which points
// at a closed port on this machine so the release check fails at once (as it
// does offline) and no request leaves the machine. The data folder comes from
// XDG_DATA_HOME (the bench runner gives it one of its own).

#include "startup/FirstPaint.h"

#include "app/TallymoraApp.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWidget>

namespace {

bool inside(const QWidget *widget, QLatin1String objectName)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == objectName)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo Revaz"));
    QApplication::setOrganizationName(QStringLiteral("Kivo"));
    const bool firstPage = argc > 1 && qstrcmp(argv[1], "--first-page") == 0;
    const QLatin1String page = firstPage ? QLatin1String("appUpdateGate") : QLatin1String("loginScreen");
    kivo::bench::ExitOnFirstPaint probe([page](const QWidget *widget) { return inside(widget, page); });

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
    env.defaultApiUrl = QStringLiteral("http://127.0.0.2:9");
    env.package = kivo::PackageInfo::current();

    kivo::AppState state(env);
    kivo::TallymoraApp root(state);
    root.window()->show();
    return app.exec();
}
