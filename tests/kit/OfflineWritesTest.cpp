/*
 * Sends writes to a fake server and then looks at the traces they leave: the outcome handed back,
 * the sync queue, the local records, the cached list and the revision counter. bookingMutation
 * describes a typical write and saveRecord runs it, throwing when it is refused; other tests call
 * the queueing and list functions directly. A write that may be kept for later needs a session
 * first, because what is kept belongs to a business. The operation id links both halves: it is
 * sent as the Idempotency-Key and stored with the queued row, so a later sending can be recognised
 * as the same write.
 */
#include "kit/KitTestSupport.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationForms.h"
#include "net/ApiError.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStores.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cmath>
#include <limits>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kBookings = QStringLiteral("/api/v1/service-bookings");
const QString kWriteEntries = QStringLiteral("/api/v1/finance/entries");
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kEntityId = QStringLiteral("3f1c2a9e-8b7d-4c6e-9a5f-1d2e3f4a5b6c");

// The payload has an offering_id that the local row lacks, so a test can tell which of the two
// ended up in a given place. No operation id is set, so a run of this mutation gets a new one
// unless the test fills it in.
OfflineMutation bookingMutation()
{
    OfflineMutation m;
    m.action = "create";
    m.entityId = kEntityId;
    m.entityType = "service_booking";
    m.cachedListPath = kBookings;
    m.localKind = "service_booking";
    m.localRow = QJsonObject{{"customer", "Asha"}, {"amount", 1500}};
    m.method = "post";
    m.path = kBookings;
    m.payload = QJsonObject{{"customer", "Asha"}, {"amount", 1500}, {"offering_id", "o1"}};
    return m;
}

// The record's write on the road, its refusal thrown.
WriteOutcome saveRecord(AppState &state, const OfflineMutation &m)
{
    const WriteOutcome outcome = await(state.writes().run(confirmedWriteOf(m)));
    // A refusal comes back inside the outcome. Without this call the catch blocks and EXPECT_THROW
    // checks below would see an ordinary return.
    outcome.rethrowRefusal();
    return outcome;
}

QString keyOf(const TransportRequest &request) { return QString::fromLatin1(headerValue(request.headers, "Idempotency-Key")); }

bool isUuidV4(const QString &text)
{
    // Text that cannot be parsed gives a null QUuid. Version and variant are both checked because
    // a well-formed id may still be of another kind.
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.variant() == QUuid::DCE;
}

} // namespace

TEST(OfflineWrites, SaveFollowsTheServersAnswer)
{
    enum class Outcome { saved, savedOffline, held, refused };
    struct Case {
        const char *name;
        FakeAnswer answer;
        Outcome outcome;
        QJsonObject expectedFields; // fields the returned row must carry (saved cases)
    };
    // The answers fall into four groups. 503 is treated like a refused connection and the write is
    // kept, while 409 and 422 are the server's decision and must not be queued. A write is held on
    // status 202 or on pending_approval being true; the same field set to false is a plain
    // success.
    const Case cases[] = {
        {"accepted", FakeAnswer::json(201, QJsonObject{{"id", "srv-9"}, {"status", "confirmed"}}), Outcome::saved,
         QJsonObject{{"id", "srv-9"}, {"status", "confirmed"}, {"customer", "Asha"}, {"amount", 1500}, {"pending_offline", false}}},
        {"accepted, answer not an object", FakeAnswer::text(200, "ok"), Outcome::saved,
         QJsonObject{{"customer", "Asha"}, {"amount", 1500}, {"pending_offline", false}}},
        {"accepted, explicitly not held", FakeAnswer::json(200, QJsonObject{{"id", "srv-9"}, {"pending_approval", false}}),
         Outcome::saved, QJsonObject{{"id", "srv-9"}, {"pending_offline", false}}},
        {"gateway unavailable", FakeAnswer::json(503, QJsonObject()), Outcome::savedOffline, QJsonObject()},
        {"connection refused", FakeAnswer::fail(FakeFailure::refused), Outcome::savedOffline, QJsonObject()},
        {"held: 202", FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), Outcome::held, QJsonObject()},
        {"held: pending_approval", FakeAnswer::json(200, QJsonObject{{"pending_approval", true}, {"id", "srv-9"}}), Outcome::held,
         QJsonObject()},
        {"invalid", FakeAnswer::json(422, QJsonObject{{"detail", "Invalid"}}), Outcome::refused, QJsonObject()},
        {"conflict", FakeAnswer::json(409, QJsonObject{{"detail", "Taken"}}), Outcome::refused, QJsonObject()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kBookings, c.answer);
        // Only the difference from this point counts, so whatever signing in did to the counter
        // does not matter.
        const int revision = app.state->syncRevisionProvider.get();

        // One of these two gets a value: the outcome when saveRecord returns, the status when it
        // throws. The refused case checks both, so a refusal that also returned a row would fail.
        std::optional<WriteOutcome> result;
        std::optional<int> failureStatus;
        try {
            result = saveRecord(*app.state, bookingMutation());
        } catch (const ApiError &error) {
            failureStatus = error.status;
        }

        AppDatabase &db = app.state->database();
        const auto queued = db.syncQueue.select();
        const auto local = db.localRecordsFor(kBusiness, "service_booking");
        const auto cached = cachedBody(app, kBookings);
        const int bumps = app.state->syncRevisionProvider.get() - revision;

        switch (c.outcome) {
        case Outcome::saved:
            ASSERT_TRUE(result.has_value());
            EXPECT_FALSE(result->kept());
            EXPECT_FALSE(result->held());
            // The expected fields are a subset, and the row may hold more. The server's fields are
            // laid over the local row: {"id":"srv-9","status":"confirmed"} joins customer and
            // amount, and pending_offline is false. An answer of "ok" adds nothing, leaving the
            // local fields and the flag.
            for (auto it = c.expectedFields.begin(); it != c.expectedFields.end(); ++it)
                EXPECT_EQ(result->row.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(local.isEmpty());
            // Put into the cached list only when it has an id to be found by.
            if (result->row.contains("id")) {
                ASSERT_TRUE(cached.has_value());
                EXPECT_EQ(cached->toArray().last().toObject(), result->row);
            } else {
                EXPECT_FALSE(cached.has_value());
            }
            EXPECT_EQ(bumps, 1);
            break;
        case Outcome::savedOffline: {
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->kept());
            EXPECT_FALSE(result->held());
            // The kept row is the local row plus the entity id, the pending flag and the time of
            // the app's clock. offering_id is absent because it belongs to the payload alone. The
            // same object is compared with the returned row, the local record and the cached list,
            // which must not drift apart.
            const QJsonObject expected{{"customer", "Asha"},
                                       {"amount", 1500},
                                       {"id", kEntityId},
                                       {"pending_offline", true},
                                       {"updated_at", toIsoUtc(app.clock.nowUtc())}};
            EXPECT_EQ(result->row, expected);
            // Stops the test here when the queue is empty, since the lines below index its first
            // row.
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].action, "create");
            EXPECT_EQ(queued[0].businessId, kBusiness);
            EXPECT_EQ(queued[0].entityId, kEntityId);
            EXPECT_EQ(queued[0].entityType, "service_booking");
            EXPECT_EQ(queued[0].baseVersion, 2);
            EXPECT_EQ(queued[0].status, "pending");
            // What is queued is the payload as it was to be sent, not the local row with its
            // flags.
            EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), bookingMutation().payload);
            ASSERT_EQ(local.size(), 1);
            EXPECT_EQ(local[0], expected);
            ASSERT_TRUE(cached.has_value());
            EXPECT_EQ(cached->toArray(), QJsonArray{expected});
            EXPECT_EQ(bumps, 1);
            break;
        }
        case Outcome::held:
            // A held write is neither saved nor kept. The row is empty, so nothing can be listed
            // as if it had been accepted, and the revision stays put because no local data
            // changed.
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->held());
            EXPECT_FALSE(result->kept());
            EXPECT_TRUE(result->row.isEmpty());
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(local.isEmpty());
            EXPECT_FALSE(cached.has_value());
            EXPECT_EQ(bumps, 0);
            break;
        case Outcome::refused:
            EXPECT_FALSE(result.has_value());
            // Comparing the optional with the status also fails when no ApiError was thrown at
            // all.
            EXPECT_EQ(failureStatus, c.answer.status);
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(local.isEmpty());
            EXPECT_FALSE(cached.has_value());
            EXPECT_EQ(bumps, 0);
            break;
        }
    }
}

TEST(OfflineWrites, HeldAnswerIsHandedToTheCaller)
{
    TestApp app;
    signInAs(app);
    app.http->on("POST", kBookings, FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}));
    const auto result = saveRecord(*app.state, bookingMutation());
    // Although a held outcome has an empty row, the response stays with it, so the caller can show
    // the server's message.
    EXPECT_EQ(result.response.status, 202);
    EXPECT_EQ(jsonText(result.answer(), "message"), "Waiting for the owner");
}

TEST(OfflineWrites, MethodIsChosenFromTheCallersText)
{
    struct Case {
        QString given;
        QString sent;
    };
    // Letter case is ignored, and only PUT and PATCH are taken from the text. Anything else,
    // "delete" and the empty text included, goes out as POST.
    const Case cases[] = {{"put", "PUT"}, {"Patch", "PATCH"}, {"PUT", "PUT"}, {"delete", "POST"}, {"", "POST"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TestApp app;
        signInAs(app);
        OfflineMutation m = bookingMutation();
        m.method = c.given;
        app.http->on(c.sent, kBookings, FakeAnswer::json(200, QJsonObject{{"id", "x"}}));
        saveRecord(*app.state, m);
        ASSERT_EQ(app.http->requests().size(), 1u);
        EXPECT_EQ(QString::fromLatin1(app.http->requests()[0].method), c.sent);
        // The body is the payload whatever the method; the local row is not sent.
        EXPECT_EQ(jsonObjectFromText(QString::fromUtf8(app.http->requests()[0].body)), m.payload);
    }
}

TEST(OfflineWrites, SignedOutThereIsNowhereToKeepAnOfflineChange)
{
    TestApp app;
    // The connection has to fail for the missing session to matter: only then must the write be
    // kept, and there is no business or user to keep it under.
    app.http->on("POST", kBookings, FakeAnswer::fail(FakeFailure::refused));
    try {
        saveRecord(*app.state, bookingMutation());
        FAIL() << "expected a failure";
    } catch (const OfflineSessionError &error) {
        EXPECT_STREQ(error.what(), "Sign in once while online first.");
    }
    // Queueing directly meets the same condition, so the session is required by the queue itself
    // and not just by the road that leads to it.
    EXPECT_THROW(enqueueOfflineMutation(*app.state, "create", "e1", "loan", QJsonObject()), OfflineSessionError);
    EXPECT_TRUE(app.state->database().syncQueue.select().empty());
    EXPECT_TRUE(app.state->database().localRecords.select().empty());
}

TEST(OfflineWrites, LocalRecordAndQueuedOperationAreWrittenTogetherOrNotAtAll)
{
    TestApp app;
    signInAs(app);
    AppDatabase &db = app.state->database();
    // The flag is false on purpose of the check below: queueing must overwrite it with true,
    // whatever the caller's row says.
    const QJsonObject localRow{{"name", "Loan A"}, {"pending_offline", false}};
    const int revision = app.state->syncRevisionProvider.get();

    // A payload without a JSON form fails the queue row after the record was written.
    const QJsonObject broken{{"amount", std::numeric_limits<double>::quiet_NaN()}};
    // The record goes in before the queue row, so finding no record afterwards shows that both
    // share one transaction. A record left alone would look pending with no operation to send it.
    EXPECT_THROW(enqueueOfflineMutation(*app.state, "create", "l1", "loan", broken, QString("loan"), localRow), DatabaseError);
    EXPECT_TRUE(db.localRecords.select().empty());
    EXPECT_TRUE(db.syncQueue.select().empty());
    // The revision tells listeners that data changed, so a write that was rolled back must not
    // raise it.
    EXPECT_EQ(app.state->syncRevisionProvider.get(), revision);

    const QJsonObject payload{{"amount", 500}};
    // The entity id is returned and also becomes the id of the local record, whose own row had
    // none.
    EXPECT_EQ(enqueueOfflineMutation(*app.state, "create", "l1", "loan", payload, QString("loan"), localRow), "l1");
    EXPECT_EQ(db.localRecordsFor(kBusiness, "loan"),
              QList<QJsonObject>({QJsonObject{{"name", "Loan A"}, {"id", "l1"}, {"pending_offline", true}}}));
    ASSERT_EQ(db.syncQueue.select().size(), 1u);
    EXPECT_EQ(db.syncQueue.select()[0].baseVersion, 2);
    // The record and the operation together count as one change, so the counter goes up by one and
    // not by two.
    EXPECT_EQ(app.state->syncRevisionProvider.get(), revision + 1);

    // Without a kind and row only the operation is queued.
    enqueueOfflineMutation(*app.state, "delete", "l2", "loan", payload);
    EXPECT_EQ(db.syncQueue.select().size(), 2u);
    EXPECT_EQ(db.localRecords.select().size(), 1u);
}

TEST(OfflineWrites, CachedListReceivesTheSavedRow)
{
    const QueryParams hotel{{"mode", "hotel"}};
    const QueryParams rental{{"mode", "rental"}};
    struct Case {
        const char *name;
        QJsonObject row;
        QStringList plain;  // ids of the plain cached list afterwards
        QStringList hotels; // ids of the hotel list afterwards
        QStringList rentals;
    };
    // A row is placed by removing any earlier one with its id and appending it: c1, c2 with a new
    // c1 gives c2, c1. This differs from the product catalogue, where a known id keeps its
    // position. A blank id stops the write to all three lists, even when the mode is known.
    const Case cases[] = {
        {"hotel contract", QJsonObject{{"id", "c9"}, {"mode", "hotel"}}, {"c1", "c2", "c9"}, {"h1", "c9"}, {"r1"}},
        {"rental contract with blanks", QJsonObject{{"id", "c9"}, {"mode", " rental "}}, {"c1", "c2", "c9"}, {"h1"}, {"r1", "c9"}},
        {"contract without mode", QJsonObject{{"id", "c9"}}, {"c1", "c2", "c9"}, {"h1"}, {"r1"}},
        {"known id moves to the end", QJsonObject{{"id", "c1"}, {"mode", "hotel"}}, {"c2", "c1"}, {"h1", "c1"}, {"r1"}},
        {"row without id is ignored", QJsonObject{{"id", "  "}, {"mode", "hotel"}}, {"c1", "c2"}, {"h1"}, {"r1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        // The query is part of the cache key, so the plain list and the two mode lists are three
        // separate entries, and updating one does not touch the others.
        cacheBody(app, kContracts, arrayOf({row("c1"), row("c2")}));
        cacheBody(app, kContracts, arrayOf({row("h1")}), hotel);
        cacheBody(app, kContracts, arrayOf({row("r1")}), rental);

        // A contract's write names the list of its mode besides the list of all.
        upsertOfflineCachedRow(*app.state, kContracts, c.row);
        // The lists follow from the row's mode, read without its blanks: " rental " leads to the
        // rental list. A row without a mode leads to none, and only the plain list changes.
        for (const KeptList &list : contractModeLists(c.row))
            upsertOfflineCachedRow(*app.state, currentScope(*app.state), list, c.row);

        EXPECT_EQ(idsOf(*cachedBody(app, kContracts)), c.plain);
        EXPECT_EQ(idsOf(*cachedBody(app, kContracts, hotel)), c.hotels);
        EXPECT_EQ(idsOf(*cachedBody(app, kContracts, rental)), c.rentals);
    }
}

TEST(OfflineWrites, FinanceListIsSortedByNameKeepingTheOrderOfEqualKeys)
{
    struct Case {
        const char *name;
        QList<QJsonObject> stored;
        QJsonObject item;
        QStringList ids;
    };
    QList<QJsonObject> unnamed;
    QStringList unnamedIds;
    // 7 and 40 have no common factor, so the ids r0 to r39 each occur once, in the scrambled order
    // r0, r7, r14 and so on (i = 6 gives 42 % 40, so r2). A sort that fell back on the id would
    // show at once. Forty rows also matter: common std::sort versions handle short ranges with an
    // insertion sort, which keeps equal rows in order and would hide the need for a stable sort.
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("r%1").arg((i * 7) % 40);
        unnamed << QJsonObject{{"id", id}, {"amount", i}};
        unnamedIds << id;
    }
    // The sort key is the name or else the borrower name, in any letter case: Alpha, beta, Gamma
    // gives 2, 1, 3. Rows with neither have equal keys, so the new one stays last. In the third
    // case " 2 " replaces "2" by its trimmed id, keeps its blanks in the stored row, and moves
    // ahead because "a" sorts before "b".
    const Case cases[] = {
        {"names and borrower names, case ignored",
         {QJsonObject{{"id", "1"}, {"name", "beta"}}, QJsonObject{{"id", "2"}, {"borrower_name", "Alpha"}}},
         QJsonObject{{"id", "3"}, {"name", "Gamma"}},
         {"2", "1", "3"}},
        {"rows without a key keep their order", unnamed, QJsonObject{{"id", "new"}}, unnamedIds + QStringList{"new"}},
        {"a changed row is replaced", {row("1", "b"), row("2", "c")}, QJsonObject{{"id", " 2 "}, {"name", "a"}}, {" 2 ", "1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        OfflineFinanceStore::saveList(*app.state, kBusiness, kWriteEntries, c.stored);

        upsertOfflineFinanceListItem(*app.state, kWriteEntries, c.item);

        // The store and the response cache must hold the same list, or a screen would show
        // different rows depending on which one it reads.
        EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kWriteEntries)), c.ids);
        EXPECT_EQ(idsOf(*cachedBody(app, kWriteEntries)), c.ids);
    }
}

TEST(OfflineWrites, FinanceListStartsFromTheCachedCopyWhenNothingIsStored)
{
    TestApp app;
    signInAs(app);
    const QString loans = QStringLiteral("/api/v1/finance/loans");
    // Only the response cache is filled; the finance store has nothing for this path yet.
    cacheBody(app, loans, arrayOf({row("l1", "Zawadi"), row("l2", "Baraka")}));

    // The last argument asks for removal. The list starts from the cached l1 and l2, loses l2 and
    // is then stored. Starting from an empty list instead would have lost l1 as well.
    upsertOfflineFinanceListItem(*app.state, loans, row("l2"), true);
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, loans)), QStringList({"l1"}));
    // Removal marks the id deleted for the entries list, whatever the path.
    EXPECT_EQ(OfflineFinanceStore::deletedIds(*app.state, kBusiness, kWriteEntries), QSet<QString>({"l2"}));
    EXPECT_TRUE(OfflineFinanceStore::deletedIds(*app.state, kBusiness, loans).isEmpty());

    // Paths outside the finance lists and signed-out calls change nothing.
    upsertOfflineFinanceListItem(*app.state, "/api/v1/expenses", row("x1"));
    EXPECT_FALSE(cachedBody(app, "/api/v1/expenses").has_value());
    // The session is cleared after the list was stored. The update for l3 then has no business to
    // write to, while loadList can still read the list because it is given the business id
    // directly.
    await(app.state->sessionProvider.clear());
    upsertOfflineFinanceListItem(*app.state, loans, row("l3"));
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, loans)), QStringList({"l1"}));
}

TEST(OfflineWrites, FallBackQueuesTheOperationUnderTheKeyItsOnlineAttemptSent)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool mayHaveReached;
        QString note; // how the queue row's error text begins
    };
    // Only a refused connection and an unknown host prove that nothing arrived. In the other cases
    // the server may have carried out the write already, and the flag and the note have to say so.
    // The notes are compared by their beginning, so the text may go on after it.
    const Case cases[] = {
        {"connection refused", FakeAnswer::fail(FakeFailure::refused), false, "did not reach the server: connectionError to 127.0.0.2"},
        {"host not found", FakeAnswer::fail(FakeFailure::hostLookup), false, "did not reach the server: connectionError to 127.0.0.2"},
        // Not answered within the road's deadline: whether it got there is not known.
        {"connection never opened", FakeAnswer::fail(FakeFailure::connectTimeout), true,
         "may have reached the server: no answer within 5 s"},
        {"connection dropped after sending", FakeAnswer::fail(FakeFailure::closed), true,
         "may have reached the server: connectionError to 127.0.0.2"},
        {"answer timed out", FakeAnswer::fail(FakeFailure::noAnswer), true, "may have reached the server: no answer within 5 s"},
        {"gateway time-out", FakeAnswer::json(504, QJsonObject()), true, "may have reached the server: HTTP 504 from 127.0.0.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kBookings, c.answer);
        // The task is created before the clock moves and awaited after it. By then the 5 s
        // deadline named in the notes has passed in the app's time, so the unanswered cases can
        // end without real waiting.
        auto task = app.state->writes().run(confirmedWriteOf(bookingMutation()));
        app.clock.advance(30'000); // past every time-out
        const WriteOutcome result = await(std::move(task));

        ASSERT_TRUE(result.kept());
        EXPECT_EQ(result.mayHaveReachedServer, c.mayHaveReached);
        EXPECT_TRUE(isUuidV4(result.operationId)) << result.operationId.toStdString();
        // Every attempt (a replay included) named the write by the same key.
        ASSERT_FALSE(app.http->requests().empty());
        for (const auto &attempt : app.http->requests())
            EXPECT_EQ(keyOf(attempt), result.operationId);
        const auto queued = app.state->database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        // The queue must reuse the key already sent. Under a new key, a server that had carried
        // out the first attempt could not tell the queued one from a second booking.
        EXPECT_EQ(queued[0].operationId, result.operationId);
        EXPECT_EQ(queued[0].status, "pending");
        ASSERT_TRUE(queued[0].error.has_value());
        EXPECT_TRUE(queued[0].error->startsWith(c.note)) << queued[0].error->toStdString();
    }
}

TEST(OfflineWrites, OneConfirmedActionKeepsOneKeyThroughItsRetries)
{
    TestApp app;
    signInAs(app);
    // The first attempt is refused by a failing server; the user tries the same
    // action again and this time the connection drops after sending.
    app.http->onSequence("POST", kBookings, {FakeAnswer::json(500, QJsonObject{{"detail", "busy"}}), FakeAnswer::fail(FakeFailure::closed)});
    OfflineMutation m = bookingMutation();
    // The id is fixed before the first attempt and stays in the mutation, which is what makes the
    // second call a retry and not a new action.
    m.operationId = newOperationId();
    // A status of 500 is thrown as a refusal and queues nothing, unlike 503 and 504. The single
    // queue row found below therefore comes from the second attempt.
    EXPECT_THROW(saveRecord(*app.state, m), ApiError);
    const WriteOutcome retried = saveRecord(*app.state, m);

    EXPECT_TRUE(retried.kept());
    EXPECT_EQ(retried.operationId, m.operationId);
    ASSERT_EQ(app.http->requests().size(), 2u);
    EXPECT_EQ(keyOf(app.http->requests()[0]), m.operationId);
    EXPECT_EQ(keyOf(app.http->requests()[1]), m.operationId);
    const auto queued = app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operationId, m.operationId);

    // A caller that gives no id gets a new one for each action, answered or not.
    app.http->clearRequests();
    app.http->on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "srv-1"}}));
    // Each call builds a fresh mutation without an id, so two equal bookings are two actions with
    // two keys. Sharing a key would make the second look like a repeat of the first.
    const WriteOutcome first = saveRecord(*app.state, bookingMutation());
    const WriteOutcome second = saveRecord(*app.state, bookingMutation());
    EXPECT_TRUE(isUuidV4(first.operationId));
    EXPECT_TRUE(isUuidV4(second.operationId));
    EXPECT_NE(first.operationId, second.operationId);
    ASSERT_EQ(app.http->requests().size(), 2u);
    EXPECT_EQ(keyOf(app.http->requests()[0]), first.operationId);
    EXPECT_EQ(keyOf(app.http->requests()[1]), second.operationId);
}

TEST(OfflineWrites, QueuedOperationKeepsTheIdItWasGiven)
{
    TestApp app;
    signInAs(app);
    AppDatabase &db = app.state->database();
    const QJsonObject localRow{{"name", "Loan A"}};
    OfflineOperation operation;
    operation.id = "0d7f5a8e-3c1b-4e2a-9f6d-5b4c3a2e1f00";
    operation.note = "may have reached the server: receiveTimeout to shop.example";
    // Both the id and the note pass unchanged into the queue row, the note as its error text.
    enqueueOfflineMutation(*app.state, "create", "l1", "loan", QJsonObject{{"amount", 500}}, QString("loan"), localRow, operation);
    auto rows = db.syncQueue.select();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operationId, operation.id);
    EXPECT_EQ(rows[0].error, std::optional<QString>(operation.note));

    // The same operation queued again stays one operation: its row is
    // rewritten and pending again, in its place.
    enqueueOfflineMutation(*app.state, "delete", "l9", "loan", QJsonObject{{"amount", 1}});
    // Marking the row rejected first makes the reset visible: a row that merely kept its old
    // status would not read "pending" below. The operation for l9, queued just before, is there to
    // show the order.
    SyncQueueCompanion answered;
    answered.status = QString("rejected");
    db.syncQueue.update(answered, Condition::equals("operation_id", operation.id));
    // Only the id is carried over. With no note given, the earlier error text must be cleared and
    // not left standing beside a pending status.
    OfflineOperation again;
    again.id = operation.id;
    enqueueOfflineMutation(*app.state, "create", "l1", "loan", QJsonObject{{"amount", 600}}, QString("loan"), localRow, again);
    // Sorting by rowid shows that the row was updated in place. Had it been deleted and inserted
    // again, SQLite would have given it a higher rowid and it would come after the operation for
    // l9, changing the order in which the two were queued.
    rows = db.syncQueue.select({}, {OrderTerm::asc("rowid")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].operationId, operation.id);
    EXPECT_EQ(rows[0].status, "pending");
    EXPECT_EQ(rows[0].error, std::nullopt);
    EXPECT_EQ(jsonObjectFromText(rows[0].payloadJson), (QJsonObject{{"amount", 600}}));
    // Without an id the operation gets a new UUID v4 and no error text.
    EXPECT_TRUE(isUuidV4(rows[1].operationId));
    EXPECT_EQ(rows[1].error, std::nullopt);
}
