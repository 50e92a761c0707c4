/*
 * These tests pin down the offline answer cache: how a key is made from user, business and
 * address, which mode and freshness a path gets, and when a kept answer is due for a refresh. The
 * later tests run against a TestApp, whose preferences hold the entries and whose clock the test
 * moves by hand. An entry is two preference strings, the JSON text under the key and its time
 * under the key plus "_saved_at". A write is told user, business and base address, while a read
 * takes them from the app's state, so an entry is found only when both give the same key.
 */
#include "net/NetTestSupport.h"

#include "core/Json.h"
#include "core/Preferences.h"
#include "net/OfflineApiCache.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// The expected keys are written out in full because entries outlive a run: a change in the
// encoding, even dropping the "=" padding, would leave answers already stored under keys that are
// no longer looked up.
TEST(OfflineApiCache, KeyIsUrlSafeBase64OfUserBusinessAndAddress)
{
    struct Case {
        std::optional<QString> user;
        std::optional<QString> business;
        QString url;
        QString key;
    };
    const Case cases[] = {
        {QString("u1"), QString("b1"), "https://api.example.com/api/v1/products?limit=500",
         "offline_api_cache_dTF8YjF8aHR0cHM6Ly9hcGkuZXhhbXBsZS5jb20vYXBpL3YxL3Byb2R1Y3RzP2xpbWl0PTUwMA=="},
        // Signed out: "anon" and "public".
        {std::nullopt, std::nullopt, "https://api.example.com/health", "offline_api_cache_YW5vbnxwdWJsaWN8aHR0cHM6Ly9hcGkuZXhhbXBsZS5jb20vaGVhbHRo"},
        // The URL-safe alphabet: "-" and "_" instead of "+" and "/".
        {QString("~~~"), QString("b"), "x", "offline_api_cache_fn5-fGJ8eA=="},
        {QString("u"), QString("b"), "a?>", "offline_api_cache_dXxifGE_Pg=="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offlineApiCacheKey(c.user, c.business, c.url), c.key) << c.url.toStdString();
}

// The paths are chosen where rules overlap, so the order of the rules matters. The microfinance
// dashboard is networkFirst although other paths below /finance/ are offlineFirst, so its rule has
// to be tried before the wider one. /members and /finance show the edge of a rule: /members/5 and
// the bare /finance both fall through to the default of 30,000 ms.
TEST(OfflineApiCache, CacheModeFirstMatchingRuleWins)
{
    struct Case {
        QString path;
        KivoCacheMode mode;
        qint64 freshnessMs;
    };
    const Case cases[] = {
        {"/api/v1/members", KivoCacheMode::networkFirst, 0},
        {"/api/v1/members/5", KivoCacheMode::staleWhileRevalidate, 30'000},
        {"/api/v1/businesses", KivoCacheMode::networkFirst, 0},
        {"/api/v1/business/profile", KivoCacheMode::networkFirst, 0},
        {"/api/v1/business/settings", KivoCacheMode::networkFirst, 0},
        {"/api/v1/password-reset/requests", KivoCacheMode::networkFirst, 0},
        {"/api/v1/reports/dashboard", KivoCacheMode::networkFirst, 0},
        {"/api/v1/reports/my-sales", KivoCacheMode::networkFirst, 0},
        {"/api/v1/finance/microfinance/dashboard", KivoCacheMode::networkFirst, 0},
        {"/api/v1/finance/microfinance/reports", KivoCacheMode::offlineFirst, 300'000},
        {"/api/v1/finance/accounts", KivoCacheMode::offlineFirst, 300'000},
        {"/api/v1/finance", KivoCacheMode::staleWhileRevalidate, 30'000},
        {"/api/v1/products", KivoCacheMode::staleWhileRevalidate, 30'000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cacheModeForPath(c.path), c.mode) << c.path.toStdString();
        EXPECT_EQ(cacheFreshnessForPath(c.path), c.freshnessMs) << c.path.toStdString();
    }
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(KivoCacheMode::networkFirst), 0);
    EXPECT_EQ(static_cast<int>(KivoCacheMode::staleWhileRevalidate), 1);
    EXPECT_EQ(static_cast<int>(KivoCacheMode::offlineFirst), 2);
}

// An answer is fresh while its age is below the limit for its path, and due once the age equals
// it: 29,999 ms is fresh, 30,000 ms is not. An absent or negative age, as after the clock was set
// back, also asks for a refresh. A networkFirst path has a limit of 0, so even an answer of age 0
// is due.
TEST(OfflineApiCache, NeedsRefreshByAgeAndMode)
{
    struct Case {
        QString path;
        std::optional<qint64> ageMs;
        bool refresh;
    };
    const Case cases[] = {
        {"/api/v1/products", 29'999, false},
        {"/api/v1/products", 30'000, true},
        {"/api/v1/products", 0, false},
        {"/api/v1/products", -1, true},
        {"/api/v1/products", std::nullopt, true},
        {"/api/v1/finance/accounts", 299'999, false},
        {"/api/v1/finance/accounts", 300'000, true},
        {"/api/v1/businesses", 0, true},
    };
    // The -999 appears only in the failure message, where it marks an absent age.
    for (const auto &c : cases)
        EXPECT_EQ(cacheNeedsRefresh(c.path, c.ageMs), c.refresh) << c.path.toStdString() << " " << c.ageMs.value_or(-999);
}

TEST(OfflineApiCache, WriteReadAndAgeForTheCurrentSession)
{
    TestApp app;
    const Session session{"tok", "b1", "u1"};
    await(app.state->sessionProvider.set(session));
    const QString base = app.state->apiBaseUrlProvider.url();
    const QueryParams query{{"status", "open"}, {"branch", "2"}};
    const QJsonArray rows{QJsonObject{{"id", "t1"}}};

    // Before the first write both the answer and its age are absent, which a caller can tell apart
    // from an empty list or an age of 0.
    EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/tabs", query), std::nullopt);
    EXPECT_EQ(offlineApiCacheAge(*app.state, "/api/v1/tabs", query), std::nullopt);

    // User, business and base address must match the session set above, since the reads below
    // build their key from that session.
    writeOfflineApiCache(*app.state, base, QString("b1"), rows, "/api/v1/tabs", QString("u1"), query);
    EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/tabs", query), std::optional<QJsonValue>(rows));
    // The key is built here by hand, with the parameters in the order of the query, to show that
    // the whole address including its query goes into it.
    const QString key = offlineApiCacheKey(QString("u1"), QString("b1"), base + "/api/v1/tabs?status=open&branch=2");
    EXPECT_EQ(app.prefs->getString(key + "_saved_at"), std::optional<QString>(toIsoUtc(app.clock.now())));

    // The test clock stands still between steps, so the age is exact: 29,999 ms is one short of
    // the limit for this path, and the next step of 1 ms reaches it.
    app.clock.advance(29'999);
    EXPECT_EQ(offlineApiCacheAge(*app.state, "/api/v1/tabs", query), std::optional<qint64>(29'999));
    EXPECT_FALSE(cacheNeedsRefresh("/api/v1/tabs", offlineApiCacheAge(*app.state, "/api/v1/tabs", query)));
    app.clock.advance(1);
    EXPECT_TRUE(cacheNeedsRefresh("/api/v1/tabs", offlineApiCacheAge(*app.state, "/api/v1/tabs", query)));

    // The order of the parameters is part of the address.
    const QueryParams swapped{{"branch", "2"}, {"status", "open"}};
    EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/tabs", swapped), std::nullopt);
    // Another user of the business does not see it.
    const Session other{"tok", "b1", "u2"};
    await(app.state->sessionProvider.set(other));
    EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/tabs", query), std::nullopt);
}

TEST(OfflineApiCache, UnreadableEntriesReadAsAbsent)
{
    TestApp app;
    const QString base = app.state->apiBaseUrlProvider.url();
    // Nobody signs in here, so the key is built with neither user nor business, just as the reads
    // below do it.
    const QString key = offlineApiCacheKey(std::nullopt, std::nullopt, base + "/api/v1/products");
    struct Case {
        QString stored;
        std::optional<QJsonValue> read;
    };
    // Text that does not parse gives no answer rather than an error. A bare string or number is a
    // valid answer, so a reader must not insist on an array or object.
    const Case cases[] = {
        {"", std::nullopt},
        {"{not json", std::nullopt},
        {"\"text\"", QJsonValue("text")},
        {"12.5", QJsonValue(12.5)},
        {"[1,2]", QJsonValue(QJsonArray{1, 2})},
    };
    for (const auto &c : cases) {
        app.prefs->setString(key, c.stored);
        EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/products"), c.read) << c.stored.toStdString();
    }
    // A saved-at companion that is not a time gives no age; one in the future a negative age.
    app.prefs->setString(key + "_saved_at", "yesterday");
    EXPECT_EQ(offlineApiCacheAge(*app.state, "/api/v1/products"), std::nullopt);
    // The stored time lies 5 s ahead of the test clock, which gives 0 - 5000 = -5000 ms. The age
    // is passed on as it is, and cacheNeedsRefresh then treats it as due.
    app.prefs->setString(key + "_saved_at", toIsoUtc(app.clock.now().addSecs(5)));
    EXPECT_EQ(offlineApiCacheAge(*app.state, "/api/v1/products"), std::optional<qint64>(-5000));
}

// A large kept answer read again is the same answer; one written anew
// (other rows, the same rows, a background write, a text that is not
// JSON, a removal) is read as it is now, never as it was.
TEST(OfflineApiCache, ALargeKeptAnswerIsReadAsItIsNow)
{
    TestApp app;
    const QString base = app.state->apiBaseUrlProvider.url();
    const QString key = offlineApiCacheKey(std::nullopt, std::nullopt, base + "/api/v1/products");
    // 4000 rows of at least 24 characters each, such as {"id":0,"name":"Soap 0"}, come to 96,000
    // characters or more, well over the 65,536 asked for below.
    const auto rows = [](const QString &name) {
        QJsonArray list;
        for (int i = 0; i < 4000; ++i)
            list.append(QJsonObject{{"id", i}, {"name", QString("%1 %2").arg(name).arg(i)}});
        return list;
    };
    const auto read = [&] { return readOfflineApiCache(*app.state, "/api/v1/products"); };
    writeOfflineApiCache(*app.state, base, std::nullopt, rows("Soap"), "/api/v1/products", std::nullopt);
    // Stops the test if the stored text is too short, since the checks below would then say
    // nothing about a large answer.
    ASSERT_GE(app.prefs->getString(key).value_or("").size(), 64 * 1024);
    EXPECT_EQ(read(), std::optional<QJsonValue>(rows("Soap")));
    EXPECT_EQ(read(), std::optional<QJsonValue>(rows("Soap")));

    struct Case {
        const char *name;
        std::function<void()> write;
        std::optional<QJsonValue> now;
    };
    // The cases run in order on one entry, each starting from what the one before left. "The same
    // rows again" means something only straight after "other rows", and "rows once more" shows
    // that a good text is read again after a broken one.
    const Case cases[] = {
        {"other rows", [&] { writeOfflineApiCache(*app.state, base, std::nullopt, rows("Salt"), "/api/v1/products", std::nullopt); },
         rows("Salt")},
        {"the same rows again", [&] { writeOfflineApiCache(*app.state, base, std::nullopt, rows("Salt"), "/api/v1/products", std::nullopt); },
         rows("Salt")},
        {"a background write", [&] { app.prefs->setStringInBackground(key, QJsonDocument(rows("Rice")).toJson(QJsonDocument::Compact)); },
         rows("Rice")},
        {"not JSON", [&] { app.prefs->setString(key, QString("[").repeated(70000)); }, std::nullopt},
        {"rows once more", [&] { app.prefs->setString(key, QString::fromUtf8(QJsonDocument(rows("Oil")).toJson())); }, rows("Oil")},
        {"removed", [&] { app.prefs->remove(key); }, std::nullopt},
    };
    for (const Case &c : cases) {
        c.write();
        EXPECT_EQ(read(), c.now) << c.name;
        // The second read would show up a reader that answers correctly once but then keeps a
        // wrong value.
        EXPECT_EQ(read(), c.now) << c.name << " (read again)";
    }
}

TEST(OfflineApiCache, FailingWriteKeepsThePreviousEntry)
{
    TestApp app;
    const QString base = app.state->apiBaseUrlProvider.url();
    writeOfflineApiCache(*app.state, base, std::nullopt, QJsonArray{1}, "/api/v1/units", std::nullopt);
    app.prefs->setFailWrites(true);
    // The failed write must not throw, or the test would end here. The entry must still hold [1],
    // neither [2] nor nothing.
    writeOfflineApiCache(*app.state, base, std::nullopt, QJsonArray{2}, "/api/v1/units", std::nullopt);
    app.prefs->setFailWrites(false);
    EXPECT_EQ(readOfflineApiCache(*app.state, "/api/v1/units"), std::optional<QJsonValue>(QJsonArray{1}));
}
