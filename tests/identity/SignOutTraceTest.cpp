// After sign-ins, some work and a sign-out on a device without a keychain
// service (where the token's copy is sealed with the password into the
// preferences), no file under the data folder holds any byte sequence of a
// token or of a sealed copy, and every file there is its user's only.

#include "features/expenses/ExpensesScreen.h"
#include "features/more/MoreScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineAuthStore.h"
#include "ui/UserAction.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kSealedKey = QStringLiteral("offline_auth_token_sealed");

// Files made with the default mode would be readable by everyone.
struct PermissiveUmask {
    PermissiveUmask() : previous(::umask(022)) {}
    ~PermissiveUmask() { ::umask(previous); }
    mode_t previous;
};

int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Every piece of a secret worth looking for: the whole text as UTF-8 and
// UTF-16, and each run of 16 of its characters (what a half-overwritten
// record would leave).
QList<QByteArray> tracesOf(const QString &secret)
{
    QList<QByteArray> traces{secret.toUtf8(),
                             QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)};
    const QByteArray utf8 = secret.toUtf8();
    for (qsizetype at = 0; at + 16 <= utf8.size(); ++at)
        traces << utf8.mid(at, 16);
    return traces;
}

// Records an expense on the expenses page while the server cannot be reached.
void keepExpenseOffline(DemoSignIn &demo, const QString &category, const QString &amount)
{
    AppState &state = demo.state();
    const auto pending = [&state] { return state.database().syncQueue.select().size(); };
    auto *page = demo.show(new ExpensesScreen(state));
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading() && page->view() != ShellPage::View::Skeleton; }));
    for (const char *method : {"GET", "POST"})
        demo.app.http->otherwise(method, [](const QString &) { return FakeAnswer::fail(FakeFailure::refused); });
    demo.switchable->down = true;
    const size_t before = pending();
    runAction(page, page->addExpense());
    QLineEdit *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = demo.window.findChild<QLineEdit *>("expenseCategory")) != nullptr; }));
    QTest::keyClicks(field, category);
    QTest::keyClicks(demo.window.findChild<QLineEdit *>("expenseAmount"), amount);
    demo.window.findChild<QAbstractButton *>("dialogConfirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return pending() == before + 1; }));
    delete page;
    demo.switchable->down = false;
}

} // namespace

TEST(SignOutTrace, NoByteOfATokenStaysInAnyFileAndEveryFileIsTheUsers)
{
    PermissiveUmask umask;
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.switchable = true});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = demo.state();

    // Without a keychain service each sign-in seals its token into the
    // preferences, replacing the copy of the one before.
    QStringList secrets{demo.session().token};
    demo.app.secure.setReportsNoKeychainService(true);
    for (int signIn = 0; signIn < 3; ++signIn) {
        ASSERT_TRUE(demo.signInAgain()) << demo.signInError.toStdString();
        const QString sealed = demo.app.prefs->getString(kSealedKey).value_or(QString());
        ASSERT_FALSE(sealed.isEmpty());
        secrets << demo.session().token << sealed;
    }
    secrets.removeDuplicates();
    ASSERT_GE(secrets.size(), 4);

    // Work: answers kept for offline use (written in the background), an
    // expense kept on the device, then pushed.
    for (const char *path : {"/api/v1/me", "/api/v1/businesses", "/api/v1/products", "/api/v1/contacts"})
        await(state.api().get(QString::fromLatin1(path)));
    keepExpenseOffline(demo, "Ice", "1500");
    EXPECT_EQ(await(state.sync().pushPending()), 1);

    auto *more = demo.show(new MoreScreen(state));
    auto *signOut = demo.window.findChild<QAbstractButton *>("moreSignOut");
    ASSERT_NE(signOut, nullptr);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !state.sessionProvider.state().has_value(); }));
    delete more;
    ASSERT_FALSE(demo.app.prefs->contains(kSealedKey));
    demo.app.prefs->waitForBackgroundWrites();

    // The files as they are now, with both stores still open.
    const QString folder = demo.app.dir.path();
    EXPECT_EQ(modeOf(folder), 0700);
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    for (const char *expected : {"preferences.sqlite", "preferences.sqlite-wal", "tallymora.sqlite"})
        EXPECT_TRUE(files.contains(QDir(folder).filePath(QString::fromLatin1(expected)))) << expected;
    for (const QString &path : std::as_const(files)) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path) & 077, 0) << "mode " << QString::number(modeOf(path), 8).toStdString();
        QFile file(path);
        if (!QFileInfo(path).isFile())
            continue;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const QString &secret : std::as_const(secrets)) {
            QByteArray found;
            for (const QByteArray &trace : tracesOf(secret)) {
                if (bytes.contains(trace)) {
                    found = trace;
                    break;
                }
            }
            EXPECT_TRUE(found.isEmpty()) << "found " << found.toStdString() << " of " << secret.toStdString();
        }
    }
}
