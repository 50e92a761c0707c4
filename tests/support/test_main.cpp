#include "core/Preferences.h"
#include "support/QtPrinters.h"
#include "ui/ButtonLabelStyle.h"
#include "ui/PressRules.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <ctime>

namespace {

// Every run of a test program sees the same time zone and locale, however it
// is started (by ctest, from a shell, from a debugger): calendar rules are
// checked in East Africa (three hours east of UTC, no daylight saving) and
// texts, fonts and numbers in the plain C locale. A test that checks another
// zone sets it itself (support/TimeZone.h), one that checks another language
// chooses it through the application's language.
void pinZoneAndLocale()
{
    qputenv("TZ", "Africa/Dar_es_Salaam");
    tzset();
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    // Font matching follows the locale's language unless told otherwise.
    qunsetenv("FC_LANG");
}

} // namespace

// Every test binary runs inside a QApplication on the offscreen platform, with
// Qt's test paths so no real user folder is touched.
int main(int argc, char **argv)
{
    pinZoneAndLocale();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    // The application's style, as the application installs it at its start.
    kivo::installButtonLabelStyle();
    // Enter on buttons and presses on menus, as the application has them.
    kivo::PressRules::install(QCoreApplication::instance());
    // A device copy that writes into the preferences store fails its test.
    kivo::Preferences::setStrictKeepWindows(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
