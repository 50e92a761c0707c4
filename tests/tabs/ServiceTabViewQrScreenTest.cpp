// The order QR page against scripted server answers.

#include "features/tabs/ServiceTabViewQrScreen.h"
#include "tabs/TabsTestSupport.h"

#include "core/Async.h"
#include "support/ScreenFixture.h"
#include "ui/PageStack.h"

#include <QJsonArray>

using namespace kivo;
using namespace kivo::test;

namespace {

// Runs the page on a page stack with a fake HTTP client and a clock the tests move themselves. A
// test scripts the answer for the path below, opens the page through QrFixture, which lets pending
// work settle, and then reads the page's view, texts and link. The script has to be in place
// before the page opens, because opening it already sends the request.
const QString kLinkPath = QStringLiteral("/api/v1/service-tabs/tab_1/view-link");

// The page pushed over a first page, as the tab detail shows it.
struct QrFixture {
    ScreenFixture f;
    PageStack *stack = nullptr;
    bool closed = false;

    QrFixture() { stack = f.show(new PageStack(new QWidget)); }
    // The page's caller resumes while `closed` still exists.
    ~QrFixture() { f.closePages(); }

    ServiceTabViewQrScreen *open(const QString &tabId = QStringLiteral("tab_1"))
    {
        // Detached because the pushed coroutine ends when the page closes, while the test goes on
        // with the page open.
        runDetached(push(tabId), [](std::exception_ptr) {});
        f.settle();
        return stack->topPage()->findChild<ServiceTabViewQrScreen *>();
    }
    // The id is taken by value: the coroutine outlives the call to open(), whose default argument
    // is a temporary.
    QCoro::Task<void> push(QString tabId)
    {
        co_await showServiceTabViewQr(f.state(), stack->widget(0), tabId, QStringLiteral("Table 4"));
        // Reached once the awaited page has closed, which is how a test sees that the caller
        // resumed.
        closed = true;
    }
    QString barTitle() const { return f.textOf("subPageTitle"); }
};

TEST(ServiceTabViewQrScreen, ShowsTheLinkAsAQrCodeThatReadsBack)
{
    QrFixture q;
    const QJsonObject answer{{"url", "http://127.0.0.1:8000/x"}, {"path", "/api/v1/public/service-tabs/view/tok"}};
    q.f.http().on("GET", kLinkPath, FakeAnswer::json(200, answer));
    ServiceTabViewQrScreen *page = q.open();
    ASSERT_NE(page, nullptr);
    const QString link = "http://127.0.0.2:9/api/v1/public/service-tabs/view/tok";
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(q.f.textOf("orderLinkLabel"), link);
    EXPECT_TRUE(q.f.find<QLabel>("orderLinkLabel")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(q.f.textOf("orderQrTabLabel"), "Table 4");
    EXPECT_EQ(q.barTitle(), "Customer Order QR");
    auto *code = q.f.find<QWidget>("orderQrCode");
    EXPECT_EQ(code->size(), QSize(260, 260));
    // Reads the code back from the painted card, so a picture that differs from the label's text
    // fails here.
    EXPECT_EQ(readQrShownIn(q.f.find<QWidget>("orderQrCard")), std::optional<QString>(link));
}

TEST(ServiceTabViewQrScreen, EachOutcomeShowsItsText)
{
    struct Case {
        const char *what;
        FakeAnswer answer;
        ShellPage::View view;
        QString text;
    };
    // A blank token in a 200 answer counts as Empty, not as Failure: the server answered, but no
    // link can be built from it.
    const std::vector<Case> cases = {
        {"server without the endpoint", FakeAnswer::json(404, QJsonObject{{"detail", "Not Found"}}), ShellPage::View::Failure,
         "Server needs update — deploy the latest API so table QR links work."},
        {"server failure", FakeAnswer::json(500, QJsonObject{{"detail", "Tab is closed"}}), ShellPage::View::Failure,
         "Could not create order link.\nTab is closed"},
        {"answer that is a list", FakeAnswer::json(200, QJsonArray{QJsonObject{{"path", "/p"}}}), ShellPage::View::Failure,
         "Could not create order link.\nThe server sent an answer this page cannot read."},
        {"nothing usable", FakeAnswer::json(200, QJsonObject{{"token", "  "}}), ShellPage::View::Empty,
         "Order link was empty. Close this screen and try Show QR again."},
    };
    for (const Case &c : cases) {
        QrFixture q;
        q.f.http().on("GET", kLinkPath, c.answer);
        ServiceTabViewQrScreen *page = q.open();
        ASSERT_NE(page, nullptr) << c.what;
        EXPECT_EQ(page->view(), c.view) << c.what;
        // The text sits in a different place for each view, so the expected view decides which one
        // is read.
        EXPECT_EQ(c.view == ShellPage::View::Failure ? page->failureText() : page->emptyText(), c.text) << c.what;
        EXPECT_EQ(q.barTitle(), "Order QR") << c.what;
        EXPECT_TRUE(page->link().isEmpty()) << c.what;
    }
}

TEST(ServiceTabViewQrScreen, RefreshAsksForTheLinkAgain)
{
    QrFixture q;
    // The first load takes the 404 and the refresh takes the token, so Content can come from
    // nothing but a second request.
    q.f.http().onSequence("GET", kLinkPath,
                          {FakeAnswer::json(404, QJsonObject()), FakeAnswer::json(200, QJsonObject{{"token", "T2"}})});
    ServiceTabViewQrScreen *page = q.open();
    ASSERT_EQ(page->view(), ShellPage::View::Failure);
    q.f.click("pageRefresh");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->link(), "http://127.0.0.2:9/api/v1/public/service-tabs/view/T2");
    EXPECT_EQ(q.barTitle(), "Customer Order QR");
    EXPECT_EQ(q.f.http().requestsTo("GET", kLinkPath).size(), 2u);
}

TEST(ServiceTabViewQrScreen, TabIdGoesIntoThePathAsOneSegment)
{
    QrFixture q;
    // No answer is scripted, since the test looks at the request's address alone: "t 1/2" must
    // arrive as "t%201%2F2".
    q.open(QStringLiteral("t 1/2"));
    ASSERT_EQ(q.f.http().requests().size(), 1u);
    EXPECT_TRUE(q.f.http().requests()[0].url.endsWith("/api/v1/service-tabs/t%201%2F2/view-link"))
        << q.f.http().requests()[0].url.toStdString();
}

TEST(ServiceTabViewQrScreen, ClosedWhileTheLinkIsAskedForDropsTheAnswer)
{
    QrFixture q;
    // The answer is due 3000 ms later on the fake clock, so the page is still a skeleton when the
    // back button is pressed.
    q.f.http().on("GET", kLinkPath, FakeAnswer::json(200, QJsonObject{{"token", "T3"}}).after(3000));
    ServiceTabViewQrScreen *page = q.open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view(), ShellPage::View::Skeleton);
    q.f.click("subPageBackButton");
    EXPECT_TRUE(q.closed);
    EXPECT_EQ(q.stack->depth(), 1);
    // Lets the late answer fall due after the page has gone; it must neither change the stack nor
    // raise a message.
    q.f.advance(3000);
    EXPECT_EQ(q.stack->depth(), 1);
    EXPECT_EQ(q.f.snackText(), "");
}

} // namespace
