#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

// Every test binary runs inside a QApplication on the offscreen platform, with
// Qt's test paths so no real user folder is touched.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
