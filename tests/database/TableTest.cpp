/*
 * Checks the typed tables, transactions and row types of AppDatabase. The table and transaction
 * tests open a database through a fresh TestApp, so no rows carry over between them. Rows go in
 * through companions, in which a column may be absent, and come back as plain structs that are
 * compared whole. Refused calls mostly run through a helper that turns the thrown DatabaseError
 * into a value whose kind can be compared. The transaction tests also read the database file
 * through a RawDb, because the app's own connection sees its uncommitted rows and could not prove
 * a commit or a rollback.
 */
#include "DatabaseTestSupport.h"
#include "support/TestApp.h"

#include "database/AppDatabase.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>
#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Has no fraction of a second on purpose: created_at is stored in whole seconds, so a time with
// milliseconds would not compare equal once read back.
const QDateTime kStart(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime);

// Runs the call and hands back a copy of the DatabaseError it throws, so that kind and message can
// be read after the handler has ended. Exceptions of other types pass through to the test.
template<typename Call>
DatabaseError failure(Call &&call)
{
    try {
        call();
    } catch (const DatabaseError &e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on; FAIL would not compile here, because it returns
    // without a value.
    ADD_FAILURE() << "the call succeeded";
    // The stand-by error has a kind that no caller in these tests expects from this helper, so the
    // caller's own comparison fails as well.
    return DatabaseError(DatabaseErrorKind::Statement, {});
}

// Adds up the rows of the four tables these tests write to. The sizes are unsigned and cannot
// cancel out, so 0 means that each of the four is empty.
size_t rowCount(AppDatabase &db)
{
    return db.localSales.select().size() + db.localRecords.select().size() + db.syncQueue.select().size()
        + db.localRezorMovements.select().size();
}

} // namespace

// Leaves out one required column per case and expects the insert to be refused with InvalidData,
// an error text naming the field, and no row written.
TEST(DatabaseTables, InsertWithoutARequiredColumnIsRefused)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    struct Case {
        const char *table;
        const char *field;
        // The calls are stored here and run later inside failure(); run while the list is built,
        // the first throw would end the test.
        std::function<void()> insert;
    };
    // The cases share one database, and two of them use the id s1. That works because a refused
    // insert leaves nothing behind for the next one to collide with.
    const std::vector<Case> cases{
        {"local_sales", "businessId",
         [&] {
             // Starting from a complete companion and emptying one field makes that field the one
             // thing missing, so the error has to be about it.
             auto c = LocalSalesCompanion::insert("s1", "b1", "OFF-1", 5, kStart);
             c.businessId = {};
             db.localSales.insert(c);
         }},
        {"local_records", "createdAt",
         [&] {
             // Filled by hand instead of through insert(), which leaves createdAt unset while the
             // other columns have values.
             LocalRecordsCompanion c;
             c.id = "r1";
             c.businessId = "b1";
             c.kind = "expense";
             c.payloadJson = "{}";
             db.localRecords.insert(c);
         }},
        {"sync_queue", "payloadJson",
         [&] {
             auto c = SyncQueueCompanion::insert("op1", "b1", "sale", "s1", "create", "{}", kStart);
             c.payloadJson = {};
             db.syncQueue.insert(c);
         }},
        {"local_rezor_movements", "quantity",
         [&] {
             auto c = LocalRezorMovementsCompanion::insert("m1", "b1", "p1", "sale", -1, kStart);
             c.quantity = {};
             db.localRezorMovements.insert(c);
         }},
        {"local_sales", "createdAt",
         [&] { db.localSales.insert(LocalSalesCompanion::insert("s1", "b1", "OFF-1", 5, QDateTime())); }},
    };
    // The last case gives every argument but passes an invalid QDateTime: a time that is no time
    // counts as missing too.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.field);
        const DatabaseError e = failure(c.insert);
        EXPECT_EQ(e.kind(), DatabaseErrorKind::InvalidData);
        // The message is searched for the companion's spelling, such as businessId, not the SQL
        // column business_id.
        EXPECT_TRUE(e.message().contains(QLatin1String(c.field))) << e.what();
        // Counted after each case, so that a stray row is reported under the case that wrote it.
        EXPECT_EQ(rowCount(db), 0u);
    }
}

// Inserts that name only the required columns must read back with baseVersion 0, status "pending",
// and null for error and referenceId.
TEST(DatabaseTables, AbsentColumnsTakeTheirDefaults)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    db.syncQueue.insert(SyncQueueCompanion::insert("op1", "b1", "sale", "s1", "create", "{}", kStart));
    db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert("m1", "b1", "p1", "sale", -2, kStart));
    // The trailing argument fills the optional referenceId, so m1 shows the default and m2 a given
    // value in the same table.
    db.localRezorMovements.insert(
        LocalRezorMovementsCompanion::insert("m2", "b1", "p1", "rezor_in", 4, kStart, QString("m2")));

    // Comparing the whole vector also proves that there are no extra rows. It relies on select()
    // without an order giving the rows in insertion order.
    EXPECT_EQ(db.syncQueue.select(),
              (std::vector<SyncQueueData>{{"op1", "b1", "sale", "s1", "create", 0, "{}", "pending", std::nullopt, kStart}}));
    EXPECT_EQ(db.localRezorMovements.select(),
              (std::vector<LocalRezorMovement>{{"m1", "b1", "p1", "sale", -2, std::nullopt, kStart},
                                               {"m2", "b1", "p1", "rezor_in", 4, QString("m2"), kStart}}));
}

// An update sets the columns its companion carries, on the rows its condition matches, and returns
// how many rows that was.
TEST(DatabaseTables, UpdateWritesOnlyPresentColumnsOfMatchingRows)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    db.syncQueue.insert(SyncQueueCompanion::insert("op1", "b1", "sale", "s1", "create", "{\"a\":1}", kStart));
    // The trailing 2 is the base version. It differs from the default 0 of op1, so the final
    // comparison would show either value being overwritten.
    db.syncQueue.insert(SyncQueueCompanion::insert("op2", "b1", "sale", "s2", "create", "{\"a\":2}", kStart, 2));

    // A fresh companion has no column present; the two assigned below are the whole update, and
    // the payload of op1 has to survive it.
    SyncQueueCompanion answer;
    answer.status = "conflict";
    answer.error = QString("stock changed");
    // One of the two rows matches, hence 1. A count of 2 would mean that the condition was
    // dropped.
    EXPECT_EQ(db.syncQueue.update(answer, Condition::equals("operation_id", "op1")), 1);
    SyncQueueCompanion cleared;
    cleared.error = std::nullopt;
    // In op2 the payload goes from a:2 to a:3, while its status stays "pending" because this
    // companion does not carry one.
    cleared.payloadJson = "{\"a\":3}";
    EXPECT_EQ(db.syncQueue.update(cleared, Condition::equals("operation_id", "op2")), 1);

    EXPECT_EQ(db.syncQueue.select(),
              (std::vector<SyncQueueData>{
                  {"op1", "b1", "sale", "s1", "create", 0, "{\"a\":1}", "conflict", QString("stock changed"), kStart},
                  {"op2", "b1", "sale", "s2", "create", 2, "{\"a\":3}", "pending", std::nullopt, kStart}}));
    // With no column present there is nothing to set, and the update is refused as InvalidData
    // instead of reporting 0 rows.
    EXPECT_EQ(failure([&] { db.syncQueue.update(SyncQueueCompanion{}, {}); }).kind(), DatabaseErrorKind::InvalidData);
}

// The order of the steps matters: the selects and the sums need all four rows, the delete then
// removes two, and the refused names at the end are checked against the two that remain.
TEST(DatabaseTables, SelectDeleteAndSumFollowTheirConditions)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // Inserted out of time order; s2 and s4 share a second.
    const std::vector<LocalSale> sales{{"s1", "b1", "OFF-1", 10, kStart.addSecs(30)},
                                       {"s2", "b1", "OFF-2", 20, kStart},
                                       {"s3", "b2", "OFF-3", 30, kStart.addSecs(10)},
                                       {"s4", "b1", "OFF-4", 40, kStart}};
    for (const auto &s : sales)
        db.localSales.insert(LocalSalesCompanion::insert(s.id, s.businessId, s.receiptNumber, s.total, s.createdAt));

    // Reduces rows to their ids in the order received, so that one list comparison checks both
    // which rows came and in what order.
    const auto ids = [](const std::vector<LocalSale> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << r.id;
        return out;
    };
    struct Case {
        const char *name;
        // An empty condition matches every row, and an empty order list leaves the rows in
        // insertion order.
        Condition where;
        std::vector<OrderTerm> order;
        QStringList expected;
    };
    // Newest first gives s1 (+30 s), s3 (+10 s), then s2 and s4, which tie at kStart and keep
    // insertion order. The time range takes its start and leaves out its end: s3 at +10 is in, s1
    // at +30 is out. The result of an in list follows insertion order and not the list, an id
    // without a row (zz) is ignored, and an empty list matches nothing.
    const std::vector<Case> cases{
        {"everything, insertion order", {}, {}, {"s1", "s2", "s3", "s4"}},
        {"one business, oldest first", Condition::equals("business_id", "b1"), {OrderTerm::asc("created_at")}, {"s2", "s4", "s1"}},
        {"newest first", {}, {OrderTerm::desc("created_at")}, {"s1", "s3", "s2", "s4"}},
        {"time range", Condition::greaterOrEqual("created_at", kStart.addSecs(10)) && Condition::lessThan("created_at", kStart.addSecs(30)), {}, {"s3"}},
        {"in list", Condition::isIn("id", {"s4", "s1", "zz"}), {}, {"s1", "s4"}},
        {"empty in list", Condition::isIn("id", {}), {}, {}},
        {"or and not", Condition::equals("business_id", "b2") || !Condition::greaterThan("total", 15), {}, {"s1", "s3"}},
        {"a value is never SQL", Condition::equals("id", "s1' OR '1'='1"), {}, {}},
    };
    // For "or and not", business b2 gives s3, and a total not above 15 gives s1 with 10. The
    // quoted text is compared as one long id, so it finds no row; pasted into the statement it
    // would match all four.
    for (const auto &c : cases)
        EXPECT_EQ(ids(db.localSales.select(c.where, c.order)), c.expected) << c.name;
    // The limit applies after the ordering: 40 and 30 are the two largest totals.
    EXPECT_EQ(ids(db.localSales.select({}, {OrderTerm::desc("total")}, 2)), (QStringList{"s4", "s3"}));

    // The first name is the column added up, the second the one grouped by: b1 has 10 + 20 + 40 =
    // 70, b2 has 30. Whole numbers this small are exact in a double, so plain equality will do.
    const auto sums = db.localSales.sumGroupBy("total", "business_id");
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums[0].group.toString(), "b1");
    EXPECT_EQ(sums[0].sum, 70.0);
    EXPECT_EQ(sums[1].group.toString(), "b2");
    EXPECT_EQ(sums[1].sum, 30.0);

    // Both conditions must hold: s1 (10) and s2 (20) go, s4 stays because 40 is not below 25, and
    // s3 because it belongs to b2.
    EXPECT_EQ(db.localSales.deleteWhere(Condition::equals("business_id", "b1") && Condition::lessThan("total", 25)), 2);
    EXPECT_EQ(ids(db.localSales.select()), (QStringList{"s3", "s4"}));

    // Column names are checked against the table.
    for (const QString bad : {"nope", "id = id OR 1", "payload_json"}) {
        // The second name is a piece of SQL that would be true for every row, and the third is
        // spelled like a column, but local_sales has none of that name.
        EXPECT_EQ(failure([&] { db.localSales.select(Condition::equals(bad, "x")); }).kind(), DatabaseErrorKind::InvalidData) << bad.toStdString();
        EXPECT_EQ(failure([&] { db.localSales.deleteWhere(Condition::isNull(bad)); }).kind(), DatabaseErrorKind::InvalidData) << bad.toStdString();
    }
    // Had one of the refused deletes run, this count would have dropped below the two rows left
    // before the loop.
    EXPECT_EQ(db.localSales.select().size(), 2u);
}

// selectColumns returns raw values in the order the columns are asked for, and created_at comes as
// a number of seconds, not as a QDateTime.
TEST(DatabaseTables, SelectColumnsGivesTheNamedColumnsAsStored)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // s2 and s4 share a second: rowid breaks the tie.
    const std::vector<LocalSale> sales{{"s1", "b1", "OFF-1", 10, kStart.addSecs(30)},
                                       {"s2", "b1", "OFF-2", 20, kStart},
                                       {"s3", "b2", "OFF-3", 30, kStart.addSecs(10)},
                                       {"s4", "b1", "OFF-4", 40, kStart}};
    for (const auto &s : sales)
        db.localSales.insert(LocalSalesCompanion::insert(s.id, s.businessId, s.receiptNumber, s.total, s.createdAt));

    const std::vector<QVariantList> rows = db.localSales.selectColumns(
        {"created_at", "id", "total"}, Condition::equals("business_id", "b1"), {OrderTerm::desc("created_at")});
    const qint64 start = kStart.toSecsSinceEpoch();
    // s3 is missing because it belongs to b2. The other three come newest first, with s2 before s4
    // on the shared second.
    const std::vector<std::tuple<qint64, QString, double>> expected{
        {start + 30, "s1", 10}, {start, "s2", 20}, {start, "s4", 40}};
    // The size checks are ASSERTs because the loop indexes both lists, and then three values in
    // each row.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3) << i;
        EXPECT_EQ(rows[i][0].toLongLong(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(rows[i][1].toString(), std::get<1>(expected[i])) << i;
        EXPECT_EQ(rows[i][2].toDouble(), std::get<2>(expected[i])) << i;
    }
    // No matching row is an ordinary empty result, not an error.
    EXPECT_TRUE(db.localSales.selectColumns({"id"}, Condition::equals("business_id", "none")).empty());

    // A column the table lacks, or SQL in its place, is refused before any statement runs.
    for (const QString bad : {"nope", "id, payload_json", "payload_json"})
        EXPECT_EQ(failure([&] { db.localSales.selectColumns({"id", bad}); }).kind(), DatabaseErrorKind::InvalidData)
            << bad.toStdString();
}

// Runs bodies that fail in different ways, each against a new database, and expects the same end:
// the error reaches the caller, no transaction stays open, no row is kept, and the database can
// still be written.
TEST(DatabaseTransactions, AFailureLeavesNoRowBehind)
{
    struct Case {
        const char *name;
        // The body gets the database as an argument because each case has its own, which does not
        // exist yet when the list is built.
        std::function<void(AppDatabase &)> body;
        // Kind of the DatabaseError the transaction ends with; empty for another exception.
        std::optional<DatabaseErrorKind> kind;
    };
    const std::vector<Case> cases{
        {"body throws after two writes",
         [](AppDatabase &db) {
             db.enqueue("create", "b1", "e1", "expense", {});
             db.saveLocalRecord("b1", "e1", "expense", {});
             // An exception that is not a DatabaseError leaves the transaction unchanged, after
             // the two writes before it have been undone.
             throw std::runtime_error("screen failed");
         },
         std::nullopt},
        {"a write inside fails and the body lets it pass",
         [](AppDatabase &db) {
             db.saveLocalRecord("b1", "e1", "expense", {});
             db.enqueue("create", "b1", "e1", "expense", {});
             // The id e1 is already taken by b1. Record ids are unique across businesses, so the
             // same id under b2 is a Constraint error too.
             db.saveLocalRecord("b2", "e1", "expense", {});
         },
         DatabaseErrorKind::Constraint},
        {"a write inside fails and the body swallows it",
         [](AppDatabase &db) {
             db.saveLocalRecord("b1", "e1", "expense", {});
             try {
                 // Catching the error of a failed write does not rescue the transaction. It can no
                 // longer commit, and the caller learns that through RolledBack even though the
                 // body itself ends normally.
                 db.saveLocalRecord("b1", "e1", "expense", {});
             } catch (const DatabaseError &) {
             }
             db.enqueue("create", "b1", "e1", "expense", {});
         },
         DatabaseErrorKind::RolledBack},
        {"a nested transaction throws and the body swallows it",
         [](AppDatabase &db) {
             db.enqueue("create", "b1", "e1", "expense", {});
             try {
                 // The inner call joins the outer transaction and has nothing of its own to undo,
                 // so its failure condemns the outer one as well, including the enqueue made
                 // before it.
                 db.transaction([&] {
                     db.saveLocalRecord("b1", "e1", "expense", {});
                     throw std::runtime_error("inner step failed");
                 });
             } catch (const std::runtime_error &) {
             }
             db.localSales.insert(LocalSalesCompanion::insert("s1", "b1", "OFF-1", 1, kStart));
         },
         DatabaseErrorKind::RolledBack},
        {"an insert lacking a column inside",
         [](AppDatabase &db) {
             db.enqueue("create", "b1", "e1", "expense", {});
             // Just the id is set. The refusal happens inside an open transaction and nobody
             // catches it, so it keeps its own kind, InvalidData, and takes the earlier enqueue
             // with it.
             LocalSalesCompanion c;
             c.id = "s1";
             db.localSales.insert(c);
         },
         DatabaseErrorKind::InvalidData},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        AppDatabase &db = app.state->database();
        try {
            db.transaction([&] { c.body(db); });
            ADD_FAILURE() << "the transaction succeeded";
        } catch (const DatabaseError &e) {
            // An ASSERT, because the next line reads the optional, which is empty for the case
            // that throws a runtime_error.
            ASSERT_TRUE(c.kind.has_value()) << e.what();
            EXPECT_EQ(e.kind(), *c.kind) << e.what();
        } catch (const std::runtime_error &e) {
            EXPECT_FALSE(c.kind.has_value()) << e.what();
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(rowCount(db), 0u);
        // Reads the file apart from the app's connection, so that the rollback is proved on what
        // is stored and not on what that connection believes.
        RawDb raw(db.filePath());
        EXPECT_EQ(raw.scalar("SELECT (SELECT count(*) FROM sync_queue) + (SELECT count(*) FROM local_records)"), 0);

        // The database goes on working after the rollback.
        db.saveLocalRecord("b1", "after", "expense", {});
        EXPECT_EQ(db.localRecordsFor("b1", "expense").size(), 1);
    }
}

// A nested transaction() is part of the outer one: its return does not commit, and the rows become
// visible to others together when the outermost call ends.
TEST(DatabaseTransactions, NestedCallsJoinAndCommitOnlyAtTheEnd)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // The result is not used. The call makes the app reach its database before the observer opens
    // the same file.
    db.userVersion();
    RawDb observer(db.filePath());

    // Both calls pass on what their body returns, so the operation id travels from enqueue through
    // the inner and the outer call to opId.
    const QString opId = db.transaction([&] {
        db.upsertLocalRecord("b1", "e1", "expense", QJsonObject{{"v", 1}});
        const QString id = db.transaction([&] { return db.enqueue("create", "b1", "e1", "expense", {}); });
        EXPECT_TRUE(db.inTransaction());
        // The inner call has returned, but nothing is visible from outside yet.
        EXPECT_EQ(observer.scalar("SELECT count(*) FROM sync_queue"), 0);
        EXPECT_EQ(observer.scalar("SELECT count(*) FROM local_records"), 0);
        return id;
    });
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(observer.scalar("SELECT count(*) FROM local_records"), 1);
    const auto rows = observer.rows("SELECT operation_id FROM sync_queue");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(0).toString(), opId);
}

// While a body spins an event loop, code that is not part of it may run on the same thread. Its
// write must be refused, not joined to the open transaction.
TEST(DatabaseTransactions, CodeFromANestedEventLoopCannotSlipIntoAnOpenTransaction)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // Starts empty, so an enqueue that went through would fail the comparison below just as a
    // wrong kind would.
    std::optional<DatabaseErrorKind> interloper;

    db.transaction([&] {
        db.saveLocalRecord("b1", "mine", "expense", {});
        // Some other code runs while the body spins an event loop, which
        // ends once that code has run.
        QEventLoop loop;
        // A zero timer fires once the loop below is running, which is while the transaction is
        // still open.
        QTimer::singleShot(0, &loop, [&] {
            try {
                db.enqueue("create", "b9", "other", "expense", {});
            } catch (const DatabaseError &e) {
                interloper = e.kind();
            }
            // Runs whether or not the write was refused; without it exec() would not return and
            // the transaction would stay open.
            loop.quit();
        });
        loop.exec();
    });

    // The refusal does not condemn the transaction, unlike a failed write of its own body: the
    // body's record is committed, and the queue stays empty.
    EXPECT_EQ(interloper, DatabaseErrorKind::WrongContext);
    EXPECT_TRUE(db.syncQueue.select().empty());
    EXPECT_EQ(db.localRecords.select().size(), 1u);
}

// Covers the row structs by themselves, without a database: equality, hashing, the JSON form and
// the text form.
TEST(DatabaseRows, EqualityHashJsonAndTextForms)
{
    const SyncQueueData row{"op1", "b1", "sale", "s1", "create", 2, "{}", "pending", std::nullopt,
                            QDateTime::fromSecsSinceEpoch(1709712000, Qt::UTC)};
    SyncQueueData same = row;
    same.createdAt = same.createdAt.toLocalTime(); // the same instant
    SyncQueueData emptyError = row;
    // An empty text is not the same as no text: this row differs from the first one, whose error
    // is null.
    emptyError.error = QString("");

    EXPECT_EQ(row, same);
    // Equal rows must hash alike, or the set below would keep the UTC and the local form of one
    // instant as two entries. Three rows go in and two remain.
    EXPECT_EQ(qHash(row), qHash(same));
    EXPECT_NE(row, emptyError);
    EXPECT_EQ(QSet<SyncQueueData>({row, same, emptyError}).size(), 2);

    // The keys are the field names, a null error stays in the object as null, and the time is in
    // milliseconds: 1709712000 s becomes 1709712000000.
    EXPECT_EQ(row.toJson(), (QJsonObject{{"operationId", "op1"}, {"businessId", "b1"}, {"entityType", "sale"},
                                         {"entityId", "s1"}, {"action", "create"}, {"baseVersion", 2},
                                         {"payloadJson", "{}"}, {"status", "pending"}, {"error", QJsonValue()},
                                         {"createdAt", 1709712000000LL}}));
    // The start and the end are compared separately, which leaves the text of the time itself
    // unchecked. A null error is written as the word null.
    EXPECT_TRUE(row.toString().startsWith("SyncQueueData(operationId: op1, businessId: b1, entityType: sale, "
                                          "entityId: s1, action: create, baseVersion: 2, payloadJson: {}, "
                                          "status: pending, error: null, createdAt: "))
        << row.toString().toStdString();
    EXPECT_TRUE(row.toString().endsWith(")"));

    // The JSON time again counts in milliseconds, so 5 seconds after the epoch reads 5000, and a
    // negative quantity keeps its sign.
    const LocalRezorMovement movement{"m1", "b1", "p1", "sale", -3, QString("s1"), QDateTime::fromSecsSinceEpoch(5)};
    EXPECT_EQ(movement.toJson()["quantity"].toDouble(), -3.0);
    EXPECT_EQ(movement.toJson()["referenceId"].toString(), "s1");
    EXPECT_EQ(movement.toJson()["createdAt"].toInteger(), 5000);
}
