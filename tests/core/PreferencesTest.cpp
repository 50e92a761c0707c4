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

TEST(Preferences, KeptAnswersAreReadFromTheFileWhenFirstAskedFor)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString body = Preferences::kDeferredKeyPrefix + "products";
    Preferences writer(path);
    writer.setString(body, R"([{"id":"p1"}])");
    writer.setString(body + "_saved_at", "2024-03-06T08:00:00Z");
    writer.setInt("launches", 1);

    Preferences reader(path);
    EXPECT_TRUE(reader.contains(body));
    EXPECT_TRUE(reader.keys().contains(body));

    // Written after the reader opened: the small values were read at opening,
    // the kept answer is read only now that it is asked for.
    writer.setString(body, R"([{"id":"p2"}])");
    writer.setString(body + "_saved_at", "2024-03-07T08:00:00Z");
    writer.setInt("launches", 2);
    EXPECT_EQ(reader.getInt("launches"), 1);
    EXPECT_EQ(reader.getString(body + "_saved_at"), QString("2024-03-06T08:00:00Z"));
    EXPECT_EQ(reader.getInt(body), std::nullopt); // a text, whatever is asked
    EXPECT_EQ(reader.getString(body), QString(R"([{"id":"p2"}])"));

    // Once read it is kept; the reader's own writes replace it.
    writer.setString(body, R"([{"id":"p3"}])");
    EXPECT_EQ(reader.getString(body), QString(R"([{"id":"p2"}])"));
    reader.setString(body, R"([])");
    EXPECT_EQ(reader.getString(body), QString("[]"));
    EXPECT_EQ(Preferences(path).getString(body), QString("[]"));
}

TEST(Preferences, BackgroundTextsAreSeenAtOnceAndNeverOverwriteANewerWrite)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString key = Preferences::kDeferredKeyPrefix + "customers";
    const auto inFile = [&path](const QString &k) { return Preferences(path).getString(k); };
    {
        Preferences prefs(path);
        prefs.setStringInBackground(key, "[1]");
        EXPECT_EQ(prefs.getString(key), QString("[1]"));
        prefs.setStringInBackground(key, "[2]");
        EXPECT_EQ(prefs.getString(key), QString("[2]"));
        prefs.waitForBackgroundWrites();
        EXPECT_EQ(inFile(key), QString("[2]"));

        // A normal write of the key wins over a background text still waiting.
        prefs.setStringInBackground(key, "[3]");
        prefs.setString(key, "[4]");
        prefs.waitForBackgroundWrites();
        EXPECT_EQ(prefs.getString(key), QString("[4]"));
        EXPECT_EQ(inFile(key), QString("[4]"));

        // So does a removal, and a write inside a transaction.
        prefs.setStringInBackground(key, "[5]");
        prefs.remove(key);
        prefs.waitForBackgroundWrites();
        EXPECT_FALSE(Preferences(path).contains(key));
        prefs.setStringInBackground(key, "[6]");
        prefs.transaction([&] { prefs.setString(key, "[7]"); });
        prefs.waitForBackgroundWrites();
        EXPECT_EQ(inFile(key), QString("[7]"));

        // Nobody waits: the store writes them before it closes.
        prefs.setStringInBackground(key, "[8]");
        prefs.setStringInBackground(key + "_2", "[\"Caf\xc3\xa9\"]");

        prefs.setFailWrites(true);
        EXPECT_THROW(prefs.setStringInBackground(key, "[9]"), StorageError);
        EXPECT_EQ(prefs.getString(key), QString("[8]"));
    }
    Preferences reopened(path);
    EXPECT_EQ(reopened.getString(key), QString("[8]"));
    EXPECT_EQ(reopened.getString(key + "_2"), QString::fromUtf8("[\"Caf\xc3\xa9\"]"));
}
