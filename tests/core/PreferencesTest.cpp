#include "core/Preferences.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;

TEST(Preferences, EmptyTextsAreStoredAndReadBackAfterReopening)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    {
        Preferences prefs(path);
        EXPECT_NO_THROW(prefs.setString("null_text", QString()));
        EXPECT_NO_THROW(prefs.setString("empty_text", QLatin1String("")));
        EXPECT_NO_THROW(prefs.setStringList("empty_list", QStringList()));
    }
    Preferences reopened(path);
    EXPECT_EQ(reopened.getString("null_text"), QString(""));
    EXPECT_EQ(reopened.getString("empty_text"), QString(""));
    EXPECT_EQ(reopened.getStringList("empty_list"), QStringList());
}
