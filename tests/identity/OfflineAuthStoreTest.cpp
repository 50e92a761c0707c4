#include "support/TestApp.h"

#include "core/Json.h"
#include "sync/OfflineAuthStore.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const Session kAsha{"token-asha", "b1", "u1"};
const Session kBaraka{"token-baraka", "b2", "u2"};

void remember(TestApp &app, const QString &identifier, const QString &password, const Session &session, QStringList aliases = {},
              std::optional<QString> currency = std::nullopt)
{
    await(OfflineAuthStore::rememberSuccessfulLogin(*app.state, aliases, currency, identifier, password, session));
}

std::optional<OfflineUnlockResult> unlock(TestApp &app, const QString &identifier, const QString &password)
{
    return await(OfflineAuthStore::tryUnlock(*app.state, identifier, password));
}

// A secure store whose writes can be made to fail, as a locked keychain would.
class FlakySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return m_inner.entries().value(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        if (failWrites)
            throw StorageError("keychain locked");
        co_await m_inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await m_inner.remove(key); }
    bool failWrites = false;

private:
    MemorySecureStore m_inner;
};

} // namespace

TEST(OfflineAuthStore, IdentifierFormsAndCandidates)
{
    struct Case {
        QString text;
        QString normalized;
        QStringList candidates;
    };
    const Case cases[] = {
        {" +255 712-345-678 ", "+255712345678", {"+255 712-345-678", "+255712345678", "255712345678"}},
        {"  Asha@Example.COM ", "asha@example.com", {"Asha@Example.COM", "asha@example.com"}},
        {"Asha", "asha", {"Asha", "asha"}},
        {"0712 345", "+0712345", {"0712 345", "+0712345", "0712345"}},
        {"user2@x.org", "user2@x.org", {"user2@x.org"}},
        {"   ", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OfflineAuthStore::normalizeIdentifier(c.text), c.normalized);
        EXPECT_EQ(OfflineAuthStore::identifierCandidates(c.text), c.candidates);
    }
}

TEST(OfflineAuthStore, UnlocksWithAnyFormOfARememberedIdentifier)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha, {"Asha@Example.com"}, QString(" tzs "));

    struct Case {
        QString identifier;
        QString password;
        bool unlocks;
    };
    const Case cases[] = {
        {"255712345678", "secret12", true},
        {"+255712345678", "secret12", true},
        {"+255 712-345-678", "secret12", true},
        {"asha@example.com", "secret12", true},
        {"ASHA@EXAMPLE.COM", "secret12", true},
        {"asha@example.comx", "secret12", false},
        {"255712345679", "secret12", false},
        {"255712345678", "secret13", false},
        {"255712345678", "", false},
        {"", "secret12", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.identifier + " / " + c.password).toStdString());
        const auto result = unlock(app, c.identifier, c.password);
        ASSERT_EQ(result.has_value(), c.unlocks);
        if (result) {
            EXPECT_EQ(result->session, kAsha);
            EXPECT_EQ(result->currencyCode, QString("TZS"));
        }
    }
}

TEST(OfflineAuthStore, KeepsOnlyTheSaltedHashAndTheTokenInTheSecureStore)
{
    TestApp app;
    app.clock.setNow(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).toLocalTime());
    remember(app, "+255 712-345-678", "secret12", kAsha);

    EXPECT_EQ(app.prefs->getString("offline_auth_salt"), QString("1700000000000000"));
    EXPECT_EQ(app.prefs->getString("offline_auth_password_hash"),
              QString("5b9744909482109a4c399d5c532b1ecd9c158604e64e468953b354a9d0c5805f"));
    EXPECT_EQ(app.secure.entries().value("offline_auth_token"), kAsha.token);
    for (const QString &key : app.prefs->keys()) {
        const QString value = app.prefs->getString(key).value_or(QString());
        EXPECT_FALSE(value.contains("secret12")) << key.toStdString();
        EXPECT_FALSE(value.contains(kAsha.token)) << key.toStdString();
    }

    // A second installation, made one second later, hashes the same password differently.
    TestApp other;
    other.clock.setNow(QDateTime::fromSecsSinceEpoch(1'700'000'001, Qt::UTC).toLocalTime());
    remember(other, "+255 712-345-678", "secret12", kAsha);
    EXPECT_NE(other.prefs->getString("offline_auth_password_hash"), app.prefs->getString("offline_auth_password_hash"));

    // The salt is made once: a later sign-in keeps it.
    app.clock.advanceSeconds(3600);
    remember(app, "+255 712-345-678", "secret12", kAsha);
    EXPECT_EQ(app.prefs->getString("offline_auth_salt"), QString("1700000000000000"));
}

TEST(OfflineAuthStore, ClearForgetsEverythingButTheSalt)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha, {}, QString("TZS"));
    OfflineAuthStore::rememberBusinessProfile(*app.state, QJsonObject{{"id", "b1"}});
    const auto salt = app.prefs->getString("offline_auth_salt");
    ASSERT_TRUE(unlock(app, "255712345678", "secret12"));

    await(OfflineAuthStore::clear(*app.state));

    EXPECT_FALSE(unlock(app, "255712345678", "secret12"));
    EXPECT_FALSE(OfflineAuthStore::lastIdentifier(*app.state));
    EXPECT_FALSE(OfflineAuthStore::lastBusinessProfile(*app.state));
    EXPECT_FALSE(app.secure.entries().contains("offline_auth_token"));
    QStringList left = app.prefs->keys().filter("offline_auth_");
    EXPECT_EQ(left, QStringList{"offline_auth_salt"});
    EXPECT_EQ(app.prefs->getString("offline_auth_salt"), salt);
}

TEST(OfflineAuthStore, AliasesAccumulateForTheSameUserAndAreReplacedForAnother)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha);
    remember(app, "asha@example.com", "secret12", kAsha);
    EXPECT_TRUE(unlock(app, "255712345678", "secret12"));
    EXPECT_TRUE(unlock(app, "asha@example.com", "secret12"));
    EXPECT_EQ(OfflineAuthStore::lastIdentifier(*app.state), QString("asha@example.com"));

    remember(app, "baraka@example.com", "other-pass", kBaraka, {"+255 700 111 222"});

    EXPECT_FALSE(unlock(app, "255712345678", "other-pass"));
    EXPECT_FALSE(unlock(app, "asha@example.com", "other-pass"));
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret12"));
    const auto byPhone = unlock(app, "255700111222", "other-pass");
    ASSERT_TRUE(byPhone);
    EXPECT_EQ(byPhone->session, kBaraka);
    EXPECT_EQ(OfflineAuthStore::rememberedPhoneAliases(*app.state), (QStringList{"+255 700 111 222", "+255700111222", "255700111222"}));
}

TEST(OfflineAuthStore, NothingIsRememberedWithoutAPasswordOrAnIdentifier)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha);
    remember(app, "baraka@example.com", "", kBaraka);
    remember(app, "   ", "other-pass", kBaraka);

    const auto result = unlock(app, "255712345678", "secret12");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->session, kAsha);
    EXPECT_FALSE(unlock(app, "baraka@example.com", ""));
}

TEST(OfflineAuthStore, BrokenStoredAliasesStillLetTheIdentifierUnlock)
{
    TestApp app;
    remember(app, "asha@example.com", "secret12", kAsha, {"+255 712 345 678"});
    app.prefs->setString("offline_auth_aliases", "[not json");

    EXPECT_TRUE(unlock(app, "Asha@Example.com", "secret12"));
    EXPECT_FALSE(unlock(app, "255712345678", "secret12"));

    // Aliases stored by another build as numbers are read by their text form.
    app.prefs->setString("offline_auth_aliases", "[255712345678, {\"x\": 1}]");
    EXPECT_TRUE(unlock(app, "+255712345678", "secret12"));
}

TEST(OfflineAuthStore, PhoneAliasesNeedNineDigitsAndNoAtSign)
{
    TestApp app;
    remember(app, "asha@example.com", "secret12", kAsha, {"12345678", "123456789", "123456789@x.org"});
    EXPECT_EQ(OfflineAuthStore::rememberedPhoneAliases(*app.state), (QStringList{"123456789", "+123456789"}));
}

TEST(OfflineAuthStore, ChangedPasswordReplacesTheOldOneAndKeepsTheRest)
{
    TestApp app;
    // Without a remembered sign-in nothing happens.
    await(OfflineAuthStore::updateRememberedPassword(*app.state, std::nullopt, "newpass1", kAsha));
    EXPECT_FALSE(app.prefs->contains("offline_auth_password_hash"));

    remember(app, "+255 712-345-678", "secret12", kAsha, {"asha@example.com"}, QString("KES"));
    const Session renewed{"token-renewed", "b1", "u1"};
    await(OfflineAuthStore::updateRememberedPassword(*app.state, std::nullopt, "newpass1", renewed));

    EXPECT_FALSE(unlock(app, "255712345678", "secret12"));
    const auto result = unlock(app, "asha@example.com", "newpass1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->session, renewed);
    EXPECT_EQ(result->currencyCode, QString("KES"));
    EXPECT_TRUE(unlock(app, "255712345678", "newpass1"));

    // An empty new password changes nothing.
    await(OfflineAuthStore::updateRememberedPassword(*app.state, QString("TZS"), "", renewed));
    EXPECT_TRUE(unlock(app, "255712345678", "newpass1"));
}

TEST(OfflineAuthStore, AFailedRememberNeverUnlocksWithMixedValues)
{
    test::ManualClock clock;
    TestApp base;
    FlakySecureStore secure;
    AppEnvironment env;
    env.clock = &clock;
    env.prefs = base.prefs.get();
    env.secureStore = &secure;
    env.dataDir = base.dir.path();
    env.defaultApiUrl = kTestApiUrl;
    AppState state(env);

    await(OfflineAuthStore::rememberSuccessfulLogin(state, {}, std::nullopt, "asha@example.com", "secret12", kAsha));
    secure.failWrites = true;
    EXPECT_THROW(await(OfflineAuthStore::rememberSuccessfulLogin(state, {}, std::nullopt, "baraka@example.com", "other-pass", kBaraka)),
                 StorageError);

    // Neither the new person with the old token nor the old person may unlock now.
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "baraka@example.com", "other-pass")));
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "baraka@example.com", "secret12")));
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "asha@example.com", "secret12")));

    secure.failWrites = false;
    await(OfflineAuthStore::rememberSuccessfulLogin(state, {}, std::nullopt, "baraka@example.com", "other-pass", kBaraka));
    const auto result = await(OfflineAuthStore::tryUnlock(state, "baraka@example.com", "other-pass"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->session, kBaraka);
}

TEST(OfflineAuthStore, RemembersACompactBusinessProfile)
{
    TestApp app;
    const QJsonObject full{{"id", "b1"},
                           {"name", "Corner Shop"},
                           {"role", "manager"},
                           {"permissions", QJsonArray{"dashboard", "sales"}},
                           {"modules", QJsonArray{"pos"}},
                           {"user_id", "u1"}};
    OfflineAuthStore::rememberBusinessProfile(*app.state, full);
    const QJsonObject expected{{"id", "b1"},
                               {"name", "Corner Shop"},
                               {"business_type", QJsonValue()},
                               {"role", "manager"},
                               {"permissions", QJsonArray{"dashboard", "sales"}},
                               {"user_id", "u1"}};
    EXPECT_EQ(OfflineAuthStore::lastBusinessProfile(*app.state), expected);

    QJsonObject withoutUser = full;
    withoutUser.insert("user_id", QJsonValue());
    OfflineAuthStore::rememberBusinessProfile(*app.state, withoutUser);
    const auto stored = OfflineAuthStore::lastBusinessProfile(*app.state);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains("user_id"));

    for (const QString &text : {QString(), QString("[1,2]"), QString("{broken")}) {
        app.prefs->setString("offline_auth_business_profile", text);
        EXPECT_FALSE(OfflineAuthStore::lastBusinessProfile(*app.state)) << text.toStdString();
    }

    app.prefs->setFailWrites(true);
    EXPECT_NO_THROW(OfflineAuthStore::rememberBusinessProfile(*app.state, full));
}
