/*
 * Pins the SQLite layout the app's database gets, and how a file already on disk is brought to
 * version 5 or fails to open. The tests put a file in a temporary folder through a raw connection,
 * hand its path to AppDatabase, and let the first call open and upgrade it. They then compare what
 * AppDatabase returns with what a separate raw connection finds in the same file. The starting
 * layouts are kept as literal CREATE statements, so they stay fixed when the app's own schema
 * changes.
 */
#include "DatabaseTestSupport.h"
#include "support/TestApp.h"

#include "database/AppDatabase.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// One column as SQLite describes it. A whole table is compared as a vector of these, so column
// order counts as well as type, nullability, default and key.
struct ColumnInfo {
    QString name;
    QString type;
    bool notNull;
    QString defaultValue; // as PRAGMA table_info reports it; empty when none
    bool primaryKey;
    // Compares all five fields, so a field added here also takes part in the schema check and must
    // be filled in by tableInfo and in the expected lists.
    bool operator==(const ColumnInfo &) const = default;
};

// GoogleTest prints mismatched columns through this operator. It finds it by argument-dependent
// lookup, so it has to stay in the same namespace as ColumnInfo.
std::ostream &operator<<(std::ostream &os, const ColumnInfo &c)
{
    return os << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : " NULL")
              << " default[" << c.defaultValue.toStdString() << ']' << (c.primaryKey ? " PK" : "");
}

// Reads the columns of a table in declared order. A table that does not exist yields no rows
// rather than an error, so it shows up as an empty list that differs from the expected one.
std::vector<ColumnInfo> tableInfo(RawDb &raw, const QString &table)
{
    std::vector<ColumnInfo> out;
    // The rows hold cid, name, type, notnull, dflt_value and pk, hence the indexes 1 to 5. pk is
    // the column's position within the key counted from 1, so testing for 1 fits the single-column
    // keys used here.
    for (const auto &row : raw.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out.push_back(ColumnInfo{row[1].toString(), row[2].toString(), row[3].toInt() == 1,
                                 row[4].isNull() ? QString() : row[4].toString(), row[5].toInt() == 1});
    return out;
}

// The four tables of a version-1 file (no local_records yet).
const QStringList kVersionOneTables{
    QStringLiteral("CREATE TABLE local_products (id TEXT NOT NULL, business_id TEXT NOT NULL, name TEXT NOT NULL, "
                   "sku TEXT NOT NULL, barcode TEXT NULL, selling_price REAL NOT NULL, cost_price REAL NOT NULL "
                   "DEFAULT 0.0, version INTEGER NOT NULL DEFAULT 1, updated_at INTEGER NOT NULL, PRIMARY KEY (id))"),
    QStringLiteral("CREATE TABLE local_rezor_movements (id TEXT NOT NULL, business_id TEXT NOT NULL, product_id TEXT "
                   "NOT NULL, type TEXT NOT NULL, quantity REAL NOT NULL, reference_id TEXT NULL, created_at INTEGER "
                   "NOT NULL, PRIMARY KEY (id))"),
    QStringLiteral("CREATE TABLE local_sales (id TEXT NOT NULL, business_id TEXT NOT NULL, receipt_number TEXT NOT "
                   "NULL, total REAL NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (id))"),
    QStringLiteral("CREATE TABLE sync_queue (operation_id TEXT NOT NULL, business_id TEXT NOT NULL, entity_type TEXT "
                   "NOT NULL, entity_id TEXT NOT NULL, action TEXT NOT NULL, base_version INTEGER NOT NULL DEFAULT 0, "
                   "payload_json TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', error TEXT NULL, created_at "
                   "INTEGER NOT NULL, PRIMARY KEY (operation_id))"),
};

// Added to the starting tables from version 3 on, which is why the version 1 and 2 cases expect
// the upgrade to create it.
const QString kOwnersTable = QStringLiteral("CREATE TABLE sync_queue_owners (operation_id TEXT NOT NULL, user_id TEXT "
                                            "NOT NULL, PRIMARY KEY (operation_id))");

// Present in the starting tables of the version 4 case alone, where the marks table is the one
// thing left to add.
const QString kOutboxTable = QStringLiteral(
    "CREATE TABLE write_outbox (operation_id TEXT NOT NULL, business_id TEXT NOT NULL, user_id TEXT NOT NULL, base_url "
    "TEXT NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL, body_json TEXT NULL, query_json TEXT NULL, created_at "
    "INTEGER NOT NULL, PRIMARY KEY (operation_id))");

} // namespace

TEST(DatabaseSchema, NewFileHasTheEightTablesAndVersionFive)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // The file name is written out here, while the other tests take it from
    // AppDatabase::fileName(). Renaming the file therefore fails this test, as users' existing
    // files would no longer be found.
    const QString path = QDir(app.dir.path()).filePath(QStringLiteral("tallymora.sqlite"));
    EXPECT_EQ(db.filePath(), path);
    EXPECT_EQ(&app.state->database(), &db);
    // Nothing is opened until the first statement.
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(path));

    // This is the first statement, so it opens the connection and creates the file. The checks for
    // a closed database and an absent file have to come before it.
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_TRUE(QFile::exists(path));

    // Defaults are the SQL text from the schema, not values: the string default keeps its quotes
    // as 'pending', and 0.0 differs from 0.
    const std::vector<std::pair<QString, std::vector<ColumnInfo>>> expected{
        {"local_products",
         {{"id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"name", "TEXT", true, "", false},
          {"sku", "TEXT", true, "", false},
          {"barcode", "TEXT", false, "", false},
          {"selling_price", "REAL", true, "", false},
          {"cost_price", "REAL", true, "0.0", false},
          {"version", "INTEGER", true, "1", false},
          {"updated_at", "INTEGER", true, "", false}}},
        {"local_rezor_movements",
         {{"id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"product_id", "TEXT", true, "", false},
          {"type", "TEXT", true, "", false},
          {"quantity", "REAL", true, "", false},
          {"reference_id", "TEXT", false, "", false},
          {"created_at", "INTEGER", true, "", false}}},
        {"local_sales",
         {{"id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"receipt_number", "TEXT", true, "", false},
          {"total", "REAL", true, "", false},
          {"created_at", "INTEGER", true, "", false}}},
        {"local_records",
         {{"id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"kind", "TEXT", true, "", false},
          {"payload_json", "TEXT", true, "", false},
          {"created_at", "INTEGER", true, "", false}}},
        {"sync_queue",
         {{"operation_id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"entity_type", "TEXT", true, "", false},
          {"entity_id", "TEXT", true, "", false},
          {"action", "TEXT", true, "", false},
          {"base_version", "INTEGER", true, "0", false},
          {"payload_json", "TEXT", true, "", false},
          {"status", "TEXT", true, "'pending'", false},
          {"error", "TEXT", false, "", false},
          {"created_at", "INTEGER", true, "", false}}},
        {"sync_queue_owners",
         {{"operation_id", "TEXT", true, "", true},
          {"user_id", "TEXT", true, "", false}}},
        {"write_outbox",
         {{"operation_id", "TEXT", true, "", true},
          {"business_id", "TEXT", true, "", false},
          {"user_id", "TEXT", true, "", false},
          {"base_url", "TEXT", true, "", false},
          {"method", "TEXT", true, "", false},
          {"path", "TEXT", true, "", false},
          {"body_json", "TEXT", false, "", false},
          {"query_json", "TEXT", false, "", false},
          {"created_at", "INTEGER", true, "", false}}},
        {"sync_queue_marks",
         {{"operation_id", "TEXT", true, "", true},
          {"may_have_left", "INTEGER", true, "0", false},
          {"waits_behind", "TEXT", false, "", false}}},
    };

    RawDb raw(path);
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), 5);
    // The lists are compared in order, so a new table must be entered at its alphabetical place.
    EXPECT_EQ(raw.tables(), (QStringList{"local_products", "local_records", "local_rezor_movements", "local_sales",
                                         "sync_queue", "sync_queue_marks", "sync_queue_owners", "write_outbox"}));
    for (const auto &[table, columns] : expected)
        EXPECT_EQ(tableInfo(raw, table), columns) << table.toStdString();
    // Only the primary keys' own automatic indexes exist.
    for (const auto &[table, columns] : expected) {
        // Each row holds seq, name, unique, origin and partial. Origin, at index 3, is "pk" for an
        // index made by a PRIMARY KEY and "c" for one made by CREATE INDEX.
        const auto indexes = raw.rows(QStringLiteral("PRAGMA index_list(%1)").arg(table));
        // Stops the test on a wrong count, since front() on an empty result would be undefined.
        ASSERT_EQ(indexes.size(), 1u) << table.toStdString();
        EXPECT_EQ(indexes.front()[3].toString(), "pk") << table.toStdString();
    }
}

// Builds a file at a given version, lets AppDatabase open it, and checks the resulting version,
// the tables and that a row written beforehand survives.
TEST(DatabaseSchema, ExistingFilesAreUpgradedOnlyFromBelowFive)
{
    struct Case {
        const char *name;
        int version;
        QStringList creates;
        int expectedVersion;
        QStringList expectedTables;
    };
    const QStringList all{"local_products", "local_records",    "local_rezor_movements", "local_sales",
                          "sync_queue",     "sync_queue_marks", "sync_queue_owners",     "write_outbox"};
    // The tables of a version 1 file, expected unchanged when no upgrade step runs.
    const QStringList withoutRecords{"local_products", "local_rezor_movements", "local_sales", "sync_queue"};
    QStringList versionTwoTables = kVersionOneTables;
    versionTwoTables << QStringLiteral("CREATE TABLE local_records (id TEXT NOT NULL, business_id TEXT NOT NULL, kind "
                                       "TEXT NOT NULL, payload_json TEXT NOT NULL, created_at INTEGER NOT NULL, "
                                       "PRIMARY KEY (id))");
    const std::vector<Case> cases{
        {"version 1 gains local_records, the owners, the outbox and the marks", 1, kVersionOneTables, 5, all},
        {"version 2 gains the owners, the outbox and the marks", 2, versionTwoTables, 5, all},
        {"version 3 gains the outbox and the marks", 3, versionTwoTables + QStringList{kOwnersTable}, 5, all},
        {"version 4 gains the marks", 4, versionTwoTables + QStringList{kOwnersTable, kOutboxTable}, 5, all},
        // A newer build's file: no step, and its version is not lowered.
        {"version 6 is left as it is", 6, kVersionOneTables, 6, withoutRecords},
        // Already current: no schema statement runs, even for a missing table.
        {"version 5 runs no schema statement", 5, kVersionOneTables.mid(1), 5,
         {"local_rezor_movements", "local_sales", "sync_queue"}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(AppDatabase::fileName());
        {
            // The block ends the raw connection before AppDatabase opens the same file, so the two
            // do not compete for it while the upgrade writes.
            RawDb raw(path);
            for (const auto &sql : c.creates)
                raw.exec(sql);
            // Written before the upgrade, so a step that dropped or rebuilt local_sales without
            // its rows would be noticed.
            raw.exec(QStringLiteral("INSERT INTO local_sales (id, business_id, receipt_number, total, created_at) "
                                    "VALUES ('s1', 'b1', 'OFF-1', 12.5, 1709712000)"));
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(c.version));
        }

        ManualClock clock;
        AppDatabase db(clock, path);
        EXPECT_EQ(db.userVersion(), c.expectedVersion);
        const auto sales = db.localSales.select();
        ASSERT_EQ(sales.size(), 1u);
        // The stored integer counts seconds: 1709712000 is 2024-03-06 08:00 UTC. Reading it as
        // milliseconds would give a day in January 1970.
        EXPECT_EQ(sales.front(), (LocalSale{"s1", "b1", "OFF-1", 12.5, QDateTime::fromSecsSinceEpoch(1709712000)}));

        RawDb raw(path);
        EXPECT_EQ(raw.scalar("PRAGMA user_version"), c.expectedVersion);
        EXPECT_EQ(raw.tables(), c.expectedTables);
    }
}

// Goes beyond the table list: local_records is absent from the version 1 file, so saving and
// reading a record shows that the upgraded table is usable.
TEST(DatabaseSchema, UpgradedFileTakesNewRecords)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(AppDatabase::fileName());
    {
        RawDb raw(path);
        for (const auto &sql : kVersionOneTables)
            raw.exec(sql);
        raw.exec("PRAGMA user_version = 1");
    }
    ManualClock clock;
    AppDatabase db(clock, path);
    db.saveLocalRecord("b1", "r1", "expense", QJsonObject{{"amount", 4}});
    EXPECT_EQ(db.localRecordsFor("b1", "expense"), (QList<QJsonObject>{QJsonObject{{"amount", 4}}}));
}

// After a failed open, every listed call must throw the same kind of error, leave the database
// closed and keep the file's bytes, even when the cause has since been removed.
TEST(DatabaseSchema, OpenOrUpgradeFailureFailsEveryCall)
{
    struct Case {
        const char *name;
        // Prepares the folder and returns the database path.
        std::function<QString(const QString &folder)> prepare;
        // Removes the cause afterwards.
        std::function<void(const QString &folder)> repair;
        // The kind tells the two stages apart: Open when the file cannot be reached, Migration
        // when it opens but the version steps cannot run on it.
        DatabaseErrorKind kind;
    };
    const std::vector<Case> cases{
        {"file that is not a database",
         [](const QString &folder) {
             const QString path = QDir(folder).filePath(AppDatabase::fileName());
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // These bytes lack the SQLite header. SQLite reads the header at the first statement
             // rather than at open, so the failure surfaces as Migration. The file is flushed when
             // f is destroyed on return.
             f.write(QByteArray(4096, 'x'));
             return path;
         },
         [](const QString &folder) { QFile::remove(QDir(folder).filePath(AppDatabase::fileName())); },
         DatabaseErrorKind::Migration},
        {"folder that cannot exist",
         [](const QString &folder) {
             // A plain file stands where the folder should be.
             const QString blocker = QDir(folder).filePath("blocker");
             QFile f(blocker);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // The path runs through a plain file, as in folder/blocker/name, so its parent
             // directory cannot be created.
             return QDir(blocker).filePath(AppDatabase::fileName());
         },
         [](const QString &folder) { QFile::remove(QDir(folder).filePath("blocker")); },
         DatabaseErrorKind::Open},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = c.prepare(dir.path());
        // Stays empty in the blocker case, where the path cannot be opened for reading.
        QByteArray before;
        {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                before = f.readAll();
        }
        ManualClock clock;
        AppDatabase db(clock, path);
        // Covers writes, reads and a transaction with an empty body, which must fail although it
        // runs no statement of its own.
        const std::vector<std::pair<const char *, std::function<void()>>> calls{
            {"enqueue", [&] { db.enqueue("create", "b1", "e1", "expense", {}); }},
            {"saveLocalRecord", [&] { db.saveLocalRecord("b1", "r1", "expense", {}); }},
            {"localRecordsFor", [&] { db.localRecordsFor("b1", "expense"); }},
            {"rezorDeltasByProductId", [&] { db.rezorDeltasByProductId("b1"); }},
            {"transaction", [&] { db.transaction([] {}); }},
        };
        const auto expectAllFail = [&] {
            for (const auto &[name, call] : calls) {
                SCOPED_TRACE(name);
                try {
                    // Only DatabaseError is caught below, so an exception of another type escapes
                    // and fails the test.
                    call();
                    ADD_FAILURE() << "the call succeeded";
                } catch (const DatabaseError &e) {
                    EXPECT_EQ(e.kind(), c.kind) << e.what();
                }
            }
            EXPECT_FALSE(db.isOpen());
        };
        expectAllFail();
        {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                // A failed open must not overwrite or truncate what is there, as the file may hold
                // the user's data.
                EXPECT_EQ(f.readAll(), before);
            }
        }
        // Not tried again while the process runs, even once the cause is gone.
        c.repair(dir.path());
        expectAllFail();
        // With the cause removed, a retry would succeed and create a fresh file here, so its
        // absence shows that the first failure was remembered.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(DatabaseSchema, TimesAreStoredAsWholeSecondsFromTheClock)
{
    TestApp app;
    // The 750 ms are there to be dropped: 10:00:05.750 must come back as 10:00:05, neither rounded
    // up to :06 nor kept as a fraction.
    app.clock.setNow(QDateTime(QDate(2024, 3, 6), QTime(10, 0, 5, 750), Qt::LocalTime));
    AppDatabase &db = app.state->database();
    db.enqueue("create", "b1", "e1", "expense", {});
    db.saveLocalRecord("b1", "r1", "expense", {});

    const QDateTime expected(QDate(2024, 3, 6), QTime(10, 0, 5), Qt::LocalTime);
    EXPECT_EQ(db.syncQueue.select().front().createdAt, expected);
    EXPECT_EQ(db.localRecords.select().front().createdAt, expected);
    RawDb raw(db.filePath());
    EXPECT_EQ(raw.scalar("SELECT created_at FROM sync_queue"), expected.toSecsSinceEpoch());
    // The comparison yields 1 when true. An INTEGER column in SQLite still accepts a value with a
    // fraction and keeps it as real, so the declared type alone would not prove this.
    EXPECT_EQ(raw.scalar("SELECT typeof(created_at) = 'integer' FROM local_records"), 1);
}
