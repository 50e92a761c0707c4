/*
 * Checks the session, currency and sync times kept by the app state, and what each leaves on disk.
 * A session is stored in two places, the token in the secure store and the two ids in the
 * preferences, and restore() joins them again. The currency follows the session's business without
 * a call of its own. The sync tests move the test clock by hand, so their time limits are exact
 * and need no waiting.
 */
#include "support/TestApp.h"

#include "core/Json.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(SessionController, RestoresOnlyWhenAllThreePartsAreStored)
{
    struct Case {
        bool token, business, user;
        bool restored;
    };
    // The first row has all three parts, and each other row lacks exactly one, so each part is
    // shown to be needed.
    const Case cases[] = {{true, true, true, true}, {true, true, false, false}, {false, true, true, false}, {true, false, true, false}};
    for (const auto &c : cases) {
        // A new app for each row, so that no part stored by an earlier row is left behind.
        TestApp app;
        if (c.token)
            await(app.secure.write("token", "t1"));
        if (c.business)
            app.prefs->setString("business_id", "b1");
        if (c.user)
            app.prefs->setString("user_id", "u1");
        await(app.state->sessionProvider.restore());
        const auto &s = app.state->sessionProvider.state();
        EXPECT_EQ(s.has_value(), c.restored);
        if (c.restored) {
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(*s, (Session{"t1", "b1", "u1"}));
        }
    }
}

TEST(SessionController, EmptyStoredPartStillRestores)
{
    TestApp app;
    await(app.secure.write("token", "t1"));
    // An empty text is a stored value: restore() asks whether the part is there, not whether it
    // has content.
    app.prefs->setString("business_id", "");
    app.prefs->setString("user_id", "u1");
    await(app.state->sessionProvider.restore());
    ASSERT_TRUE(app.state->sessionProvider.state());
    EXPECT_EQ(app.state->sessionProvider.state()->businessId, "");
}

TEST(SessionController, SwitchBusinessKeepsTokenAndUserAndSkipsSameBusiness)
{
    TestApp app;
    auto &session = app.state->sessionProvider;
    await(session.set(Session{"t1", "b1", "u1"}));
    int changes = 0;
    // Connected after set(), so only the switches below are counted.
    QObject::connect(&session, &SessionController::changed, [&] { ++changes; });

    await(session.switchBusiness("b2"));
    EXPECT_EQ(*session.state(), (Session{"t1", "b2", "u1"}));
    EXPECT_EQ(app.prefs->getString("business_id"), QString("b2"));
    EXPECT_EQ(changes, 1);

    app.prefs->setFailWrites(true); // any write now would throw
    // Switching to the current business must return before it writes or signals, so the count
    // stays at 1.
    EXPECT_NO_THROW(await(session.switchBusiness("b2")));
    EXPECT_EQ(changes, 1);
}

TEST(SessionController, ClearRemovesStoredForm)
{
    TestApp app;
    await(app.state->sessionProvider.set(Session{"t1", "b1", "u1"}));
    await(app.state->sessionProvider.clear());
    EXPECT_FALSE(app.state->sessionProvider.state());
    EXPECT_FALSE(app.secure.entries().contains("token"));
    EXPECT_FALSE(app.prefs->contains("business_id"));
    EXPECT_FALSE(app.prefs->contains("user_id"));
}

TEST(SessionController, TokenNeverReachesPreferencesFile)
{
    TestApp app;
    const QString token = "secret-token-7f3a9c";
    await(app.state->sessionProvider.set(Session{token, "b1", "u1"}));
    const QString path = app.prefs->filePath();
    app.prefs.reset(); // flush and close
    QByteArray all;
    // SQLite can keep recent writes in the -wal file beside the database, so the main file alone
    // would not prove the token absent. A side file that does not exist fails to open and is
    // skipped.
    for (const QString &suffix : {QString(), QString("-wal"), QString("-shm")}) {
        QFile f(path + suffix);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    // Finding the user id shows that the bytes read really hold the stored session; with nothing
    // read, the token check below would pass for no reason.
    EXPECT_TRUE(all.contains("u1"));
    EXPECT_FALSE(all.contains(token.toUtf8()));
    // The store was closed above, so it is opened again on the same file before restart() uses it.
    app.prefs = std::make_unique<Preferences>(path);
    app.restart();
}

TEST(CurrencyController, FollowsTheBusinessOfTheSession)
{
    TestApp app;
    // Each business has its own key: b2 holds a proper code, b4 one in small letters, and b1 none.
    app.prefs->setString("currency_business_b2", "KES");
    app.prefs->setString("currency_business_b4", "kes");
    auto &session = app.state->sessionProvider;
    auto &currency = app.state->currencyProvider;
    await(session.set(Session{"t", "b1", "u"}));
    EXPECT_EQ(currency.code(), ""); // never a guessed currency
    await(session.switchBusiness("b2"));
    EXPECT_EQ(currency.code(), "KES");
    await(session.switchBusiness("b4")); // lower case is not a code: unchanged
    EXPECT_EQ(currency.code(), "KES");
}

TEST(CurrencyController, SetForBusinessNormalisesAndRejects)
{
    TestApp app;
    auto &currency = app.state->currencyProvider;
    // The code is trimmed and put in capitals, then stored twice: as the last code used and as the
    // code of business b3.
    currency.setForBusiness(" ugx ", "b3");
    EXPECT_EQ(currency.code(), "UGX");
    EXPECT_EQ(app.prefs->getString("currency"), QString("UGX"));
    EXPECT_EQ(app.prefs->getString("currency_business_b3"), QString("UGX"));
    // A digit, a code too short, one too long and an empty one: each is ignored and the last good
    // code stays.
    for (const QString bad : {"UG1", "UG", "UGXX", ""}) {
        currency.setForBusiness(bad, "b3");
        EXPECT_EQ(currency.code(), "UGX") << bad.toStdString();
    }
    // Without a business only the general key changes, so b3 keeps UGX.
    currency.setForBusiness("tzs");
    EXPECT_EQ(app.prefs->getString("currency"), QString("TZS"));
    EXPECT_EQ(app.prefs->getString("currency_business_b3"), QString("UGX"));
}

TEST(CurrencyController, RestoresLastCodeAtStart)
{
    TestApp app;
    app.prefs->setString("currency", "TZS");
    app.restart();
    EXPECT_EQ(app.state->currencyProvider.code(), "TZS");
}

TEST(AppState, NotifyLocalDataChangedThrottlesUnforcedCalls)
{
    TestApp app;
    auto &rev = app.state->syncRevisionProvider;
    struct Step {
        qint64 atMs;
        bool force;
        int expected;
    };
    // The forced call at 11,000 counts at once and starts the wait anew. The call at 40,999 comes
    // 29,999 ms after it and is dropped, while the one at 41,500 comes 30,500 ms after it and
    // counts.
    const Step steps[] = {{0, false, 1}, {10'000, false, 1}, {11'000, true, 2}, {40'999, false, 2}, {41'500, false, 3}};
    qint64 elapsed = 0;
    for (const auto &s : steps) {
        // Steps hold times from the start, but the clock moves by differences.
        app.clock.advance(s.atMs - elapsed);
        elapsed = s.atMs;
        app.state->notifyLocalDataChanged(s.force);
        EXPECT_EQ(rev.get(), s.expected) << "at " << s.atMs;
    }
}

TEST(AppState, MarkSyncedNowWritesAtMostEveryFifteenSeconds)
{
    TestApp app;
    app.state->markSyncedNow();
    const auto first = app.prefs->getString("kivo_last_synced_at");
    ASSERT_TRUE(first);
    EXPECT_EQ(parseIsoDateTime(*first), app.clock.now());
    app.clock.advance(5'000);
    app.state->markSyncedNow();
    // The time in memory moves with each call; only the write to the preferences is held back.
    EXPECT_EQ(app.state->lastSyncedAtProvider.get(), app.clock.now());
    EXPECT_EQ(app.prefs->getString("kivo_last_synced_at"), first);
    app.clock.advance(10'000);
    app.state->markSyncedNow();
    // 5 and 10 seconds make exactly 15 since the first write, which is already enough for the next
    // one.
    EXPECT_NE(app.prefs->getString("kivo_last_synced_at"), first);
}

TEST(AppState, MarkSyncedNowIgnoresAFailingWrite)
{
    TestApp app;
    app.prefs->setFailWrites(true);
    EXPECT_NO_THROW(app.state->markSyncedNow());
    // The time in memory is still set, although storing it failed.
    EXPECT_TRUE(app.state->lastSyncedAtProvider.get());
}
