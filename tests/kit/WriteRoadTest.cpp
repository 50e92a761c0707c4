#include "kit/KitTestSupport.h"

#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ConnectionFailure.h"
#include "net/ApiPaths.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "ui/UserAction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <stdexcept>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kNotes = QStringLiteral("/api/v1/notes");
const QString kOperation = QStringLiteral("6a3e1d52-0c1b-4f7e-8d2a-5b9c0e1f2a3b");

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A note write whose device copy is one local record and one queued create.
ConfirmedWrite noteWrite(const QString &id = QStringLiteral("n1"))
{
    ConfirmedWrite write;
    write.operationId = kOperation;
    write.path = kNotes;
    write.body = ApiBody(QJsonObject{{"text", "Paid rent"}});
    write.localRow = QJsonObject{{"text", "Paid rent"}};
    write.entityId = id;
    write.keep = [id](DeviceKeep &keep) {
        keep.keepRecord(QStringLiteral("note"), id, QJsonObject{{"text", "Paid rent"}});
        keep.queue(QStringLiteral("create"), QStringLiteral("note"), id, QJsonObject{{"text", "Paid rent"}});
        return QStringLiteral("kept-%1").arg(id);
    };
    return write;
}

// Runs a write on its own, the way a page does, with the result kept beyond
// the call (the write outlives whatever started it).
struct Running {
    std::shared_ptr<std::optional<WriteOutcome>> outcome = std::make_shared<std::optional<WriteOutcome>>();
};

QCoro::Task<void> runInto(AppState &state, ConfirmedWrite write, WriteWatcher watched,
                          std::shared_ptr<std::optional<WriteOutcome>> into)
{
    const WriteOutcome outcome = co_await state.writes().run(std::move(write), std::move(watched));
    into->emplace(outcome);
}

Running start(TestApp &app, ConfirmedWrite write, WriteWatcher watched = {})
{
    Running running;
    runDetached(runInto(*app.state, std::move(write), std::move(watched), running.outcome));
    return running;
}

} // namespace

// A write whose page stopped watching before the answer still ends, files
// its device copy under the business of the confirmation, and is announced.
TEST(WriteRoad, EndsAfterItsPageIsGoneAndFilesUnderTheConfirmingBusiness)
{
    struct Case {
        const char *name;
        bool switchBusiness;
        FakeAnswer answer;
        WriteEnd end;
        size_t queuedInB1;
    };
    const Case cases[] = {
        {"page closed, no connection", false, FakeAnswer::json(503, QJsonObject()).after(500), WriteEnd::Kept, 1},
        {"business switched, no connection", true, FakeAnswer::json(503, QJsonObject()).after(500), WriteEnd::Kept, 1},
        {"page closed, answered", false, FakeAnswer::json(201, QJsonObject{{"id", "n1"}}).after(500), WriteEnd::Sent, 0},
        {"business switched, refused", true, FakeAnswer::json(422, QJsonObject{{"detail", "Too long"}}).after(500),
         WriteEnd::Refused, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        QList<WriteOutcome> announced;
        QObject::connect(&app.state->writes(), &WriteRoad::unwatchedOutcome,
                         [&announced](const WriteOutcome &o) { announced.append(o); });
        auto watching = std::make_shared<bool>(true);
        const Running running = start(app, noteWrite(), [watching] { return *watching; });
        settle();
        EXPECT_EQ(app.state->writes().running(), 1);

        *watching = false; // the page closed
        if (c.switchBusiness)
            signInAs(app, QStringLiteral("b2"));
        app.clock.advance(500);
        settle();

        ASSERT_TRUE(running.outcome->has_value());
        EXPECT_EQ((*running.outcome)->end, c.end);
        EXPECT_EQ(app.state->writes().running(), 0);
        ASSERT_EQ(announced.size(), 1);
        EXPECT_EQ(announced[0].end, c.end);

        AppDatabase &db = app.state->database();
        const auto queued = db.syncQueue.select();
        ASSERT_EQ(queued.size(), c.queuedInB1);
        for (const auto &row : queued) {
            EXPECT_EQ(row.businessId, "b1");
            EXPECT_EQ(row.operationId, kOperation);
        }
        EXPECT_EQ(db.localRecordsFor("b1", "note").size(), static_cast<qsizetype>(c.queuedInB1));
        EXPECT_TRUE(db.localRecordsFor("b2", "note").isEmpty());
        ASSERT_EQ(app.http->requests().size(), 1u);
        EXPECT_EQ(headerValue(app.http->requests()[0].headers, "Idempotency-Key"), kOperation.toLatin1());
    }
}

// A watched write is the page's to show: nothing is announced.
TEST(WriteRoad, WatchedOutcomeIsNotAnnounced)
{
    TestApp app;
    signInAs(app);
    app.http->on("POST", kNotes, FakeAnswer::fail(FakeFailure::refused));
    int announced = 0;
    QObject::connect(&app.state->writes(), &WriteRoad::unwatchedOutcome, [&announced](const WriteOutcome &) { ++announced; });
    const WriteOutcome outcome = await(app.state->writes().run(noteWrite(), [] { return true; }));
    EXPECT_EQ(outcome.end, WriteEnd::Kept);
    EXPECT_EQ(outcome.keptValue, "kept-n1");
    EXPECT_EQ(outcome.row.value("id"), "n1");
    EXPECT_EQ(outcome.row.value("pending_offline"), true);
    EXPECT_EQ(announced, 0);
}

// The request goes out with the credentials of the session that confirmed it,
// even when another business is open by the time it is sent (here: after the
// queue's earlier operations went up first).
TEST(WriteRoad, SendsWithTheSessionOfTheConfirmation)
{
    TestApp app;
    signInAs(app);
    app.state->database().enqueue("create", "b1", "earlier", "note", QJsonObject{{"text", "earlier"}}, 2);
    app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    app.http->on("POST", "/api/v1/sync/push",
                 FakeAnswer::json(200, QJsonObject{{"results", QJsonArray{}}}).after(1000));
    app.http->on("POST", kNotes, FakeAnswer::json(201, QJsonObject{{"id", "n1"}}));
    ConfirmedWrite write = noteWrite();
    write.pushQueueFirstMs = 4000;
    const Running running = start(app, write);
    settle();
    EXPECT_TRUE(app.http->requestsTo("POST", kNotes).empty()); // the push goes first
    signInAs(app, QStringLiteral("b2"));
    app.clock.advance(1000);
    settle();

    ASSERT_TRUE(running.outcome->has_value());
    EXPECT_EQ((*running.outcome)->end, WriteEnd::Sent);
    const auto notes = app.http->requestsTo("POST", kNotes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(headerValue(notes[0].headers, "X-Business-ID"), "b1");
}

// Waiting for the queue's push is bounded: a push that hangs does not hold
// the write back for longer than asked.
TEST(WriteRoad, QueuePushFirstWaitsNoLongerThanAsked)
{
    TestApp app;
    signInAs(app);
    app.state->database().enqueue("create", "b1", "earlier", "note", QJsonObject{{"text", "earlier"}}, 2);
    app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    app.http->on("POST", "/api/v1/sync/push", FakeAnswer::json(200, QJsonObject()).after(60'000));
    app.http->on("POST", kNotes, FakeAnswer::json(201, QJsonObject{{"id", "n1"}}));
    ConfirmedWrite write = noteWrite();
    write.pushQueueFirstMs = 4000;
    const Running running = start(app, write);
    settle();
    app.clock.advance(3999);
    settle();
    EXPECT_FALSE(running.outcome->has_value());
    app.clock.advance(1);
    settle();
    ASSERT_TRUE(running.outcome->has_value());
    EXPECT_EQ((*running.outcome)->end, WriteEnd::Sent);
}

// The queue's turn that found the server out of reach (its connection
// refused or its host unknown, before anything was sent) spares the write its
// own request, which would meet the same: the write ends kept at once. A turn
// that reached something (a gateway's answer, a dropped connection) does not.
TEST(WriteRoad, AQueuesTurnThatFoundNoServerSparesTheWritesOwnRequest)
{
    struct Case {
        const char *name;
        FakeAnswer health;
        bool ownRequestSent;
    };
    const Case cases[] = {
        {"connection refused", FakeAnswer::fail(FakeFailure::refused), false},
        {"host unknown", FakeAnswer::fail(FakeFailure::hostLookup), false},
        {"a gateway answered", FakeAnswer::json(503, QJsonObject()), true},
        {"connection dropped after sending", FakeAnswer::fail(FakeFailure::closed), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.state->database().enqueue("create", "b1", "earlier", "note", QJsonObject{{"text", "earlier"}}, 2);
        app.http->on("GET", "/health", c.health);
        app.http->on("POST", kNotes, FakeAnswer::fail(FakeFailure::refused));
        ConfirmedWrite write = noteWrite();
        write.pushQueueFirstMs = 4000;
        const Running running = start(app, write);
        settle();
        ASSERT_TRUE(running.outcome->has_value());
        const WriteOutcome &outcome = **running.outcome;
        EXPECT_EQ(outcome.end, WriteEnd::Kept);
        EXPECT_FALSE(outcome.mayHaveReachedServer);
        EXPECT_EQ(!app.http->requestsTo("POST", kNotes).empty(), c.ownRequestSent);
        const auto kept = app.state->database().syncQueue.select(Condition::equals("operation_id", kOperation));
        ASSERT_EQ(kept.size(), 1u);
        // Why it waits: the failure that ended it, which reached no server.
        EXPECT_TRUE(kept[0].error.value_or(QString()).startsWith("did not reach the server"));
    }
}

// Each kept write's queued operation says why it waits, whatever the write
// kept before it met: the reason of the last one is only a first guess.
TEST(WriteRoad, EachKeptWriteSaysWhyItWaitsAfterTheOneBefore)
{
    struct Case {
        const char *name;
        FakeAnswer first;
        FakeAnswer second;
        const char *firstNote;
        const char *secondNote; // nullptr: the second is not kept
    };
    const Case cases[] = {
        {"refused twice", FakeAnswer::fail(FakeFailure::refused), FakeAnswer::fail(FakeFailure::refused),
         "did not reach the server", "did not reach the server"},
        {"refused, then dropped after sending", FakeAnswer::fail(FakeFailure::refused),
         FakeAnswer::fail(FakeFailure::closed), "did not reach the server", "may have reached the server"},
        {"dropped, then refused", FakeAnswer::fail(FakeFailure::closed), FakeAnswer::fail(FakeFailure::refused),
         "may have reached the server", "did not reach the server"},
        {"refused, then taken", FakeAnswer::fail(FakeFailure::refused), FakeAnswer::json(201, QJsonObject{{"id", "n2"}}),
         "did not reach the server", nullptr},
    };
    const QString secondOperation = QStringLiteral("0f6b2c9e-3d4a-4b8c-9e1f-7a6d5c4b3a29");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        AppDatabase &db = app.state->database();
        app.http->on("POST", kNotes, c.first);
        EXPECT_EQ(await(app.state->writes().run(noteWrite())).end, WriteEnd::Kept);
        app.http->on("POST", kNotes, c.second);
        ConfirmedWrite second = noteWrite(QStringLiteral("n2"));
        second.operationId = secondOperation;
        EXPECT_EQ(await(app.state->writes().run(second)).end, c.secondNote ? WriteEnd::Kept : WriteEnd::Sent);
        const auto noteOf = [&db](const QString &operationId) -> std::optional<QString> {
            const auto rows = db.syncQueue.select(Condition::equals("operation_id", operationId));
            if (rows.size() != 1)
                return std::nullopt;
            return rows[0].error.value_or(QString());
        };
        ASSERT_TRUE(noteOf(kOperation).has_value());
        EXPECT_TRUE(noteOf(kOperation)->startsWith(QString::fromUtf8(c.firstNote))) << noteOf(kOperation)->toStdString();
        if (!c.secondNote) {
            EXPECT_FALSE(noteOf(secondOperation).has_value());
            continue;
        }
        ASSERT_TRUE(noteOf(secondOperation).has_value());
        EXPECT_TRUE(noteOf(secondOperation)->startsWith(QString::fromUtf8(c.secondNote)))
            << noteOf(secondOperation)->toStdString();
    }
}

TEST(WriteRoad, EndsByItsAnswerOrItsDeviceCopy)
{
    struct Case {
        const char *name;
        bool withPath;
        bool withKeep;
        bool keepFails;
        FakeAnswer answer;
        WriteEnd end;
        size_t queued;
    };
    const Case cases[] = {
        {"device-only record: kept without a request", false, true, false, FakeAnswer::empty(500), WriteEnd::Kept, 1},
        {"needs a connection it has not got", true, false, false, FakeAnswer::json(503, QJsonObject()), WriteEnd::Refused, 0},
        {"device copy fails: nothing half kept", true, true, true, FakeAnswer::json(503, QJsonObject()), WriteEnd::Refused, 0},
        {"held for the owner", true, true, false, FakeAnswer::json(202, QJsonObject{{"message", "Waiting"}}), WriteEnd::Held, 0},
        {"server refusal", true, true, false, FakeAnswer::json(409, QJsonObject{{"detail", "Taken"}}), WriteEnd::Refused, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        ConfirmedWrite write = noteWrite();
        if (!c.withPath)
            write.path.clear();
        if (!c.withKeep)
            write.keep = nullptr;
        if (c.keepFails) {
            write.keep = [](DeviceKeep &keep) -> QString {
                keep.keepRecord(QStringLiteral("note"), QStringLiteral("n1"), QJsonObject{{"text", "Paid rent"}});
                keep.queue(QStringLiteral("create"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject());
                throw std::runtime_error("disk full");
            };
        }
        const WriteOutcome outcome = await(app.state->writes().run(write));
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(app.http->requests().size(), c.withPath ? 1u : 0u);
        AppDatabase &db = app.state->database();
        EXPECT_EQ(db.syncQueue.select().size(), c.queued);
        EXPECT_EQ(db.localRecordsFor("b1", "note").size(), static_cast<qsizetype>(c.queued));
        if (c.end == WriteEnd::Refused) {
            EXPECT_TRUE(outcome.failure);
        }
    }
}

// A write that has a device copy is on the device from its confirmation:
// while its request waits the copy is there (held back from the push), and
// the answer decides what stays.
TEST(WriteRoad, TheDeviceCopyIsThereFromTheConfirmation)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        qint64 advanceMs;
        WriteEnd end;
        size_t queued;
        bool mayHaveReached;
    };
    const Case cases[] = {
        {"taken", FakeAnswer::json(201, QJsonObject{{"id", "n1"}}).after(1000), 1000, WriteEnd::Sent, 0, false},
        {"held", FakeAnswer::json(202, QJsonObject{{"message", "Waiting"}}).after(1000), 1000, WriteEnd::Held, 0, false},
        {"refused", FakeAnswer::json(409, QJsonObject{{"detail", "Taken"}}).after(1000), 1000, WriteEnd::Refused, 0, false},
        {"server unavailable", FakeAnswer::json(503, QJsonObject()), 0, WriteEnd::Kept, 1, true},
        {"answer lost", FakeAnswer::fail(FakeFailure::closed), 0, WriteEnd::Kept, 1, true},
        {"silent server", FakeAnswer::fail(FakeFailure::noAnswer), WriteRoad::kKeptWriteDeadlineMs, WriteEnd::Kept, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        AppDatabase &db = app.state->database();
        const Running running = start(app, noteWrite());
        settle();
        if (c.advanceMs > 0) {
            ASSERT_FALSE(running.outcome->has_value());
            EXPECT_EQ(db.syncQueue.select().size(), 1u);
            EXPECT_EQ(db.localRecordsFor("b1", "note").size(), 1);
            // The road sends it itself: the push leaves it alone meanwhile.
            EXPECT_TRUE(db.pendingOperationsFor("b1", "u1").empty());
            EXPECT_EQ(db.pendingCountFor("b1", "u1"), 0);
            app.clock.advance(c.advanceMs);
            settle();
        }
        ASSERT_TRUE(running.outcome->has_value());
        const WriteOutcome &outcome = **running.outcome;
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.mayHaveReachedServer, c.mayHaveReached);
        EXPECT_EQ(db.syncQueue.select().size(), c.queued);
        EXPECT_EQ(db.localRecordsFor("b1", "note").size(), static_cast<qsizetype>(c.queued));
        EXPECT_EQ(db.pendingOperationsFor("b1", "u1").size(), c.queued);
        if (c.queued == 1) {
            EXPECT_EQ(db.syncQueue.select()[0].operationId, kOperation);
            EXPECT_EQ(outcome.keptValue, "kept-n1");
            // The queued operation says why it waits.
            EXPECT_TRUE(db.syncQueue.select()[0].error.value_or(QString()).startsWith("may have reached the server"));
        }
        EXPECT_EQ(app.http->requestsTo("POST", kNotes).size(), 1u);
    }
}

// What a kept write shows outside the database is written after its copy is
// committed, and only when the write ends kept.
TEST(WriteRoad, ShowsOfACopyFollowOnlyAKeptWrite)
{
    const struct {
        const char *name;
        FakeAnswer answer;
        int shown;
    } cases[] = {
        {"taken", FakeAnswer::json(201, QJsonObject{{"id", "n1"}}), 0},
        {"refused", FakeAnswer::json(409, QJsonObject{{"detail", "Taken"}}), 0},
        {"kept", FakeAnswer::fail(FakeFailure::refused), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        auto shown = std::make_shared<int>(0);
        auto insideTransaction = std::make_shared<bool>(false);
        ConfirmedWrite write = noteWrite();
        AppDatabase *db = &app.state->database();
        write.keep = [shown, insideTransaction, db](DeviceKeep &keep) {
            keep.queue(QStringLiteral("create"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject());
            keep.afterCommit([shown, insideTransaction, db] {
                ++*shown;
                *insideTransaction = db->inTransaction();
            });
            return QString();
        };
        await(app.state->writes().run(write));
        EXPECT_EQ(*shown, c.shown);
        EXPECT_FALSE(*insideTransaction);
    }
}

// An online-only write is stored before it is sent: one that a crash cut
// short is sent again, under its own operation id, when the server answers.
TEST(WriteRoad, AnInterruptedOnlineWriteGoesAgainUnderItsId)
{
    TestApp app;
    signInAs(app);
    app.http->on("POST", kNotes, FakeAnswer::json(201, QJsonObject{{"id", "n1"}}).after(1000));
    ConfirmedWrite write = noteWrite();
    write.keep = nullptr;
    AppDatabase &db = app.state->database();
    const Running running = start(app, write);
    settle();
    const QString base = app.state->apiBaseUrlProvider.url();
    ASSERT_EQ(db.outboxWritesFor(base, "b1", "u1").size(), 1u);
    // Not interrupted while it is on its way: nothing is sent twice.
    await(app.state->writes().resumeInterrupted());
    EXPECT_EQ(app.http->requestsTo("POST", kNotes).size(), 1u);
    app.clock.advance(1000);
    settle();
    EXPECT_TRUE(db.outboxWritesFor(base, "b1", "u1").empty());

    // What a killed run left behind.
    AppDatabase::OutboxWrite left;
    left.operationId = QStringLiteral("op-left");
    left.businessId = QStringLiteral("b1");
    left.userId = QStringLiteral("u1");
    left.baseUrl = base;
    left.method = QStringLiteral("POST");
    left.path = kNotes;
    left.bodyJson = QStringLiteral("{\"text\":\"left\"}");
    db.saveOutboxWrite(left);
    // Its answer is lost again: it stays stored, and goes again under its id.
    app.http->on("POST", kNotes, FakeAnswer::fail(FakeFailure::closed));
    await(app.state->writes().resumeInterrupted());
    ASSERT_EQ(db.outboxWritesFor(base, "b1", "u1").size(), 1u);
    app.http->on("POST", kNotes, FakeAnswer::json(201, QJsonObject{{"id", "n9"}}));
    std::vector<WriteOutcome> told;
    QObject::connect(&app.state->writes(), &WriteRoad::unwatchedOutcome,
                     [&told](const WriteOutcome &outcome) { told.push_back(outcome); });
    await(app.state->writes().resumeInterrupted());
    const auto posts = app.http->requestsTo("POST", kNotes);
    ASSERT_EQ(posts.size(), 3u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(headerValue(posts[i].headers, "Idempotency-Key"), "op-left");
        EXPECT_EQ(QJsonDocument::fromJson(posts[i].body).object(), (QJsonObject{{"text", "left"}}));
    }
    EXPECT_TRUE(db.outboxWritesFor(base, "b1", "u1").empty());
    // How it ended is told, as a write sent again after a restart.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].sent());
    EXPECT_TRUE(told[0].resumed);
}

// An online-only write whose answer was lost is not told as refused, and the
// same write confirmed again goes under the first one's operation id.
TEST(WriteRoad, ALostAnswerIsNotARefusalAndTheRetryKeepsItsId)
{
    TestApp app;
    signInAs(app);
    app.http->on("POST", kNotes, FakeAnswer::fail(FakeFailure::closed));
    ConfirmedWrite write = noteWrite();
    write.keep = nullptr;
    const WriteOutcome first = await(app.state->writes().run(write));
    EXPECT_TRUE(first.refused());
    EXPECT_TRUE(first.mayHaveReachedServer);
    EXPECT_EQ(actionErrorText(first.failure),
              "No answer came from the server: this may have been saved. Check before trying again.");
    app.http->on("POST", kNotes, FakeAnswer::json(201, QJsonObject{{"id", "n1"}}));
    write.operationId = QStringLiteral("another-id");
    EXPECT_TRUE(await(app.state->writes().run(write)).sent());
    ConfirmedWrite different = write;
    different.operationId = QStringLiteral("third-id");
    different.body = ApiBody(QJsonObject{{"text", "Something else"}});
    await(app.state->writes().run(different));
    const auto posts = app.http->requestsTo("POST", kNotes);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(headerValue(posts[1].headers, "Idempotency-Key"), kOperation.toLatin1());
    EXPECT_EQ(headerValue(posts[2].headers, "Idempotency-Key"), "third-id");
}

// A second operation queued by one write takes an id of its own: the write's
// id names exactly one operation.
TEST(WriteRoad, OneWriteIdNamesOneQueuedOperation)
{
    TestApp app;
    signInAs(app);
    ConfirmedWrite write = noteWrite();
    write.path.clear();
    write.keep = [](DeviceKeep &keep) {
        keep.queue(QStringLiteral("create"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject());
        keep.queue(QStringLiteral("mark_read"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject());
        return QString();
    };
    await(app.state->writes().run(write));
    const auto queued = app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 2u);
    QStringList ids{queued[0].operationId, queued[1].operationId};
    EXPECT_TRUE(ids.contains(kOperation));
    EXPECT_NE(queued[0].operationId, queued[1].operationId);
}

// Figures of an area follow the user's own writes: a write the server took or
// the device kept is told by its path; one held or refused changed nothing.
TEST(WriteRoad, TellsTheWritesItSavedByTheirPath)
{
    const struct {
        const char *name;
        FakeAnswer answer;
        bool told;
    } cases[] = {
        {"sent", FakeAnswer::json(201, QJsonObject{{"id", "n1"}}), true},
        {"kept on the device", FakeAnswer::fail(FakeFailure::refused), true},
        {"held for the owner", FakeAnswer::json(202, QJsonObject{{"message", "Waiting"}}), false},
        {"refused", FakeAnswer::json(409, QJsonObject{{"detail", "Taken"}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        QStringList told;
        QObject::connect(&WriteNews::of(app.state->writes()), &WriteNews::saved,
                         [&told](const QString &path) { told.append(path); });
        await(app.state->writes().run(noteWrite(), [] { return true; }));
        EXPECT_EQ(told, c.told ? QStringList{kNotes} : QStringList());
    }
}

TEST(WriteRoad, APathIsWithinItsAreaOnlyAtAPathBoundary)
{
    const struct {
        const char *path;
        const char *area;
        bool within;
    } cases[] = {
        {"/api/v1/debts", "/api/v1/debts", true},
        {"/api/v1/debts/7/payments", "/api/v1/debts", true},
        {"/api/v1/debts?x=1", "/api/v1/debts", true},
        {"/api/v1/debtsx", "/api/v1/debts", false},
        {"/api/v1/expenses", "/api/v1/debts", false},
        {"/api/v1/debts", "", false},
        {"", "/api/v1/debts", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pathIsWithin(c.path, c.area), c.within) << c.path << " in " << c.area;
}

// A write's next step (a booking's payment) runs on the road after the first
// ended sent or kept, on the record the first one left and under its
// session, even when the page closed and another business opened meanwhile;
// it never goes after a held or refused first step.
TEST(WriteRoad, TheNextStepFollowsASentOrKeptWriteUnderItsSession)
{
    const QString tags = QStringLiteral("/api/v1/tags");
    struct Case {
        const char *name;
        FakeAnswer answer;
        WriteEnd end;
        bool nextRuns;
        QString nextOn; // the record the next step names
    };
    const Case cases[] = {
        {"sent: on the server's record", FakeAnswer::json(201, QJsonObject{{"id", "srv-n1"}}).after(500), WriteEnd::Sent,
         true, "srv-n1"},
        {"kept: on the device's record", FakeAnswer::json(503, QJsonObject()).after(500), WriteEnd::Kept, true, "n1"},
        {"held", FakeAnswer::json(202, QJsonObject{{"message", "Waiting"}}).after(500), WriteEnd::Held, false, {}},
        {"refused", FakeAnswer::json(422, QJsonObject{{"detail", "No"}}).after(500), WriteEnd::Refused, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        app.http->on("POST", tags, FakeAnswer::json(201, QJsonObject{{"id", "t1"}}));
        ConfirmedWrite write = noteWrite();
        write.then = [tags](const WriteOutcome &first) -> std::optional<ConfirmedWrite> {
            ConfirmedWrite tag;
            tag.path = tags;
            tag.body = ApiBody(QJsonObject{{"note_id", first.row.value("id")}});
            return tag;
        };
        auto watching = std::make_shared<bool>(true);
        const Running running = start(app, std::move(write), [watching] { return *watching; });
        settle();
        *watching = false; // the page closed
        signInAs(app, QStringLiteral("b2"));
        app.clock.advance(500);
        settle();

        ASSERT_TRUE(running.outcome->has_value());
        const WriteOutcome &outcome = **running.outcome;
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(app.state->writes().running(), 0);
        const auto sent = app.http->requestsTo("POST", tags);
        ASSERT_EQ(sent.size(), c.nextRuns ? 1u : 0u);
        ASSERT_EQ(outcome.next != nullptr, c.nextRuns);
        if (!c.nextRuns)
            continue;
        EXPECT_EQ(jsonObjectFromText(QString::fromUtf8(sent[0].body)).value("note_id").toString(), c.nextOn);
        EXPECT_EQ(headerValue(sent[0].headers, "X-Business-ID"), "b1");
        EXPECT_EQ(outcome.next->end, WriteEnd::Sent);
    }
}

// The shown row goes into every kept list the write names, sent or kept.
TEST(WriteRoad, TheShownRowGoesIntoEveryKeptListTheWriteNames)
{
    const QueryParams pinned{{"pinned", "1"}};
    struct Case {
        const char *name;
        FakeAnswer answer;
        WriteEnd end;
    };
    const Case cases[] = {
        {"sent", FakeAnswer::json(201, QJsonObject{{"id", "n1"}, {"text", "Paid rent"}}), WriteEnd::Sent},
        {"kept", FakeAnswer::fail(FakeFailure::refused), WriteEnd::Kept},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("POST", kNotes, c.answer);
        ConfirmedWrite write = noteWrite();
        write.cachedListPath = kNotes;
        write.alsoListedIn = {KeptList{kNotes, pinned}};
        const WriteOutcome outcome = await(app.state->writes().run(std::move(write)));
        EXPECT_EQ(outcome.end, c.end);
        const auto all = cachedBody(app, kNotes);
        const auto pinnedOnes = cachedBody(app, kNotes, pinned);
        ASSERT_TRUE(all.has_value());
        ASSERT_TRUE(pinnedOnes.has_value());
        EXPECT_EQ(idsOf(*all), QStringList{"n1"});
        EXPECT_EQ(idsOf(*pinnedOnes), QStringList{"n1"});
        EXPECT_EQ(pinnedOnes->toArray().first().toObject(), outcome.row);
    }
}

// A next step with a device copy of its own (a booking's payment) is on the
// device from the confirmation on, held behind the first step and naming its
// device id; the first step's end decides what becomes of it.
TEST(WriteRoad, ANextStepIsKeptWithItsFirstFromTheConfirmation)
{
    const QString tags = QStringLiteral("/api/v1/tags");
    struct Case {
        const char *name;
        FakeAnswer answer;
        WriteEnd end;
        QStringList queuedAfter;  // the entity types left waiting
        QString tagSentOn;        // the record the sent tag names; empty: none sent
        QString queuedTagOn;      // the record the queued tag names
    };
    const Case cases[] = {
        {"taken: the tag goes on the server's record, under the kept copy's id",
         FakeAnswer::json(201, QJsonObject{{"id", "srv-n1"}}).after(500), WriteEnd::Sent, {}, "srv-n1", {}},
        {"kept: both wait, the tag naming the device's record", FakeAnswer::json(503, QJsonObject()).after(500),
         WriteEnd::Kept, {"note", "tag"}, {}, "n1"},
        {"refused: neither stays", FakeAnswer::json(422, QJsonObject{{"detail", "No"}}).after(500), WriteEnd::Refused, {}, {}, {}},
        {"held: neither stays", FakeAnswer::json(202, QJsonObject{{"message", "Waiting"}}).after(500), WriteEnd::Held, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        AppDatabase &db = app.state->database();
        app.http->on("POST", kNotes, c.answer);
        app.http->on("POST", tags, FakeAnswer::json(201, QJsonObject{{"id", "t1"}}));
        ConfirmedWrite write = noteWrite();
        write.then = [tags](const WriteOutcome &first) -> std::optional<ConfirmedWrite> {
            const QString noteId = first.row.value("id").toString();
            ConfirmedWrite tag;
            tag.operationId = newOperationId();
            if (!first.kept())
                tag.path = tags;
            tag.body = ApiBody(QJsonObject{{"note_id", noteId}});
            tag.keep = [noteId](DeviceKeep &keep) {
                keep.queue(QStringLiteral("create"), QStringLiteral("tag"), newUuidV4(), QJsonObject{{"note_id", noteId}});
                return QString();
            };
            return tag;
        };
        const Running running = start(app, std::move(write));
        settle();
        // Confirmed, not yet answered: both steps are on the device (a kill now loses neither), and neither goes with a push.
        QStringList types;
        for (const SyncQueueData &row : db.syncQueue.select())
            types << row.entityType;
        EXPECT_EQ(types, (QStringList{"note", "tag"}));
        EXPECT_TRUE(db.pendingOperationsFor("b1", "u1").empty());
        app.clock.advance(500);
        settle();

        ASSERT_TRUE(running.outcome->has_value());
        const WriteOutcome &outcome = **running.outcome;
        EXPECT_EQ(outcome.end, c.end);
        types.clear();
        for (const SyncQueueData &row : db.syncQueue.select(Condition::equals("status", "pending")))
            types << row.entityType;
        EXPECT_EQ(types, c.queuedAfter);
        const auto sent = app.http->requestsTo("POST", tags);
        ASSERT_EQ(sent.size(), c.tagSentOn.isEmpty() ? 0u : 1u);
        if (!c.tagSentOn.isEmpty()) {
            EXPECT_EQ(jsonObjectFromText(QString::fromUtf8(sent[0].body)).value("note_id").toString(), c.tagSentOn);
            ASSERT_NE(outcome.next, nullptr);
            EXPECT_EQ(outcome.next->end, WriteEnd::Sent);
        }
        if (!c.queuedTagOn.isEmpty()) {
            const auto tagsQueued = db.syncQueue.select(Condition::equals("entity_type", "tag"));
            ASSERT_EQ(tagsQueued.size(), 1u);
            EXPECT_EQ(jsonObjectFromText(tagsQueued[0].payloadJson).value("note_id").toString(), c.queuedTagOn);
            ASSERT_NE(outcome.next, nullptr);
            EXPECT_EQ(outcome.next->end, WriteEnd::Kept);
            // The note goes up with the push; the tag, naming the note by the
            // device's id, waits behind it until the push has settled it.
            const std::vector<SyncQueueData> pushable = db.pendingOperationsFor("b1", "u1");
            ASSERT_EQ(pushable.size(), 1u);
            EXPECT_EQ(pushable[0].entityType, "note");
            EXPECT_EQ(db.followersOf({pushable[0].operationId}), (QStringList{tagsQueued[0].operationId}));
        }
    }
}

// A table's payment refused by the server, at once or after the write was
// kept, leaves the table's kept answer as it was: what a copy shows outside
// the database follows only a copy that stays.
TEST(WriteRoad, ARefusedTablePaymentLeavesTheKeptTableAsItWas)
{
    const QString tabId = QStringLiteral("tab-1");
    const QJsonObject tab{{"id", tabId}, {"total_amount", 5000}, {"amount_paid", 0}, {"lines", QJsonArray()}};
    const struct {
        const char *name;
        FakeAnswer answer;
        double shownPaid;
    } cases[] = {
        {"refused", FakeAnswer::json(409, QJsonObject{{"detail", "Closed"}}), 0},
        {"kept without a connection", FakeAnswer::fail(FakeFailure::refused), 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        cacheServiceTabGet(*app.state, tab);
        app.http->on("POST", serviceTabPath(tabId) + "/payments", c.answer);
        ConfirmedWrite write;
        write.path = serviceTabPath(tabId) + "/payments";
        write.body = ApiBody(QJsonObject{{"amount", 5000}, {"payment_method", "cash"}});
        write.keep = [tab, tabId](DeviceKeep &keep) {
            keepTabPayment(keep, TabPaymentTaken{tab, tabId, QStringLiteral("cash"), 5000});
            return QString();
        };
        await(app.state->writes().run(write));
        const std::optional<QJsonValue> kept = readOfflineApiCache(*app.state, serviceTabPath(tabId));
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->toObject().value("amount_paid").toDouble(), c.shownPaid);
    }
}
