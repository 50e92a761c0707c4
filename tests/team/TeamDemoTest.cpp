// The Users page against the demo server through the real HTTP client: the
// shop's team as the server keeps it, a new user added through the dialog,
// and that user joining on another device with the text of the QR code.

#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "features/team/InvitationQrPage.h"
#include "features/team/TeamMonitorScreen.h"

#include "core/AppState.h"
#include "net/CurlTransport.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/TestApp.h"
#include "tabs/TabsTestSupport.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(TeamOnDemoServer, AnOwnerAddsAUserWhoJoinsWithTheQrCode)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();

    auto *root = new QWidget;
    auto *stack = demo.show(new PageStack(root));
    auto *page = new TeamMonitorScreen(demo.state(), nullptr, root);
    (new QVBoxLayout(root))->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->members().size() == 5; }));
    const auto label = [&](const char *name) { return demo.window.findChild<QLabel *>(name)->text(); };
    EXPECT_TRUE(label("teamStatusLine").startsWith("4 active \u2022 1 disabled")) << label("teamStatusLine").toStdString();
    EXPECT_EQ(label("teamOwnersCount"), "2");
    EXPECT_EQ(label("teamManagersCount"), "1");
    EXPECT_EQ(label("teamStaffCount"), "2");

    runAction(page, page->addUser());
    AppFormDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = demo.window.findChild<AppFormDialog *>("teamAddUserDialog")) != nullptr; }));
    EXPECT_TRUE(dialog->findChild<QPushButton *>("teamModeExisting")->isVisibleTo(dialog))
        << "the bar's counter attendant works in the owner's other business";
    QTest::keyClicks(dialog->findChild<QLineEdit *>("teamNewName"), "Rehema Said");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("teamNewEmail"), "rehema@demo.test");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("teamNewPassword"), "rehema-pass-1");
    QTest::mouseClick(dialog->findChild<QPushButton *>("teamCreateUserButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return demo.window.findChild<AppFormDialog *>("teamAddUserDialog") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return page->members().size() == 6; })) << "the refresh lists the new member";
    demo.app.clock.advance(250);
    InvitationQrPage *invitation = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (invitation = stack->findChild<InvitationQrPage *>()) != nullptr; }));
    EXPECT_EQ(demo.window.findChild<QLabel *>("invitationRecipient")->text(), "rehema@demo.test");
    const std::optional<QString> scanned = readQrShownIn(invitation->findChild<QLabel *>("invitationQrCode"));
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(*scanned, invitation->invitationText());

    // The new person's own device joins the shop with what the code holds.
    TestApp device(loopbackUrl(server.url()));
    device.transport = makeCurlTransport();
    SignInFlow flow(*device.state, deviceSignInServices(*device.state));
    await(flow.joinWithScan(*scanned));
    ASSERT_TRUE(device.state->sessionProvider.state()) << flow.errorText().toStdString();
    EXPECT_EQ(device.state->sessionProvider.state()->businessId, QString::fromLatin1(kDemoBusinessId));

    // The code works once.
    TestApp again(loopbackUrl(server.url()));
    again.transport = makeCurlTransport();
    SignInFlow second(*again.state, deviceSignInServices(*again.state));
    await(second.joinWithScan(*scanned));
    EXPECT_FALSE(again.state->sessionProvider.state().has_value());
}

// A staff member who forgot the password asks from the sign-in screen (with
// the local form of the phone number): the request reaches the owner's
// Users page, once however often it is asked; an unknown account gets the
// same neutral answer and adds nothing.
TEST(TeamOnDemoServer, AStaffMembersPasswordRequestReachesTheOwnersUsersPage)
{
    DemoApiServer server;
    TestApp device(loopbackUrl(server.url()));
    device.transport = makeCurlTransport();
    SignInFlow flow(*device.state, deviceSignInServices(*device.state));
    const QString sent = await(flow.forgotPassword(QStringLiteral("0712000012")));
    EXPECT_EQ(sent, "Your request was sent to your business owner, who will give you a temporary password.");
    EXPECT_EQ(await(flow.forgotPassword(QStringLiteral("+255712000012"))), sent);
    EXPECT_EQ(await(flow.forgotPassword(QStringLiteral("nobody@demo.invalid"))),
              "If an account uses this email or phone number, its request was sent.");

    DemoSignIn demo(server);
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    auto *page = demo.show(new TeamMonitorScreen(demo.state()));
    QStringList asking;
    ASSERT_TRUE(waitUntil([&] {
        asking.clear();
        auto *list = demo.window.findChild<RecordTileView *>("teamResetList");
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            asking << list->model()->index(row, 0).data(RecordListModel::RecordRole).toJsonObject().value("full_name").toString();
        return !page->isLoading() && asking.contains("Daudi Mrema");
    })) << asking.join(", ").toStdString();
    EXPECT_EQ(asking.count("Daudi Mrema"), 1);
    EXPECT_EQ(asking.size(), 2) << "the seeded request and the manager's";
}
