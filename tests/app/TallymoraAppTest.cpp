/*
 * Drives the whole application root from start to close: the release gate, the restore of the
 * stored session, the switch between sign-in and shell, language changes, and writes that outlive
 * their page or hold the window open. Most tests script a FakeReleaseChecker and the stores first,
 * build a TallymoraApp, then let the event loop run and read the page that the gates ended on.
 * Time comes from the test's clock, so a slow keychain or server answers only when a test advances
 * it. SlowSecureStore and PaintLog work as a pair to show whether painting came before the first
 * keychain read.
 */
#include "app/AppUpdateGate.h"
#include "app/AuthGate.h"
#include "app/FakeReleaseChecker.h"
#include "app/TallymoraApp.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "core/TextLookup.h"
#include "features/shell/AppShell.h"
#include "features/signin/LoginScreen.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"
#include "core/Async.h"
#include "database/AppDatabase.h"
#include "sync/WriteRoad.h"
#include "ui/SnackBar.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Work queued by one round can queue more, so three rounds let short chains finish. Deferred
// deletions are sent by hand, because processEvents() called outside a running event loop does not
// deliver them and replaced pages would linger.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A minimum of 1 lies below the running build of 10, so the gate passes.
QJsonObject allowedRelease() { return QJsonObject{{"minimum_build", 1}, {"message", "ok"}}; }

// A keychain that answers every read 2 s (on the test's clock) after it was
// asked, and notes how many paints of the watched window came before.
class SlowSecureStore final : public SecureStore {
public:
    // Keeps a reference only, so the clock has to outlive the store.
    explicit SlowSecureStore(Clock &clock) : m_clock(clock) {}

    // Counts the call before it suspends, so a test can see that the keychain was asked while the
    // answer is still out. The single-shot timer lives in the coroutine frame and fires only when
    // the test's clock has moved 2000 ms; then the value is read from inner. Writes and removals
    // pass through without a delay.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        // Only the first read copies the paint count; later reads keep that value.
        paintsBeforeFirstRead = reads == 1 ? paints : paintsBeforeFirstRead;
        std::unique_ptr<ClockTimer> timer(m_clock.createTimer());
        timer->setSingleShot(true);
        timer->start(2000);
        co_await qCoro(timer.get(), &ClockTimer::timeout);
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await inner.remove(key); }

    // Public, so that a test can put a token in place directly.
    MemorySecureStore inner;
    int reads = 0;
    // Set from outside by PaintLog; the store itself only reads it.
    int paints = 0;
    // Stays at -1 until the first read, which tells "not asked yet" apart from "asked before any
    // paint", where it would be 0.
    int paintsBeforeFirstRead = -1;

private:
    Clock &m_clock;
};

// Counts the paints of one window's widgets and notes whether the sign-in
// page was among them.
class PaintLog : public QObject {
public:
    // A filter on the application object sees the events of every widget, including pages created
    // later, which a filter on the window alone would miss. The store is written to on each paint,
    // so it must outlive this log.
    explicit PaintLog(QWidget *window, SlowSecureStore &store) : m_window(window), m_store(store)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Takes the filter off before the references to the window and the store go stale.
    ~PaintLog() override { QCoreApplication::instance()->removeEventFilter(this); }

    int paints = 0;
    bool signInPainted = false;

protected:
    // Returns false on every path, so the events are only watched and the widgets still paint as
    // usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != m_window)
            return false;
        ++paints;
        // Passed on at once, so that a read started right after this paint already sees the new
        // count.
        m_store.paints = paints;
        // The paint may belong to a label or button inside the page, so the search climbs from the
        // painted widget through its parents. Once set, the flag stays set.
        for (QWidget *w = widget; w; w = w->parentWidget())
            signInPainted = signInPainted || qobject_cast<LoginScreen *>(w) != nullptr;
        return false;
    }

private:
    QWidget *m_window;
    SlowSecureStore &m_store;
};

// Lets the event loop run until the condition holds (at most 200 rounds).
bool settleUntil(const std::function<bool()> &done)
{
    // The limit keeps a condition that is never met from hanging the run; the caller then gets
    // false and fails its own check.
    for (int i = 0; i < 200 && !done(); ++i)
        QCoreApplication::processEvents();
    return done();
}

// Before the release gate passes there is no AuthGate, and this also answers loading. A test that
// must tell the two apart checks the update gate's page as well.
AuthGate::Page authPage(TallymoraApp &root)
{
    AuthGate *auth = root.updateGate()->authGate();
    return auth ? auth->page() : AuthGate::Page::loading;
}

class Root : public ::testing::Test {
protected:
    // A root on another state whose release check lets the user in at once.
    std::unique_ptr<TallymoraApp> startAllowed(TestApp &on)
    {
        // Each root gets a checker of its own, answered before the root exists, so the fixture's
        // shared checker and its call count stay untouched.
        auto check = std::make_shared<FakeReleaseChecker>();
        check->answer(allowedRelease());
        AppServices services;
        services.releaseChecker = check;
        services.platform = &opener;
        return std::make_unique<TallymoraApp>(*on.state, services);
    }

    // Uses the fixture's checker, which the test scripts with answer() or hold(). The error
    // callback captures the fixture, so the root must not outlive the test body.
    std::unique_ptr<TallymoraApp> start()
    {
        AppServices services;
        services.releaseChecker = checker;
        services.platform = &opener;
        services.uncaughtError = [this](std::exception_ptr) { ++uncaughtErrors; };
        return std::make_unique<TallymoraApp>(*app.state, services);
    }

    void storeSession(const QString &token, const std::optional<QString> &businessId, const std::optional<QString> &userId)
    {
        await(app.secure.write(QStringLiteral("token"), token));
        if (businessId)
            app.prefs->setString(QStringLiteral("business_id"), *businessId);
        if (userId)
            app.prefs->setString(QStringLiteral("user_id"), *userId);
    }

    TestApp app;
    std::shared_ptr<FakeReleaseChecker> checker = std::make_shared<FakeReleaseChecker>();
    RecordingPlatformServices opener;
    int uncaughtErrors = 0;
};

} // namespace

TEST(LastSyncedAt, OnlyAStoredTimeIsRestored)
{
    TestApp app;
    struct Case {
        const char *name;
        std::optional<QString> stored;
        std::optional<QDateTime> restored;
    };
    // 23:30 at +02:00 is 21:30 UTC, so the last two cases must give the same instant. 30 February
    // has the right shape but is no real date, and must be refused rather than moved into March.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"blank", QStringLiteral("   "), std::nullopt},
        {"not a time", QStringLiteral("yesterday"), std::nullopt},
        {"impossible date", QStringLiteral("2024-02-30T10:00:00.000Z"), std::nullopt},
        {"UTC time", QStringLiteral("2024-03-05T21:30:00.000Z"),
         QDateTime(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC)},
        {"time with an offset", QStringLiteral("2024-03-05T23:30:00+02:00"),
         QDateTime(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC)},
    };
    // One TestApp serves all cases, so the missing case has to remove the key, or the value of the
    // case before would be read.
    for (const Case &c : cases) {
        if (c.stored)
            app.prefs->setString(QStringLiteral("kivo_last_synced_at"), *c.stored);
        else
            app.prefs->remove(QStringLiteral("kivo_last_synced_at"));
        const std::optional<QDateTime> restored = loadPersistedLastSyncedAt(*app.prefs);
        ASSERT_EQ(restored.has_value(), c.restored.has_value()) << c.name;
        if (restored) {
            EXPECT_EQ(*restored, *c.restored) << c.name;
            // Comparing two QDateTime values compares the instants, so the UTC expectation above
            // would match in any zone. That the result is given in local time needs this check of
            // its own.
            EXPECT_EQ(restored->timeSpec(), Qt::LocalTime) << c.name;
        }
    }
}

TEST_F(Root, TheStoredSessionDecidesBetweenSignInAndTheShell)
{
    struct Case {
        const char *name;
        std::optional<QString> businessId;
        std::optional<QString> userId;
        bool withToken;
        AuthGate::Page page;
    };
    // Each of the three parts is left out once while the other two are present, so a restore that
    // skipped one of them would open the shell in that case.
    const std::vector<Case> cases = {
        {"complete session", QStringLiteral("b1"), QStringLiteral("u1"), true, AuthGate::Page::shell},
        {"missing user id", QStringLiteral("b1"), std::nullopt, true, AuthGate::Page::signIn},
        {"missing business id", std::nullopt, QStringLiteral("u1"), true, AuthGate::Page::signIn},
        {"missing token", QStringLiteral("b1"), QStringLiteral("u1"), false, AuthGate::Page::signIn},
    };
    for (const Case &c : cases) {
        // A new app for each case keeps the ids and token of one case out of the next.
        TestApp fresh;
        if (c.withToken)
            await(fresh.secure.write(QStringLiteral("token"), QStringLiteral("t1")));
        if (c.businessId)
            fresh.prefs->setString(QStringLiteral("business_id"), *c.businessId);
        if (c.userId)
            fresh.prefs->setString(QStringLiteral("user_id"), *c.userId);
        const auto root = startAllowed(fresh);
        settle();
        EXPECT_TRUE(fresh.state->sessionReadyProvider.get()) << c.name;
        EXPECT_EQ(authPage(*root), c.page) << c.name;
        // The reported page and the widget on show are separate facts, so the widget's class is
        // checked too.
        QWidget *page = root->updateGate()->authGate()->currentPage();
        if (c.page == AuthGate::Page::shell) {
            EXPECT_NE(qobject_cast<AppShell *>(page), nullptr) << c.name;
        } else {
            EXPECT_NE(qobject_cast<LoginScreen *>(page), nullptr) << c.name;
        }
    }
}

TEST_F(Root, SignInShowsOnlyAfterTheGatePassedAndTheSessionIsReady)
{
    // hold() keeps the answer back until release(), so the restore can finish first.
    checker->hold(allowedRelease());
    auto root = start();
    // Nothing has run yet: the release check waits and the restore is scheduled.
    EXPECT_EQ(root->updateGate()->page(), AppUpdateGate::Page::checking);
    EXPECT_FALSE(app.state->sessionReadyProvider.get());
    settle();
    // The session is ready, but the gate still checks.
    EXPECT_TRUE(app.state->sessionReadyProvider.get());
    EXPECT_EQ(root->updateGate()->page(), AppUpdateGate::Page::checking);
    // No AuthGate exists until the release check lets the build through, so a ready session alone
    // cannot bring up a page behind the block.
    EXPECT_EQ(root->updateGate()->authGate(), nullptr);
    checker->release();
    settle();
    EXPECT_EQ(authPage(*root), AuthGate::Page::signIn);

    // The other order: the gate passes first, the session is not ready yet
    // (the keychain has not answered).
    TestApp other;
    // With both ids stored the restore has to ask the keychain; without them it would be ready
    // without waiting and this order could not be shown.
    other.prefs->setString(QStringLiteral("business_id"), QStringLiteral("b1"));
    other.prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
    SlowSecureStore slow(other.clock);
    // The environment is copied and only its secure store is swapped, so the new state shares
    // everything else with the first. It holds a plain pointer to slow, which is declared earlier
    // and so destroyed later than the state.
    AppEnvironment env = other.state->environment();
    env.secureStore = &slow;
    AppState state(env);
    auto check = std::make_shared<FakeReleaseChecker>();
    check->answer(allowedRelease());
    AppServices services;
    services.releaseChecker = check;
    services.platform = &opener;
    TallymoraApp second(state, services);
    settle();
    ASSERT_EQ(second.updateGate()->page(), AppUpdateGate::Page::passed);
    EXPECT_EQ(authPage(second), AuthGate::Page::loading);
    // Matches the 2000 ms timer in SlowSecureStore. No token was put in, so the read finds none
    // and the ids alone lead to sign-in.
    other.clock.advance(2000);
    settle();
    EXPECT_EQ(authPage(second), AuthGate::Page::signIn);
}

TEST_F(Root, SigningInAndOutSwitchesThePageAtOnce)
{
    checker->answer(allowedRelease());
    auto root = start();
    settle();
    ASSERT_EQ(authPage(*root), AuthGate::Page::signIn);
    const Session session{QStringLiteral("t"), QStringLiteral("b1"), QStringLiteral("u1")};
    await(app.state->sessionProvider.set(session));
    // There is no settle() between the change and this check, so the page has to switch by the
    // time set() completes.
    EXPECT_EQ(authPage(*root), AuthGate::Page::shell);
    QWidget *shell = root->updateGate()->authGate()->currentPage();
    // Another business of the same user keeps the shell (it follows the business itself).
    await(app.state->sessionProvider.switchBusiness(QStringLiteral("b2")));
    // Compares pointers, so a shell rebuilt for the new business would fail even though the page
    // would still be shell.
    EXPECT_EQ(root->updateGate()->authGate()->currentPage(), shell);
    await(app.state->sessionProvider.clear());
    EXPECT_EQ(authPage(*root), AuthGate::Page::signIn);
}

TEST_F(Root, TheStoredLastSyncedTimeIsRestoredWithTheSession)
{
    struct Case {
        const char *name;
        QString stored;
        std::optional<QDateTime> restored;
    };
    const std::vector<Case> cases = {
        {"not a time", QStringLiteral("not-a-time"), std::nullopt},
        {"a time", QStringLiteral("2024-03-05T21:30:00.000Z"), QDateTime(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC)},
    };
    for (const Case &c : cases) {
        TestApp fresh;
        fresh.prefs->setString(QStringLiteral("kivo_last_synced_at"), c.stored);
        fresh.restart();
        const auto root = startAllowed(fresh);
        settle();
        EXPECT_EQ(fresh.state->lastSyncedAtProvider.get(), c.restored) << c.name;
        // An unreadable time must not hold up the session: it is restored as no time at all and
        // the start goes on.
        EXPECT_TRUE(fresh.state->sessionReadyProvider.get()) << c.name;
    }
}

namespace {

// A credential store whose every read fails.
class BrokenSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        // The co_return below is not reached, but it makes this function a coroutine. The error
        // therefore comes out where the caller awaits the read, as a real failure would, and not
        // at the plain call.
        throw StorageError("keychain locked");
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

} // namespace

TEST_F(Root, AFailedRestoreStillMarksTheSessionReadyAndReportsTheFailure)
{
    // Ids are stored, so the keychain is asked for the token.
    app.prefs->setString(QStringLiteral("business_id"), QStringLiteral("b1"));
    app.prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
    BrokenSecureStore broken;
    AppEnvironment env = app.state->environment();
    env.secureStore = &broken;
    AppState state(env);
    checker->answer(allowedRelease());
    AppServices services;
    services.releaseChecker = checker;
    services.platform = &opener;
    std::vector<QString> reported;
    // An exception_ptr cannot be inspected directly, so it is thrown again here to get at its
    // text. The callback writes to a local vector, which is declared before the root and so
    // outlives it.
    services.uncaughtError = [&reported](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &error) {
            reported.push_back(QString::fromUtf8(error.what()));
        }
    };
    TallymoraApp root(state, services);
    settle();
    EXPECT_TRUE(state.sessionReadyProvider.get());
    EXPECT_EQ(authPage(root), AuthGate::Page::signIn);
    // The failure must be told exactly once, neither swallowed nor repeated.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.front().contains(QStringLiteral("keychain locked")));
}

TEST_F(Root, ArabicLaysTheWindowOutRightToLeftAndRebuildsItsPages)
{
    // 50 is above the running build of 10, so the update page stays up and gives the test a page
    // with translated text to look at.
    checker->answer(QJsonObject{{"minimum_build", 50}, {"message", "Update required"}});
    auto root = start();
    settle();
    QWidget *window = root->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivo Revaz"));
    EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
    ASSERT_EQ(root->updateGate()->page(), AppUpdateGate::Page::updateRequired);

    app.state->languageProvider().set(QStringLiteral("ar"));
    settle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivo Revaz"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->locale().language(), QLocale::Arabic);
    // Fetched again after the change, because the language switch replaces the page and an older
    // pointer could be dangling.
    QWidget *page = root->updateGate()->currentPage();
    EXPECT_TRUE(page->isRightToLeft());
    auto *title = page->findChild<QLabel *>(QStringLiteral("updateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "تحديث Kivo Revaz");
    EXPECT_NE(title->text(), QStringLiteral("Update Kivo Revaz"));
    // The server's message is shown as it came, and the block survives the rebuild.
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("updateMessage"))->text(), QStringLiteral("Update required"));
    // The rebuilt page reuses the answer already received; changing the language must not start
    // another check.
    EXPECT_EQ(checker->calls, 1);

    app.state->languageProvider().set(QStringLiteral("en"));
    settle();
    EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
}

TEST_F(Root, StartsToTheSignInPageWithoutWarnings)
{
    // Qt takes a plain function pointer as handler, so the lambda cannot capture and the list has
    // to be static. Being static it outlives one run, which is why it is cleared.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages.append(text);
    });
    checker->answer(allowedRelease());
    {
        // The root is destroyed at the end of this block while the handler is still in place, so
        // warnings from closing down count as well.
        auto root = start();
        root->window()->show();
        // The release check and the restore start once the window has painted.
        EXPECT_TRUE(settleUntil([&] { return authPage(*root) == AuthGate::Page::signIn; }));
        EXPECT_TRUE(root->window()->isVisible());
        // Pages find the window's snack-bar host.
        EXPECT_NE(SnackBarHost::of(root->updateGate()->authGate()->currentPage()), nullptr);
    }
    settle();
    // Put back before the expectation, so that later tests get the usual handler whatever the
    // result here.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("\n")).toStdString();
}

// Closing the window while a confirmed write is on its way waits for it: the
// window says so, stays, and closes once the write is sent or kept.
TEST_F(Root, ClosingWaitsForWritesOnTheirWay)
{
    const Session session{QStringLiteral("tok-1"), QStringLiteral("b1"), QStringLiteral("u1")};
    await(app.state->sessionProvider.set(session));
    // The 503 arrives after 2000 ms of the test's clock, which leaves the write under way for as
    // long as the test needs.
    app.http->on("POST", "/api/v1/notes", FakeAnswer::json(503, QJsonObject()).after(2000));
    const auto root = start();
    root->window()->show();
    settle();

    ConfirmedWrite write;
    write.path = QStringLiteral("/api/v1/notes");
    write.body = ApiBody(QJsonObject{{"text", "x"}});
    // This is how the write is stored on the device when the server does not take it; the row it
    // queues is the one counted at the end.
    write.keep = [](DeviceKeep &keep) {
        keep.queue(QStringLiteral("create"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject{{"text", "x"}});
        return QString();
    };
    // The state and the write are passed as parameters instead of captured. The lambda is a
    // temporary that is gone after this statement, and captures would go with it, while parameters
    // live in the coroutine frame until the write ends.
    runDetached([](AppState &state, ConfirmedWrite w) -> QCoro::Task<void> {
        co_await state.writes().run(std::move(w));
    }(*app.state, write));
    settle();
    // Without a write in progress, closing would simply succeed and the rest would prove nothing.
    ASSERT_EQ(app.state->writes().running(), 1);

    root->window()->close();
    settle();
    EXPECT_TRUE(root->window()->isVisible());
    auto *snacks = root->window()->findChild<SnackBarHost *>();
    ASSERT_NE(snacks, nullptr);
    EXPECT_EQ(snacks->currentText(), "Finishing your last save before closing\u2026");

    // Brings the 503. The write is then kept as one queued row, and the close that was asked for
    // earlier goes through without a second close().
    app.clock.advance(2000);
    settle();
    EXPECT_EQ(app.state->database().syncQueue.select().size(), 1u);
    EXPECT_FALSE(root->window()->isVisible());
}

// A write whose page is gone is told on the window: kept, or not saved and why.
TEST_F(Root, TheWindowTellsWhatBecameOfAnUnwatchedWrite)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString told;
    };
    // A refused connection leaves the write worth sending later, so it is kept. A 422 is the
    // server's decision on the content, so the change is dropped and the server's reason is shown.
    const Case cases[] = {
        {"kept", FakeAnswer::fail(FakeFailure::refused), "Saved on this device. It will go to the server when it answers."},
        {"refused", FakeAnswer::json(422, QJsonObject{{"detail", "Amount too large"}}),
         "A change was not saved: Amount too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        await(fresh.state->sessionProvider.set(Session{QStringLiteral("tok-1"), QStringLiteral("b1"), QStringLiteral("u1")}));
        fresh.http->on("POST", "/api/v1/notes", c.answer);
        const auto root = startAllowed(fresh);
        root->window()->show();
        settle();
        ConfirmedWrite write;
        write.path = QStringLiteral("/api/v1/notes");
        write.keep = [](DeviceKeep &keep) {
            keep.queue(QStringLiteral("create"), QStringLiteral("note"), QStringLiteral("n1"), QJsonObject());
            return QString();
        };
        // The callback answers false to say that no page is watching any more, which moves the
        // message to the window's snack bar.
        await(fresh.state->writes().run(write, [] { return false; }));
        settle();
        auto *snacks = root->window()->findChild<SnackBarHost *>();
        ASSERT_NE(snacks, nullptr);
        EXPECT_EQ(snacks->currentText(), c.told);
    }
}

TEST_F(Root, AKeychainThatTakesTwoSecondsNeverDelaysTheFirstPaintedPage)
{
    struct Case {
        const char *name;
        bool sessionSaved;
        // Keychain reads, and the page while the keychain has not answered.
        int reads;
        AuthGate::Page pageWhileWaiting;
        AuthGate::Page pageAfter;
    };
    // The ids in the preferences decide the number of reads: with both stored the keychain is
    // asked once, with none it is not asked and sign-in can show without waiting.
    const std::vector<Case> cases = {
        {"saved session", true, 1, AuthGate::Page::loading, AuthGate::Page::shell},
        {"nothing saved", false, 0, AuthGate::Page::signIn, AuthGate::Page::signIn},
    };
    for (const Case &c : cases) {
        TestApp fresh;
        SlowSecureStore slow(fresh.clock);
        // Written in both cases. In the second one the token is there without ids, and still must
        // not cause a read.
        await(slow.inner.write(QStringLiteral("token"), QStringLiteral("t1")));
        if (c.sessionSaved) {
            fresh.prefs->setString(QStringLiteral("business_id"), QStringLiteral("b1"));
            fresh.prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        }
        AppEnvironment env = fresh.state->environment();
        env.secureStore = &slow;
        AppState state(env);
        auto check = std::make_shared<FakeReleaseChecker>();
        check->answer(allowedRelease());
        AppServices services;
        services.releaseChecker = check;
        services.platform = &opener;
        TallymoraApp root(state, services);
        // Installed before show(), so the first paint is counted. Declared after the root and the
        // store, so it is destroyed before either.
        PaintLog log(root.window(), slow);
        root.window()->show();

        // The clock stands still: the keychain cannot have answered.
        ASSERT_TRUE(settleUntil([&] {
            // All four must hold in the same round: the gate has passed, the expected page is up,
            // something was painted, and the keychain was asked as often as expected.
            return root.updateGate()->page() == AppUpdateGate::Page::passed && authPage(root) == c.pageWhileWaiting
                && log.paints > 0 && slow.reads == c.reads;
        })) << c.name;
        // Looks at the count taken when the read began, not at the current one, because paints
        // after the read would hide a wrong order.
        if (c.reads > 0) {
            EXPECT_GT(slow.paintsBeforeFirstRead, 0) << c.name << ": the keychain was asked before the first paint";
        }
        if (c.pageWhileWaiting == AuthGate::Page::signIn) {
            EXPECT_TRUE(settleUntil([&] { return log.signInPainted; })) << c.name;
        }

        // Lets the pending read finish. In the case without a read it changes nothing, and the
        // page must stay as it was.
        fresh.clock.advance(2000);
        settle();
        EXPECT_EQ(authPage(root), c.pageAfter) << c.name;
        EXPECT_TRUE(state.sessionReadyProvider.get()) << c.name;
        // The count must not have grown: one answer is enough for the whole restore.
        EXPECT_EQ(slow.reads, c.reads) << c.name;
    }
}
