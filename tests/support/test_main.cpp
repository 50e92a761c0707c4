#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <ctime>

// Every test binary runs inside a QApplication on the offscreen platform, with
// Qt's test paths so no real user folder is touched.
int main(int argc, char **argv)
{
    // Calendar rules are tested in East Africa unless a test run chooses
    // another zone (CTest does not pass the environment list through).
    if (qgetenv("TZ").isEmpty()) {
        qputenv("TZ", "Africa/Dar_es_Salaam");
        tzset();
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
