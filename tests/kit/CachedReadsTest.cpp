#include "kit/KitTestSupport.h"

#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "database/Table.h"
#include "net/ApiError.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineValueRead.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kEntries = QStringLiteral("/api/v1/finance/entries");
const QString kApprovals = QStringLiteral("/api/v1/approvals");
const QString kMembers = QStringLiteral("/api/v1/members");

QList<QJsonObject> rows(std::initializer_list<QString> ids)
{
    QList<QJsonObject> out;
    for (const QString &id : ids)
        out << row(id);
    return out;
}

void forgetSavedAt(TestApp &app, const QString &path, const QueryParams &query = {})
{
    app.prefs->remove(cacheKeyFor(app, path, query) + QStringLiteral("_saved_at"));
}

using ListRead = std::function<QCoro::Task<QList<QJsonObject>>(AppState &)>;

// An entity list read decoded, or read in place from the answer's bytes
// (every row decoded here, to compare what each gives).
struct EntityRead {
    const char *name;
    std::function<QList<QJsonObject>(AppState &, const QString &path, const QString &kind)> read;
};

const EntityRead kEntityReads[] = {
    {"decoded",
     [](AppState &state, const QString &path, const QString &kind) { return await(loadOfflineEntityList(state, path, kind)); }},
    {"read in place",
     [](AppState &state, const QString &path, const QString &kind) {
         return await(loadOfflineEntityRows(state, path, kind, QueryParams(), {})).toList();
     }},
};

// A new start on the same files (the preferences opened anew from theirs),
// signed in again, the server gone for the path.
void startAgainOffline(TestApp &app, const QString &path)
{
    app.state.reset();
    const QString file = app.prefs->filePath();
    app.prefs.reset();
    app.prefs = std::make_unique<Preferences>(file);
    app.restart();
    signInAs(app);
    app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
}

} // namespace

TEST(CachedReads, FinanceListAnswersFromTheKeptCopyOrTheServer)
{
    const QueryParams openOnly{{"status", "open"}};
    struct Case {
        const char *name;
        QList<QJsonObject> stored;
        QList<QJsonObject> cached;
        QueryParams query;
        bool refresh;
        QStringList ids;
        std::size_t requests; // including a background refresh
        bool online = true;
    };
    const Case cases[] = {
        {"nothing kept, plain read online: the server's rows", {}, {}, {}, false, {"s1", "s2"}, 1},
        {"nothing kept, plain read offline: empty and no request", {}, {}, {}, false, {}, 0, false},
        {"nothing kept, read with refresh: the server's rows", {}, {}, {}, true, {"s1", "s2"}, 1},
        {"stored rows answer, no request", rows({"a"}), rows({"c"}), {}, false, {"a"}, 0},
        {"stored rows answer at once, refreshed behind", rows({"a"}), {}, {}, true, {"a"}, 1},
        {"empty store, cached rows answer", {}, rows({"c"}), {}, false, {"c"}, 0},
        {"a query skips the store", rows({"a"}), {}, openOnly, false, {"s1", "s2"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.state->connectivityOnlineProvider.set(c.online);
        OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, c.stored);
        if (!c.cached.isEmpty())
            cacheBody(app, kEntries, arrayOf(c.cached));
        app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))));

        const auto got = await(loadOfflineList(*app.state, kEntries, c.query, c.refresh));
        processEvents();

        EXPECT_EQ(idsOf(got), c.ids);
        EXPECT_EQ(app.http->requests().size(), c.requests);
    }
}

// A read that left before a write made on this device (a loan given
// offline while the list was on its way) keeps the written row while its
// operation waits in the queue; once the queue no longer holds it, the
// server's list stands alone.
TEST(CachedReads, AnAnswerArrivingAfterALocalWriteKeepsTheQueuedRows)
{
    const QString loans = QStringLiteral("/api/v1/finance/loans");
    TestApp app;
    signInAs(app);
    OfflineFinanceStore::saveList(*app.state, kBusiness, loans, rows({"s1"}));
    app.http->on("GET", loans, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))).after(1000));

    auto read = fetchOfflineList(*app.state, loans, kBusiness, QueryParams());
    QJsonObject offline = row("offline_loan_1");
    offline.insert("pending_offline", true);
    enqueueOfflineMutation(*app.state, "create", "offline_loan_1", "loan", QJsonObject{{"amount", 100}});
    upsertOfflineFinanceListItem(*app.state, loans, offline);
    QJsonObject repaid = row("s1");
    repaid.insert("balance", 50);
    repaid.insert("pending_offline", true); // marked, but no queued operation of its own
    upsertOfflineFinanceListItem(*app.state, loans, repaid);
    app.clock.advance(1000);
    const QList<QJsonObject> got = await(std::move(read));

    EXPECT_EQ(idsOf(got), QStringList({"offline_loan_1", "s1", "s2"}));
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, loans)), QStringList({"offline_loan_1", "s1", "s2"}));
    EXPECT_FALSE(got.at(1).contains("balance")); // the server's row: only queued records are laid over

    // Delivered: the queue is empty and the next answer is the server's alone.
    app.state->database().syncQueue.deleteWhere(Condition());
    app.http->on("GET", loans, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))));
    const QList<QJsonObject> later = await(fetchOfflineList(*app.state, loans, kBusiness, QueryParams()));
    EXPECT_EQ(idsOf(later), QStringList({"s1", "s2"}));
}

// The ledger's read in place, its answer arriving after an entry was
// recorded offline: the waiting entry stays in the list and in what the
// device keeps, until the push delivered it.
TEST(CachedReads, AFinanceAnswerReadInPlaceAfterALocalWriteKeepsTheQueuedEntry)
{
    TestApp app;
    signInAs(app);
    app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))).after(1000));
    auto read = loadOfflineFinanceRows(*app.state, kEntries, {});
    QJsonObject offline = row("offline_entry_1");
    offline.insert("pending_offline", true);
    enqueueOfflineMutation(*app.state, "create", "offline_entry_1", "finance_entry", QJsonObject{{"amount", 100}});
    upsertOfflineFinanceListItem(*app.state, kEntries, offline);
    app.clock.advance(1000);
    EXPECT_EQ(idsOf(await(std::move(read)).toList()), QStringList({"offline_entry_1", "s1", "s2"}));
    app.http->on("GET", kEntries, FakeAnswer::fail(FakeFailure::refused));
    EXPECT_EQ(idsOf(await(loadOfflineFinanceRows(*app.state, kEntries, {})).toList()),
              QStringList({"offline_entry_1", "s1", "s2"}));
    processEvents();

    // Delivered: the next answer is the server's alone, kept as it came.
    app.state->database().syncQueue.deleteWhere(Condition());
    app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf(rows({"s1", "s2", "e9"}))));
    EXPECT_EQ(idsOf(await(fetchOfflineList(*app.state, kEntries, kBusiness, QueryParams()))), QStringList({"s1", "s2", "e9"}));
    app.http->on("GET", kEntries, FakeAnswer::fail(FakeFailure::refused));
    EXPECT_EQ(idsOf(await(loadOfflineFinanceRows(*app.state, kEntries, {})).toList()), QStringList({"s1", "s2", "e9"}));
    processEvents();
}

TEST(CachedReads, WhatARefreshBringsBackIsKeptForTheNextPlainRead)
{
    TestApp app;
    signInAs(app);
    app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))));
    await(loadOfflineList(*app.state, kEntries, QueryParams(), true));
    app.http->clearRequests();

    EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, kEntries))), QStringList({"s1", "s2"}));
    EXPECT_TRUE(app.http->requests().empty());
    EXPECT_EQ(idsOf(loadLocalFinanceList(*app.state, kEntries)), QStringList({"s1", "s2"}));
}

TEST(CachedReads, CachedCopyIsRefreshedBehindOnceItIsStale)
{
    const QueryParams search{{"q", "x"}};
    struct Case {
        const char *name;
        QString path;
        QueryParams query;
        std::optional<qint64> ageMs; // absent: no saved-at time
        bool refreshed;
    };
    const Case cases[] = {
        {"29 s old", kApprovals, {}, 29'000, false},
        {"30 s old", kApprovals, {}, 30'000, true},
        {"no saved-at time", kApprovals, {}, std::nullopt, true},
        {"finance list with a query, 299 s old", kEntries, search, 299'000, false},
        {"finance list with a query, 300 s old", kEntries, search, 300'000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        cacheBody(app, c.path, arrayOf(rows({"c1"})), c.query);
        if (c.ageMs)
            app.clock.advance(*c.ageMs);
        else
            forgetSavedAt(app, c.path, c.query);
        app.http->on("GET", c.path, FakeAnswer::json(200, arrayOf(rows({"c1"}))));

        const auto got = await(loadOfflineList(*app.state, c.path, c.query));
        processEvents();

        EXPECT_EQ(idsOf(got), QStringList({"c1"}));
        EXPECT_EQ(app.http->requests().size(), c.refreshed ? 1u : 0u);
        if (c.refreshed) {
            EXPECT_EQ(offlineApiCacheAge(*app.state, c.path, c.query), 0);
        }
    }
}

TEST(CachedReads, BackgroundRefreshBumpsTheRevisionOnlyWhenTheListChanged)
{
    const QJsonObject a{{"id", "a"}, {"qty", 1}};
    const QJsonObject aChanged{{"id", "a"}, {"qty", 2}};
    const QJsonObject b = row("b");
    const QJsonObject noId{{"name", "loose"}};
    const QueryParams open{{"status", "open"}};
    struct Case {
        const char *name;
        QString path;
        QueryParams query;
        QList<QJsonObject> before;
        QList<QJsonObject> after;
        bool bumped;
    };
    const Case cases[] = {
        {"same rows in another order", kApprovals, {}, {a, b, noId}, {noId, b, a}, false},
        {"same rows in the same order", kApprovals, {}, {a, b, noId}, {a, b, noId}, false},
        {"rows sharing an id, in another order", kApprovals, {}, {a, aChanged, b}, {b, aChanged, a}, false},
        {"rows sharing an id, one of them changed", kApprovals, {}, {a, aChanged, b}, {a, a, b}, true},
        {"a changed row after many equal ones", kApprovals, {}, {b, noId, a}, {b, noId, aChanged}, true},
        {"one row more", kApprovals, {}, {a, b}, {a, b, row("c")}, true},
        {"one row less", kApprovals, {}, {a, b}, {b}, true},
        {"a changed field", kApprovals, {}, {a, b}, {aChanged, b}, true},
        {"finance list, same rows reordered", kEntries, {}, {a, b}, {b, a}, false},
        {"finance list, one row more", kEntries, {}, {a, b}, {a, b, row("c")}, true},
        // The store holds the unfiltered list; a filtered list is compared with its own copy.
        {"filtered finance list, same rows", kEntries, open, {a}, {a}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        // A finance list read without a query is kept in the store; anything else in the cache.
        OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, {a, b, row("z")});
        if (c.path == kEntries && c.query.empty())
            OfflineFinanceStore::saveList(*app.state, kBusiness, c.path, c.before);
        else
            cacheBody(app, c.path, arrayOf(c.before), c.query);
        app.clock.advance(31'000);
        app.http->on("GET", c.path, FakeAnswer::json(200, arrayOf(c.after)));
        const int revision = app.state->syncRevisionProvider.get();

        const auto got = await(loadOfflineList(*app.state, c.path, c.query, true));
        processEvents();

        EXPECT_EQ(got, c.before);
        EXPECT_EQ(app.http->requests().size(), 1u);
        EXPECT_EQ(app.state->syncRevisionProvider.get() - revision, c.bumped ? 1 : 0);
        // The kept copy is now the server's list.
        EXPECT_EQ(cachedBody(app, c.path, c.query), QJsonValue(arrayOf(c.after)));
    }
}

TEST(CachedReads, AFinanceListReadWithTheServerUnreachableWritesTheStoreOnlyWhenItLacksTheRows)
{
    struct Case {
        const char *name;
        QList<QJsonObject> stored; // empty: nothing in the store
        QList<QJsonObject> cached;
        QStringList shownFirst;
        QStringList storedAfter;
        bool rewritten;
        int bumps;
    };
    const Case cases[] = {
        {"the store holds the kept copy's rows", rows({"a", "b"}), rows({"a", "b"}), {"a", "b"}, {"a", "b"}, false, 0},
        // Reads follow the kept copy: nothing to write, nothing changed.
        {"the store is empty", {}, rows({"a", "b"}), {"a", "b"}, {}, false, 0},
        {"the kept copy is newer than the store", rows({"a"}), rows({"a", "b"}), {"a"}, {"a", "b"}, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        if (!c.stored.isEmpty())
            OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, c.stored);
        cacheBody(app, kEntries, arrayOf(c.cached));
        const QString storeKey = OfflineFinanceStore::key(kBusiness, kEntries);
        const std::optional<QString> before = app.prefs->getString(storeKey);
        // A rewrite would stamp another time.
        app.clock.advance(60'000);
        app.http->on("GET", kEntries, FakeAnswer::fail(FakeFailure::refused));
        const int revision = app.state->syncRevisionProvider.get();

        const auto got = await(loadOfflineList(*app.state, kEntries, QueryParams(), true));
        processEvents();

        EXPECT_EQ(idsOf(got), c.shownFirst);
        EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kEntries)), c.storedAfter);
        EXPECT_EQ(app.prefs->getString(storeKey) != before, c.rewritten);
        EXPECT_EQ(app.state->syncRevisionProvider.get() - revision, c.bumps);
    }
}

// A store once found to hold the kept copy's rows is not compared again
// until the copy, the store or the deleted ids change; then it is.
TEST(CachedReads, AFinanceStoreFoundHoldingTheKeptRowsIsComparedAgainAfterAChange)
{
    using Change = std::function<void(TestApp &)>;
    struct Case {
        const char *name;
        QStringList deletedFirst;
        Change change;
        QStringList storedAfter;
        int bumps;
    };
    const Case cases[] = {
        {"nothing changed", {}, [](TestApp &) {}, {"a", "b"}, 0},
        {"the kept copy changed", {}, [](TestApp &app) { cacheBody(app, kEntries, arrayOf(rows({"a", "b", "c"}))); },
         {"a", "b", "c"}, 1},
        {"the store was written since", {},
         [](TestApp &app) { OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, rows({"a"})); }, {"a", "b"}, 1},
        {"a deleted id was restored", {"b"},
         [](TestApp &app) { OfflineFinanceStore::restoreId(*app.state, kBusiness, kEntries, QStringLiteral("b")); },
         {"a", "b"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        for (const QString &id : c.deletedFirst)
            OfflineFinanceStore::markDeleted(*app.state, kBusiness, id);
        OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, rows({"a", "b"}));
        cacheBody(app, kEntries, arrayOf(rows({"a", "b"})));
        app.http->on("GET", kEntries, FakeAnswer::fail(FakeFailure::refused));
        await(loadOfflineList(*app.state, kEntries, QueryParams(), true));
        processEvents();
        c.change(app);
        const int revision = app.state->syncRevisionProvider.get();

        await(loadOfflineList(*app.state, kEntries, QueryParams(), true));
        processEvents();

        EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kEntries)), c.storedAfter);
        EXPECT_EQ(app.state->syncRevisionProvider.get() - revision, c.bumps);
    }
}

TEST(CachedReads, AnAnswerMadeUpFromTheCacheDoesNotCountAsFresh)
{
    struct Case {
        const char *name;
        QString path;
        qint64 ageMs;
        ListRead read;
    };
    const Case cases[] = {
        {"network-first list read now", kMembers, 600'000,
         [](AppState &s) { return loadOfflineListBlocking(s, kMembers); }},
        {"stale list refreshed behind", kApprovals, 40'000, [](AppState &s) { return loadOfflineList(s, kApprovals); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        cacheBody(app, c.path, arrayOf(rows({"k1"})));
        app.clock.advance(c.ageMs);
        app.http->on("GET", c.path, FakeAnswer::fail(FakeFailure::refused));
        const int revision = app.state->syncRevisionProvider.get();

        const auto got = await(c.read(*app.state));
        processEvents();

        EXPECT_EQ(idsOf(got), QStringList({"k1"}));
        EXPECT_FALSE(app.http->requests().empty());
        EXPECT_EQ(offlineApiCacheAge(*app.state, c.path), c.ageMs);
        EXPECT_EQ(app.state->syncRevisionProvider.get(), revision);
    }
}

TEST(CachedReads, FailuresOtherThanALostConnectionReachTheCaller)
{
    const QueryParams openOnly{{"status", "open"}};
    struct Case {
        const char *name;
        QString path;
        FakeAnswer answer;
        QList<QJsonObject> stored;
        ListRead read;
        std::optional<QStringList> ids; // absent: the read fails
        std::optional<int> status;      // the failure's HTTP status, when it has one
    };
    const Case cases[] = {
        {"server error", kMembers, FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}), {},
         [](AppState &s) { return loadOfflineListBlocking(s, kMembers); }, std::nullopt, 500},
        {"forbidden finance list, even with a stored copy", kEntries, FakeAnswer::json(403, QJsonObject()), rows({"a"}),
         [](AppState &s) { return loadOfflineListBlocking(s, kEntries); }, std::nullopt, 403},
        {"a list holding something other than records", kMembers, FakeAnswer::json(200, QJsonArray{1, 2}), {},
         [](AppState &s) { return loadOfflineListBlocking(s, kMembers); }, std::nullopt, std::nullopt},
        {"an object answer reads as an empty list", kApprovals, FakeAnswer::json(200, QJsonObject{{"id", "x"}}), {},
         [](AppState &s) { return loadOfflineList(s, kApprovals); }, QStringList(), std::nullopt},
        {"unreachable, nothing kept", kApprovals, FakeAnswer::json(503, QJsonObject()), {},
         [](AppState &s) { return loadOfflineList(s, kApprovals); }, QStringList(), std::nullopt},
        {"unreachable finance list with a query falls back to the stored list", kEntries,
         FakeAnswer::fail(FakeFailure::refused), rows({"a"}),
         [openOnly](AppState &s) { return loadOfflineList(s, kEntries, openOnly); }, QStringList({"a"}), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, c.stored);
        app.http->on("GET", c.path, c.answer);

        std::optional<QList<QJsonObject>> got;
        std::optional<int> status;
        bool typeError = false;
        try {
            got = await(c.read(*app.state));
        } catch (const ApiError &error) {
            status = error.status;
        } catch (const RowsTypeError &) {
            typeError = true;
        }

        if (c.ids) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(idsOf(*got), *c.ids);
        } else {
            EXPECT_FALSE(got.has_value());
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(typeError, !c.status.has_value());
        }
    }
}

TEST(CachedReads, AnObjectAnswerIsKeptAsAnEmptyList)
{
    TestApp app;
    signInAs(app);
    app.http->on("GET", kApprovals, FakeAnswer::json(200, QJsonObject{{"id", "x"}}));
    EXPECT_TRUE(await(loadOfflineList(*app.state, kApprovals)).isEmpty());
    EXPECT_EQ(cachedBody(app, kApprovals), QJsonValue(QJsonArray()));
    // loadCachedList insists on a list.
    EXPECT_THROW(await(loadCachedList(*app.state, "approval", kApprovals)), RowsTypeError);
}

TEST(CachedReads, AnswerArrivingAfterABusinessSwitchIsKeptForTheBusinessThatAsked)
{
    TestApp app;
    signInAs(app, "b1");
    app.http->on("GET", kMembers, FakeAnswer::json(200, arrayOf(rows({"m1"}))).after(1000));

    auto pending = loadOfflineListBlocking(*app.state, kMembers);
    await(app.state->sessionProvider.switchBusiness("b2"));
    app.clock.advance(1000);
    const auto got = await(std::move(pending));

    EXPECT_EQ(idsOf(got), QStringList({"m1"}));
    EXPECT_FALSE(cachedBody(app, kMembers, {}, "b2").has_value());
    ASSERT_TRUE(cachedBody(app, kMembers, {}, "b1").has_value());
    EXPECT_TRUE(app.prefs->contains(cacheKeyFor(app, kMembers, {}, "b1") + "_saved_at"));
}

TEST(CachedReads, EntryRemovedOfflineStaysHiddenUntilItIsPutBack)
{
    TestApp app;
    signInAs(app);
    const QJsonObject e1{{"id", "e1"}, {"name", "Rent"}};
    const QJsonObject e2{{"id", "e2"}, {"name", "Water"}};
    app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf({e1, e2})));
    await(loadOfflineList(*app.state, kEntries, QueryParams(), true));

    upsertOfflineFinanceListItem(*app.state, kEntries, e1, true);

    // Every later read hides it, also when the server still lists it.
    EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, kEntries, QueryParams(), true))), QStringList({"e2"}));
    processEvents();
    EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, kEntries))), QStringList({"e2"}));
    EXPECT_EQ(idsOf(await(loadOfflineListBlocking(*app.state, kEntries))), QStringList({"e2"}));
    EXPECT_EQ(idsOf(loadLocalFinanceList(*app.state, kEntries)), QStringList({"e2"}));
    app.http->on("GET", kEntries, FakeAnswer::json(503, QJsonObject()));
    EXPECT_EQ(idsOf(await(loadOfflineListBlocking(*app.state, kEntries))), QStringList({"e2"}));

    upsertOfflineFinanceListItem(*app.state, kEntries, e1);
    EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, kEntries))), QStringList({"e1", "e2"}));
    app.http->on("GET", kEntries, FakeAnswer::json(200, arrayOf({e1, e2})));
    EXPECT_EQ(idsOf(await(loadOfflineListBlocking(*app.state, kEntries))), QStringList({"e1", "e2"}));
}

TEST(CachedReads, LoadCachedListLaysLocalRecordsOverTheServerList)
{
    const QJsonArray server{
        QJsonObject{{"id", "s1"}, {"name", "Server one"}, {"amount", 10}},
        QJsonObject{{"id", 7}, {"name", "Seven"}},
        QJsonObject{{"id", "s3"}, {"name", "Three"}},
        QJsonObject{{"name", "no id"}},
    };
    struct Case {
        const char *name;
        FakeAnswer answer;
        std::optional<QStringList> names; // absent: the read fails
    };
    const Case cases[] = {
        {"server answered", FakeAnswer::json(200, server), QStringList({"Local two", "Local one", "Changed", "Seven", "no id"})},
        {"server unreachable: the local records alone", FakeAnswer::fail(FakeFailure::refused),
         QStringList({"Local two", "Local one", "", "Changed"})},
        {"refused by the server", FakeAnswer::json(403, QJsonObject()), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        AppDatabase &db = app.state->database();
        const QList<std::pair<QString, QJsonObject>> local = {
            {"s1", QJsonObject{{"id", "s1"}, {"name", "Changed"}}},
            {"s3", QJsonObject{{"id", "s3"}, {"pending_delete", true}}},
            {"7", QJsonObject{{"id", "7"}, {"paid", true}}},
            {"l1", QJsonObject{{"id", "l1"}, {"name", "Local one"}}},
            {"l2", QJsonObject{{"id", "l2"}, {"name", "Local two"}}},
            {"l3", QJsonObject{{"id", "l3"}, {"name", "Gone"}, {"pending_delete", true}}},
        };
        for (const auto &[id, payload] : local) {
            db.upsertLocalRecord(kBusiness, id, "expense", payload);
            app.clock.advance(1000);
        }
        db.upsertLocalRecord("other", "x1", "expense", QJsonObject{{"id", "x1"}, {"name", "Other business"}});
        app.http->on("GET", "/api/v1/expenses", c.answer);

        std::optional<QList<QJsonObject>> got;
        try {
            got = await(loadCachedList(*app.state, "expense", "/api/v1/expenses"));
        } catch (const ApiError &error) {
            EXPECT_EQ(error.status, 403);
        }
        ASSERT_EQ(got.has_value(), c.names.has_value());
        if (!got)
            continue;
        QStringList names;
        for (const QJsonObject &r : *got)
            names << jsonText(r, "name");
        EXPECT_EQ(names, *c.names);
        if (c.answer.status == 200 && !c.answer.failure) {
            // The changed row keeps the server's other fields and is marked pending.
            const QJsonObject changed = got->at(2);
            EXPECT_EQ(changed.value("amount"), QJsonValue(10));
            EXPECT_EQ(changed.value("pending_offline"), QJsonValue(true));
            // A number id and the same digits as text are one record.
            const QJsonObject seven = got->at(3);
            EXPECT_EQ(seven.value("paid"), QJsonValue(true));
            EXPECT_EQ(seven.value("pending_offline"), QJsonValue(true));
            // Untouched rows stay as the server sent them.
            EXPECT_EQ(got->at(4), server.at(3).toObject());
        }
    }
}

TEST(CachedReads, LoadOfflineEntityListKeepsTheServerOrderAndAppendsLocalOnlyRecords)
{
    for (const EntityRead &entityRead : kEntityReads) {
    SCOPED_TRACE(entityRead.name);
    TestApp app;
    signInAs(app);
    const QString path = QStringLiteral("/api/v1/service-bookings");
    app.http->on("GET", path, FakeAnswer::json(200, QJsonArray{
        QJsonObject{{"id", "s1"}, {"name", "A"}, {"size", "big"}},
        QJsonObject{{"name", "no id"}},
        QJsonObject{{"id", 7}, {"name", "Seven"}},
        QJsonObject{{"id", "s1"}, {"name", "A again"}},
    }));
    AppDatabase &db = app.state->database();
    db.upsertLocalRecord(kBusiness, "s1", "service_booking", QJsonObject{{"id", "s1"}, {"pending_delete", true}, {"note", "x"}});
    app.clock.advance(1000);
    db.upsertLocalRecord(kBusiness, "7", "service_booking", QJsonObject{{"id", " 7 "}, {"price", 3}});
    app.clock.advance(1000);
    db.upsertLocalRecord(kBusiness, "l1", "service_booking", QJsonObject{{"id", "l1"}, {"pending_offline", true}});
    app.clock.advance(1000);
    db.upsertLocalRecord(kBusiness, "l2", "service_booking", QJsonObject{{"id", "l2"}});

    const auto got = entityRead.read(*app.state, path, "service_booking");

    ASSERT_EQ(idsOf(got), QStringList({"s1", " 7 ", "l2", "l1"}));
    // A later duplicate replaced the first row in its place; the deletion mark does not hide it here.
    EXPECT_EQ(got.at(0), (QJsonObject{{"id", "s1"}, {"name", "A again"}, {"pending_delete", true}, {"note", "x"}}));
    EXPECT_EQ(got.at(1), (QJsonObject{{"id", " 7 "}, {"name", "Seven"}, {"price", 3}}));
    // No flag is added: a record keeps what it was stored with.
    EXPECT_FALSE(got.at(2).contains("pending_offline"));
    EXPECT_EQ(got.at(3).value("pending_offline"), QJsonValue(true));
    }
}

// Without records of the device's own, the server's list is shown with
// each id once, in the place it first came, holding its last row; rows
// without an id are dropped. Ids that differ only in how they are written
// (an escape, a number) are the same id.
namespace {

// `count` rows of ids r0, r1, ..., then (with `again` >= 0) one more of the id r<again>.
QByteArray manyRowsWithAnIdAgain(int count, int again)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i)
        json += "{\"id\":\"r" + QByteArray::number(i) + "\",\"name\":\"N" + QByteArray::number(i) + "\"},";
    if (again >= 0)
        json += "{\"id\":\"r" + QByteArray::number(again) + "\",\"name\":\"again\"},";
    json.back() = ']';
    return json;
}

// The names those rows show: the row of the id met again where its first one was.
QStringList namesOfManyRows(int count, int again)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(i == again ? QStringLiteral("again") : QStringLiteral("N%1").arg(i));
    return names;
}

} // namespace

TEST(CachedReads, AnEntityListWithoutRecordsOfTheDeviceShowsEachIdOnce)
{
    struct Case {
        const char *name;
        QByteArray answer;
        QStringList names; // of the rows shown, in order
    };
    const Case cases[] = {
        {"every id once", R"([{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}])", {"A", "B", "C"}},
        {"a later row of an id", R"([{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"a","name":"A2"}])", {"A2", "B"}},
        {"a row without an id", R"([{"id":"a","name":"A"},{"name":"none"},{"id":"b","name":"B"}])", {"A", "B"}},
        {"ids of eight bytes and longer",
         R"([{"id":"contract","name":"A"},{"id":"contract9","name":"B"},{"id":"contrac","name":"C"},)"
         R"({"id":"contract9","name":"B2"},{"id":"contract","name":"A2"}])",
         {"A2", "B2", "C"}},
        {"a row of an empty id", R"([{"id":"a","name":"A"},{"id":"","name":"empty"},{"id":"b","name":"B"}])", {"A", "B"}},
        {"an id written with an escape", R"([{"id":"a1","name":"A"},{"id":"a\u0031","name":"A2"}])", {"A2"}},
        {"a number id", R"([{"id":7,"name":"Seven"},{"id":"8","name":"Eight"},{"id":"7","name":"Seven again"}])",
         {"Seven again", "Eight"}},
        // Ids are checked some rows at a time: an id met again many rows later.
        {"many rows, an id again near the end", manyRowsWithAnIdAgain(40, 3), namesOfManyRows(40, 3)},
        {"many rows, each id once", manyRowsWithAnIdAgain(40, -1), namesOfManyRows(40, -1)},
    };
    for (const EntityRead &entityRead : kEntityReads) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(entityRead.name) + ": " + c.name);
            TestApp app;
            signInAs(app);
            const QString path = QStringLiteral("/api/v1/service-bookings");
            app.http->on("GET", path, FakeAnswer::text(200, QString::fromUtf8(c.answer), "application/json"));
            QStringList names;
            for (const QJsonObject &row : entityRead.read(*app.state, path, "service_booking"))
                names.append(row.value("name").toString());
            EXPECT_EQ(names, c.names);
        }
    }
}

// A large kept list opened again and again while the server is away: each
// open shows what the kept copy and the device's records hold at that time,
// whether they changed between two opens or not.
TEST(CachedReads, LoadOfflineEntityListShowsChangesBetweenOpensOfALargeList)
{
    for (const EntityRead &entityRead : kEntityReads) {
    SCOPED_TRACE(entityRead.name);
    TestApp app;
    signInAs(app);
    const QString path = QStringLiteral("/api/v1/service-bookings");
    app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
    AppDatabase &db = app.state->database();
    const auto keptList = [](const QString &nameOfRow3) {
        QList<QJsonObject> kept;
        for (int i = 0; i < 1200; ++i)
            kept << row(QStringLiteral("r%1").arg(i), i == 3 ? nameOfRow3 : QStringLiteral("Row %1").arg(i));
        return arrayOf(kept);
    };
    struct Step {
        const char *name;
        std::function<void()> change;
        QString row3Name;
        QString row5Note; // empty: no note
        QStringList tail; // the ids after r1199
    };
    const Step steps[] = {
        {"first open", [] {}, "Row 3", {}, {}},
        {"opened again unchanged", [] {}, "Row 3", {}, {}},
        {"a record of the device added",
         [&] { db.upsertLocalRecord(kBusiness, "l1", "service_booking", QJsonObject{{"id", "l1"}}); }, "Row 3", {}, {"l1"}},
        {"a record laid over a kept row",
         [&] { db.upsertLocalRecord(kBusiness, "r5", "service_booking", QJsonObject{{"id", "r5"}, {"note", "mine"}}); },
         "Row 3", "mine", {"l1"}},
        {"the record over the kept row changed",
         [&] { db.upsertLocalRecord(kBusiness, "r5", "service_booking", QJsonObject{{"id", "r5"}, {"note", "again"}}); },
         "Row 3", "again", {"l1"}},
        {"the kept list rewritten, one row changed", [&] { cacheBody(app, path, keptList("Renamed")); }, "Renamed",
         "again", {"l1"}},
        {"the kept list rewritten unchanged", [&] { cacheBody(app, path, keptList("Renamed")); }, "Renamed", "again",
         {"l1"}},
    };
    cacheBody(app, path, keptList("Row 3"));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto got = entityRead.read(*app.state, path, "service_booking");
        ASSERT_EQ(got.size(), 1200 + step.tail.size());
        EXPECT_EQ(idsOf(got.mid(1200)), step.tail);
        EXPECT_EQ(rowIdText(got.at(1199)), "r1199");
        EXPECT_EQ(got.at(3), row("r3", step.row3Name));
        EXPECT_EQ(got.at(5).value("note").toString(), step.row5Note);
        EXPECT_EQ(got.at(5).value("name").toString(), "Row 5");
    }
    }
}

// A list read in place while a write made on this device waits in the
// queue: an answer that left before the write does not take its row away,
// and the kept copy keeps it too; once the queue is empty the server's
// answer stands alone. A background refresh that brings the same bytes
// changes nothing; one that brings other rows tells the pages.
TEST(CachedReads, AListReadInPlaceKeepsTheRowsOfWritesThatWait)
{
    TestApp app;
    signInAs(app);
    const QString path = QStringLiteral("/api/v1/service-bookings");
    // Nothing is kept yet: the read asks the server, and the write is made while its answer is on the way.
    cacheBody(app, path, QJsonArray());
    app.http->on("GET", path, FakeAnswer::json(200, arrayOf(rows({"s1", "s2"}))).after(1000));
    auto read = loadOfflineEntityRows(*app.state, path, "service_booking", QueryParams(), {});
    QJsonObject waiting = row("offline_b1");
    waiting.insert("pending_offline", true);
    enqueueOfflineMutation(*app.state, "create", "offline_b1", "service_booking", QJsonObject{{"name", "mine"}});
    upsertOfflineCachedRow(*app.state, path, waiting);
    app.clock.advance(1000);
    const QList<QJsonObject> got = await(std::move(read)).toList();
    EXPECT_EQ(idsOf(got), QStringList({"offline_b1", "s1", "s2"}));
    EXPECT_EQ(idsOf(rowsFrom(*readOfflineApiCache(*app.state, path))), QStringList({"offline_b1", "s1", "s2"}));

    // Delivered: the next answer is the server's alone, and it is kept.
    app.state->database().syncQueue.deleteWhere(Condition());
    cacheBody(app, path, QJsonArray());
    app.http->on("GET", path, FakeAnswer::json(200, arrayOf(rows({"s1", "s2", "offline_b1"}))));
    EXPECT_EQ(idsOf(await(loadOfflineEntityRows(*app.state, path, "service_booking", QueryParams(), {})).toList()),
              QStringList({"s1", "s2", "offline_b1"}));

    // Opened from the kept copy: a refresh of the same bytes tells nothing, one of other rows does.
    const auto revisionAfterRefresh = [&](const QJsonArray &answer) {
        app.http->on("GET", path, FakeAnswer::json(200, answer));
        const int before = app.state->syncRevisionProvider.get();
        const QList<QJsonObject> shown = await(loadOfflineEntityRows(*app.state, path, "service_booking", QueryParams(), {})).toList();
        EXPECT_EQ(idsOf(shown), QStringList({"s1", "s2", "offline_b1"}));
        processEvents();
        return app.state->syncRevisionProvider.get() - before;
    };
    EXPECT_EQ(revisionAfterRefresh(arrayOf(rows({"s1", "s2", "offline_b1"}))), 0);
    EXPECT_GT(revisionAfterRefresh(arrayOf(rows({"s1", "s2", "offline_b1", "s3"}))), 0);
}

TEST(CachedReads, LoadOfflineJsonGivesAnObjectOrNothing)
{
    const QString path = QStringLiteral("/api/v1/finance/setup");
    const QJsonObject setup{{"currency", "TZS"}};
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool cachedBefore;
        std::optional<QJsonObject> expected;
        std::optional<int> failureStatus;
    };
    const Case cases[] = {
        {"object answer", FakeAnswer::json(200, setup), false, setup, std::nullopt},
        {"list answer", FakeAnswer::json(200, QJsonArray{setup}), false, std::nullopt, std::nullopt},
        {"refused by the server", FakeAnswer::json(404, QJsonObject()), true, std::nullopt, 404},
        {"unreachable, nothing cached", FakeAnswer::fail(FakeFailure::refused), false, std::nullopt, std::nullopt},
        {"unreachable, cached object", FakeAnswer::json(504, QJsonObject()), true, setup, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        if (c.cachedBefore)
            cacheBody(app, path, setup);
        app.http->on("GET", path, c.answer);
        std::optional<int> status;
        std::optional<QJsonObject> got;
        try {
            got = await(loadOfflineJson(*app.state, path));
        } catch (const ApiError &error) {
            status = error.status;
        }
        EXPECT_EQ(status, c.failureStatus);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(CachedReads, RowsFromAnswers)
{
    struct Case {
        const char *name;
        QJsonValue value;
        std::optional<int> rowsFrom;   // absent: type error
        std::optional<int> strictRows; // absent: type error
    };
    const Case cases[] = {
        {"list of records", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject()}, 2, 2},
        {"list holding a number", QJsonArray{QJsonObject(), 3}, std::nullopt, std::nullopt},
        {"object", QJsonObject{{"id", 1}}, 0, std::nullopt},
        {"text", QJsonValue("rows"), 0, std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<int> loose;
        std::optional<int> strict;
        try {
            loose = int(rowsFrom(c.value).size());
        } catch (const RowsTypeError &) {
        }
        try {
            strict = int(strictRows(c.value).size());
        } catch (const RowsTypeError &) {
        }
        EXPECT_EQ(loose, c.rowsFrom);
        EXPECT_EQ(strict, c.strictRows);
    }
}

namespace {

// Starts a read and gives its result once it is there (none while it waits).
template<typename T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    runDetached([](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<void> {
        result->emplace(co_await std::move(running));
    }(std::move(task), out));
    return out;
}

} // namespace

TEST(CachedReads, ASilentServerHoldsAReadASecondAndAHalfWithAKeptCopyAndTwoSecondsWithout)
{
    struct Case {
        const char *name;
        bool kept;                    // the device keeps {"k1"}
        std::optional<qint64> answer; // the server's {"s1"} after this long; none: never
        qint64 givenAtMs;             // when the read gives its rows
        QStringList ids;
        bool laterBump = false;       // a late answer that changed the list reloads the pages
        bool withRecords = false;     // read as a list the device may hold records of (none here)
    };
    const Case cases[] = {
        {"kept, silent: the kept rows after 1.5 s", true, std::nullopt, 1500, {"k1"}},
        {"nothing kept, silent: nothing after 2 s", false, std::nullopt, 2000, {}},
        {"kept, answered after 1 s: the server's rows", true, 1000, 1000, {"s1"}},
        {"nothing kept, answered after 1.8 s: the server's rows", false, 1800, 1800, {"s1"}},
        {"kept, answered after 3 s: kept rows first, the answer kept later", true, 3000, 1500, {"k1"}, true},
        {"nothing kept, answered after 4 s: nothing first, the answer kept later", false, 4000, 2000, {}, true},
        {"a list with records, none on the device, kept: the kept rows after 1.5 s", true, std::nullopt, 1500, {"k1"}, false,
         true},
        {"a list with records, nothing kept: nothing after 2 s", false, std::nullopt, 2000, {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        if (c.kept)
            cacheBody(app, kMembers, arrayOf(rows({"k1"})));
        app.http->on("GET", kMembers,
                     c.answer ? FakeAnswer::json(200, arrayOf(rows({"s1"}))).after(*c.answer)
                              : FakeAnswer::fail(FakeFailure::noAnswer));
        const int revision = app.state->syncRevisionProvider.get();
        auto read = started(c.withRecords ? loadCachedList(*app.state, QStringLiteral("expense"), kMembers)
                                          : loadOfflineListBlocking(*app.state, kMembers));
        app.clock.advance(c.givenAtMs - 1);
        processEvents();
        EXPECT_FALSE(read->has_value()) << "given too early";
        app.clock.advance(1);
        processEvents();
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(idsOf(**read), c.ids);
        if (c.laterBump) {
            app.clock.advance(*c.answer - c.givenAtMs);
            processEvents();
            EXPECT_EQ(idsOf(*cachedBody(app, kMembers)), QStringList({"s1"}));
            EXPECT_EQ(app.state->syncRevisionProvider.get(), revision + 1);
        }
        // Let a request still out end before the app goes.
        app.clock.advance(30'000);
        processEvents();
    }
}

// An answer that comes after its read stopped waiting is told once, and the
// read it starts (a page reading again) takes it at once: the server is not
// asked again, so a slow server does not make the page wait and give up again.
// Only the next read takes it; a read after that, or one a moment later, asks.
TEST(CachedReads, ALateAnswerIsToldOnceAndTakenByTheNextWaitingReadWithoutAskingAgain)
{
    const QString path = QStringLiteral("/api/v1/reports/summary");
    struct Case {
        const char *name;
        qint64 readAgainAfterMs; // after the late answer came
        bool takesIt;
    };
    const Case cases[] = {
        {"read again at once: the late answer, nothing asked", 0, true},
        {"read again within the moment: the late answer", 1500, true},
        {"read again later: the server is asked", 1501, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("GET", path, FakeAnswer::json(200, QJsonObject{{"total", 7}}).after(3000));
        const int late = app.state->lateAnswerRevisionProvider.get();
        const int sync = app.state->syncRevisionProvider.get();
        auto first = started(loadOfflineValueTold(*app.state, path, QueryParams()));
        app.clock.advance(2000);
        processEvents();
        ASSERT_TRUE(first->has_value());
        EXPECT_FALSE((*first)->value.has_value());
        EXPECT_TRUE((*first)->fromDevice);
        EXPECT_EQ(app.state->lateAnswerRevisionProvider.get(), late);

        app.clock.advance(1000);
        processEvents();
        EXPECT_EQ(app.state->lateAnswerRevisionProvider.get(), late + 1);
        EXPECT_EQ(app.state->syncRevisionProvider.get(), sync + 1);

        app.clock.advance(c.readAgainAfterMs);
        auto again = started(loadOfflineValueTold(*app.state, path, QueryParams()));
        processEvents();
        EXPECT_EQ(again->has_value(), c.takesIt) << "given at once";
        EXPECT_EQ(app.http->requestsTo("GET", path).size(), c.takesIt ? 1u : 2u);
        if (c.takesIt) {
            EXPECT_EQ((*again)->value, QJsonValue(QJsonObject{{"total", 7}}));
            EXPECT_FALSE((*again)->fromDevice);
            // Taken once: the read after it asks the server.
            auto third = started(loadOfflineValueTold(*app.state, path, QueryParams()));
            processEvents();
            EXPECT_EQ(app.http->requestsTo("GET", path).size(), 2u);
        }
        app.clock.advance(30'000);
        processEvents();
        // The same answer again changes nothing the device keeps: told once.
        EXPECT_EQ(app.state->lateAnswerRevisionProvider.get(), late + 1);
        EXPECT_EQ(app.state->syncRevisionProvider.get(), sync + 1);
    }
}

// Two reads of a silent server with nothing kept, the second started before
// the first one's late answer came: when the second stops waiting the device
// keeps that answer, so the second's late answer, the same, is no news.
TEST(CachedReads, ALateAnswerThatTheDeviceAlreadyKeptWhenItsReadGaveUpIsNoNews)
{
    const QString path = QStringLiteral("/api/v1/reports/summary");
    const QString list = QStringLiteral("/api/v1/expenses");
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(AppState &)> read;
        QString path;
        QJsonValue answer;
    };
    const std::vector<Case> cases{
        {"a value", [path](AppState &state) -> QCoro::Task<void> { co_await loadOfflineValueTold(state, path, QueryParams()); },
         path, QJsonObject{{"total", 7}}},
        {"a list read from the server", [list](AppState &state) -> QCoro::Task<void> { co_await loadOfflineListBlocking(state, list); },
         list, arrayOf(rows({"s1"}))},
        {"a list with the device's records",
         [list](AppState &state) -> QCoro::Task<void> { co_await loadCachedList(state, QStringLiteral("expense"), list); },
         list, arrayOf(rows({"s1"}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        app.http->on("GET", c.path, FakeAnswer::json(200, c.answer).after(3000));
        const int late = app.state->lateAnswerRevisionProvider.get();
        runDetached(c.read(*app.state));
        app.clock.advance(2500);
        processEvents();
        runDetached(c.read(*app.state)); // gives up at 4.5 s, its answer comes at 5.5 s
        app.clock.advance(500);
        processEvents();
        EXPECT_EQ(app.state->lateAnswerRevisionProvider.get(), late + 1);
        app.clock.advance(30'000);
        processEvents();
        EXPECT_EQ(app.state->lateAnswerRevisionProvider.get(), late + 1);
        EXPECT_EQ(app.http->requestsTo("GET", c.path).size(), 2u);
    }
}

TEST(CachedReads, AnObjectReadOfASilentServerGivesTheKeptObjectAfterASecondAndAHalf)
{
    const QString settings = QStringLiteral("/api/v1/business/settings");
    TestApp app;
    signInAs(app);
    cacheBody(app, settings, QJsonObject{{"currency_code", "TZS"}});
    app.http->on("GET", settings, FakeAnswer::fail(FakeFailure::noAnswer));
    auto read = started(loadOfflineJson(*app.state, settings));
    app.clock.advance(1499);
    processEvents();
    EXPECT_FALSE(read->has_value());
    app.clock.advance(1);
    processEvents();
    ASSERT_TRUE(read->has_value());
    ASSERT_TRUE(read->value().has_value());
    EXPECT_EQ(read->value()->value("currency_code"), QJsonValue("TZS"));
    // The network is up: the server, not the network, is what is missing.
    EXPECT_FALSE(app.state->serverReachableProvider.get());
    EXPECT_TRUE(app.state->connectivityOnlineProvider.get());
    app.clock.advance(30'000);
    processEvents();
}

// A list's answer is kept once, as the bytes that came: the kept copy is
// that text (not written again from the rows), with its saved-at time, and
// the finance store holds no second copy of the same rows; it keeps a list
// of its own only where its rows differ from the answer (an entry deleted on
// the device). Every read gives the rows the device shows.
TEST(CachedReads, AnAnswerIsKeptOnceAsItCame)
{
    const QString kContractsPath = QStringLiteral("/api/v1/accommodation/contracts");
    struct Case {
        const char *name;
        QString path;
        QString deleted; // an entry deleted on the device before the answer
        bool storeList;
        QStringList shown;
    };
    const Case cases[] = {
        {"a finance list", kEntries, {}, false, {"a", "b", "c"}},
        {"a finance list with an entry deleted here", kEntries, "b", true, {"a", "c"}},
        {"another list", kContractsPath, {}, false, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        // A list the store held before, from an earlier answer.
        OfflineFinanceStore::saveList(*app.state, kBusiness, kEntries, rows({"old"}));
        if (!c.deleted.isEmpty())
            OfflineFinanceStore::markDeleted(*app.state, kBusiness, c.deleted);
        const QByteArray body = "[{\"id\": \"a\"},  {\"id\": \"b\"}, {\"id\": \"c\", \"amount\": 5.0}]";
        // Written as no writer of this program would (spaces, a whole
        // number as "5.0"): a copy written anew from the rows differs.
        FakeAnswer answer = FakeAnswer::json(200, QJsonArray());
        answer.body = body;
        app.http->on("GET", c.path, answer);
        const QList<QJsonObject> got = await(fetchOfflineList(*app.state, c.path, kBusiness, QueryParams()));
        EXPECT_EQ(idsOf(got), c.shown);

        const QString key = cacheKeyFor(app, c.path);
        app.prefs->waitForBackgroundWrites();
        // The text kept is the answer's, as the server wrote it (where the
        // device shows other rows, those rows).
        if (!c.storeList) {
            EXPECT_EQ(app.prefs->getString(key).value_or(QString()).toUtf8(), body);
        }
        EXPECT_TRUE(app.prefs->getString(key + "_saved_at").has_value());
        if (c.path == kEntries) {
            EXPECT_EQ(OfflineFinanceStore::holdsList(*app.state, kBusiness, kEntries), c.storeList);
            EXPECT_EQ(idsOf(loadLocalFinanceList(*app.state, kEntries)), c.shown);
        }
        app.http->on("GET", c.path, FakeAnswer::fail(FakeFailure::refused));
        EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, c.path, QueryParams()))), c.shown);
    }
}

// The ledger's read in place keeps a finance answer as it came too, and
// gives the rows the decoded read gives: without an entry deleted on the
// device (the store then keeps a list of its own, and reads take it).
TEST(CachedReads, AFinanceListReadInPlaceIsKeptOnceAsItCame)
{
    struct Case {
        const char *name;
        QString deleted;
        bool storeList;
        QStringList shown;
    };
    const Case cases[] = {
        {"nothing deleted here", {}, false, {"a", "b", "c"}},
        {"an entry deleted here", "b", true, {"a", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        if (!c.deleted.isEmpty())
            OfflineFinanceStore::markDeleted(*app.state, kBusiness, c.deleted);
        const QByteArray body = "[{\"id\": \"a\"},  {\"id\": \"b\"}, {\"id\": \"c\", \"amount\": 5.0}]";
        FakeAnswer answer = FakeAnswer::json(200, QJsonArray());
        answer.body = body;
        app.http->on("GET", kEntries, answer);
        EXPECT_EQ(idsOf(await(loadOfflineFinanceRows(*app.state, kEntries, {})).toList()), c.shown);

        app.prefs->waitForBackgroundWrites();
        if (!c.storeList) {
            EXPECT_EQ(app.prefs->getString(cacheKeyFor(app, kEntries)).value_or(QString()).toUtf8(), body);
        }
        EXPECT_EQ(OfflineFinanceStore::holdsList(*app.state, kBusiness, kEntries), c.storeList);
        // Offline, both reads give what the device shows.
        app.http->on("GET", kEntries, FakeAnswer::fail(FakeFailure::refused));
        EXPECT_EQ(idsOf(await(loadOfflineFinanceRows(*app.state, kEntries, {})).toList()), c.shown);
        EXPECT_EQ(idsOf(await(loadOfflineList(*app.state, kEntries, QueryParams(), true))), c.shown);
        // An entry deleted after the answer was kept stays out of it.
        OfflineFinanceStore::markDeleted(*app.state, kBusiness, "c");
        QStringList left = c.shown;
        left.removeAll("c");
        EXPECT_EQ(idsOf(await(loadOfflineFinanceRows(*app.state, kEntries, {})).toList()), left);
        processEvents();
    }
}

// A list of years of records (an answer of more than 8 MiB, which the device
// once did not keep) is kept as a short one is: after a restart with the
// server gone it opens with every row, on the ledger, the rental contracts
// and the rent payments alike.
TEST(CachedReads, ALongListIsKeptAtAnySizeAndOpensOfflineAfterARestart)
{
    struct Case {
        const char *name;
        QString path;
        bool finance;
    };
    const Case cases[] = {
        {"the finance ledger", kEntries, true},
        {"rental contracts", QStringLiteral("/api/v1/accommodation/contracts"), false},
        {"rent payments", QStringLiteral("/api/v1/accommodation/payments"), false},
    };
    constexpr int kRows = 40000;
    QByteArray body = "[";
    for (int i = 0; i < kRows; ++i) {
        if (i > 0)
            body += ',';
        body += "{\"id\":\"r" + QByteArray::number(i) + "\",\"occupant_name\":\"Tenant number " + QByteArray::number(i)
                + "\",\"note\":\"" + QByteArray(200, 'x') + "\",\"amount\":" + QByteArray::number(1000 + i) + "}";
    }
    body += ']';
    ASSERT_GT(body.size(), 8 * 1024 * 1024);
    const auto read = [](AppState &state, const Case &c) {
        return c.finance ? await(loadOfflineFinanceRows(state, c.path, {}))
                         : await(loadOfflineEntityRows(state, c.path, "kept_record", QueryParams(), {}));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        FakeAnswer answer = FakeAnswer::json(200, QJsonArray());
        answer.body = body;
        app.http->on("GET", c.path, answer);
        EXPECT_EQ(read(*app.state, c).size(), kRows);
        processEvents();

        // A new start on the same files, the server gone.
        startAgainOffline(app, c.path);
        const JsonRows shown = read(*app.state, c);
        ASSERT_EQ(shown.size(), kRows);
        EXPECT_EQ(shown.text(kRows - 1, QLatin1StringView("id")), QStringLiteral("r%1").arg(kRows - 1));
        processEvents();
    }
}

// After a restart the long kept copy of a list (some thousands of records)
// is read from the file, and its rows found, off the UI thread: the read
// gives the thread back before the rows come (on the ledger as on the other
// lists). A copy written while the file is read is newer than what was
// read: that one is shown and stays kept.
TEST(CachedReads, ALongKeptListIsReadFromTheFileWhileTheUiThreadGoesOn)
{
    struct Case {
        const char *name;
        QString path;
        bool finance;
        QByteArray newer;
    };
    constexpr int kRows = 5000;
    QByteArray kept = "[";
    for (int i = 0; i < kRows; ++i)
        kept += (i > 0 ? "," : "") + QByteArray("{\"id\": \"k") + QByteArray::number(i) + "\", \"note\": \"" + QByteArray(200, 'x') + "\"}";
    kept += "]";
    ASSERT_GT(kept.size(), 1024 * 1024);
    const QByteArray newer = R"([{"id": "n1"}])";
    const QString contracts = QStringLiteral("/api/v1/accommodation/contracts");
    const Case cases[] = {
        {"the finance ledger", kEntries, true, {}},
        {"rental contracts", contracts, false, {}},
        {"the finance ledger, written meanwhile", kEntries, true, newer},
        {"rental contracts, written meanwhile", contracts, false, newer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInAs(app);
        const QString key = cacheKeyFor(app, c.path);
        app.prefs->setString(key, QString::fromUtf8(kept));

        startAgainOffline(app, c.path);
        ASSERT_EQ(cacheKeyFor(app, c.path), key);
        QCoro::Task<JsonRows> reading = c.finance ? loadOfflineFinanceRows(*app.state, c.path, {})
                                                  : loadOfflineEntityRows(*app.state, c.path, "kept_record", QueryParams(), {});
        EXPECT_FALSE(reading.isReady()) << "the UI thread waited for the file";
        if (!c.newer.isEmpty())
            app.prefs->setStringInBackground(key, c.newer);
        const JsonRows shown = await(std::move(reading));
        if (c.newer.isEmpty()) {
            ASSERT_EQ(shown.size(), kRows);
            EXPECT_EQ(shown.text(kRows - 1, QLatin1StringView("id")), QStringLiteral("k%1").arg(kRows - 1));
        } else {
            EXPECT_EQ(idsOf(shown.toList()), QStringList({"n1"}));
        }
        EXPECT_EQ(app.prefs->getUtf8(key), c.newer.isEmpty() ? kept : c.newer);
        processEvents();
    }
}

// A write waiting in the queue for another list (a product made offline)
// leaves a list's answer read in place and kept as it came, not decoded and
// written anew: only a row of its own that waits is laid over it (above).
TEST(CachedReads, AWriteOfAnotherListLeavesAnAnswerKeptAsItCame)
{
    const QString path = QStringLiteral("/api/v1/service-bookings");
    const QByteArray body = "[{\"id\": \"s1\"},  {\"id\": \"s2\", \"amount\": 5.0}]";
    TestApp app;
    signInAs(app);
    enqueueOfflineMutation(*app.state, "create", "offline_p9", "product", QJsonObject{{"name", "mine"}});
    FakeAnswer answer = FakeAnswer::json(200, QJsonArray());
    answer.body = body;
    app.http->on("GET", path, answer);
    const JsonRows shown = await(loadOfflineEntityRows(*app.state, path, "service_booking", QueryParams(), {}));
    EXPECT_FALSE(shown.isDecoded(0)) << "read in place";
    EXPECT_EQ(idsOf(shown.toList()), QStringList({"s1", "s2"}));
    app.prefs->waitForBackgroundWrites();
    EXPECT_EQ(app.prefs->getString(cacheKeyFor(app, path)).value_or(QString()).toUtf8(), body);
    processEvents();
}

// A long list hands its first records (in the list's order, with the
// device's waiting record laid over them as over the whole list) before the
// whole list is read: from the answer, from the kept copy, and from the
// kept copy still in the file after a restart. Then every record comes.
TEST(CachedReads, ALongListHandsItsFirstRecordsBeforeTheWholeList)
{
    const QString path = QStringLiteral("/api/v1/accommodation/payments");
    constexpr int kRows = 5000;
    QByteArray body = "[";
    QStringList ids;
    for (int i = 0; i < kRows; ++i) {
        ids << QStringLiteral("r%1").arg(i);
        body += (i > 0 ? "," : "") + QByteArray("{\"id\":\"") + ids.last().toUtf8() + "\",\"note\":\"" + QByteArray(1800, 'x') + "\"}";
    }
    body += ']';
    ASSERT_GT(body.size(), 8 * 1024 * 1024);
    enum class From { answer, keptCopy, fileAfterRestart };
    for (const From from : {From::answer, From::keptCopy, From::fileAfterRestart}) {
        SCOPED_TRACE(int(from));
        TestApp app;
        signInAs(app);
        FakeAnswer answer = FakeAnswer::json(200, QJsonArray());
        answer.body = body;
        app.http->on("GET", path, answer);
        if (from != From::answer) {
            ASSERT_EQ(await(loadOfflineEntityRows(*app.state, path, "kept_record", QueryParams(), {})).size(), kRows);
            processEvents();
            if (from == From::fileAfterRestart)
                startAgainOffline(app, path);
            else
                app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
        }
        const QJsonObject mine{{"id", "offline_k1"}, {"note", "mine"}};
        enqueueOfflineMutation(*app.state, "create", "offline_k1", "kept_record", mine, QStringLiteral("kept_record"), mine);

        QList<QStringList> handed;
        FirstRowsShown first = [&handed](const JsonRows &rows) { handed.append(idsOf(rows.toList())); };
        const JsonRows all = await(loadOfflineEntityRows(*app.state, path, "kept_record", QueryParams(), {}, first));
        ASSERT_EQ(handed.size(), 1);
        const QStringList firstIds = handed.first();
        ASSERT_GT(firstIds.size(), 1);
        EXPECT_LT(firstIds.size(), kRows / 2);
        EXPECT_EQ(firstIds.mid(0, firstIds.size() - 1), ids.mid(0, firstIds.size() - 1));
        EXPECT_EQ(firstIds.last(), "offline_k1");
        EXPECT_EQ(idsOf(all.toList()), ids + QStringList{"offline_k1"});
        processEvents();
    }
}
