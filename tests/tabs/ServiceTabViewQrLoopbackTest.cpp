// The order QR page against the demo server through the real HTTP client:
// the painted code reads back as the tab's public link.

#include "features/tabs/ServiceTabViewQrScreen.h"
#include "tabs/TabsTestSupport.h"

#include "core/AppState.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

TEST(ServiceTabViewQrLoopback, PaintedCodeReadsBackAsTheTabsPublicLink)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.businessId = std::nullopt, .windowSize = QSize(700, 900)});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    auto *page = demo.show(new ServiceTabViewQrScreen(*app.state, QStringLiteral("tab_demo_1"), QStringLiteral("Table 1")));

    ASSERT_TRUE(waitUntil([page] { return page->view() != ShellPage::View::Skeleton; }));
    ASSERT_EQ(page->view(), ShellPage::View::Content) << page->failureText().toStdString();

    const QString link = server.url() + "/api/v1/public/service-tabs/view/vt7Qm2demo1";
    EXPECT_EQ(page->link(), link);
    auto *card = page->findChild<QWidget *>("orderQrCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(readQrShownIn(card), std::optional<QString>(link));

    // A tab the server does not know: its refusal is shown with its reason.
    auto *unknown = demo.show(new ServiceTabViewQrScreen(*app.state, QStringLiteral("tab_nowhere"), QStringLiteral("Table 9")));
    ASSERT_TRUE(waitUntil([unknown] { return unknown->view() != ShellPage::View::Skeleton; }));
    EXPECT_EQ(unknown->view(), ShellPage::View::Failure);
    EXPECT_EQ(unknown->failureText(), "Server needs update — deploy the latest API so table QR links work.");
}

} // namespace
