// What the device keeps is readable by its user only: the data folder, the
// preferences file and the local database, with SQLite's companion files,
// whatever the process's umask and whatever modes older files were left with.

#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/PrivateFiles.h"
#include "database/AppDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo;

namespace {

// Runs the test under a permissive umask, as many desktops set it: files
// made with the default mode would be readable by everyone.
class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;

private:
    mode_t m_umask = 0;
};

// The permission bits of a file or folder; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void makeWithMode(const QString &path, int mode, bool folder)
{
    if (folder)
        ASSERT_TRUE(QDir().mkpath(path));
    else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

} // namespace

TEST_F(PrivateFiles, TheDataFolderIsMadeOrNarrowedToItsUser)
{
    struct Case {
        const char *name;
        const char *folder;
        int existingMode; // 0: missing
    };
    const Case cases[] = {
        {"missing, two levels", "share/Kivo Revaz", 0},
        {"readable by all", "open", 0755},
        {"writable by the group", "group", 0770},
        {"already private", "private", 0700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromUtf8(c.folder));
        if (c.existingMode)
            makeWithMode(folder, c.existingMode, true);
        ASSERT_TRUE(makePrivateFolder(folder));
        EXPECT_EQ(modeOf(folder), 0700);
        if (!c.existingMode) {
            EXPECT_EQ(modeOf(QFileInfo(folder).path()), 0700) << "a parent the call made";
        }
    }
}

TEST_F(PrivateFiles, TheStoresCreateTheirFilesForTheUserOnly)
{
    // A folder that exists is not the stores' to change (a test's temporary
    // folder, say); a missing one is made for the user only.
    {
        Preferences prefs(path("data/preferences.sqlite"));
        prefs.setString("language", "sw");
        SystemClock clock;
        AppDatabase database(clock, path("data/") + AppDatabase::fileName());
        database.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});

        EXPECT_EQ(modeOf(path("data")), 0700);
        for (const QString &file : {QStringLiteral("preferences.sqlite"), AppDatabase::fileName()}) {
            SCOPED_TRACE(file.toStdString());
            for (const char *suffix : {"", "-wal", "-shm"}) {
                SCOPED_TRACE(suffix);
                EXPECT_EQ(modeOf(path("data/") + file + QLatin1String(suffix)), 0600);
            }
        }
    }
}

TEST_F(PrivateFiles, FilesLeftReadableByOthersAreNarrowedAtOpening)
{
    // Files of an older version, and the companions a killed program left.
    const QString prefsPath = path("preferences.sqlite");
    const QString databasePath = path(AppDatabase::fileName());
    {
        Preferences prefs(prefsPath);
        prefs.setString("language", "fr");
        SystemClock clock;
        AppDatabase database(clock, databasePath);
        database.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
    }
    for (const QString &file : {prefsPath, databasePath}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        makeWithMode(file + "-wal", 0664, false);
        makeWithMode(file + "-shm", 0644, false);
    }

    Preferences prefs(prefsPath);
    EXPECT_EQ(prefs.getString("language"), QString("fr"));
    SystemClock clock;
    AppDatabase database(clock, databasePath);
    database.enqueue("create", "b1", "sale-2", "sale", QJsonObject{{"total", 7}});
    for (const QString &file : {prefsPath, databasePath}) {
        SCOPED_TRACE(file.toStdString());
        for (const char *suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(modeOf(file + QLatin1String(suffix)), 0600);
        }
    }
}
