#include "DatabaseTestSupport.h"
#include "support/TestApp.h"

#include "database/AppDatabase.h"

using namespace kivo;
using namespace kivo::test;

namespace {

const QDateTime kQueuedSalesStart(QDate(2024, 3, 6), QTime(10, 0), Qt::UTC);

// One queued operation of the fixture and the server's answer to it (none:
// still pending).
struct QueuedSaleOperation {
    QString business;
    QString entity;
    QString entityType;
    QString status; // empty: left pending
    std::optional<QString> error;
};

// A sale as the read must give it.
struct ExpectedQueuedSale {
    QString id;
    double total;
    QDateTime createdAt;
    QString refusal;
    bool waiting;
    QList<int> operations; // positions in the fixture's operations, in queue order
};

struct QueuedSalesCase {
    const char *name;
    std::vector<QueuedSaleOperation> operations;
    std::vector<ExpectedQueuedSale> sales;
};

} // namespace

// The sales of one business joined with their queued operations: only sales
// with an operation of type "sale" in that business, newest first (sales of
// one second in the order made), each with whether one of its operations
// waits, its operations in queue order and the server's words when it
// refused the sale.
TEST(QueuedSalesRead, GivesEachQueuedSaleOfTheBusinessWithItsOperations)
{
    const QDateTime t0 = kQueuedSalesStart;
    const QDateTime t1 = t0.addSecs(60);
    const std::vector<QueuedSalesCase> cases{
        {"no operation queued", {}, {}},
        {"one pending sale", {{"b1", "s-1", "sale", {}, {}}}, {{"s-1", 9300.5, t0, "", true, {0}}}},
        {"newest first, one second in the order made",
         {{"b1", "s-1", "sale", {}, {}}, {"b1", "s-3", "sale", {}, {}}, {"b1", "s-2", "sale", {}, {}}},
         {{"s-3", 700, t1, "", true, {1}}, {"s-1", 9300.5, t0, "", true, {0}}, {"s-2", 500, t0, "", true, {2}}}},
        {"queued as made, oldest first", {{"b1", "s-1", "sale", {}, {}}, {"b1", "s-3", "sale", {}, {}}},
         {{"s-3", 700, t1, "", true, {1}}, {"s-1", 9300.5, t0, "", true, {0}}}},
        {"queued newest first", {{"b1", "s-3", "sale", {}, {}}, {"b1", "s-1", "sale", {}, {}}},
         {{"s-3", 700, t1, "", true, {0}}, {"s-1", 9300.5, t0, "", true, {1}}}},
        {"applied: listed, waits no longer", {{"b1", "s-1", "sale", "applied", {}}}, {{"s-1", 9300.5, t0, "", false, {0}}}},
        {"refused with the server's words",
         {{"b1", "s-2", "sale", "rejected", QString(R"({"detail":"Product is archived"})")}},
         {{"s-2", 500, t0, "Product is archived", false, {0}}}},
        {"refused, then queued again",
         {{"b1", "s-1", "sale", "rejected", QString("No")}, {"b1", "s-2", "sale", {}, {}}, {"b1", "s-1", "sale", {}, {}}},
         {{"s-1", 9300.5, t0, "", true, {0, 2}}, {"s-2", 500, t0, "", true, {1}}}},
        {"other businesses and other kinds left out",
         {{"b2", "s-1", "sale", {}, {}}, {"b1", "s-1", "expense", {}, {}}, {"b2", "s-9", "sale", {}, {}},
          {"b1", "s-9", "sale", {}, {}}, {"b1", "s-2", "sale", {}, {}}},
         {{"s-2", 500, t0, "", true, {4}}}},
        {"a refused operation of another kind on the sale marks it",
         {{"b1", "s-2", "sale", {}, {}}, {"b1", "s-2", "sale_note", "rejected", QString(R"({"detail":"Note refused"})")}},
         {{"s-2", 500, t0, "Note refused", true, {0}}}},
        {"a refusal in another business marks nothing here",
         {{"b2", "s-1", "sale", "rejected", QString("elsewhere")}, {"b1", "s-1", "sale", {}, {}}},
         {{"s-1", 9300.5, t0, "", true, {1}}}},
    };
    for (const QueuedSalesCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.clock.setNow(kQueuedSalesStart);
        AppDatabase &db = app.state->database();
        db.localSales.insert(LocalSalesCompanion::insert("s-1", "b1", "OFF-1", 9300.5, t0));
        db.localSales.insert(LocalSalesCompanion::insert("s-2", "b1", "OFF-2", 500, t0));
        db.localSales.insert(LocalSalesCompanion::insert("s-3", "b1", "OFF-3", 700, t1));
        // The same sale id in another business, and a sale of nobody here.
        db.localSales.insert(LocalSalesCompanion::insert("s-9", "b2", "OFF-9", 100, t1));
        QStringList ids;
        for (const QueuedSaleOperation &operation : c.operations) {
            ids << db.enqueue("create", operation.business, operation.entity, operation.entityType, {{"total", 1}});
            if (!operation.status.isEmpty()) {
                SyncQueueCompanion answer;
                answer.status = operation.status;
                answer.error = operation.error;
                db.syncQueue.update(answer, Condition::equals("operation_id", ids.back()));
            }
            app.clock.advance(1'000);
        }

        const std::vector<QueuedLocalSale> read = db.queuedSalesFor("b1");
        ASSERT_EQ(read.size(), c.sales.size());
        for (size_t i = 0; i < read.size(); ++i) {
            const ExpectedQueuedSale &want = c.sales[i];
            SCOPED_TRACE(want.id.toStdString());
            EXPECT_EQ(read[i].id, want.id);
            EXPECT_EQ(read[i].total, want.total);
            EXPECT_EQ(read[i].createdAt, want.createdAt);
            EXPECT_EQ(read[i].createdAt.timeSpec(), Qt::UTC);
            EXPECT_EQ(read[i].refusal, want.refusal);
            EXPECT_EQ(read[i].waiting, want.waiting);
            QStringList operations;
            for (int at : want.operations)
                operations << ids.at(at);
            EXPECT_EQ(read[i].operations, operations);
        }
    }
}

// The read steps a statement kept on the connection: a second read, and a
// read inside an open transaction, see what was written since.
TEST(QueuedSalesRead, ReadsAgainWhatWasWrittenSince)
{
    TestApp app;
    app.clock.setNow(kQueuedSalesStart);
    AppDatabase &db = app.state->database();
    db.localSales.insert(LocalSalesCompanion::insert("s-1", "b1", "OFF-1", 100, kQueuedSalesStart));
    db.localSales.insert(LocalSalesCompanion::insert("s-2", "b1", "OFF-2", 200, kQueuedSalesStart.addSecs(5)));
    const QString first = db.enqueue("create", "b1", "s-1", "sale", {});
    ASSERT_EQ(db.queuedSalesFor("b1").size(), 1u);

    db.transaction([&] {
        db.enqueue("create", "b1", "s-2", "sale", {});
        const std::vector<QueuedLocalSale> inside = db.queuedSalesFor("b1");
        ASSERT_EQ(inside.size(), 2u);
        EXPECT_EQ(inside[0].id, "s-2");
    });
    db.syncQueue.deleteWhere(Condition::equals("operation_id", first));
    const std::vector<QueuedLocalSale> after = db.queuedSalesFor("b1");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, "s-2");
    // Another business reads through the same kept statement.
    EXPECT_TRUE(db.queuedSalesFor("b2").empty());
}
