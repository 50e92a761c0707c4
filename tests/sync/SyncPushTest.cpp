// The push of the offline queue: what is sent, and what the answers do to
// the queue and to the local copies.

#include "SyncTestSupport.h"

#include "core/Preferences.h"
#include "database/DatabaseTestSupport.h"
#include "sync/SyncService.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Fixed local time, set as the clock's now and passed to the movements and local sales, so the
// tests that use it do not depend on the day or hour they run.
const QDateTime kAt(QDate(2024, 3, 6), QTime(9, 30), Qt::LocalTime);

// Waits for pushPending and returns its count, which is the number of operations settled as
// applied; rejected, conflicting, duplicate and held ones are not in it. A failed push comes out
// of this call as an exception, which the failure tests below catch.
int push(TestApp &app) { return await(app.state->sync().pushPending()); }

} // namespace

// Each case must stop before the health check, not just before the push. Health is set to accept,
// so the session and the queue are the only things here that can hold the push back.
TEST(SyncPush, NothingToSendMeansNoRequestAtAll)
{
    struct Case {
        const char *name;
        // With nullopt the test skips signInTo and the app stays signed out; the value " " signs
        // in to an id that holds nothing but a space, which must count as having no business.
        std::optional<QString> business; // signed in to this business
        QString queuedFor;               // business of the one queued row ("" for none)
        bool alreadyAnswered;            // the row is no longer pending
    };
    const std::vector<Case> cases{
        {"signed out, a row is queued", std::nullopt, "b1", false},
        {"signed in to an empty business id", QString(" "), "b1", false},
        {"only rows of another business", QString("b1"), "b2", false},
        {"empty queue", QString("b1"), "", false},
        {"the business's row was answered already", QString("b1"), "b1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.http->on("GET", kHealthPath, healthAccepting());
        if (c.business)
            signInTo(app, *c.business);
        AppDatabase &db = app.state->database();
        if (!c.queuedFor.isEmpty()) {
            // The trailing 2 is the base version: it comes out as base_version in the request
            // body, as the ordering test below checks. Calls that leave it out send 0.
            const QString op = db.enqueue("create", c.queuedFor, "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
            if (c.alreadyAnswered) {
                // The companion sets the status alone, so the row looks like one an earlier push
                // had settled while its other columns stay as enqueue wrote them.
                SyncQueueCompanion answered;
                answered.status = QStringLiteral("rejected");
                db.syncQueue.update(answered, Condition::equals("operation_id", op));
            }
        }

        EXPECT_EQ(push(app), 0);
        // An empty list of paths also rules out a health request, which a return value of 0 alone
        // would not show.
        EXPECT_EQ(requestPaths(*app.http), QStringList());
    }
}

// The server has to answer with a JSON object whose offline_mutation_sync is the boolean true. The
// text "true", the number 1 and a list wrapping a correct object must all be read as a no, and a
// no is a quiet 0 and not an error.
TEST(SyncPush, HealthWithoutTheTrueFlagSendsNothingAndKeepsRowsPending)
{
    struct Case {
        const char *name;
        FakeAnswer health;
    };
    const std::vector<Case> cases{
        {"flag as the text \"true\"", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", "true"}})},
        {"flag false", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", false}})},
        {"flag 1", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", 1}})},
        {"flag missing", FakeAnswer::json(200, QJsonObject{{"status", "ok"}})},
        {"a list", FakeAnswer::json(200, QJsonArray{QJsonObject{{"offline_mutation_sync", true}}})},
        {"plain text", FakeAnswer::text(200, "true")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        app.http->on("GET", kHealthPath, c.health);
        // The push endpoint is ready to apply the row, so if the flag check let a case through,
        // the count would become 1, the row would become applied and exp-1 would disappear.
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));

        EXPECT_EQ(push(app), 0);
        // The one path shows that the health request did go out and that the push stopped at its
        // answer.
        EXPECT_EQ(requestPaths(*app.http), QStringList{kHealthPath});
        EXPECT_EQ(queueRow(db, op).status, "pending");
        EXPECT_EQ(recordIds(db), QStringList{"exp-1"});
    }
}

// Walks one push from end to end: three operations of b1 with different outcomes, next to rows and
// copies that have to survive. The survivors are chosen to differ from the deleted ones in one
// respect each, so a deletion that matches too widely shows up.
TEST(SyncPush, SendsTheBusinessRowsInOrderAndAppliesEachAnswer)
{
    TestApp app;
    app.clock.setNow(kAt);
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();

    // An offline credit sale: its stock movements, the local sale, the
    // customer debt under the sale's id and the sale's document.
    const QJsonObject salePayload{{"id", "sale-1"}, {"total", 5000}, {"lines", QJsonArray{QJsonObject{{"product_id", "p1"}, {"quantity", 2}}}}};
    addMovement(db, "mv-1", "b1", "p1", "sale", -2, "sale-1", kAt);
    addMovement(db, "mv-2", "b1", "p2", "sale", -1, "sale-1", kAt);
    // Same business, product and type as mv-1 but another sale, so it must stay: movements are
    // removed by the sale they refer to, not by product.
    addMovement(db, "mv-3", "b1", "p1", "sale", -4, "sale-other", kAt);
    db.localSales.insert(LocalSalesCompanion::insert("sale-1", "b1", "R-0001", 5000, kAt));
    db.saveLocalRecord("b1", "sale-1", "customer_debt", QJsonObject{{"id", "sale-1"}, {"balance", 5000}});
    // The document's record id is the sale id with "doc_" in front, and the applied sale has to
    // take this record along with the debt stored under the plain sale id.
    db.saveLocalRecord("b1", "doc_sale-1", "document", QJsonObject{{"id", "doc_sale-1"}});
    // No base version is given here, and the request below is expected to carry 0 for it.
    const QString op1 = db.enqueue("create", "b1", "sale-1", "sale", salePayload);

    const QJsonObject expensePayload{{"id", "exp-1"}, {"amount", 1200}, {"category", "Transport"}};
    db.saveLocalRecord("b1", "exp-1", "expense", expensePayload);
    const QString op2 = db.enqueue("create", "b1", "exp-1", "expense", expensePayload, 2);

    const QJsonObject productPayload{{"name", "Sugar 1kg"}, {"selling_price", 3500}};
    db.saveLocalRecord("b1", "prod-1", "product", productPayload);
    const QString op3 = db.enqueue("update", "b1", "prod-1", "product", productPayload, 2);

    // Another business's row and copies, one movement referring to the same sale id.
    db.saveLocalRecord("b2", "exp-9", "expense", QJsonObject{{"amount", 1}});
    // Refers to sale-1 just as mv-1 does, but under b2, so clearing the movements of the applied
    // sale must also match the business.
    addMovement(db, "mv-9", "b2", "p1", "sale", -1, "sale-1", kAt);
    const QString op4 = db.enqueue("create", "b2", "exp-9", "expense", QJsonObject{{"amount", 1}}, 2);

    app.http->on("GET", kHealthPath, healthAccepting());
    app.http->on("POST", kPushPath,
                 pushAnswer(QJsonArray{result(op1, "applied"), result(op2, "rejected", "Category closed"),
                                       result(op3, "applied", QJsonValue::Null)}));
    // Read before the push, so that the check at the end measures the push alone and not the
    // changes made by the setup.
    const int revision = app.state->syncRevisionProvider.get();

    // Two of the three answers are applied, op1 and op3; the rejected op2 is settled but not
    // counted.
    EXPECT_EQ(push(app), 2);

    // One health check, then one push with the three rows of b1 in queue
    // order; the applied sale took its stock movements off the device, so the
    // product catalogue is read again for the server's stock.
    EXPECT_EQ(requestPaths(*app.http), (QStringList{kHealthPath, kPushPath, "/api/v1/products"}));
    const QJsonObject body = bodyOf(app.http->requestsTo("POST", kPushPath).front());
    // The id is read from the preferences after the push, because the push itself may be what
    // creates it. The body must carry the same id that was stored.
    const QString deviceId = app.prefs->getString("kivo_device_id").value_or(QString());
    EXPECT_FALSE(deviceId.isEmpty());
    EXPECT_EQ(body.value("device_id").toString(), deviceId);
    const QJsonArray expectedOperations{
        QJsonObject{{"operation_id", op1}, {"entity_type", "sale"}, {"entity_id", "sale-1"}, {"action", "create"}, {"base_version", 0}, {"payload", salePayload}},
        QJsonObject{{"operation_id", op2}, {"entity_type", "expense"}, {"entity_id", "exp-1"}, {"action", "create"}, {"base_version", 2}, {"payload", expensePayload}},
        QJsonObject{{"operation_id", op3}, {"entity_type", "product"}, {"entity_id", "prod-1"}, {"action", "update"}, {"base_version", 2}, {"payload", productPayload}},
    };
    // Comparing the whole array fixes the order, the base versions and the absence of op4, as well
    // as the payloads.
    EXPECT_EQ(body.value("operations").toArray(), expectedOperations);

    // Applied: the sale's and the product's local copies are gone; the
    // rejected expense keeps its record and the server's conflict text.
    EXPECT_EQ(queueRow(db, op1).status, "applied");
    EXPECT_EQ(queueRow(db, op1).error, std::nullopt);
    EXPECT_EQ(queueRow(db, op2).status, "rejected");
    EXPECT_EQ(queueRow(db, op2).error, std::optional<QString>("Category closed"));
    EXPECT_EQ(queueRow(db, op3).status, "applied");
    EXPECT_EQ(queueRow(db, op3).error, std::nullopt);
    EXPECT_EQ(queueRow(db, op4).status, "pending");
    // recordIds lists the records of every business in id order: exp-1 stays because it was
    // rejected, exp-9 because it belongs to b2. The sale's debt and document and the product are
    // gone.
    EXPECT_EQ(recordIds(db), (QStringList{"exp-1", "exp-9"}));
    EXPECT_EQ(movementIds(db), (QStringList{"mv-3", "mv-9"}));
    EXPECT_TRUE(db.localSales.select().empty());
    // The revision moves by one for the whole push, although three operations were answered and
    // several tables changed.
    EXPECT_EQ(app.state->syncRevisionProvider.get(), revision + 1);

    // Nothing of b1 is pending any more: the next push sends nothing, and the
    // rejected row is never sent again.
    app.http->clearRequests();
    // Health still answers as accepting, so the empty request list comes from the queue having no
    // pending row for b1.
    EXPECT_EQ(push(app), 0);
    EXPECT_EQ(requestPaths(*app.http), QStringList());
}

// Which copies an applied operation removes depends on its entity type. Most types drop the record
// under their own id; a debt payment drops the record of the debt it names and leaves rec-1 alone.
// The receipt types and purchase also drop the movement that refers to the record.
TEST(SyncPush, AppliedOperationsLeaveNoLocalCopyBehind)
{
    struct Case {
        const char *name;
        QString entityType;
        QJsonObject payload;
        // Expected ids in text order, so "42" comes before "debt-7" whatever the order of
        // insertion.
        QStringList recordsLeft;   // of "rec-1", "debt-7", "42"
        QStringList movementsLeft; // of "rec-1" (the receipt's own movement), "mv-other"
    };
    // In the numeric case the payload holds the number 42 while the record id is the text "42".
    // The two must still match, so that the push removes "42" and leaves debt-7 and rec-1.
    const std::vector<Case> cases{
        {"stock receipt queued offline as rezor", "rezor", QJsonObject{{"product_id", "p1"}, {"quantity", 6}}, {"42", "debt-7"}, {"mv-other"}},
        {"stock receipt", "stock", QJsonObject{{"product_id", "p1"}, {"quantity", 6}}, {"42", "debt-7"}, {"mv-other"}},
        {"purchase", "purchase", QJsonObject{{"supplier", "Duka"}}, {"42", "debt-7"}, {"mv-other"}},
        {"debt payment naming its debt", "debt_payment", QJsonObject{{"debt_id", "debt-7"}, {"amount", 500}}, {"42", "rec-1"}, {"mv-other", "rec-1"}},
        {"debt payment naming its debt by number", "debt_payment", QJsonObject{{"debt_id", 42}, {"amount", 500}}, {"debt-7", "rec-1"}, {"mv-other", "rec-1"}},
        {"debt payment without a debt id", "debt_payment", QJsonObject{{"amount", 500}}, {"42", "debt-7"}, {"mv-other", "rec-1"}},
        {"any other record", "customer", QJsonObject{{"name", "Asha"}}, {"42", "debt-7"}, {"mv-other", "rec-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.clock.setNow(kAt);
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        // The receipt as the stock screens keep it: a local record and a
        // movement both under the record id.
        db.transaction([&] {
            db.saveLocalRecord("b1", "rec-1", c.entityType, c.payload);
            db.saveLocalRecord("b1", "debt-7", "customer_debt", QJsonObject{{"balance", 1000}});
            db.saveLocalRecord("b1", "42", "customer_debt", QJsonObject{{"balance", 800}});
            addMovement(db, "rec-1", "b1", "p1", "rezor_in", 6, "rec-1", kAt);
            // Same product and type as the receipt's movement but referring to rec-2, so it must
            // stay in every case.
            addMovement(db, "mv-other", "b1", "p1", "rezor_in", 3, "rec-2", kAt);
        });
        const QString op = db.enqueue("create", "b1", "rec-1", c.entityType, c.payload, 2);
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));

        EXPECT_EQ(push(app), 1);
        EXPECT_EQ(recordIds(db), c.recordsLeft);
        EXPECT_EQ(movementIds(db), c.movementsLeft);
    }
}

// The same 12 units are on the device twice, as a record and as a movement under one id. The delta
// has to be 12 before the push, not 24, and nothing afterwards, or the receipt would be added
// again to a server stock that already holds it.
TEST(SyncPush, StockReceiptIsCountedOnceAfterItsPush)
{
    TestApp app;
    app.clock.setNow(kAt);
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    const QJsonObject payload{{"product_id", "p1"}, {"quantity", 12}, {"device_id", offlineDeviceId(*app.state)}};
    // The record, the movement and the queue row are written in one transaction, and the operation
    // id made inside it is handed out as the transaction's result.
    const QString op = db.transaction([&] {
        db.saveLocalRecord("b1", "rc-1", "rezor", payload);
        addMovement(db, "rc-1", "b1", "p1", "rezor_in", 12, "rc-1", kAt);
        return db.enqueue("create", "b1", "rc-1", "rezor", payload, 2);
    });
    // Checked first so that the empty result after the push proves a removal and not a delta that
    // was missing from the start.
    ASSERT_EQ(db.rezorDeltasByProductId("b1").value("p1"), 12.0);
    app.http->on("GET", kHealthPath, healthAccepting());
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));

    EXPECT_EQ(push(app), 1);

    // The server's stock now holds the receipt; the device adds nothing on top.
    EXPECT_TRUE(db.rezorDeltasByProductId("b1").isEmpty());
    EXPECT_TRUE(db.localRecordsFor("b1", "rezor").isEmpty());
}

// A result that names an operation but gives no usable status is no answer for it. The row must
// stay pending with its copy, while the other results of the same response still take effect.
TEST(SyncPush, ResultWithoutStatusLeavesItsRowPendingForTheNextPush)
{
    struct Case {
        const char *name;
        // Lacks operation_id, since that id exists only once enqueue has run; the loop inserts it
        // into a copy.
        QJsonObject unanswered;
    };
    const std::vector<Case> cases{
        {"status missing", QJsonObject{}},
        {"status null", QJsonObject{{"status", QJsonValue::Null}}},
        {"status empty", QJsonObject{{"status", ""}}},
        {"status missing, conflict given", QJsonObject{{"conflict", "later"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        db.saveLocalRecord("b1", "exp-2", "expense", QJsonObject{{"amount", 20}});
        const QString op1 = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        const QString op2 = db.enqueue("create", "b1", "exp-2", "expense", QJsonObject{{"amount", 20}}, 2);
        QJsonObject first = c.unanswered;
        first.insert("operation_id", op1);
        app.http->on("GET", kHealthPath, healthAccepting());
        // The two answers are given in turn: the first push settles op2 alone, the second settles
        // op1.
        app.http->onSequence("POST", kPushPath,
                             {pushAnswer(QJsonArray{first, result(op2, "applied")}), pushAnswer(QJsonArray{result(op1, "applied")})});

        EXPECT_EQ(push(app), 1);
        EXPECT_EQ(queueRow(db, op1).status, "pending");
        // This also covers the case with a conflict text: without a status, "later" must not be
        // stored on the row.
        EXPECT_EQ(queueRow(db, op1).error, std::nullopt);
        EXPECT_EQ(recordIds(db), QStringList{"exp-1"});

        // The next push sends the unanswered row again under its own id.
        EXPECT_EQ(push(app), 1);
        // One inner list for each push sent, first {op1, op2} and then {op1}. Keeping op1's id
        // lets the server recognise an operation it has already seen.
        EXPECT_EQ(pushedOperationIds(*app.http), (std::vector<QStringList>{{op1, op2}, {op1}}));
        EXPECT_EQ(queueRow(db, op1).status, "applied");
        EXPECT_EQ(recordIds(db), QStringList());
    }
}

// The error column holds text, while the server may send any JSON value as the conflict. Text is
// kept as it is, 409 becomes "409", an object becomes compact JSON without spaces, and both null
// and a missing value leave the column null and not empty.
TEST(SyncPush, ConflictIsStoredInItsTextForm)
{
    struct Case {
        const char *name;
        QJsonValue conflict;
        std::optional<QString> stored;
    };
    const std::vector<Case> cases{
        {"text", "Stock too low", QString("Stock too low")},
        {"number", 409, QString("409")},
        {"object", QJsonObject{{"field", "amount"}}, QString(R"({"field":"amount"})")},
        {"null", QJsonValue::Null, std::nullopt},
        {"missing", QJsonValue::Undefined, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "conflict", c.conflict)}));

        EXPECT_EQ(push(app), 0);
        EXPECT_EQ(queueRow(db, op).status, "conflict");
        EXPECT_EQ(queueRow(db, op).error, c.stored);
    }
}

// Results are matched against the operation ids this push carried. Of the four entries in the
// answer one matches, so the count is 1; the unknown id, the other user's operation and the bare
// number 7 are passed over without an error.
TEST(SyncPush, ResultsAreCountedAsTheServerGivesThem)
{
    TestApp app;
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
    // A record with no queue row whose id equals the unknown operation id in the answer. It would
    // disappear if an operation id from the answer were used as a record id.
    db.saveLocalRecord("b1", "ghost", "expense", QJsonObject{{"amount", 10}});
    const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
    // Another user's waiting change, which this push does not carry.
    db.saveLocalRecord("b1", "exp-2", "expense", QJsonObject{{"amount", 20}});
    // The last argument puts the row under another user of the same business, so being signed in
    // to b1 is not enough for it to be sent.
    const QString others = db.enqueue("create", "b1", "exp-2", "expense", QJsonObject{{"amount", 20}}, 2, QString(),
                                      std::nullopt, "u-other");
    app.http->on("GET", kHealthPath, healthAccepting());
    // Ids the request did not carry, and the real one.
    app.http->on("POST", kPushPath,
                 pushAnswer(QJsonArray{result("ghost", "applied"), result(others, "applied"), result(op, "applied"),
                                       QJsonValue(7)}));

    EXPECT_EQ(push(app), 1);
    // The real result comes third, after two that do not belong to the push, so the ones before it
    // must not stop the processing.
    EXPECT_EQ(queueRow(db, op).status, "applied");
    // Only the pushed row's copy goes; what the push did not carry stays as it was.
    EXPECT_EQ(queueRow(db, others).status, "pending");
    EXPECT_EQ(recordIds(db), (QStringList{"exp-2", "ghost"}));
}

// One outcome per operation carried: the first result naming it; its status
// is the server's word without the spaces around it, and a word the device
// does not know is a refusal, never a row left pending or counted applied.
// Held for the owner's approval, it is neither: its copy goes, as a write
// answered 202 changes nothing on the device, and it is not listed refused.
TEST(SyncPush, EachOperationCarriedHasOneOutcome)
{
    struct Case {
        const char *name;
        // Several entries become several results with the same operation id, which is how the
        // first-one-wins cases are built.
        QJsonArray statuses; // the results naming the one operation, in order
        QString stored;
        bool applied;      // counted, its copy gone, not listed refused
        bool held = false; // not counted, its copy gone, not listed refused
    };
    // Matching is case-sensitive once outer spaces are cut: "  applied " is stored as "applied"
    // and counts, while "Applied" is stored as sent and treated as refused. A status of "pending"
    // is stored as "rejected", because keeping it would put the row back in the queue and send it
    // again with every push.
    const Case cases[] = {
        {"applied, then rejected", {"applied", "rejected"}, "applied", true},
        {"rejected, then applied", {"rejected", "applied"}, "rejected", false},
        {"spaces around applied", {"  applied "}, "applied", true},
        {"another letter case", {"Applied"}, "Applied", false},
        {"a status that would leave it pending", {"pending"}, "rejected", false},
        {"held for the owner's approval", {"pending_approval"}, "pending_approval", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        const QString op = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        QJsonArray results;
        for (const QJsonValue &status : c.statuses)
            results.append(result(op, status, status.toString() == "applied" ? QJsonValue::Undefined : QJsonValue("No")));
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(results));

        // Applied and held agree on two checks, the copy being gone and the refused list being
        // empty; they differ in the count, which is 1 for applied and 0 for held.
        const bool settled = c.applied || c.held;
        EXPECT_EQ(push(app), c.applied ? 1 : 0);
        EXPECT_EQ(queueRow(db, op).status, c.stored);
        EXPECT_EQ(recordIds(db), settled ? QStringList() : QStringList{"exp-1"});
        // The refused list is asked for by business and user, so the user id is taken from the
        // current session.
        EXPECT_EQ(db.refusedOperationsFor("b1", app.state->sessionProvider.state()->userId).size(), settled ? 0u : 1u);
    }
}

// Whatever goes wrong, the rows must stay pending under their first ids. The server may have
// applied a push whose answer was lost, and resending under new ids would look like new
// operations.
TEST(SyncPush, FailedPushChangesNoRowAndTheNextPushResendsTheSameOperations)
{
    struct Case {
        const char *name;
        FakeAnswer health;
        FakeAnswer answer;
        bool sentPush;
        // Tells which exception is expected: ApiError when a request fails or is answered with an
        // error status, SyncPushError when a 200 answer has no usable list of results.
        bool apiError; // else the answer could not be used
    };
    const std::vector<Case> cases{
        {"health unreachable", FakeAnswer::fail(FakeFailure::refused), pushAnswer({}), false, true},
        {"health answers 500", FakeAnswer::json(500, QJsonObject{{"detail", "down"}}), pushAnswer({}), false, true},
        {"push unreachable", healthAccepting(), FakeAnswer::fail(FakeFailure::refused), true, true},
        // The server may have applied them: only the same ids let it tell.
        {"push answer lost", healthAccepting(), FakeAnswer::fail(FakeFailure::closed), true, true},
        {"push answer from a timed-out gateway", healthAccepting(), FakeAnswer::json(504, QJsonObject()), true, true},
        {"push answers 422", healthAccepting(), FakeAnswer::json(422, QJsonObject{{"detail", "bad"}}), true, true},
        {"answer without results", healthAccepting(), FakeAnswer::json(200, QJsonObject{{"ok", true}}), true, false},
        {"results not a list", healthAccepting(), FakeAnswer::json(200, QJsonObject{{"results", QJsonObject{}}}), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        const QString op1 = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        const QString op2 = db.enqueue("create", "b1", "exp-2", "expense", QJsonObject{{"amount", 20}}, 2);
        app.http->on("GET", kHealthPath, c.health);
        app.http->on("POST", kPushPath, c.answer);

        bool gotApiError = false;
        bool gotPushError = false;
        try {
            // The count is ignored because each case has to throw. If nothing were thrown, both
            // flags would stay false and one of the two checks below would fail.
            push(app);
        } catch (const ApiError &) {
            gotApiError = true;
        } catch (const SyncPushError &) {
            gotPushError = true;
        }
        EXPECT_EQ(gotApiError, c.apiError);
        EXPECT_EQ(gotPushError, !c.apiError);
        EXPECT_EQ(!app.http->requestsTo("POST", kPushPath).empty(), c.sentPush);
        EXPECT_EQ(queueRow(db, op1).status, "pending");
        EXPECT_EQ(queueRow(db, op2).status, "pending");
        // exp-2 was queued without a local record, so exp-1 is the whole expected list.
        EXPECT_EQ(recordIds(db), QStringList{"exp-1"});

        // Taken before clearRequests, which empties the log this list is read from.
        const std::vector<QStringList> firstPush = pushedOperationIds(*app.http);
        app.http->clearRequests();
        // Setting an answer again for the same method and path replaces the failing one from the
        // case.
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op1, "applied"), result(op2, "applied")}));
        EXPECT_EQ(push(app), 2);
        EXPECT_EQ(pushedOperationIds(*app.http), (std::vector<QStringList>{{op1, op2}}));
        // When health failed there is no first push to compare, so the loop below runs zero times
        // and this check stands in for it.
        EXPECT_EQ(firstPush.empty(), !c.sentPush);
        for (const QStringList &ids : firstPush)
            EXPECT_EQ(ids, (QStringList{op1, op2}));
    }
}

// All the writes for one answer have to share a transaction. If they did not, a failure halfway
// could leave a sale marked applied with its movements still on the device, and its stock would be
// counted twice.
TEST(SyncPush, AnAnswerIsWrittenWholeOrNotAtAll)
{
    struct Case {
        const char *name;
        // RAISE(ABORT) undoes the failing statement but leaves the surrounding transaction open,
        // so earlier writes disappear only if the push itself rolls back.
        const char *trigger; // makes one write in the middle of the answer fail
    };
    const Case cases[] = {
        {"deleting the sale's debt record fails",
         "CREATE TRIGGER broken BEFORE DELETE ON local_records WHEN old.id = 'sale-1' "
         "BEGIN SELECT RAISE(ABORT, 'record locked'); END;"},
        {"writing the status of the last operation fails",
         "CREATE TRIGGER broken BEFORE UPDATE ON sync_queue WHEN new.entity_id = 'exp-3' "
         "BEGIN SELECT RAISE(ABORT, 'disk gone'); END;"},
        {"deleting the sale's movements fails",
         "CREATE TRIGGER broken BEFORE DELETE ON local_rezor_movements "
         "BEGIN SELECT RAISE(ABORT, 'disk gone'); END;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.clock.setNow(kAt);
        signInTo(app, "b1");
        AppDatabase &db = app.state->database();
        addMovement(db, "mv-1", "b1", "p1", "sale", -2, "sale-1", kAt);
        db.localSales.insert(LocalSalesCompanion::insert("sale-1", "b1", "R-0001", 5000, kAt));
        db.saveLocalRecord("b1", "sale-1", "customer_debt", QJsonObject{{"balance", 5000}});
        db.saveLocalRecord("b1", "exp-1", "expense", QJsonObject{{"amount", 10}});
        db.saveLocalRecord("b1", "exp-3", "expense", QJsonObject{{"amount", 30}});
        // The plain expense is queued ahead of the sale, so an applied operation precedes the
        // failing write and its undoing can be seen.
        const QString op1 = db.enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        const QString op2 = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5000}});
        const QString op3 = db.enqueue("create", "b1", "exp-3", "expense", QJsonObject{{"amount", 30}}, 2);
        // The trigger is added once the copies and queue rows are in place, through a separate
        // handle opened on the same database file.
        RawDb(db.filePath()).exec(c.trigger);
        app.http->on("GET", kHealthPath, healthAccepting());
        app.http->on("POST", kPushPath,
                     pushAnswer(QJsonArray{result(op1, "applied"), result(op2, "applied"), result(op3, "duplicate", "seen")}));

        EXPECT_THROW(push(app), DatabaseError);

        // Nothing of the answer is kept: every row is pending, every local copy in place.
        for (const QString &op : {op1, op2, op3}) {
            EXPECT_EQ(queueRow(db, op).status, "pending");
            EXPECT_EQ(queueRow(db, op).error, std::nullopt);
        }
        EXPECT_EQ(movementIds(db), QStringList{"mv-1"});
        EXPECT_EQ(db.localSales.select().size(), 1u);
        EXPECT_EQ(recordIds(db), (QStringList{"exp-1", "exp-3", "sale-1"}));

        // Once the database writes again, the next push sends the same operations and lands.
        RawDb(db.filePath()).exec("DROP TRIGGER broken;");
        app.http->clearRequests();
        // clearRequests drops the log but not the answers, so the same response is used again. The
        // count is 2 because op3 comes back as a duplicate, which is stored with its text and
        // keeps its local record.
        EXPECT_EQ(push(app), 2);
        EXPECT_EQ(pushedOperationIds(*app.http), (std::vector<QStringList>{{op1, op2, op3}}));
        EXPECT_EQ(queueRow(db, op3).status, "duplicate");
        EXPECT_EQ(queueRow(db, op3).error, std::optional<QString>("seen"));
        EXPECT_EQ(recordIds(db), QStringList{"exp-3"});
        EXPECT_TRUE(movementIds(db).isEmpty());
    }
}

// One local record can serve several queued operations. Removing it when the first is applied
// would lose the newer state that a later, still pending operation describes, so it has to wait
// for the last one.
TEST(SyncPush, LocalCopyStaysWhileALaterOperationOnItIsPending)
{
    TestApp app;
    app.clock.setNow(kAt);
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    // A product created offline and then changed offline: one local record, two operations.
    const QJsonObject created{{"name", "Sugar"}, {"selling_price", 3000}};
    const QJsonObject changed{{"name", "Sugar"}, {"selling_price", 3500}};
    db.saveLocalRecord("b1", "prod-1", "product", created);
    const QString create = db.enqueue("create", "b1", "prod-1", "product", created, 2);
    // Overwrites the record in place, so the device holds just the price of 3500 while the queue
    // holds both the 3000 and the 3500 version.
    db.upsertLocalRecord("b1", "prod-1", "product", changed);
    const QString update = db.enqueue("update", "b1", "prod-1", "product", changed, 2);
    // A credit sale and a payment made offline on its debt.
    addMovement(db, "mv-1", "b1", "p1", "sale", -1, "sale-1", kAt);
    db.localSales.insert(LocalSalesCompanion::insert("sale-1", "b1", "R-0001", 5000, kAt));
    db.saveLocalRecord("b1", "sale-1", "customer_debt", QJsonObject{{"balance", 4000}});
    const QString sale = db.enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5000}});
    // The payment has its own id, pay-1, and is tied to the debt record only through debt_id in
    // its payload. The check for later operations must look there as well as at the entity id.
    const QString payment = db.enqueue("create", "b1", "pay-1", "debt_payment", QJsonObject{{"debt_id", "sale-1"}, {"amount", 1000}}, 2);

    // The server applies the creations but leaves the later operations unanswered.
    app.http->on("GET", kHealthPath, healthAccepting());
    // Covers both ways of leaving an operation open: the update is named with a null status, and
    // the payment is not named at all.
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(create, "applied"), result(update, QJsonValue::Null),
                                                          result(sale, "applied")}));
    EXPECT_EQ(push(app), 2);
    EXPECT_EQ(queueRow(db, update).status, "pending");
    EXPECT_EQ(queueRow(db, payment).status, "pending");
    // The changed product and the paid-down debt are still on the device; the
    // sale's own copies are gone.
    EXPECT_EQ(recordIds(db), (QStringList{"prod-1", "sale-1"}));
    // The contents are checked too, since the record must still be the changed version and not the
    // one the server has just applied.
    EXPECT_EQ(db.localRecordsFor("b1", "product"), QList<QJsonObject>{changed});
    EXPECT_TRUE(movementIds(db).isEmpty());
    EXPECT_TRUE(db.localSales.select().empty());

    // When they are applied too, the copies go.
    app.http->clearRequests();
    // The health answer set earlier still holds; only the push answer is replaced.
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(update, "applied"), result(payment, "applied")}));
    EXPECT_EQ(push(app), 2);
    EXPECT_EQ(pushedOperationIds(*app.http), (std::vector<QStringList>{{update, payment}}));
    // Applying the update releases prod-1, and applying the payment releases the debt record
    // sale-1.
    EXPECT_TRUE(recordIds(db).isEmpty());
}

TEST(SyncPush, RequestTextCarriesAnyCharacterOfTheQueuedValues)
{
    TestApp app;
    signInTo(app, "b1");
    AppDatabase &db = app.state->database();
    // Mixes characters that JSON must escape (quote, backslash, newline, tab, a control character)
    // with accented, Chinese and emoji text, the last taking two UTF-16 units. The space after
    // \x01 ends the hex escape, which would otherwise take in any hex digits that followed.
    const QString oddId = QString::fromUtf8("a\"b\\c\n\t\x01 é 数 🙂");
    // Adds a fraction, a null and a boolean, so that value types are checked as well as text.
    const QJsonObject payload{{"note", oddId}, {"amount", 12.5}, {"lines", QJsonArray{1, QJsonValue::Null, true}}};
    const QString op = db.enqueue("create", "b1", oddId, "expense", payload, 2);
    app.http->on("GET", kHealthPath, healthAccepting());
    // An answer with an empty list is valid: the push returns 0 and does not throw, unlike an
    // answer without results.
    app.http->on("POST", kPushPath, pushAnswer(QJsonArray{}));

    EXPECT_EQ(push(app), 0);
    const auto sent = app.http->requestsTo("POST", kPushPath);
    // An assertion that ends the test here, because front() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(sent.size(), 1u);
    QJsonParseError error;
    // The raw body is parsed with error checking and compared as values, so key order and the
    // choice of escapes do not matter; on a parse error the body text is printed.
    const QJsonObject body = QJsonDocument::fromJson(sent.front().body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << sent.front().body.toStdString();
    EXPECT_EQ(headerValue(sent.front().headers, "Content-Type"), "application/json");
    const QJsonArray expected{QJsonObject{{"operation_id", op}, {"entity_type", "expense"}, {"entity_id", oddId},
                                          {"action", "create"}, {"base_version", 2}, {"payload", payload}}};
    EXPECT_EQ(body.value("operations").toArray(), expected);
}

TEST(SyncPush, DeviceIdIsMadeOnceAndKept)
{
    TestApp app;
    const QString first = offlineDeviceId(*app.state);
    // Version 4 form in lower case without braces: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    static const QRegularExpression uuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(uuidV4.match(first).hasMatch()) << first.toStdString();
    app.restart();
    // The same id after a restart shows that it was read back from storage and not made anew.
    EXPECT_EQ(offlineDeviceId(*app.state), first);
    EXPECT_EQ(app.prefs->getString("kivo_device_id"), std::optional<QString>(first));

    // Removing the stored value without a restart must lead to a new id, so the preference is the
    // one source and no copy is kept in memory.
    app.prefs->remove("kivo_device_id");
    const QString second = offlineDeviceId(*app.state);
    EXPECT_TRUE(uuidV4.match(second).hasMatch());
    EXPECT_NE(second, first);
}
