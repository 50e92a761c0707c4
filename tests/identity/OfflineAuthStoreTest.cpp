/*
 * Exercises the offline sign-in memory from end to end: a successful login is stored, then later
 * unlock attempts must give back the same session or nothing. What is stored is split between the
 * preferences, under keys starting with offline_auth_, and the secure store, which holds the
 * token. Many tests edit these two directly between calls to imitate a restart, damage or older
 * data. Remembering has to come before unlocking, and each test that needs stored state builds its
 * own app, so nothing carries over from one test to the next.
 */
#include "support/TestApp.h"

#include "core/Json.h"
#include "core/PasswordVault.h"
#include "sync/OfflineAuthStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

using namespace kivo;
using namespace kivo::test;

namespace {

// The fields are token, business id and user id, in that order. The two sessions differ in all
// three, so a result mixing one person's values with the other's can't compare equal to either.
const Session kAsha{"token-asha", "b1", "u1"};
const Session kBaraka{"token-baraka", "b2", "u2"};

// Waits until the coroutine has finished, so the next statement in a test already sees the stored
// values. No accepted identifier is passed on, which leaves the store with only the identifier as
// typed.
void remember(TestApp &app, const QString &identifier, const QString &password, const Session &session, QStringList aliases = {},
              std::optional<QString> currency = std::nullopt)
{
    await(OfflineAuthStore::rememberSuccessfulLogin(*app.state, aliases, currency, identifier, password, session));
}

// An empty optional means the unlock was refused; a session with an empty token is still a
// successful unlock.
std::optional<OfflineUnlockResult> unlock(TestApp &app, const QString &identifier, const QString &password)
{
    return await(OfflineAuthStore::tryUnlock(*app.state, identifier, password));
}

// A secure store whose writes can be made to fail, as a locked keychain would.
class FlakySecureStore final : public SecureStore {
public:
    // Reading is not affected by failWrites, so a token written earlier stays readable while new
    // writes fail.
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return m_inner.entries().value(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Thrown before the inner store is touched, so the previous value stays in place. As this
        // is a coroutine, the exception reaches the caller when the task is awaited.
        if (failWrites)
            throw StorageError("keychain locked");
        co_await m_inner.write(key, value);
    }
    // Removal keeps working while writes fail.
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
        // List equality includes the order, so this also fixes the sequence: as typed first, bare
        // digits last.
        EXPECT_EQ(OfflineAuthStore::identifierCandidates(c.text), c.candidates);
    }
}

TEST(OfflineAuthStore, UnlocksWithAnyFormOfARememberedIdentifier)
{
    TestApp app;
    // The alias has mixed case and the currency has spaces and small letters, so the checks below
    // also show that aliases match without regard to case and that " tzs " comes back as "TZS".
    remember(app, "+255 712-345-678", "secret12", kAsha, {"Asha@Example.com"}, QString(" tzs "));

    struct Case {
        QString identifier;
        QString password;
        bool unlocks;
    };
    // The refused rows are near misses: one character too many, the last digit 9 instead of 8, a
    // password differing in its last character, and an empty value on either side. Matching is
    // therefore on whole identifiers, not on prefixes.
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
        // Must stop the test on a mismatch, though the dereferences below are guarded by the
        // result itself and not by this line.
        ASSERT_EQ(result.has_value(), c.unlocks);
        if (result) {
            EXPECT_EQ(result->session, kAsha);
            EXPECT_EQ(result->currencyCode, QString("TZS"));
        }
    }
}

TEST(OfflineAuthStore, KeepsASlowSaltedVerifierAndTheTokenInTheKeychain)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha);

    const QString verifier = app.prefs->getString("offline_auth_password_hash").value_or(QString());
    // The encoded Argon2 text carries its own salt and cost settings after this prefix, which is
    // why checking a password needs only the verifier and why no separate salt key is expected
    // below.
    EXPECT_TRUE(verifier.startsWith("$argon2id$")) << verifier.toStdString();
    EXPECT_TRUE(checkPasswordVerifier(verifier, "secret12"));
    EXPECT_FALSE(checkPasswordVerifier(verifier, "secret13"));
    EXPECT_EQ(app.secure.entries().value("offline_auth_token"), kAsha.token);
    // With a keychain nothing of the token is kept in the preferences.
    EXPECT_FALSE(app.prefs->contains("offline_auth_token_sealed"));
    EXPECT_FALSE(app.prefs->contains("offline_auth_salt"));
    // Goes through every key rather than the known ones, so a plain password or token stored under
    // a new name would be noticed too.
    for (const QString &key : app.prefs->keys()) {
        const QString value = app.prefs->getString(key).value_or(QString());
        EXPECT_FALSE(value.contains("secret12")) << key.toStdString();
        EXPECT_FALSE(value.contains(kAsha.token)) << key.toStdString();
    }

    // The salt is random: the same password on the same clock gives another verifier.
    TestApp other;
    remember(other, "+255 712-345-678", "secret12", kAsha);
    EXPECT_NE(other.prefs->getString("offline_auth_password_hash"), verifier);
}

TEST(OfflineAuthStore, WithoutAKeychainServiceTheTokenCopyIsSealedWithThePassword)
{
    TestApp app;
    app.secure.setReportsNoKeychainService(true);
    remember(app, "asha@example.com", "secret12", kAsha, {}, QString("TZS"));

    const QString sealed = app.prefs->getString("offline_auth_token_sealed").value_or(QString());
    // Has to stop the test when empty: the tampering further down indexes the text from its end.
    ASSERT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains(kAsha.token));

    // A restart: the keychain stand-in kept nothing, the preferences file stays.
    app.secure.forgetAll();
    app.restart();
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret13"));
    // The secure store was emptied above, so the token in this session can only come from opening
    // the sealed copy with the password.
    const auto result = unlock(app, "ASHA@example.com", "secret12");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->session, kAsha);
    EXPECT_EQ(result->currencyCode, QString("TZS"));

    // The copy opens only for the user and business it was sealed for.
    app.prefs->setString("offline_auth_user_id", "u9");
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret12"));
    // Puts the right user back, so that the next refusal can be caused by the altered text alone.
    app.prefs->setString("offline_auth_user_id", kAsha.userId);
    QString tampered = sealed;
    // Changes one character near the end and keeps the length: an A becomes B and anything else
    // becomes A, so the text differs whatever was there.
    tampered[tampered.size() - 2] = tampered.at(tampered.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    app.prefs->setString("offline_auth_token_sealed", tampered);
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret12"));

    // Once a keychain works again, the next sign-in keeps the token there and drops the sealed copy.
    app.secure.setReportsNoKeychainService(false);
    remember(app, "asha@example.com", "secret12", kAsha);
    EXPECT_FALSE(app.prefs->contains("offline_auth_token_sealed"));
    EXPECT_EQ(app.secure.entries().value("offline_auth_token"), kAsha.token);
}

TEST(OfflineAuthStore, AnOldFormVerifierUnlocksOnceAndIsThenReplaced)
{
    TestApp app;
    // What an earlier version of the program left: one salted SHA-256 round.
    const QString salt = "1700000000000000";
    // The old form keeps its salt under a key of its own and the digest is made from salt and
    // password. No aliases or currency are stored, so unlocking has to manage without them.
    app.prefs->setString("offline_auth_salt", salt);
    app.prefs->setString("offline_auth_identifier", "asha@example.com");
    app.prefs->setString("offline_auth_password_hash", OfflineAuthStore::hashPassword(salt, "secret12"));
    app.prefs->setString("offline_auth_business_id", kAsha.businessId);
    app.prefs->setString("offline_auth_user_id", kAsha.userId);
    await(app.secure.write("offline_auth_token", kAsha.token));
    // Without this the test could pass on a value that was never seen as the old form, and the
    // replacement would go unproved.
    ASSERT_TRUE(isLegacyPasswordDigest(app.prefs->getString("offline_auth_password_hash").value_or(QString())));

    EXPECT_FALSE(unlock(app, "asha@example.com", "secret13"));
    // A wrong password must leave the old digest alone. The new verifier can be made only from the
    // plain password, which is known to be right only after the old digest has matched.
    EXPECT_TRUE(isLegacyPasswordDigest(app.prefs->getString("offline_auth_password_hash").value_or(QString())));

    const auto first = unlock(app, "asha@example.com", "secret12");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->session, kAsha);
    // Read straight after the unlock, with no new sign-in between: the unlock itself writes the
    // new verifier.
    const QString replaced = app.prefs->getString("offline_auth_password_hash").value_or(QString());
    EXPECT_TRUE(replaced.startsWith("$argon2id$")) << replaced.toStdString();
    EXPECT_TRUE(checkPasswordVerifier(replaced, "secret12"));

    // From now on the new form decides.
    EXPECT_TRUE(unlock(app, "asha@example.com", "secret12"));
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret13"));
}

TEST(OfflineAuthStore, SaysWhyOfflineSignInCannotWork)
{
    TestApp app;
    // Takes no password. An answer of wrongPassword therefore means that the identifier is known
    // and only the password can be at fault, not that one was tried.
    const auto why = [&app](const QString &identifier) {
        return await(OfflineAuthStore::unlockRefusal(*app.state, identifier));
    };
    EXPECT_EQ(why("asha@example.com"), OfflineUnlockRefusal::neverSignedIn);

    remember(app, "asha@example.com", "secret12", kAsha, {"+255 712 345 678"});
    EXPECT_EQ(why("baraka@example.com"), OfflineUnlockRefusal::otherAccount);
    // Matches through the alias: "+255 712 345 678" has the bare digits 255712345678 as one of its
    // forms.
    EXPECT_EQ(why("255712345678"), OfflineUnlockRefusal::wrongPassword);

    // Without any copy of the token (after a sign-out, or a keychain that
    // kept nothing) the password still opens the user's data, with no token.
    app.secure.forgetAll();
    EXPECT_EQ(why("asha@example.com"), OfflineUnlockRefusal::wrongPassword);
    const auto tokenless = unlock(app, "asha@example.com", "secret12");
    ASSERT_TRUE(tokenless);
    // The parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(tokenless->session, (Session{"", kAsha.businessId, kAsha.userId}));

    await(OfflineAuthStore::clear(*app.state));
    EXPECT_EQ(why("asha@example.com"), OfflineUnlockRefusal::neverSignedIn);
}

TEST(OfflineAuthStore, OffersTheIdentifierTheServerAccepted)
{
    TestApp app;
    EXPECT_FALSE(OfflineAuthStore::lastSignInIdentifier(*app.state));
    // Typed as a local number, accepted in international form.
    await(OfflineAuthStore::rememberSuccessfulLogin(*app.state, {"+255712000002"}, std::nullopt, "0712000002", "secret12",
                                                    kAsha, "+255712000002"));
    EXPECT_EQ(OfflineAuthStore::lastIdentifier(*app.state), QString("+0712000002"));
    EXPECT_EQ(OfflineAuthStore::lastSignInIdentifier(*app.state), QString("+255712000002"));
    // Matching still uses the normalised forms.
    EXPECT_TRUE(unlock(app, "0712000002", "secret12"));

    // A change of password keeps it.
    await(OfflineAuthStore::updateRememberedPassword(*app.state, std::nullopt, "newpass1", kAsha));
    EXPECT_EQ(OfflineAuthStore::lastSignInIdentifier(*app.state), QString("+255712000002"));

    // Without an accepted form the identifier as typed is offered.
    remember(app, " Asha@Example.com ", "secret12", kAsha);
    // The spaces around it are gone but the capitals stay, unlike the normalised form. The
    // accepted number from the earlier sign-in must not linger here, although the user is the
    // same.
    EXPECT_EQ(OfflineAuthStore::lastSignInIdentifier(*app.state), QString("Asha@Example.com"));

    // A memory from before this was kept offers the normalised identifier.
    app.prefs->remove("offline_auth_signin_identifier");
    EXPECT_EQ(OfflineAuthStore::lastSignInIdentifier(*app.state), QString("asha@example.com"));
}

TEST(OfflineAuthStore, ForgettingTheServerTokenKeepsTheOfflineUnlock)
{
    // The token lives in the secure store in the first round and in the sealed preference in the
    // second. Both places are checked in both rounds, so forgetting must cover either one.
    for (const bool keychain : {true, false}) {
        SCOPED_TRACE(keychain ? "keychain" : "no keychain service");
        TestApp app;
        app.secure.setReportsNoKeychainService(!keychain);
        remember(app, "asha@example.com", "secret12", kAsha, {}, QString("TZS"));
        ASSERT_EQ(unlock(app, "asha@example.com", "secret12")->session, kAsha);

        await(OfflineAuthStore::forgetServerToken(*app.state));

        EXPECT_FALSE(app.secure.entries().contains("offline_auth_token"));
        EXPECT_FALSE(app.prefs->contains("offline_auth_token_sealed"));
        const auto unlocked = unlock(app, "asha@example.com", "secret12");
        ASSERT_TRUE(unlocked);
        EXPECT_EQ(unlocked->session, (Session{"", kAsha.businessId, kAsha.userId}));
        EXPECT_EQ(unlocked->currencyCode, std::optional<QString>("TZS"));
        // With no token left to open, the password verifier still has to decide; an empty token
        // must not turn into an unlock for any password.
        EXPECT_FALSE(unlock(app, "asha@example.com", "secret13"));
    }
}

TEST(OfflineAuthStore, ClearForgetsEverythingButTheOldSalt)
{
    TestApp app;
    // Set before the sign-in and not needed by the new verifier, so the only question is whether
    // clearing leaves it in place.
    app.prefs->setString("offline_auth_salt", "1700000000000000");
    app.secure.setReportsNoKeychainService(true);
    remember(app, "+255 712-345-678", "secret12", kAsha, {}, QString("TZS"));
    OfflineAuthStore::rememberBusinessProfile(*app.state, QJsonObject{{"id", "b1"}});
    // These two checks prove that there was something to forget; otherwise the absences below
    // would hold even if clear did nothing.
    ASSERT_TRUE(unlock(app, "255712345678", "secret12"));
    ASSERT_TRUE(app.prefs->contains("offline_auth_token_sealed"));

    await(OfflineAuthStore::clear(*app.state));

    EXPECT_FALSE(unlock(app, "255712345678", "secret12"));
    EXPECT_FALSE(OfflineAuthStore::lastIdentifier(*app.state));
    EXPECT_FALSE(OfflineAuthStore::lastSignInIdentifier(*app.state));
    EXPECT_FALSE(OfflineAuthStore::lastBusinessProfile(*app.state));
    EXPECT_FALSE(app.secure.entries().contains("offline_auth_token"));
    // Collects whatever keys remain with this text in their name. A key added to the store later
    // but forgotten in clear shows up here without being named in the test.
    QStringList left = app.prefs->keys().filter("offline_auth_");
    EXPECT_EQ(left, QStringList{"offline_auth_salt"});
}

// Removing a row in SQLite doesn't by itself wipe its bytes: they can stay in free space of the
// database file or in older pages of the write-ahead log. The test therefore reads the raw files
// instead of asking the preferences.
TEST(OfflineAuthStore, ForgettingTheSealedCopyLeavesNoBytesOfItInTheFiles)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(AppState &)> forget;
        // Forgotten while the background worker writes a batch (its removals then wait behind it).
        bool duringBatch = false;
    };
    const Case cases[] = {
        {"sign-out", [](AppState &state) { return OfflineAuthStore::forgetServerToken(state); }},
        {"forget this device", [](AppState &state) { return OfflineAuthStore::clear(state); }},
        {"sign-out while an answer is kept", [](AppState &state) { return OfflineAuthStore::forgetServerToken(state); }, true},
        {"forget this device while an answer is kept", [](AppState &state) { return OfflineAuthStore::clear(state); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.secure.setReportsNoKeychainService(true);
        // The second sign-in replaces the first one's copy.
        QStringList sealed;
        // Both sessions belong to the same user and business and differ only in the token. The
        // first copy is overwritten rather than removed, and its bytes must be gone as well.
        for (const Session &session : {kAsha, Session{"token-asha-2", kAsha.businessId, kAsha.userId}}) {
            remember(app, "asha@example.com", "secret12", session);
            sealed << app.prefs->getString("offline_auth_token_sealed").value_or(QString());
            ASSERT_FALSE(sealed.last().isEmpty());
        }

        // Another connection holds the file for a moment, so that the worker
        // is still inside its batch when the copy is forgotten.
        std::thread holder;
        if (c.duringBatch) {
            std::promise<void> held;
            std::future<void> holding = held.get_future();
            const QByteArray file = QDir(app.dir.path()).filePath("preferences.sqlite").toUtf8();
            // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first change, so
            // writes from other connections are held up until the COMMIT about 300 ms later.
            holder = std::thread([file, &held] {
                sqlite3 *db = nullptr;
                sqlite3_open(file.constData(), &db);
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                held.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            });
            // The background write must not be queued before the lock is held, or the worker could
            // finish its batch before the copy is forgotten.
            holding.wait();
            app.prefs->setStringInBackground(Preferences::kDeferredKeyPrefix + "products", "[1]");
            // Polls every 2 ms for up to 500 rounds, so at least a second in all, and stops as
            // soon as the worker reports that it is writing.
            for (int i = 0; i < 500 && !app.prefs->writingInBackground(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Doesn't end the test on failure: leaving the function with the thread still joinable
            // would terminate the whole program.
            EXPECT_TRUE(app.prefs->writingInBackground());
        }
        await(c.forget(*app.state));
        // Only the rounds with a batch started a thread; joining one that was never started would
        // throw.
        if (holder.joinable())
            holder.join();

        // The store is still open: its write-ahead log is looked at too.
        const QStringList files = QDir(app.dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Makes sure the log is among the files searched; without it the loop would pass while
        // looking at less than intended.
        ASSERT_TRUE(files.contains("preferences.sqlite-wal")) << files.join(", ").toStdString();
        for (const QString &name : files) {
            QFile file(QDir(app.dir.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString &copy : std::as_const(sealed)) {
                // The sealed text itself, and its ciphertext alone.
                EXPECT_FALSE(bytes.contains(copy.toUtf8())) << name.toStdString();
                // Takes the part after the last dollar sign. It catches a leftover whose beginning
                // was overwritten, which the search for the full text would miss.
                EXPECT_FALSE(bytes.contains(copy.section(QLatin1Char('$'), -1).toUtf8())) << name.toStdString();
            }
        }
    }
}

TEST(OfflineAuthStore, AliasesAccumulateForTheSameUserAndAreReplacedForAnother)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha);
    // Same user id, new identifier: the phone number from the first sign-in stays usable as an
    // alias, while lastIdentifier moves on to the latest one.
    remember(app, "asha@example.com", "secret12", kAsha);
    EXPECT_TRUE(unlock(app, "255712345678", "secret12"));
    EXPECT_TRUE(unlock(app, "asha@example.com", "secret12"));
    EXPECT_EQ(OfflineAuthStore::lastIdentifier(*app.state), QString("asha@example.com"));

    // Another user id drops the collected aliases. Otherwise Asha's phone number or address would
    // open Baraka's data with his password, which the next two checks rule out.
    remember(app, "baraka@example.com", "other-pass", kBaraka, {"+255 700 111 222"});

    EXPECT_FALSE(unlock(app, "255712345678", "other-pass"));
    EXPECT_FALSE(unlock(app, "asha@example.com", "other-pass"));
    EXPECT_FALSE(unlock(app, "asha@example.com", "secret12"));
    const auto byPhone = unlock(app, "255700111222", "other-pass");
    ASSERT_TRUE(byPhone);
    EXPECT_EQ(byPhone->session, kBaraka);
    // One alias is stored in its three forms: as given, normalised and bare digits. The e-mail
    // identifier is not listed as a phone.
    EXPECT_EQ(OfflineAuthStore::rememberedPhoneAliases(*app.state), (QStringList{"+255 700 111 222", "+255700111222", "255700111222"}));
}

TEST(OfflineAuthStore, NothingIsRememberedWithoutAPasswordOrAnIdentifier)
{
    TestApp app;
    remember(app, "+255 712-345-678", "secret12", kAsha);
    // Both calls are ignored without an error, one for its empty password and one for its blank
    // identifier. Asha's memory has to survive them untouched, not be cleared or half replaced.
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
    // Unreadable aliases count as none. The main identifier has its own key, so it still unlocks,
    // while the phone number known only as an alias is refused.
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
    // Eight digits are too few, nine are enough, and nine with an at sign count as an e-mail
    // address. The accepted one is listed in two forms, not three, because as typed it already
    // equals its bare digits.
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
    // Only the token differs from kAsha, as the update is meant for the same user in the same
    // business.
    const Session renewed{"token-renewed", "b1", "u1"};
    // No currency is given, so the remembered KES has to remain, as do the phone number and the
    // e-mail alias checked below.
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
    // The environment holds plain pointers to the clock, the preferences and the secure store.
    // They are declared before the state so that they are destroyed after it.
    test::ManualClock clock;
    TestApp base;
    FlakySecureStore secure;
    AppEnvironment env;
    env.clock = &clock;
    env.prefs = base.prefs.get();
    env.secureStore = &secure;
    env.dataDir = base.dir.path();
    env.defaultApiUrl = kTestApiUrl;
    // Built by hand, because the app's own state uses its own secure store and this test needs the
    // one that can fail. The preferences are still those of the base app.
    AppState state(env);

    await(OfflineAuthStore::rememberSuccessfulLogin(state, {}, std::nullopt, "asha@example.com", "secret12", kAsha));
    secure.failWrites = true;
    // The failure must reach the caller instead of being swallowed, in contrast to a business
    // profile that can't be written.
    EXPECT_THROW(await(OfflineAuthStore::rememberSuccessfulLogin(state, {}, std::nullopt, "baraka@example.com", "other-pass", kBaraka)),
                 StorageError);

    // Neither the new person with the old token nor the old person may unlock now.
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "baraka@example.com", "other-pass")));
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "baraka@example.com", "secret12")));
    EXPECT_FALSE(await(OfflineAuthStore::tryUnlock(state, "asha@example.com", "secret12")));

    // The blocked state isn't permanent: the next complete sign-in makes unlocking work again.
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
    // The modules list is dropped, and a missing business_type is kept as an explicit null, so a
    // reader finds that key either way.
    const QJsonObject expected{{"id", "b1"},
                               {"name", "Corner Shop"},
                               {"business_type", QJsonValue()},
                               {"role", "manager"},
                               {"permissions", QJsonArray{"dashboard", "sales"}},
                               {"user_id", "u1"}};
    EXPECT_EQ(OfflineAuthStore::lastBusinessProfile(*app.state), expected);

    QJsonObject withoutUser = full;
    // A null user id is left out altogether, unlike business_type, which stays as null.
    withoutUser.insert("user_id", QJsonValue());
    OfflineAuthStore::rememberBusinessProfile(*app.state, withoutUser);
    QJsonObject withoutUserId = expected;
    withoutUserId.remove("user_id");
    EXPECT_EQ(OfflineAuthStore::lastBusinessProfile(*app.state), withoutUserId);

    // Only a JSON object counts as a profile: empty text, an array and broken text all read as
    // none. The last text stays stored and is the value the final check expects.
    for (const QString &text : {QString(), QString("[1,2]"), QString("{broken")}) {
        app.prefs->setString("offline_auth_business_profile", text);
        EXPECT_FALSE(OfflineAuthStore::lastBusinessProfile(*app.state)) << text.toStdString();
    }

    // A store that refuses writes keeps what it had.
    app.prefs->setFailWrites(true);
    // Failing to keep the profile is not passed on to the caller.
    EXPECT_NO_THROW(OfflineAuthStore::rememberBusinessProfile(*app.state, full));
    EXPECT_EQ(app.prefs->getString("offline_auth_business_profile"), "{broken");
}

TEST(OfflineAuthStore, UnlockOpensTheBusinessTheUserHadOpenLast)
{
    struct Case {
        const char *name;
        QJsonObject remembered; // the profile kept last; empty: none
        QString business;
        std::optional<QString> currency;
    };
    // A kept profile decides the business only when its user_id equals the remembered user, here
    // u1. The currency follows the business chosen: b7 gives its own KES, while falling back to b1
    // gives the TZS from the sign-in.
    const std::vector<Case> cases{
        {"no profile kept: the sign-in's business", {}, "b1", QString("TZS")},
        {"the user's last business", QJsonObject{{"id", "b7"}, {"name", "Baa"}, {"user_id", "u1"}}, "b7", QString("KES")},
        {"another user's profile counts for nothing", QJsonObject{{"id", "b7"}, {"user_id", "u2"}}, "b1", QString("TZS")},
        {"a profile naming no user counts for nothing", QJsonObject{{"id", "b7"}}, "b1", QString("TZS")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        remember(app, "asha@example.com", "secret12", kAsha, {}, QString("TZS"));
        // Stored in every round, also where b7 must be passed over, so a currency taken from the
        // wrong business would show up as KES.
        app.state->prefs().setString(CurrencyController::businessKey("b7"), "KES");
        if (!c.remembered.isEmpty())
            OfflineAuthStore::rememberBusinessProfile(*app.state, c.remembered);
        const auto result = unlock(app, "asha@example.com", "secret12");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->session.businessId, c.business);
        EXPECT_EQ(result->session.userId, "u1");
        // The token is the one from the sign-in even when the session opens b7, so only the
        // business id and the currency change.
        EXPECT_EQ(result->session.token, "token-asha");
        EXPECT_EQ(result->currencyCode, c.currency);
    }
}
