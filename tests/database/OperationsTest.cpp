/*
 * Checks the operations of AppDatabase on the sync queue, local records, local sales and stock
 * movements. The tests take a fresh TestApp, set its clock where times or order matter, write
 * through the database methods and read back through both those methods and the tables beneath. A
 * recurring path is that of a refusal: a change is queued, answerOperation() stores the server's
 * answer on its queue row, and the next read of the record or sale carries the server's words. The
 * answers must be stored before the read, since the mark is worked out from the queue at that
 * moment.
 */
#include "DatabaseTestSupport.h"
#include "support/TestApp.h"

#include "core/Json.h"
#include "database/AppDatabase.h"

#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <limits>

using namespace kivo;
using namespace kivo::test;

namespace {

// The fixed start of the test clock. Later times in the tests are reached by advancing the clock
// in milliseconds from here.
const QDateTime kOperationsStart(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime);

// Runs the call and returns the kind of DatabaseError it threw, so that a test can compare it
// directly. Exceptions of other types pass through. If nothing is thrown, the test is already
// marked as failed and the returned Statement is just a filler, which none of the callers here
// expects.
template<typename Call>
DatabaseErrorKind failureKind(Call &&call)
{
    try {
        call();
    } catch (const DatabaseError &e) {
        return e.kind();
    }
    ADD_FAILURE() << "the call succeeded";
    return DatabaseErrorKind::Statement;
}

// One answer of the server to a queued operation.
struct QueuedAnswer {
    // The word stored in the status column, such as pending, applied, rejected or conflict.
    QString status;
    // Text stored in the row's error column: JSON, plain words, or none when the server gave no
    // reason.
    std::optional<QString> conflict;
};

// A row's queued operations in order, and the refused mark it is read with.
struct RefusalCase {
    const char *name;
    // Oldest first. The last entry decides the mark.
    std::vector<QueuedAnswer> history;
    // Empty means that the row must be read without a mark.
    QString mark;
};

} // namespace

// Checks the stored row column by column, then that queueing the same entity again adds a row and
// does not replace the first.
TEST(DatabaseOperations, EnqueueStoresOnePendingRowPerCall)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    // Mixes a number, a text and a nested list with a fraction, so that the round trip through the
    // stored text covers more than flat values.
    const QJsonObject payload{{"amount", 2500}, {"note", "fuel"}, {"lines", QJsonArray{QJsonObject{{"q", 1.5}}}}};

    struct Case {
        const char *name;
        // Empty stands for calling enqueue() without the argument, which must store 0.
        std::optional<qint64> baseVersion;
        qint64 stored;
    };
    const std::vector<Case> cases{{"no base version", std::nullopt, 0}, {"base version 2", 2, 2}};
    // Accepts lower case digits without braces, with the version digit 4 and a variant digit of 8,
    // 9, a or b, as a random UUID requires.
    static const QRegularExpression uuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty condition matches all rows, so each case starts with an empty queue and may
        // expect exactly one.
        db.syncQueue.deleteWhere({});
        const QString id = c.baseVersion ? db.enqueue("update", "biz-1", "exp-9", "expense", payload, *c.baseVersion)
                                         : db.enqueue("update", "biz-1", "exp-9", "expense", payload);
        const auto rows = db.syncQueue.select();
        ASSERT_EQ(rows.size(), 1u);
        const SyncQueueData &row = rows.front();
        EXPECT_TRUE(uuidV4.match(row.operationId).hasMatch()) << row.operationId.toStdString();
        // The returned id is the caller's handle on the queued row; answers are later stored by
        // it.
        EXPECT_EQ(row.operationId, id);
        EXPECT_EQ(row.businessId, "biz-1");
        EXPECT_EQ(row.entityType, "expense");
        EXPECT_EQ(row.entityId, "exp-9");
        EXPECT_EQ(row.action, "update");
        EXPECT_EQ(row.baseVersion, c.stored);
        // Parsed before comparing, so the order of keys and the spacing of the stored text do not
        // matter.
        EXPECT_EQ(jsonObjectFromText(row.payloadJson), payload);
        EXPECT_EQ(row.status, "pending");
        EXPECT_EQ(row.error, std::nullopt);
        EXPECT_EQ(row.createdAt, kOperationsStart);
    }

    // The same entity twice: two operations.
    db.syncQueue.deleteWhere({});
    const QString first = db.enqueue("create", "biz-1", "sale-1", "sale", payload);
    const QString second = db.enqueue("create", "biz-1", "sale-1", "sale", payload);
    EXPECT_NE(first, second);
    // Finding both rows by the entity shows that the queue is keyed by operation and not by what
    // the operation changes.
    const auto rows = db.syncQueue.select(Condition::equals("entity_id", "sale-1"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].operationId, rows[1].operationId);
}

// JSON has no form for NaN or infinity, and Qt would write null in their place, silently changing
// an amount. The three writing methods must refuse such a payload instead.
TEST(DatabaseOperations, PayloadWithoutJsonFormIsRefusedBeforeWriting)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One value sits at the top and one inside an object within a list, so a check of the
    // outermost level alone would let the second through.
    const std::vector<std::pair<const char *, QJsonObject>> payloads{
        {"top-level NaN", QJsonObject{{"total", nan}}},
        {"infinity in a nested list", QJsonObject{{"lines", QJsonArray{QJsonObject{{"qty", inf}}}}}},
    };
    for (const auto &[name, payload] : payloads) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureKind([&] { db.enqueue("create", "b1", "e1", "sale", payload); }), DatabaseErrorKind::Encoding);
        EXPECT_EQ(failureKind([&] { db.saveLocalRecord("b1", "r1", "sale", payload); }), DatabaseErrorKind::Encoding);
        EXPECT_EQ(failureKind([&] { db.upsertLocalRecord("b1", "r1", "sale", payload); }), DatabaseErrorKind::Encoding);
    }
    // The same ids are used in both passes, and still no row exists: the refusal comes before
    // anything is written.
    EXPECT_TRUE(db.syncQueue.select().empty());
    EXPECT_TRUE(db.localRecords.select().empty());
}

TEST(DatabaseOperations, SaveLocalRecordRefusesAnIdInUse)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    db.saveLocalRecord("biz-A", "rec-1", "expense", QJsonObject{{"amount", 10}});
    const auto before = db.localRecords.select();

    // A minute passes so that a new creation time would differ from the stored one, and the
    // comparison with the earlier rows would catch an overwrite.
    app.clock.advance(60'000);
    // Another business and kind: the id alone is the key.
    EXPECT_EQ(failureKind([&] { db.saveLocalRecord("biz-B", "rec-1", "document", QJsonObject{{"amount", 99}}); }),
              DatabaseErrorKind::Constraint);
    // Compares entire rows, so the refused save may not have touched the business, kind, payload
    // or time of the first record.
    EXPECT_EQ(db.localRecords.select(), before);
    EXPECT_EQ(db.localRecordsFor("biz-A", "expense"), (QList<QJsonObject>{QJsonObject{{"amount", 10}}}));
    EXPECT_TRUE(db.localRecordsFor("biz-B", "document").isEmpty());
    // The failed statement is used again for the next record.
    db.saveLocalRecord("biz-B", "rec-2", "document", QJsonObject{{"amount", 99}});
    EXPECT_EQ(db.localRecordsFor("biz-B", "document"), (QList<QJsonObject>{QJsonObject{{"amount", 99}}}));
}

TEST(DatabaseOperations, CommittedWritesGoThroughAWriteAheadLog)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    const QString operation = db.enqueue("create", "b1", "s1", "sale", QJsonObject{{"total", 5}});
    // Another connection sees the committed row at once, and the file keeps
    // its write-ahead log.
    RawDb raw(db.filePath());
    // The journal mode is kept in the database file, so a connection that did not set it can still
    // read it.
    EXPECT_EQ(raw.rows("PRAGMA journal_mode").front().value(0).toString(), QStringLiteral("wal"));
    // This connection shares nothing with the application's but the file, so it sees the row only
    // if enqueue() has committed it.
    const auto rows = raw.rows("SELECT operation_id FROM sync_queue");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(0).toString(), operation);
}

// Times in this test: the record old is made at 0 s, new at 10 s, and the upserts run at 20 s.
// Reading back 0 s for old proves that an update leaves the creation time alone.
TEST(DatabaseOperations, UpsertLocalRecordKeepsCreationTime)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    db.saveLocalRecord("b1", "old", "expense", QJsonObject{{"v", 1}});
    app.clock.advance(10'000);
    db.saveLocalRecord("b1", "new", "expense", QJsonObject{{"v", 2}});
    app.clock.advance(10'000);

    // Updating the older record keeps its place behind the newer one.
    db.upsertLocalRecord("b1", "old", "expense", QJsonObject{{"v", 3}});
    // The changed record holds v 3 yet comes second, because the list is ordered by creation and
    // not by the last change.
    EXPECT_EQ(db.localRecordsFor("b1", "expense"), (QList<QJsonObject>{QJsonObject{{"v", 2}}, QJsonObject{{"v", 3}}}));
    const auto old = db.localRecords.selectFirst(Condition::equals("id", "old"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->createdAt, kOperationsStart);

    // An id under another business and kind moves there, still keeping its time.
    db.upsertLocalRecord("b2", "old", "document", QJsonObject{{"v", 4}});
    // The record is moved and not copied: it has left the first list before it is looked for in
    // the second.
    EXPECT_EQ(db.localRecordsFor("b1", "expense"), (QList<QJsonObject>{QJsonObject{{"v", 2}}}));
    EXPECT_EQ(db.localRecordsFor("b2", "document"), (QList<QJsonObject>{QJsonObject{{"v", 4}}}));
    EXPECT_EQ(db.localRecords.selectFirst(Condition::equals("id", "old"))->createdAt, kOperationsStart);

    // An unknown id is inserted now.
    db.upsertLocalRecord("b1", "fresh", "expense", QJsonObject{{"v", 5}});
    // The clock was advanced twice by 10,000 ms, hence 20 seconds after the start.
    EXPECT_EQ(db.localRecords.selectFirst(Condition::equals("id", "fresh"))->createdAt, kOperationsStart.addSecs(20));
    // The rows are old, new and fresh; the two upserts of old added none.
    EXPECT_EQ(db.localRecords.select().size(), 3u);
}

TEST(DatabaseOperations, LocalRecordsForListsOneBusinessAndKindNewestFirst)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    // Three records in the same second, then one a second later, interleaved
    // with records that must not be listed.
    db.saveLocalRecord("b1", "a", "expense", QJsonObject{{"n", "a"}});
    db.saveLocalRecord("b2", "x", "expense", QJsonObject{{"n", "x"}});
    db.saveLocalRecord("b1", "b", "expense", QJsonObject{{"n", "b"}});
    // Differs from the listed kind only in its capital letter, to show that kinds are compared
    // exactly.
    db.saveLocalRecord("b1", "y", "Expense", QJsonObject{{"n", "y"}});
    db.saveLocalRecord("b1", "c", "expense", QJsonObject{{"n", "c"}});
    app.clock.advance(1'000);
    db.saveLocalRecord("b1", "d", "expense", QJsonObject{{"n", "d"}});

    const auto names = [](const QList<QJsonObject> &list) {
        QStringList out;
        for (const auto &o : list)
            out << jsonText(o, "n");
        return out;
    };
    // The later d comes first. The records a, b and c share one creation time and keep the order
    // they were saved in, so the list is not simply the saving order reversed.
    EXPECT_EQ(names(db.localRecordsFor("b1", "expense")), (QStringList{"d", "a", "b", "c"}));
    EXPECT_EQ(names(db.localRecordsFor("b1", "Expense")), (QStringList{"y"}));
    EXPECT_TRUE(db.localRecordsFor("b1", "EXPENSE").isEmpty());
    EXPECT_TRUE(db.localRecordsFor("b3", "expense").isEmpty());

    // The result is a copy: changing it changes nothing stored.
    auto list = db.localRecordsFor("b1", "expense");
    list.front()["n"] = "changed";
    EXPECT_EQ(names(db.localRecordsFor("b1", "expense")).front(), "d");
}

// A single unreadable payload makes the whole read fail, even though the good record beside it
// could be returned. The caller learns of the damage and does not get a list with a record
// missing.
TEST(DatabaseOperations, LocalRecordsForFailsOnAPayloadThatIsNotAnObject)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    db.saveLocalRecord("b1", "good", "expense", QJsonObject{{"v", 1}});
    // The first text is valid JSON but an array, the second is not JSON at all; both must end in
    // the same kind of error.
    for (const QString bad : {"[1, 2]", "not json"}) {
        SCOPED_TRACE(bad.toStdString());
        // Removes the row of the previous pass, whose id is used again. In the first pass there is
        // nothing to delete.
        db.localRecords.deleteWhere(Condition::equals("id", "bad"));
        // Written straight to the table, because saveLocalRecord() takes an object and so could
        // not store either text.
        db.localRecords.insert(LocalRecordsCompanion::insert("bad", "b1", "expense", bad, kOperationsStart));
        EXPECT_EQ(failureKind([&] { db.localRecordsFor("b1", "expense"); }), DatabaseErrorKind::Decoding);
    }
}

TEST(DatabaseOperations, StockDeltasSumOfflineMovementsPerProduct)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    // The quantity carries its own sign, negative for goods going out; the type does not alter how
    // it is summed.
    struct Movement {
        const char *business;
        const char *product;
        const char *type;
        double quantity;
    };
    // The product p1 appears under both b1 and b2, so a sum that ignored the business would give
    // -8 for it instead of 2 and -10.
    const std::vector<Movement> movements{
        {"b1", "p1", "sale", -3},     {"b1", "p1", "rezor_in", 5}, {"b1", "p2", "purchase", 4},
        {"b1", "p2", "sale", -1.5},   {"b2", "p1", "sale", -10},   {"b1", "p3", "sale", -2},
        {"b1", "p3", "rezor_in", 2},
    };
    for (const auto &m : movements)
        db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(newUuidV4(), m.business, m.product, m.type,
                                                                           m.quantity, kOperationsStart, QString("ref")));

    // For p2 the sum is 4 - 1.5 = 2.5. All quantities are whole or half numbers, which a double
    // holds exactly, so comparing without a tolerance is sound. A business without movements gives
    // an empty map.
    const std::vector<std::pair<QString, QMap<QString, double>>> expected{
        // A sale of 3 and a receipt of 5 of p1 give +2; p3 nets to zero but is listed.
        {"b1", {{"p1", 2.0}, {"p2", 2.5}, {"p3", 0.0}}},
        {"b2", {{"p1", -10.0}}},
        {"b3", {}},
    };
    for (const auto &[business, deltas] : expected)
        EXPECT_EQ(db.rezorDeltasByProductId(business), deltas) << business.toStdString();
}

namespace {

// The server's answer to a pushed operation, as the push stores it.
void answerOperation(AppDatabase &db, const QString &operationId, const QString &status,
                     const std::optional<QString> &conflict)
{
    // A partial update: the status and error are set here and the condition picks the one
    // operation, whose id is unique in the queue.
    SyncQueueCompanion answer;
    answer.status = status;
    answer.error = conflict;
    db.syncQueue.update(answer, Condition::equals("operation_id", operationId));
}

} // namespace

TEST(DatabaseOperations, ARecordWhoseLastChangeTheServerRefusedIsReadWithTheServersWords)
{
    // The words are taken from the detail or message of a JSON answer, from the text itself if it
    // is plain, and from the status if there is no text. So {"message":"Locked"} gives Locked, and
    // a rejection without words gives rejected.
    const std::vector<RefusalCase> cases{
        {"waiting", {{"pending", {}}}, ""},
        {"applied", {{"applied", {}}}, ""},
        {"refused with a detail", {{"rejected", R"({"detail":"Category is closed"})"}}, "Category is closed"},
        {"refused with plain words", {{"conflict", "Out of date"}}, "Out of date"},
        {"refused without words", {{"rejected", {}}}, "rejected"},
        {"changed again after the refusal", {{"rejected", R"({"detail":"No"})"}, {"pending", {}}}, ""},
        {"refused after an applied change", {{"applied", {}}, {"rejected", R"({"message":"Locked"})"}}, "Locked"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that the queue holds this case's history and nothing from
        // the one before.
        TestApp app;
        app.clock.setNow(kOperationsStart);
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"title", "Fuel"}});
        // Replays the history as one queued operation per entry, each answered before the next is
        // queued.
        for (const QueuedAnswer &answer : c.history) {
            const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"title", "Fuel"}});
            answerOperation(db, op, answer.status, answer.conflict);
            // Gives successive operations different times, so that which of them is the last is
            // not in doubt.
            app.clock.advance(1'000);
        }
        // The same record id refused in another business marks nothing here.
        answerOperation(db, db.enqueue("create", "b2", "exp-1", "expense", {}), "rejected", QString("elsewhere"));

        const QList<QJsonObject> read = db.localRecordsFor("b1", "expense");
        ASSERT_EQ(read.size(), 1);
        // A missing key also reads as an empty text, so this check alone could not tell an absent
        // mark from an empty one. The next check settles it: unmarked records must not have the
        // key at all.
        EXPECT_EQ(read.front().value("sync_refused").toString(), c.mark);
        EXPECT_EQ(read.front().contains("sync_refused"), !c.mark.isEmpty());
    }
}

// The mark is added to the payload on reading, so a screen that edits and saves what it read hands
// it back. Storing it would leave the record marked as refused even after the server accepts a
// later change.
TEST(DatabaseOperations, TheRefusedMarkIsNeverStoredWithTheRecord)
{
    TestApp app;
    AppDatabase &db = app.state->database();
    db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"title", "Fuel"}});
    const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"title", "Fuel"}});
    answerOperation(db, op, "rejected", QString("No"));
    QJsonObject read = db.localRecordsFor("b1", "expense").front();
    // Makes sure that the copy saved below does carry the mark; without it the test would prove
    // nothing.
    ASSERT_EQ(read.value("sync_refused").toString(), "No");

    // A writer that read the marked record saves it back, also under a new id.
    read.insert("title", "Diesel");
    // Both writing methods are given the marked copy, as each has to strip the key on its own
    // path.
    db.upsertLocalRecord("b1", "exp-1", "expense", read);
    db.saveLocalRecord("b1", "exp-2", "expense", read);
    for (const QString id : {"exp-1", "exp-2"})
        EXPECT_FALSE(jsonObjectFromText(db.localRecords.selectFirst(Condition::equals("id", id))->payloadJson)
                         .contains("sync_refused"))
            << id.toStdString();
    // The mark follows the queue: exp-1 is still refused, exp-2 never was.
    const QList<QJsonObject> now = db.localRecordsFor("b1", "expense");
    ASSERT_EQ(now.size(), 2);
    QStringList marks;
    for (const QJsonObject &record : now)
        marks << record.value("sync_refused").toString();
    // The two records may share a creation time, so the marks are sorted to keep the check
    // independent of list order. The empty text sorts before No.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{"", "No"}));
}

TEST(DatabaseOperations, RefusedOperationsAreTheUsersOwnNewestFirst)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    // Operations queued from here on belong to this user, until another is set.
    db.setQueueUser("u1");
    const QString first = db.enqueue("create", "b1", "e1", "expense", {});
    app.clock.advance(1'000);
    const QString second = db.enqueue("create", "b1", "e2", "product", {});
    // One operation is left waiting and the next is applied, both by the same user, so the list
    // has to select by status and not just by owner.
    const QString waiting = db.enqueue("create", "b1", "e3", "expense", {});
    const QString applied = db.enqueue("create", "b1", "e4", "expense", {});
    db.setQueueUser("u2");
    const QString theirs = db.enqueue("create", "b1", "e5", "expense", {});
    // The operation of the other user is refused too, so it can be kept out of the list only by
    // its owner.
    for (const QString &op : {first, second, theirs})
        answerOperation(db, op, "rejected", QString("No"));
    answerOperation(db, applied, "applied", std::nullopt);

    QStringList ids;
    for (const SyncQueueData &row : db.refusedOperationsFor("b1", "u1"))
        ids << row.operationId;
    // The second operation was queued a second after the first and therefore leads.
    EXPECT_EQ(ids, (QStringList{second, first}));
    EXPECT_TRUE(db.refusedOperationsFor("b2", "u1").empty());
    Q_UNUSED(waiting);
}

// Sets up one operation for each reason to be left out (held back, already answered, another
// business, another user) and checks that the list, the count and the yes-or-no question agree.
TEST(DatabaseOperations, SendableOperationsLeaveOutOthersUsersAnsweredAndHeldBack)
{
    TestApp app;
    app.clock.setNow(kOperationsStart);
    AppDatabase &db = app.state->database();
    db.setQueueUser("u1");
    const QString mine = db.enqueue("create", "b1", "e1", "expense", {});
    const QString held = db.enqueue("create", "b1", "e2", "expense", {});
    const QString applied = db.enqueue("create", "b1", "e3", "expense", {});
    const QString otherBusiness = db.enqueue("create", "b2", "e4", "expense", {});
    db.setQueueUser("u2");
    const QString theirs = db.enqueue("create", "b1", "e5", "expense", {});
    // With no user set, the operation belongs to nobody and is sendable for whichever user asks;
    // it appears for both u1 and u2 below.
    db.setQueueUser(QString());
    const QString nobodys = db.enqueue("create", "b1", "e6", "expense", {});
    answerOperation(db, applied, "applied", std::nullopt);
    Q_UNUSED(otherBusiness);
    Q_UNUSED(theirs);

    struct Case {
        const char *name;
        QStringList heldBack;
        QString business;
        QString user;
        QStringList sendable; // in the order queued
    };
    // Holding back does not depend on the user asked for: in the fourth case an operation of u1 is
    // held, which leaves the list of u2 as it was.
    const std::vector<Case> cases{
        {"nothing held back", {}, "b1", "u1", {mine, held, nobodys}},
        {"one held back", {held}, "b1", "u1", {mine, nobodys}},
        {"all held back", {mine, held, nobodys}, "b1", "u1", {}},
        {"another user", {held}, "b1", "u2", {theirs, nobodys}},
        {"a business with nothing", {}, "b3", "u1", {}},
    };
    for (const Case &c : cases) {
        db.holdBack(c.heldBack);
        QStringList ids;
        for (const SyncQueueData &row : db.pendingOperationsFor(c.business, c.user))
            ids << row.operationId;
        EXPECT_EQ(ids, c.sendable) << c.name;
        // The count and hasPendingFor() must honour the same limits as the list, or a user would
        // be told of waiting work that cannot be sent.
        EXPECT_EQ(db.pendingCountFor(c.business, c.user), c.sendable.size()) << c.name;
        EXPECT_EQ(db.hasPendingFor(c.business, c.user), !c.sendable.isEmpty()) << c.name;
        // Lets the operations go again, so that the next case starts with none held back.
        db.release(c.heldBack);
    }
}

// A sale made on the device carries the refused mark the way a local record
// does: read from the queue (the sale's id is its queued operation's entity),
// never stored.
TEST(DatabaseOperations, ALocalSaleTheServerRefusedIsReadWithTheServersWords)
{
    // The reasons are worded as for records, including the fall back to the status when the answer
    // has no text.
    const std::vector<RefusalCase> cases{
        {"waiting", {{"pending", {}}}, ""},
        {"applied", {{"applied", {}}}, ""},
        {"refused with a detail", {{"rejected", R"({"detail":"Product is archived"})"}}, "Product is archived"},
        {"refused without words", {{"conflict", {}}}, "conflict"},
        {"queued again after the refusal", {{"rejected", R"({"detail":"No"})"}, {"pending", {}}}, ""},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.clock.setNow(kOperationsStart);
        AppDatabase &db = app.state->database();
        const QDateTime made = kOperationsStart.toUTC();
        db.localSales.insert(LocalSalesCompanion::insert("s-1", "b1", "OFF-1", 9300, made));
        // Made a minute later than the first sale, which puts it at the front of the list although
        // it was inserted second.
        db.localSales.insert(LocalSalesCompanion::insert("s-2", "b1", "OFF-2", 500, made.addSecs(60)));
        // Keeps the ids in the order queued, for the comparison with the sale's operations at the
        // end.
        QStringList operations;
        for (const QueuedAnswer &answer : c.history) {
            operations << db.enqueue("create", "b1", "s-1", "sale", {});
            answerOperation(db, operations.back(), answer.status, answer.conflict);
            app.clock.advance(1'000);
        }
        // The second sale has one unanswered operation in its own business, so it must read as
        // waiting and unmarked.
        db.enqueue("create", "b1", "s-2", "sale", {});
        // The same sale id refused in another business marks nothing here.
        answerOperation(db, db.enqueue("create", "b2", "s-2", "sale", {}), "rejected", QString("elsewhere"));

        const std::vector<AppDatabase::LocalSaleRead> sales = db.localSalesFor("b1");
        ASSERT_EQ(sales.size(), 2u);
        EXPECT_EQ(sales[0].id, "s-2"); // newest first
        // Its id was refused under b2 only, so no words may reach it here.
        EXPECT_EQ(sales[0].refusal, "");
        EXPECT_EQ(sales[1].id, "s-1");
        EXPECT_EQ(sales[1].receiptNumber, "OFF-1");
        EXPECT_EQ(sales[1].total, 9300);
        EXPECT_EQ(sales[1].createdAt, made);
        EXPECT_EQ(sales[1].refusal, c.mark);

        // The same sales read with their queue: whether one waits, and their operations in queue order.
        const std::vector<QueuedLocalSale> queued = db.queuedSalesFor("b1");
        ASSERT_EQ(queued.size(), 2u);
        for (size_t i = 0; i < queued.size(); ++i) {
            // The two reads are compared by position, so they must agree on the order of the sales
            // as well as on their contents.
            EXPECT_EQ(queued[i].id, sales[i].id);
            EXPECT_EQ(queued[i].total, sales[i].total);
            EXPECT_EQ(queued[i].createdAt, sales[i].createdAt);
            EXPECT_EQ(queued[i].refusal, sales[i].refusal);
        }
        EXPECT_TRUE(queued[0].waiting);
        // Answered operations are listed along with waiting ones: a sale refused and then queued
        // again has two ids here, the refused one first.
        EXPECT_EQ(queued[1].operations, operations);
        // In these histories an unanswered operation can only be the last one, so its status tells
        // whether the sale still waits.
        EXPECT_EQ(queued[1].waiting, c.history.back().status == QLatin1String("pending"));
    }
}

