/*
 * Checks where the profile of the current business comes from: the server, its cached answer, the
 * cached list of businesses, the remembered copy, or a minimal staff profile as the last resort.
 * The safe load may answer from a remembered copy without a request, while the fresh load asks the
 * server first and can fail. Tests usually sign in, script the fake server, seed the stores and
 * then await a load. Signing in comes before seeding the cache, because entries are filed under
 * the session's business and user. Several tests also check what is remembered afterwards, since a
 * later load may rely on it.
 */
#include "core/MemberAccess.h"
#include "support/TestApp.h"

#include "core/Json.h"
#include "net/ApiError.h"
#include "net/OfflineApiCache.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/OfflineAuthStore.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The first path both scripts the fake server and counts requests, and the second is also the key
// of the cached business list, so they must equal the paths the loader uses.
const QString kProfile = QStringLiteral("/api/v1/business/profile");
const QString kBusinesses = QStringLiteral("/api/v1/businesses");

// The capital in the role matters: profiles built from this row are expected to say "manager",
// which shows that the role is lower-cased.
const QJsonObject kCornerShopRow{{"id", "b1"}, {"name", "Corner Shop"}, {"business_type", "pharmacy"}, {"role", "Manager"}};

// Waits until the session is set, so that the code after it can read the business and user. The
// token is the same for whoever signs in; sessions differ by their ids alone.
void signIn(TestApp &app, const QString &businessId = "b1", const QString &userId = "u1")
{
    const Session session{"tok-1", businessId, userId};
    await(app.state->sessionProvider.set(session));
}

// Needs a session, which is dereferenced without a check, so call signIn first. The body is filed
// under the server address, business and user of that moment, and a load under another session
// would not be given it.
void cacheBusinesses(TestApp &app, const QJsonValue &body)
{
    const auto &session = app.state->sessionProvider.state();
    writeOfflineApiCache(*app.state, app.state->apiBaseUrlProvider.url(), session->businessId, body, kBusinesses, session->userId);
}

// Refused connections stand for a server that cannot be reached. That is not the same as an error
// answer: the fresh load turns to kept copies here, but throws when the server answers 500.
void serverDown(TestApp &app)
{
    app.http->on("GET", kProfile, FakeAnswer::fail(FakeFailure::refused));
    app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::refused));
}

// Empty as long as no profile has been remembered.
std::optional<QJsonObject> remembered(TestApp &app) { return OfflineAuthStore::lastBusinessProfile(*app.state); }

} // namespace

TEST(BusinessProfileLoader, OfflineSafeLoadUsesTheCachedBusinessRowOrTheFallback)
{
    const QJsonObject managerProfile{{"id", "b1"},
                                     {"name", "Corner Shop"},
                                     {"business_type", "pharmacy"},
                                     {"role", "manager"},
                                     {"permissions", QJsonArray{"dashboard"}}};
    // The last resort carries the session's business id and the staff role, and has no name. Its
    // modest rights are the same "dashboard" a manager's row gets.
    const QJsonObject fallback{{"business_type", "retail_shop"}, {"role", "staff"}, {"permissions", QJsonArray{"dashboard"}}, {"id", "b1"}};
    struct Case {
        const char *name;
        std::optional<QJsonValue> cachedList;
        QJsonObject expected;
    };
    // The list is accepted bare or under "businesses", but not under another name such as "items".
    // The row is found by its id and not by position: "b0" comes first and is passed over, as is
    // the stray "x".
    const Case cases[] = {
        {"list inside an object", QJsonValue(QJsonObject{{"businesses", QJsonArray{QJsonObject{{"id", "b0"}}, kCornerShopRow}}}),
         managerProfile},
        {"bare list with a stray element", QJsonValue(QJsonArray{"x", kCornerShopRow}), managerProfile},
        {"nothing cached", std::nullopt, fallback},
        {"list without the business", QJsonValue(QJsonArray{QJsonObject{{"id", "b2"}, {"role", "owner"}}}), fallback},
        {"list of another shape", QJsonValue(QJsonObject{{"items", QJsonArray{kCornerShopRow}}}), fallback},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each row keeps one row's cache and remembered profile from
        // answering the next.
        TestApp app;
        signIn(app);
        serverDown(app);
        if (c.cachedList)
            cacheBusinesses(app, *c.cachedList);

        EXPECT_EQ(await(loadBusinessProfileSafe(*app.state)), c.expected);
        // The fall-back is never remembered, nor told to the pages: what only
        // an owner or a manager may do stays hidden until a profile is known.
        EXPECT_FALSE(remembered(app));
        // The rows that find the manager are not remembered either, yet their access is known.
        // What the pages are told is thus separate from what is stored.
        const MemberAccess access = memberAccess(*app.state);
        EXPECT_EQ(access.known, c.expected == managerProfile);
        EXPECT_EQ(access.managesRecords(), c.expected == managerProfile);
    }
}

TEST(BusinessProfileLoader, SafeLoadTakesTheRememberedProfileOnlyForTheSameBusinessAndUser)
{
    // "sales" is listed twice, and the loaded profile is expected to hold it once.
    const QJsonObject serverProfile{{"id", "b1"}, {"name", "From server"}, {"business_type", "bar"}, {"role", "cashier"},
                                    {"permissions", QJsonArray{"sales", "sales"}}};
    struct Case {
        const char *name;
        QJsonObject remembered;
        bool usedWithoutRequest;
    };
    // Has no user_id, so as it stands it belongs to nobody. Its role "Owner" with an empty
    // permission list must come out as "owner" with "*".
    const QJsonObject base{{"id", "b1"}, {"name", "Remembered"}, {"business_type", "hotel"}, {"role", "Owner"}, {"permissions", QJsonArray()}};
    // Changes a copy, so the rows do not affect one another.
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject o = base;
        o.insert(key, value);
        return o;
    };
    const Case cases[] = {
        {"same business and user", with("user_id", "u1"), true},
        {"same user written with blanks", with("user_id", " u1 "), true},
        {"another user of the same business", with("user_id", "u2"), false},
        {"no user recorded", base, false},
        {"user recorded as null", with("user_id", QJsonValue()), false},
        {"another business", [&] {
             QJsonObject o = with("user_id", "u1");
             o.insert("id", "b2");
             return o;
         }(),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signIn(app);
        // Goes into the preferences as raw text, which lets a row hold a user that is null, absent
        // or padded with blanks.
        app.prefs->setString("offline_auth_business_profile", jsonToText(c.remembered));
        app.http->on("GET", kProfile, FakeAnswer::json(200, serverProfile));

        const QJsonObject profile = await(loadBusinessProfileSafe(*app.state));

        // The request count shows which way was taken: a matching copy answers without the server,
        // any other leads to one request.
        EXPECT_EQ(app.http->requestsTo("GET", kProfile).size(), c.usedWithoutRequest ? 0u : 1u);
        if (c.usedWithoutRequest) {
            EXPECT_EQ(profile.value("name"), QJsonValue("Remembered"));
            EXPECT_EQ(profile.value("role"), QJsonValue("owner"));
            EXPECT_EQ(profile.value("permissions"), QJsonValue(QJsonArray{"*"}));
        } else {
            EXPECT_EQ(profile.value("name"), QJsonValue("From server"));
            EXPECT_EQ(profile.value("permissions"), QJsonValue(QJsonArray{"sales"}));
            EXPECT_EQ(profile.value("user_id"), QJsonValue("u1"));
            // The copy that did not match has been replaced by the server's profile, now marked
            // with the current user, so the next safe load may use it.
            ASSERT_TRUE(remembered(app));
            EXPECT_EQ(remembered(app)->value("user_id"), QJsonValue("u1"));
            EXPECT_EQ(remembered(app)->value("name"), QJsonValue("From server"));
        }
    }
}

TEST(BusinessProfileLoader, SafeLoadSkipsACachedProfileOfAnotherBusiness)
{
    TestApp app;
    signIn(app);
    cacheBusinesses(app, QJsonArray{kCornerShopRow});
    // The answer succeeds but is for "b9" while the session is on "b1". Taking it would give the
    // user the owner role of another business, so the cached row of "b1" must win.
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b9"}, {"name", "Elsewhere"}, {"role", "owner"}}));

    const QJsonObject profile = await(loadBusinessProfileSafe(*app.state));
    EXPECT_EQ(profile.value("name"), QJsonValue("Corner Shop"));
    EXPECT_EQ(profile.value("role"), QJsonValue("manager"));
}

TEST(BusinessProfileLoader, FreshLoadStampsIdAndUserAndRemembersTheProfile)
{
    struct Case {
        const char *name;
        QJsonObject answer;
        QString expectedId;
    };
    // The id is settled in this order: business_id if the answer has one, as trimmed text,
    // otherwise the session's business. So " b1 " wins over the id 77, and the number 5 becomes
    // "5".
    const Case cases[] = {
        {"answer without business_id", QJsonObject{{"name", "Shop"}, {"business_type", "retail_shop"}}, "b1"},
        {"answer with business_id", QJsonObject{{"business_id", " b1 "}, {"id", 77}, {"name", "Shop"}}, "b1"},
        {"answer with a numeric business_id", QJsonObject{{"business_id", 5}, {"name", "Shop"}}, "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signIn(app);
        app.http->on("GET", kProfile, FakeAnswer::json(200, c.answer));

        const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
        EXPECT_EQ(profile.value("id"), QJsonValue(c.expectedId));
        EXPECT_EQ(profile.value("user_id"), QJsonValue("u1"));
        // An answer without a role is loaded as an owner's with full permissions, which is why the
        // access checked below must not be derived from the loaded profile.
        EXPECT_EQ(profile.value("role"), QJsonValue("owner"));
        EXPECT_EQ(profile.value("permissions"), QJsonValue(QJsonArray{"*"}));
        EXPECT_EQ(profile.value("name"), QJsonValue("Shop"));
        ASSERT_TRUE(remembered(app));
        EXPECT_EQ(remembered(app)->value("id"), QJsonValue(c.expectedId));
        EXPECT_EQ(remembered(app)->value("user_id"), QJsonValue("u1"));
        // The pages are told the profile of the session's business, with the
        // role as the answer gave it: none, so nothing an owner alone may do.
        const MemberAccess access = memberAccess(*app.state);
        // The answer for "5" is loaded and remembered, but it is not the session's business "b1",
        // so access stays unknown.
        EXPECT_EQ(access.known, c.expectedId == "b1");
        EXPECT_FALSE(access.isOwner());

        const TransportRequest sent = app.http->requestsTo("GET", kProfile).front();
        EXPECT_EQ(sent.sendTimeoutMs, 12000);
        EXPECT_EQ(sent.receiveTimeoutMs, 12000);
    }
}

TEST(BusinessProfileLoader, FreshLoadFallsBackToKeptCopiesWhenTheServerCannotBeReached)
{
    // A profile fetched earlier is served from the cache when the server goes away.
    {
        TestApp app;
        signIn(app);
        app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"name", "Cached"}, {"role", "waiter"}}));
        await(loadBusinessProfileFresh(*app.state));
        // Overwrites what the first load remembered. The "b1" found at the end can then only have
        // been put there by the second load.
        OfflineAuthStore::rememberBusinessProfile(*app.state, QJsonObject{{"id", "other"}});
        serverDown(app);

        const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
        EXPECT_EQ(profile.value("name"), QJsonValue("Cached"));
        EXPECT_EQ(profile.value("role"), QJsonValue("waiter"));
        EXPECT_EQ(remembered(app)->value("id"), QJsonValue("b1"));
    }
    // Without a cached profile the business row is used, and remembered for this user.
    {
        TestApp app;
        signIn(app);
        serverDown(app);
        cacheBusinesses(app, QJsonObject{{"businesses", QJsonArray{kCornerShopRow}}});

        const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
        EXPECT_EQ(profile.value("role"), QJsonValue("manager"));
        EXPECT_EQ(profile.value("permissions"), QJsonValue(QJsonArray{"dashboard"}));
        // The business row names no user; the id comes from the session. Without it the safe load
        // would not accept this remembered copy.
        EXPECT_EQ(profile.value("user_id"), QJsonValue("u1"));
        ASSERT_TRUE(remembered(app));
        EXPECT_EQ(remembered(app)->value("business_type"), QJsonValue("pharmacy"));
    }
    // Nothing kept: the fall-back, not remembered; an earlier remembered profile stays.
    {
        TestApp app;
        signIn(app);
        serverDown(app);
        OfflineAuthStore::rememberBusinessProfile(*app.state, QJsonObject{{"id", "b1"}, {"name", "Earlier"}, {"user_id", "u1"}});

        // The remembered profile fits both business and user, yet the fresh load does not answer
        // from it as the safe load would. The staff profile is returned and "Earlier" merely stays
        // in the store.
        const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
        EXPECT_EQ(profile.value("role"), QJsonValue("staff"));
        EXPECT_EQ(profile.value("business_type"), QJsonValue("retail_shop"));
        EXPECT_EQ(remembered(app)->value("name"), QJsonValue("Earlier"));
    }
}

TEST(BusinessProfileLoader, FreshLoadFailsWhenTheServerRefusesBothReads)
{
    TestApp app;
    signIn(app);
    app.http->on("GET", kProfile, FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}));
    // A usable row is in the cache, so the exception below shows that an error answer is not
    // covered up with kept data.
    cacheBusinesses(app, QJsonArray{kCornerShopRow});

    EXPECT_THROW(await(loadBusinessProfileFresh(*app.state)), ApiError);
    // One load makes two reads, the plain one and the one that may use a kept copy, and here both
    // get the 500.
    EXPECT_EQ(app.http->requestsTo("GET", kProfile).size(), 2u);

    // An answer of the wrong shape is not a failure of the kept-copy read.
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonArray{"not", "a", "profile"}));
    // The same cached row that was passed over above is used now: a list with status 200 holds no
    // profile, so the load goes on to the cached businesses.
    const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
    EXPECT_EQ(profile.value("name"), QJsonValue("Corner Shop"));
}

TEST(BusinessProfileLoader, InterimProfileFromABusinessRow)
{
    struct Case {
        const char *name;
        QJsonObject row;
        QJsonObject expected;
    };
    // A missing or null role means the owner, with "*". Another role is trimmed and lower-cased
    // and gets "dashboard" alone. A missing type becomes "retail_shop", and fields a profile does
    // not need, such as "plan", are dropped.
    const Case cases[] = {
        {"owner without a role", QJsonObject{{"id", "b1"}, {"name", "Shop"}, {"business_type", "bar"}},
         QJsonObject{{"id", "b1"}, {"name", "Shop"}, {"business_type", "bar"}, {"role", "owner"}, {"permissions", QJsonArray{"*"}}}},
        {"staff without a type", QJsonObject{{"id", "b2"}, {"name", "Stall"}, {"role", " Cashier "}, {"plan", "free"}},
         QJsonObject{{"id", "b2"}, {"name", "Stall"}, {"business_type", "retail_shop"}, {"role", "cashier"}, {"permissions", QJsonArray{"dashboard"}}}},
        {"null role counts as absent", QJsonObject{{"id", "b3"}, {"name", "Inn"}, {"business_type", "hotel"}, {"role", QJsonValue()}},
         QJsonObject{{"id", "b3"}, {"name", "Inn"}, {"business_type", "hotel"}, {"role", "owner"}, {"permissions", QJsonArray{"*"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interimProfileFromBusiness(c.row), c.expected);
    }
    // A role that is present but not text is an error. Treating it as absent, like null, would
    // make its holder an owner.
    EXPECT_THROW(interimProfileFromBusiness(QJsonObject{{"id", "b1"}, {"role", 3}}), std::invalid_argument);
}

TEST(BusinessProfileLoader, WithoutASessionTheServerProfileIsTaken)
{
    TestApp app;
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b5"}, {"name", "Any"}, {"role", "owner"}}));

    const QJsonObject profile = await(loadBusinessProfileFresh(*app.state));
    EXPECT_EQ(profile.value("id"), QJsonValue("b5"));
    // With no session there is no business to compare the answer with and no user to mark it with.
    EXPECT_FALSE(profile.contains("user_id"));
}

TEST(BusinessProfileLoader, AProfileIsRememberedForTheUserWhoAskedForIt)
{
    TestApp app;
    signIn(app, "b1", "u1");
    // The answer is held back until the test clock has moved on by 1000 ms, which leaves room for
    // a second sign-in while the load is waiting.
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"name", "Shop"}, {"role", "owner"}}).after(1000));

    // Not awaited yet. The load has to note its user now, because by the time the answer arrives
    // the session belongs to "u2".
    auto loading = loadBusinessProfileFresh(*app.state);
    // Another member of the same business signs in before the answer arrives.
    signIn(app, "b1", "u2");
    app.clock.advance(1000);
    const QJsonObject profile = await(std::move(loading));

    EXPECT_EQ(profile.value("user_id"), QJsonValue("u1"));
    ASSERT_TRUE(remembered(app));
    EXPECT_EQ(remembered(app)->value("user_id"), QJsonValue("u1"));

    // So the second member's safe load does not take the first member's role.
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"name", "Shop"}, {"role", "cashier"}}));
    // The remembered copy has the right business but belongs to "u1", so the server is asked and
    // answers "cashier". Comparing the business alone would have returned "owner".
    EXPECT_EQ(await(loadBusinessProfileSafe(*app.state)).value("role"), QJsonValue("cashier"));
}
