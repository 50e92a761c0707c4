/*
 * Checks the release gate at two levels. The ReleaseAnswer tests call applyReleaseAnswer directly:
 * it takes a state, a server answer and the running build, and returns the state that follows. The
 * UpdateGateScreen tests build a real AppUpdateGate over a scripted checker, click its buttons and
 * read its labels. Together they hold to one rule: a first check that fails or cannot be
 * understood lets the user in, while a block once set is lifted only by an answer that allows the
 * build.
 */
#include "app/AppUpdateGate.h"
#include "app/AuthGate.h"
#include "app/FakeReleaseChecker.h"
#include "app/ReleaseCheck.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The running build of TestApp is 10.
constexpr qint64 kRunningBuild = 10;

// An Undefined minimum leaves the key out, whereas a null one is written as null, so both kinds of
// answer can be tested. Both links are always present, which makes the Windows link the expected
// one.
QJsonObject releaseAnswer(const QJsonValue &minimum, const QString &message = QStringLiteral("Please update"))
{
    QJsonObject body;
    if (!minimum.isUndefined())
        body.insert(QStringLiteral("minimum_build"), minimum);
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("windows_update_url"), QStringLiteral("https://example.test/kivo-setup.exe"));
    body.insert(QStringLiteral("update_url"), QStringLiteral("https://example.test/store"));
    return body;
}

// Several rounds let the check's result reach the gate and the new page be built; the deferred
// deletions then remove the page it replaced.
void settleGate()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A missing page or label gives a text that names it, so a comparison fails with a readable
// message instead of crashing.
QString labelText(QWidget *page, const char *name)
{
    auto *label = page ? page->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Gives null when the page or the button is missing. A click needs a real button, so call it with
// a page known to have one.
QPushButton *button(QWidget *page, const char *name)
{
    return page ? page->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

TEST(ReleaseAnswer, BlocksOnlyWhenTheMinimumIsAboveTheRunningBuild)
{
    struct Case {
        const char *name;
        QJsonValue minimum;
        bool required;
    };
    // With a running build of 10, only whole numbers above 10 block, whether they come as 11, 11.0
    // or the text "11". 11.5 is above 10 as well, but it is not a whole number and so counts as no
    // minimum.
    const std::vector<Case> cases = {
        {"one above blocks", 11, true},
        {"far above blocks", 250, true},
        {"equal passes", 10, false},
        {"below passes", 3, false},
        {"zero never blocks", 0, false},
        {"missing never blocks", QJsonValue(QJsonValue::Undefined), false},
        {"null never blocks", QJsonValue(QJsonValue::Null), false},
        {"text that is not a number never blocks", QStringLiteral("eleven"), false},
        {"fraction is not a whole number", 11.5, false},
        {"number as text is read", QStringLiteral("11"), true},
        {"whole double is read", 11.0, true},
        {"negative never blocks", -4, false},
        {"true is not a number", true, false},
    };
    for (const Case &c : cases) {
        const UpdateGateState state = applyReleaseAnswer(UpdateGateState{}, releaseAnswer(c.minimum), kRunningBuild);
        EXPECT_EQ(state.required, c.required) << c.name;
        // Whatever the answer holds, the check is over; a state left at checking would keep the
        // spinner up.
        EXPECT_FALSE(state.checking) << c.name;
    }
}

// The same comparison holds at the lower edge: 1 is above 0 and blocks, while 0 is not above 0 and
// passes.
TEST(ReleaseAnswer, RunningBuildZeroIsBlockedByAnyPositiveMinimum)
{
    EXPECT_TRUE(applyReleaseAnswer(UpdateGateState{}, releaseAnswer(1), 0).required);
    EXPECT_FALSE(applyReleaseAnswer(UpdateGateState{}, releaseAnswer(0), 0).required);
}

TEST(ReleaseAnswer, MessageAndLinkFollowTheAnswerOrKeepTheirValues)
{
    // Values from an earlier answer, so each case shows whether a field was replaced or kept.
    UpdateGateState before;
    before.message = QStringLiteral("current message");
    before.updateLink = QStringLiteral("https://example.test/current");
    struct Case {
        const char *name;
        QJsonObject answer;
        QString message;
        QString link;
    };
    // The Windows link is trimmed and used if anything remains, then the general link, then the
    // current one. The message differs: an empty text is a value and replaces the current message,
    // while null or a missing field keeps it.
    const std::vector<Case> cases = {
        {"windows link first",
         {{"message", "New build out"}, {"windows_update_url", "  https://example.test/win.exe "}, {"update_url", "https://example.test/store"}},
         QStringLiteral("New build out"), QStringLiteral("https://example.test/win.exe")},
        {"blank windows link falls back to the update link",
         {{"windows_update_url", "   "}, {"update_url", "https://example.test/store"}},
         QStringLiteral("current message"), QStringLiteral("https://example.test/store")},
        {"no links keep the current link", {{"minimum_build", 3}}, QStringLiteral("current message"),
         QStringLiteral("https://example.test/current")},
        {"null fields count as missing",
         {{"message", QJsonValue::Null}, {"windows_update_url", QJsonValue::Null}, {"update_url", QJsonValue::Null}},
         QStringLiteral("current message"), QStringLiteral("https://example.test/current")},
        {"a numeric message is shown as text", {{"message", 42}}, QStringLiteral("42"),
         QStringLiteral("https://example.test/current")},
        {"an empty message replaces the current one", {{"message", ""}}, QString(),
         QStringLiteral("https://example.test/current")},
    };
    for (const Case &c : cases) {
        // The result is a new state and before stays unchanged, so every case starts from the same
        // values.
        const UpdateGateState after = applyReleaseAnswer(before, c.answer, kRunningBuild);
        EXPECT_EQ(after.message, c.message) << c.name;
        EXPECT_EQ(after.updateLink, c.link) << c.name;
    }
}

class UpdateGateScreen : public ::testing::Test {
protected:
    // These tests build the gate without the root that would restore the session. Readiness is set
    // by hand, since the AuthGate would otherwise stay on its loading page.
    UpdateGateScreen() { app.state->sessionReadyProvider.set(true); }

    // Script the checker before calling this: the first check has already run when it returns,
    // unless the answer is on hold.
    std::unique_ptr<AppUpdateGate> makeGate()
    {
        auto gate = std::make_unique<AppUpdateGate>(*app.state, checker, opener);
        settleGate();
        return gate;
    }

    TestApp app;
    // Shared with the gate, so a test can change the script between checks and the gate's next
    // check sees it.
    std::shared_ptr<FakeReleaseChecker> checker = std::make_shared<FakeReleaseChecker>();
    RecordingPlatformServices opener;
};

TEST_F(UpdateGateScreen, ABuildBelowTheMinimumIsBlockedUntilACheckFindsItAllowed)
{
    // 11 is one above the running build, the smallest minimum that blocks.
    checker->answer(releaseAnswer(11, QStringLiteral("Version 11 fixes sales totals.")));
    auto gate = makeGate();
    ASSERT_EQ(gate->page(), AppUpdateGate::Page::updateRequired);
    QWidget *page = gate->currentPage();
    EXPECT_EQ(labelText(page, "updateTitle"), QStringLiteral("Update Kivo Revaz"));
    EXPECT_EQ(labelText(page, "updateMessage"), QStringLiteral("Version 11 fixes sales totals."));
    ASSERT_NE(button(page, "updateNowButton"), nullptr);
    EXPECT_EQ(button(page, "updateNowButton")->text(), QStringLiteral("Update now"));

    QTest::mouseClick(button(page, "updateNowButton"), Qt::LeftButton);
    ASSERT_EQ(opener.openedUrls.size(), 1);
    // The answer carried both links, and the Windows one must win.
    EXPECT_EQ(opener.openedUrls.front(), QUrl(QStringLiteral("https://example.test/kivo-setup.exe")));

    // A failed re-check keeps the block and the server's message.
    checker->fail();
    // The page is fetched from the gate for each click, because a check may replace it and leave
    // older pointers dangling.
    QTest::mouseClick(button(gate->currentPage(), "checkAgainButton"), Qt::LeftButton);
    settleGate();
    // One check at the start and one from the click. It shows that the button really asked again,
    // since the page looks the same after a failure.
    EXPECT_EQ(checker->calls, 2);
    ASSERT_EQ(gate->page(), AppUpdateGate::Page::updateRequired);
    EXPECT_EQ(labelText(gate->currentPage(), "updateMessage"), QStringLiteral("Version 11 fixes sales totals."));

    // A re-check that still finds the build too old shows the new message.
    checker->answer(releaseAnswer(12, QStringLiteral("Version 12 is required.")));
    QTest::mouseClick(button(gate->currentPage(), "checkAgainButton"), Qt::LeftButton);
    settleGate();
    ASSERT_EQ(gate->page(), AppUpdateGate::Page::updateRequired);
    EXPECT_EQ(labelText(gate->currentPage(), "updateMessage"), QStringLiteral("Version 12 is required."));

    // Only an answer that allows the build lets the user on.
    checker->answer(releaseAnswer(10));
    // A minimum of 10 equals the running build and lifts the block. No session is stored, so the
    // page behind it is sign-in.
    QTest::mouseClick(button(gate->currentPage(), "checkAgainButton"), Qt::LeftButton);
    settleGate();
    EXPECT_EQ(gate->page(), AppUpdateGate::Page::passed);
    ASSERT_NE(gate->authGate(), nullptr);
    EXPECT_EQ(gate->authGate()->page(), AuthGate::Page::signIn);
}

TEST_F(UpdateGateScreen, UpdateNowOpensTheUpdateLinkWhenNoWindowsLinkIsGiven)
{
    // Written out by hand because releaseAnswer() puts a Windows link into every answer, and that
    // would be chosen first.
    QJsonObject body{{"minimum_build", 99}, {"message", "Update please"}, {"update_url", "https://example.test/store"}};
    checker->answer(body);
    auto gate = makeGate();
    ASSERT_EQ(gate->page(), AppUpdateGate::Page::updateRequired);
    QTest::mouseClick(button(gate->currentPage(), "updateNowButton"), Qt::LeftButton);
    ASSERT_EQ(opener.openedUrls.size(), 1);
    EXPECT_EQ(opener.openedUrls.front(), QUrl(QStringLiteral("https://example.test/store")));
}

TEST_F(UpdateGateScreen, TheFirstCheckLetsTheUserInUnlessItFindsTheBuildTooOld)
{
    struct Case {
        const char *name;
        // Sets up the checker for one case before the gate is built.
        std::function<void(FakeReleaseChecker &)> script;
    };
    const std::vector<Case> cases = {
        {"failure", [](FakeReleaseChecker &c) { c.fail(); }},
        {"equal build", [](FakeReleaseChecker &c) { c.answer(releaseAnswer(10)); }},
        {"minimum zero", [](FakeReleaseChecker &c) { c.answer(releaseAnswer(0)); }},
        {"minimum missing", [](FakeReleaseChecker &c) { c.answer(releaseAnswer(QJsonValue(QJsonValue::Undefined))); }},
        {"minimum not a number", [](FakeReleaseChecker &c) { c.answer(releaseAnswer(QStringLiteral("soon"))); }},
    };
    for (const Case &c : cases) {
        // A new checker for each case keeps the script and call count of the case before out of
        // this one. makeGate() passes on whatever the member holds at that moment.
        checker = std::make_shared<FakeReleaseChecker>();
        c.script(*checker);
        auto gate = makeGate();
        EXPECT_EQ(gate->page(), AppUpdateGate::Page::passed) << c.name;
        EXPECT_FALSE(gate->gateState().required) << c.name;
        // The pages behind the gate must really exist, not just be reported as passed.
        ASSERT_NE(gate->authGate(), nullptr) << c.name;
    }
}

TEST_F(UpdateGateScreen, ASpinnerShowsWhileTheFirstCheckRuns)
{
    // The held answer would block, so a gate that jumped ahead to any other page while waiting
    // would be noticed.
    checker->hold(releaseAnswer(11));
    auto gate = makeGate();
    EXPECT_EQ(gate->page(), AppUpdateGate::Page::checking);
    EXPECT_EQ(gate->currentPage()->objectName(), QStringLiteral("loadingPage"));
    // While the check runs there is nothing behind the spinner yet, so neither sign-in nor shell
    // can flash up before a block.
    EXPECT_EQ(gate->authGate(), nullptr);
    checker->release();
    settleGate();
    // The held answer takes effect only after release(): 11 is above 10, so the spinner gives way
    // to the update page.
    EXPECT_EQ(gate->page(), AppUpdateGate::Page::updateRequired);
}
