// The setup page inside the business shell, against the demo server over the
// real HTTP client: the owner renames the demo shop and the shell's title
// follows, then schedules its deletion and cancels it.

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/setup/BusinessSetupScreen.h"
#include "features/shell/AppShell.h"
#include "features/shell/ShellContext.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

template<typename T = QWidget>
T *shown(QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    return found && found->isVisibleTo(&window) ? found : nullptr;
}

// Opens the Setup menu of the shell and waits for its profile. The shell goes
// back to its first menu when a fresh profile arrives (the boot's own, or one
// after a change), so the menu is asked for again until the page stays.
BusinessSetupScreen *openSetup(AppShell &shell)
{
    BusinessSetupScreen *page = nullptr;
    int steady = 0;
    const bool opened = waitUntil([&] {
        auto *current = qobject_cast<BusinessSetupScreen *>(shell.currentPage());
        if (!current) {
            shell.context()->destinationRequest.set(QStringLiteral("Setup"));
            steady = 0;
            return false;
        }
        steady = current == page ? steady + 1 : 0;
        page = current;
        return !page->profile().isEmpty() && steady >= 20;
    });
    return opened ? page : nullptr;
}

TEST(SetupLoopback, OwnerRenamesTheDemoShopThenSchedulesAndCancelsItsDeletion)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = std::nullopt, .windowSize = QSize(480, 800)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    FakeDialogService *dialogs = demo.dialogs;
    auto *shell = demo.show(new AppShell(*app.state, ShellServices::defaults()));
    ASSERT_TRUE(waitUntil([&] { return shell->titleText() == QString::fromLatin1(kDemoBusinessName); }))
        << shell->titleText().toStdString();

    // Rename.
    BusinessSetupScreen *setup = openSetup(*shell);
    ASSERT_NE(setup, nullptr);
    QTest::mouseClick(shown<QAbstractButton>(window, "setupBusinessName"), Qt::LeftButton);
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (name = shown<QLineEdit>(window, "businessNameField")) != nullptr; }));
    EXPECT_EQ(name->text(), QString::fromLatin1(kDemoBusinessName));
    name->setText(QStringLiteral("  Duka la Mfano "));
    QTest::mouseClick(shown<QAbstractButton>(window, "dialogConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shell->titleText() == "Duka la Mfano"; })) << shell->titleText().toStdString();
    EXPECT_EQ(snacks->currentText(), "Business name updated.");

    // Schedule the deletion: the typed name is checked on the device, then by
    // the server; the outcome reads in the user's words.
    setup = openSetup(*shell);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(shown(window, "setupDeleteBusiness"), nullptr);
    snacks->clear();
    dialogs->answerForm(QStringList{" Duka la Mfano  "});
    QTest::mouseClick(shown<QAbstractButton>(window, "setupDeleteBusiness"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText().startsWith("Will be removed on "); }))
        << snacks->currentText().toStdString();

    setup = openSetup(*shell);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shown(window, "cancelDeletionButton") != nullptr; }));
    EXPECT_TRUE(shown<QLabel>(window, "deletionScheduledText")->text().startsWith("Will be removed on "));

    // Cancel it.
    snacks->clear();
    QTest::mouseClick(shown<QAbstractButton>(window, "cancelDeletionButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == "Deletion cancelled"; }))
        << snacks->currentText().toStdString();
    setup = openSetup(*shell);
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->profile().contains("deletion_scheduled_at"));
    EXPECT_NE(shown(window, "setupDeleteBusiness"), nullptr);

    // A menu unticked in the order sheet leaves the shell's bar once saved.
    const auto labels = [&] {
        QStringList out;
        for (const NavDestination &d : shell->visibleMenus())
            out << d.label;
        return out;
    };
    ASSERT_TRUE(labels().contains("Purchases"));
    QTest::mouseClick(shown<QAbstractButton>(window, "setupOrderMenus"), Qt::LeftButton);
    QAbstractButton *purchases = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (purchases = shown<QAbstractButton>(window, "showMenu_Purchases")) != nullptr; }));
    QTest::mouseClick(purchases, Qt::LeftButton);
    QTest::mouseClick(shown<QAbstractButton>(window, "menuOrderSave"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !labels().contains("Purchases"); })) << labels().join(", ").toStdString();
    EXPECT_TRUE(labels().contains("Sell"));
}

} // namespace
