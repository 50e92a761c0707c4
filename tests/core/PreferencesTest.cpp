#include "core/Preferences.h"
#include "core/PreferenceValueFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kivo;

namespace {

// A value as the table holds it: its kind (0 text, 1 text list, 2 whole
// number, 3 truth value), its text in the file, and what the store reads.
struct StoredPreference {
    QString key;
    int kind;
    QString stored;
    QVariant value;
};

// Runs `use` on a connection of Qt's SQLite driver to the file, the way the
// store's files were written and read before it stepped SQLite itself.
template <typename Use>
void withQtDriver(const QString &path, Use use)
{
    const QString name = QStringLiteral("prefs_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void writeThroughStore(Preferences &prefs, const StoredPreference &p)
{
    switch (p.kind) {
    case 0: prefs.setString(p.key, p.value.toString()); break;
    case 1: prefs.setStringList(p.key, p.value.toStringList()); break;
    case 2: prefs.setInt(p.key, p.value.toLongLong()); break;
    case 3: prefs.setBool(p.key, p.value.toBool()); break;
    }
}

QVariant readThroughStore(Preferences &prefs, const StoredPreference &p)
{
    switch (p.kind) {
    case 0: return prefs.getString(p.key).value_or(QStringLiteral("<missing>"));
    case 1: return prefs.getStringList(p.key).value_or(QStringList{QStringLiteral("<missing>")});
    case 2: return prefs.getInt(p.key).value_or(-999);
    case 3: return prefs.getBool(p.key).has_value() ? QVariant(*prefs.getBool(p.key)) : QVariant();
    }
    return {};
}

// Every row as "key|kind|type|size|digest of the value's bytes", in key order.
QStringList rawRows(QSqlDatabase &db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT key, kind, typeof(value), CAST(value AS BLOB) FROM prefs ORDER BY key")));
    QStringList rows;
    while (q.next()) {
        const QByteArray bytes = q.value(3).toByteArray();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            QString::number(bytes.size()), digest}
                    .join('|');
    }
    return rows;
}

// The names of the files that hold the store's long texts.
QStringList valueFiles(const QString &storePath)
{
    return QDir(storePath + "-values").entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Preferences, FilesOfTheQtDriverAndOfTheStoreHoldTheSameBytesAndReadBackTheSame)
{
    QString longText;
    for (int i = 0; i < 20000; ++i)
        longText += QStringLiteral("Gr\u00fc\u00dfe \u0633\u0644\u0627\u0645 \u6f22\u5b57 \U0001F600 %1\n").arg(i);
    const QString deferred = Preferences::kDeferredKeyPrefix + "products";
    const std::vector<StoredPreference> cases = {
        {"plain", 0, "https://example.test/api", QStringLiteral("https://example.test/api")},
        {"empty", 0, "", QStringLiteral("")},
        {"accented", 0, QStringLiteral("Caf\u00e9 \u2014 \u0646\u0627\u0635\u0631 \U0001F600"),
         QStringLiteral("Caf\u00e9 \u2014 \u0646\u0627\u0635\u0631 \U0001F600")},
        {"long", 0, longText, longText},
        {deferred, 0, longText, longText},
        {deferred + "_saved_at", 0, "2024-03-06T08:00:00Z", QStringLiteral("2024-03-06T08:00:00Z")},
        {"names", 1, QStringLiteral("[\"Caf\u00e9\",\"\",\"\u6f22\"]"),
         QStringList{QStringLiteral("Caf\u00e9"), "", QStringLiteral("\u6f22")}},
        {"count", 2, "-42", qint64(-42)},
        {"flag", 3, "1", true},
    };

    QTemporaryDir dir;
    const QString oldPath = QDir(dir.path()).filePath("old.sqlite");
    const QString newPath = QDir(dir.path()).filePath("new.sqlite");
    withQtDriver(oldPath, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(q.exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)"));
        for (const auto &c : cases) {
            q.prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)");
            q.addBindValue(c.key);
            q.addBindValue(c.kind);
            q.addBindValue(c.stored);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    });
    {
        Preferences prefs(newPath);
        for (const auto &c : cases)
            writeThroughStore(prefs, c);
    }

    QStringList oldRows, newRows;
    withQtDriver(oldPath, [&](QSqlDatabase &db) { oldRows = rawRows(db); });
    withQtDriver(newPath, [&](QSqlDatabase &db) { newRows = rawRows(db); });
    EXPECT_EQ(newRows, oldRows);
    for (const QString &path : {oldPath, newPath}) {
        Preferences prefs(path);
        for (const auto &c : cases)
            EXPECT_TRUE(readThroughStore(prefs, c) == c.value) << c.key.toStdString() << " in " << path.toStdString();
    }
}

// The store keeps its values in pages of 64 KiB (a long kept answer is then
// a short chain of pages); a file an earlier build made in pages of 4 KiB is
// rebuilt once on opening, every value kept byte for byte. While another
// connection holds it, it opens at once and works in its small pages, and is
// rebuilt at a later opening.
TEST(Preferences, TheFileIsKeptInLargePagesAndAnOlderFileIsRebuiltWithEveryValue)
{
    const QString longText = QStringLiteral("[{\"id\":\"c1\",\"name\":\"Caf\u00e9\"}]").repeated(40000);
    struct Case {
        const char *name;
        bool olderFile;
        bool heldByAnother;
    };
    const Case cases[] = {
        {"a new file", false, false},
        {"a file of small pages", true, false},
        {"a file of small pages another connection holds", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("prefs.sqlite");
        QStringList rowsBefore;
        if (c.olderFile) {
            withQtDriver(path, [&](QSqlDatabase &db) {
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec("PRAGMA page_size=4096"));
                ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
                ASSERT_TRUE(q.exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)"));
                ASSERT_TRUE(q.exec("INSERT INTO prefs VALUES ('plain', 0, 'https://example.test/api'), ('count', 2, '-42')"));
                q.prepare("INSERT INTO prefs VALUES ('long', 0, ?)");
                q.addBindValue(longText);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                rowsBefore = rawRows(db);
            });
        }
        const QString holder = QStringLiteral("prefs_holder_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            auto held = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            held.setDatabaseName(path);
            if (c.heldByAnother) {
                ASSERT_TRUE(held.open());
            }
            {
                Preferences prefs(path);
                if (!c.olderFile) {
                    prefs.setString("plain", "https://example.test/api");
                    prefs.setInt("count", -42);
                    prefs.setStringInBackground("long", longText.toUtf8());
                    prefs.waitForBackgroundWrites();
                }
                EXPECT_EQ(prefs.getString("plain"), QString("https://example.test/api"));
                EXPECT_EQ(prefs.getInt("count"), -42);
                EXPECT_EQ(prefs.getString("long"), longText);
                prefs.setString("after", "written");
            }
            if (c.heldByAnother) {
                QSqlQuery q(held);
                ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
                EXPECT_EQ(q.value(0).toInt(), 4096) << "rebuilt while another connection held it";
            }
            held.close();
        }
        QSqlDatabase::removeDatabase(holder);
        Preferences reopened(path);
        EXPECT_EQ(reopened.getString("long"), longText);
        EXPECT_EQ(reopened.getString("after"), QString("written"));
        withQtDriver(path, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
            EXPECT_EQ(q.value(0).toInt(), 65536);
            ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
            EXPECT_EQ(q.value(0).toString(), QString("wal"));
            if (c.olderFile) {
                QStringList rows = rawRows(db);
                rows.removeIf([](const QString &row) { return row.startsWith("after|"); });
                EXPECT_EQ(rows, rowsBefore);
            }
        });
    }
}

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

// The kept answers that hold some bytes are found where they are: those in
// memory there, those not read yet in the file, where they stay unread.
TEST(Preferences, KeptAnswersHoldingSomeBytesAreFoundWithoutReadingTheOthers)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString prefix = Preferences::kDeferredKeyPrefix;
    const QString inFile = prefix + "a", other = prefix + "b", inMemory = prefix + "c", across = prefix + "d";
    {
        Preferences writer(path);
        writer.setString(inFile, R"([{"id":"dev-1"}])");
        // Long enough to be searched in pieces, the bytes across two of them.
        writer.setString(across, QString((1 << 20) - 3, QLatin1Char('x')) + "dev-1" + QString(100, QLatin1Char('x')));
        writer.setString(other, R"([{"id":"p2"}])");
        writer.setString("note", "dev-1");
    }
    Preferences reader(path);
    reader.setString(inMemory, R"({"rows":[{"sale_id":"dev-1"}]})");
    QStringList found = reader.keysWithTextContaining(prefix, "dev-1");
    found.sort();
    EXPECT_EQ(found, (QStringList{inFile, inMemory, across}));

    // The other answer was searched in the file, not read: what is written
    // there later is what it reads.
    Preferences(path).setString(other, R"([{"id":"dev-1"}])");
    EXPECT_EQ(reader.keysWithTextContaining(prefix, "dev-1").size(), 4);
    EXPECT_EQ(reader.getString(other), QString(R"([{"id":"dev-1"}])"));
    EXPECT_TRUE(reader.keysWithTextContaining(prefix, "dev-2").isEmpty());
}

// A kept answer read as bytes is the UTF-8 of the text that was written,
// whether small or spread over many pages of the file, and whether it was
// written as a text or in the background as bytes.
TEST(Preferences, KeptAnswersReadAsBytesAreTheirTextsUtf8)
{
    QString large = QStringLiteral("[");
    // Over a megabyte: written in the background, it has a file of its own.
    for (int i = 0; i < 30000; ++i)
        large += QStringLiteral("{\"id\":\"p%1\",\"name\":\"\u0645\u0627\u0621 \U0001F600 %1\"},").arg(i);
    large += QStringLiteral("{}]");
    const QString texts[] = {QString(), QStringLiteral("[]"), QStringLiteral("[{\"name\":\"Caf\u00e9\"}]"), large};
    for (const QString &text : texts) {
        for (const bool background : {false, true}) {
            QTemporaryDir dir;
            const QString path = QDir(dir.path()).filePath("prefs.sqlite");
            const QString key = Preferences::kDeferredKeyPrefix + "list";
            {
                Preferences writer(path);
                if (background)
                    writer.setStringInBackground(key, text.toUtf8());
                else
                    writer.setString(key, text);
            }
            Preferences reader(path);
            EXPECT_EQ(reader.getUtf8(key), std::optional<QByteArray>(text.toUtf8())) << text.size() << " " << background;
            EXPECT_EQ(reader.getString(key), std::optional<QString>(text)) << text.size() << " " << background;
            EXPECT_EQ(reader.getUtf8(key + "_other"), std::nullopt);
        }
    }
}

// A write made while the worker writes a batch does not wait for it: it is
// seen at once, and lands in the file right after the batch, the newest
// write of each key winning (here the file stays held by another connection
// until the writes have returned: a write that waited would fail).
TEST(Preferences, AWriteMadeWhileABackgroundBatchIsWrittenDoesNotWaitForIt)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString list = Preferences::kDeferredKeyPrefix + "list";
    {
        Preferences prefs(path);
        prefs.setString("gone", "old");
        prefs.setString("kept", "old");
        withQtDriver(path, [&](QSqlDatabase &db) {
            ASSERT_TRUE(QSqlQuery(db).exec("BEGIN IMMEDIATE"));
            prefs.setStringInBackground(list, "[1,2,3]");
            for (int i = 0; i < 500 && !prefs.writingInBackground(); ++i)
                QThread::msleep(10);
            ASSERT_TRUE(prefs.writingInBackground());
            EXPECT_NO_THROW(prefs.setString("token", "t1"));
            EXPECT_NO_THROW(prefs.setInt("count", 3));
            EXPECT_NO_THROW(prefs.setStringList("names", {"Asha", "Juma"}));
            EXPECT_NO_THROW(prefs.setBool("on", true));
            EXPECT_NO_THROW(prefs.remove("gone"));
            EXPECT_NO_THROW(prefs.setString("kept", "first"));
            EXPECT_NO_THROW(prefs.setString("kept", "newest"));
            // A background text after a waiting normal write of its key wins, as the newer one.
            EXPECT_NO_THROW(prefs.setString(list + "_2", "[\"normal\"]"));
            prefs.setStringInBackground(list + "_2", "[\"background\"]");
            EXPECT_EQ(prefs.getString("token"), QString("t1"));
            EXPECT_EQ(prefs.getString("kept"), QString("newest"));
            EXPECT_FALSE(prefs.contains("gone"));
            ASSERT_TRUE(QSqlQuery(db).exec("COMMIT"));
        });
        prefs.waitForBackgroundWrites();
    }
    Preferences reopened(path);
    EXPECT_EQ(reopened.getString(list), QString("[1,2,3]"));
    EXPECT_EQ(reopened.getString("token"), QString("t1"));
    EXPECT_EQ(reopened.getInt("count"), 3);
    EXPECT_EQ(reopened.getStringList("names"), QStringList({"Asha", "Juma"}));
    EXPECT_EQ(reopened.getBool("on"), true);
    EXPECT_FALSE(reopened.contains("gone"));
    EXPECT_EQ(reopened.getString("kept"), QString("newest"));
    EXPECT_EQ(reopened.getString(list + "_2"), QString("[\"background\"]"));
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

// A kept answer written in the background is read as one text however often
// it is read: a value decoded from it is found again by its buffer, so a page
// opened twice does not decode the same answer twice.
TEST(Preferences, ABackgroundTextIsOneTextForEveryRead)
{
    QTemporaryDir dir;
    Preferences prefs(QDir(dir.path()).filePath("prefs.sqlite"));
    const QString key = Preferences::kDeferredKeyPrefix + "contracts";
    prefs.setStringInBackground(key, QByteArray("[{\"name\":\"Asha \xc3\xa9\"}]"));
    const std::optional<QString> first = prefs.getString(key);
    const std::optional<QString> second = prefs.getString(key);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, QString::fromUtf8("[{\"name\":\"Asha \xc3\xa9\"}]"));
    EXPECT_EQ(first->constData(), second->constData());
}

TEST(Preferences, TheStoreOwnReadsAndWritesLeaveTheLogFreeToBeEmptied)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString body = Preferences::kDeferredKeyPrefix + "customers";
    Preferences(path).setString(body, "[1]");

    Preferences prefs(path);
    EXPECT_EQ(prefs.getString(body), QString("[1]"));
    prefs.setString("token", "secret");
    prefs.remove("token");
    prefs.transaction([&] { prefs.setInt("launches", 3); });
    prefs.setStringInBackground(body, "[2]");
    prefs.waitForBackgroundWrites();

    EXPECT_NO_THROW(prefs.eraseRemovedValues());
    EXPECT_EQ(QFileInfo(path + "-wal").size(), 0);
    EXPECT_EQ(Preferences(path).getString(body), QString("[2]"));
}

// A kept answer still in the file only is read by the file reader on another
// thread, and the store keeps what it read only while nothing was written
// under the key meanwhile: a newer text (or its removal) stands.
TEST(Preferences, AKeptAnswerReadOnAnotherThreadIsKeptUnlessWrittenMeanwhile)
{
    struct Case {
        const char *name;
        std::function<void(Preferences &, const QString &)> meanwhile;
        bool kept;
        std::optional<QByteArray> after;
    };
    const Case cases[] = {
        {"nothing written", [](Preferences &, const QString &) {}, true, QByteArray(R"([{"id":"p1"}])")},
        {"written", [](Preferences &prefs, const QString &key) { prefs.setString(key, R"([{"id":"p2"}])"); }, false,
         QByteArray(R"([{"id":"p2"}])")},
        {"written in the background",
         [](Preferences &prefs, const QString &key) { prefs.setStringInBackground(key, R"([{"id":"p3"}])"); }, false,
         QByteArray(R"([{"id":"p3"}])")},
        {"removed", [](Preferences &prefs, const QString &key) { prefs.remove(key); }, false, std::nullopt},
    };
    // A short text lies in its row; a long one, kept in the background, in a
    // file of its own, which the store removes once a newer text or the
    // removal has landed.
    const QByteArray longText = "[" + QByteArray(Preferences::kOwnFileBytes, ' ') + R"({"id":"p1"}])";
    for (const Case &c : cases) {
        for (const QByteArray &first : {QByteArray(R"([{"id":"p1"}])"), longText}) {
            SCOPED_TRACE(std::string(c.name) + (first.size() > 13 ? ", long" : ", short"));
            QTemporaryDir dir;
            const QString path = QDir(dir.path()).filePath("prefs.sqlite");
            const QString key = Preferences::kDeferredKeyPrefix + "products";
            if (first.size() < Preferences::kOwnFileBytes)
                Preferences(path).setString(key, QString::fromUtf8(first));
            else
                Preferences(path).setStringInBackground(key, first);

            Preferences prefs(path);
            EXPECT_TRUE(prefs.textInFileOnly(key));
            EXPECT_FALSE(prefs.textInFileOnly(key + "_saved_at"));
            EXPECT_EQ(prefs.fileTextSize(key), std::optional<qint64>(first.size()));
            const std::shared_ptr<Preferences::FileReader> reader = prefs.fileReader();
            std::optional<QByteArray> read;
            QThread *thread = QThread::create([&] { read = reader->utf8(key); });
            thread->start();
            thread->wait();
            delete thread;
            EXPECT_EQ(read, std::optional<QByteArray>(first));
            EXPECT_TRUE(prefs.textInFileOnly(key)) << "the reader leaves the store's memory alone";

            c.meanwhile(prefs, key);
            EXPECT_EQ(prefs.keepTextReadFromFile(key, *read), c.kept);
            EXPECT_FALSE(prefs.textInFileOnly(key));
            EXPECT_EQ(prefs.fileTextSize(key), std::nullopt) << "no longer in the file only";
            EXPECT_EQ(prefs.getUtf8(key), c.kept ? std::optional<QByteArray>(first) : c.after);
            prefs.waitForBackgroundWrites();
            EXPECT_EQ(valueFiles(path).size(), c.kept && first.size() > 13 ? 1 : 0);
            // The reader's connection leaves the log free to be emptied.
            EXPECT_NO_THROW(prefs.eraseRemovedValues());
            EXPECT_EQ(Preferences(path).getUtf8(key), c.kept ? std::optional<QByteArray>(first) : c.after);
        }
    }
}


// A long text written in the background lies in a file of its own, private
// to the user, and reads back as every other text does, whole or in part, in
// the store and on another thread. The file goes once a write or removal of
// the key has landed, never before: a transaction that rolls back keeps it.
TEST(Preferences, ALongTextWrittenInTheBackgroundHasAFileOfItsOwnUntilItIsReplaced)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString key = Preferences::kDeferredKeyPrefix + "contracts";
    QByteArray text(Preferences::kOwnFileBytes + 10, 'x');
    text.replace(Preferences::kOwnFileBytes - 2, 5, "dev-1");
    {
        Preferences prefs(path);
        prefs.setStringInBackground(key, text);
        prefs.setStringInBackground(key + "_short", "[1]");
    }
    ASSERT_EQ(valueFiles(path).size(), 1);
    const QString file = path + "-values/" + valueFiles(path).first();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(QFileInfo(path + "-values").permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    {
        Preferences prefs(path);
        EXPECT_TRUE(prefs.textInFileOnly(key));
        EXPECT_EQ(prefs.fileTextSize(key), std::optional<qint64>(text.size()));
        EXPECT_EQ(prefs.keysWithTextContaining(Preferences::kDeferredKeyPrefix, "dev-1"), QStringList{key});
        const std::shared_ptr<Preferences::FileReader> reader = prefs.fileReader();
        EXPECT_EQ(reader->utf8Head(key, 4), std::optional<QByteArray>("xxxx"));
        EXPECT_EQ(reader->utf8(key), std::optional<QByteArray>(text));
        EXPECT_EQ(prefs.getString(key), std::optional<QString>(QString::fromUtf8(text)));
        EXPECT_EQ(prefs.getString(key + "_short"), QString("[1]"));

        EXPECT_THROW(prefs.transaction([&] {
            prefs.remove(key);
            throw StorageError("rolled back");
        }),
                     StorageError);
        EXPECT_TRUE(QFileInfo::exists(file)) << "a removal that did not land keeps the file";

        // A newer long text replaces the file with its own.
        prefs.setStringInBackground(key, text + "y");
        prefs.waitForBackgroundWrites();
        ASSERT_EQ(valueFiles(path).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(Preferences(path).getUtf8(key), std::optional<QByteArray>(text + "y"));

        // A short text written the normal way replaces it with a row.
        prefs.transaction([&] { prefs.setString(key, "[]"); });
        EXPECT_TRUE(valueFiles(path).isEmpty());
        EXPECT_EQ(Preferences(path).getString(key), QString("[]"));

        prefs.setStringInBackground(key, text);
        prefs.waitForBackgroundWrites();
        EXPECT_EQ(valueFiles(path).size(), 1);
        prefs.remove(key);
        // A removal waits behind the writer when it holds the store.
        prefs.waitForBackgroundWrites();
        EXPECT_TRUE(valueFiles(path).isEmpty());
        EXPECT_FALSE(Preferences(path).contains(key));
    }
}

// A long text kept with a companion reads back with it from the file after
// the store opens again; a replaced or removed text takes its companion
// with it; a text without one (never given, lost, or kept in its row)
// reads as before, with none.
TEST(Preferences, ACompanionIsReadWithItsTextAndGoesWithIt)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString key = Preferences::kDeferredKeyPrefix + "contracts";
    const QString bare = key + "_bare";
    const QString shortKey = key + "_short";
    const QByteArray text(Preferences::kOwnFileBytes + 3, 'x');
    const QByteArray companion("index of the contracts\0\1", 24);
    {
        Preferences prefs(path);
        prefs.setStringInBackground(key, text, [companion] { return companion; });
        prefs.setStringInBackground(bare, text + "b");
        prefs.setStringInBackground(shortKey, "[1]", [] { return QByteArray("index of a short text"); });
    }
    using Read = std::optional<Preferences::FileReader::TextWithCompanion>;
    const auto readWith = [&path](const QString &key) {
        Preferences prefs(path);
        return prefs.fileReader()->utf8WithCompanion(key);
    };
    const auto expectRead = [&readWith](const QString &key, const QByteArray &text, std::optional<QByteArray> companion) {
        const Read read = readWith(key);
        ASSERT_TRUE(read) << key.toStdString();
        EXPECT_EQ(read->utf8, text) << key.toStdString();
        EXPECT_EQ(read->companion, companion) << key.toStdString();
    };
    expectRead(key, text, companion);
    expectRead(bare, text + "b", std::nullopt);
    expectRead(shortKey, "[1]", std::nullopt);
    EXPECT_FALSE(readWith(key + "_missing"));
    ASSERT_EQ(valueFiles(path).size(), 3);
    const QStringList companions = valueFiles(path).filter(".index");
    ASSERT_EQ(companions.size(), 1);
    const QString first = path + "-values/" + companions.first();
    {
        Preferences prefs(path);
        EXPECT_EQ(prefs.getUtf8(key), std::optional<QByteArray>(text));
        // A newer text replaces the file and its companion with its own.
        prefs.setStringInBackground(key, text + "y", [] { return QByteArray("newer index"); });
        prefs.waitForBackgroundWrites();
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_EQ(valueFiles(path).size(), 3);
    }
    expectRead(key, text + "y", QByteArray("newer index"));
    // A companion lost from the disk: the text reads as before.
    ASSERT_TRUE(QFile::remove(path + "-values/" + valueFiles(path).filter(".index").first()));
    expectRead(key, text + "y", std::nullopt);
    {
        Preferences prefs(path);
        prefs.setStringInBackground(key, text, [companion] { return companion; });
        prefs.waitForBackgroundWrites();
        EXPECT_EQ(valueFiles(path).filter(".index").size(), 1);
        prefs.remove(key);
        prefs.remove(bare);
        // A removal waits behind the writer when it holds the store.
        prefs.waitForBackgroundWrites();
        EXPECT_TRUE(valueFiles(path).isEmpty());
    }
}

// A file whose row never landed (the store stopped between the two) is
// removed when the store opens again; what else lies in the folder stays.
TEST(Preferences, AValueFileWithoutItsRowIsRemovedWhenTheStoreOpens)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("prefs.sqlite");
    const QString key = Preferences::kDeferredKeyPrefix + "contracts";
    const QByteArray text(Preferences::kOwnFileBytes, 'x');
    {
        Preferences prefs(path);
        prefs.setStringInBackground(key, text);
    }
    ASSERT_EQ(valueFiles(path).size(), 1);
    const QString kept = valueFiles(path).first();
    const QString leftOver = QStringLiteral("0123456789abcdef0123456789abcdef.16");
    // Companions: of the kept text's file, of a file left over, of a file already gone.
    const QString companions[] = {kept + ".index", leftOver + ".index", "fedcba9876543210fedcba9876543210.0.index"};
    for (const QString &name : {leftOver, QStringLiteral("notes.txt"), companions[0], companions[1], companions[2]}) {
        QFile file(path + "-values/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left");
    }
    ASSERT_EQ(valueFiles(path).size(), 6);

    Preferences reopened(path);
    EXPECT_EQ(valueFiles(path), (QStringList{kept, companions[0], "notes.txt"}));
    EXPECT_EQ(reopened.getUtf8(key), std::optional<QByteArray>(text));
}

// A text's file reads back as the text, whole, in part and searched, wherever
// the text lay in memory when it was written (its whole blocks are written
// from there) and whatever its size against a disk block.
TEST(PreferenceValueFiles, ATextReadsBackAsWrittenWhereverItLayInMemory)
{
    QTemporaryDir dir;
    const PreferenceValueFiles files(QDir(dir.path()).filePath("prefs.sqlite"));
    QByteArray memory(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < memory.size(); ++i)
        memory[i] = char('a' + (i * 7 + i / 4093) % 26);
    const quintptr base = reinterpret_cast<quintptr>(memory.constData());
    for (const qsizetype pastBoundary : {0, 1, 2048, 4095}) {
        for (const qsizetype size : {0, 1, 4095, 4096, 4097, 3 * 4096 + 17, 1024 * 1024 + 3, 2 * 1024 * 1024 + 4095}) {
            SCOPED_TRACE(std::to_string(pastBoundary) + " " + std::to_string(size));
            const qsizetype at = qsizetype((4096 - base % 4096 + quintptr(pastBoundary)) % 4096);
            const QByteArray text = QByteArray::fromRawData(memory.constData() + at, size);
            QString failure;
            const std::optional<QString> name = files.write(text, failure);
            ASSERT_TRUE(name) << failure.toStdString();
            EXPECT_EQ(files.size(*name), std::optional<qint64>(size));
            const std::optional<QByteArray> whole = files.read(*name);
            EXPECT_EQ(whole, std::optional<QByteArray>(QByteArray(text.constData(), size)));
            // A text read whole ends with a zero byte, as every text of its own does.
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->constData()[whole->size()], '\0');
            for (const qsizetype most : {qsizetype(5), qsizetype(1024 * 1024 + 1)})
                EXPECT_EQ(files.read(*name, most), std::optional<QByteArray>(text.first(std::min(size, most))));
            if (size > 40) {
                const QByteArray last = text.last(40);
                EXPECT_EQ(files.holds(*name, QByteArrayMatcher(last), last.size()), std::optional<bool>(true));
            }
            EXPECT_EQ(files.holds(*name, QByteArrayMatcher("A"), 1), std::optional<bool>(false));
            files.remove(*name);
            EXPECT_EQ(files.read(*name), std::nullopt);
        }
    }
}
