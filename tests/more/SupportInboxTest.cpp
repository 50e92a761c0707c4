// The support inbox: read marks, the unread count and writing to support.

#include "features/more/SupportMessagesScreen.h"
#include "net/HttpClient.h"
#include "sync/SupportUnreadCount.h"
#include "support/FormFill.h"
#include "support/ScreenFixture.h"

#include <QJsonDocument>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kMessages = "/api/v1/support/messages";

// The first row carries a reply and the second is open with a null reply, so a list size of 2
// shows that a message without an answer is kept as well.
const QJsonArray kRows{
    QJsonObject{{"subject", "Printer"}, {"message", "How do I print?"}, {"status", "answered"},
                {"reply", "Use Print."}, {"replied_at", "2026-12-01T09:30:00Z"}},
    QJsonObject{{"subject", "Branch"}, {"message", "Two shops?"}, {"status", "open"}, {"reply", QJsonValue::Null}},
};

TEST(SupportInbox, ALoadedInboxIsMarkedReadAndTheCountGoesToZero)
{
    ScreenFixture f;
    // The live count and the stored one both start at 4, so a zero in each at the end can only
    // come from the load; resetting one alone would fail the test.
    f.state().supportUnreadCountProvider.set(4);
    cacheSupportUnreadCount(f.state(), 4);
    f.http().on("GET", kMessages, FakeAnswer::json(200, kRows));
    auto *inbox = f.show(new SupportMessagesScreen(f.state()));
    f.settle();
    EXPECT_EQ(inbox->shownMessages().size(), 2);
    EXPECT_EQ(f.state().supportUnreadCountProvider.get(), 0);
    EXPECT_EQ(loadCachedSupportUnreadCount(f.state()), 0);
    EXPECT_TRUE(loadSupportLastReadAt(f.state()).has_value());
    EXPECT_FALSE(inbox->showsNoMessagesText());
}

TEST(SupportInbox, AnEmptyInboxSaysSoAndIsStillRead)
{
    ScreenFixture f;
    f.state().supportUnreadCountProvider.set(2);
    // An empty array is still a successful load, so the count falls from 2 to 0 just as it does
    // with rows.
    f.http().on("GET", kMessages, FakeAnswer::json(200, QJsonArray()));
    auto *inbox = f.show(new SupportMessagesScreen(f.state()));
    f.settle();
    EXPECT_TRUE(inbox->showsNoMessagesText());
    EXPECT_TRUE(f.shows("supportIntroduction"));
    EXPECT_EQ(f.state().supportUnreadCountProvider.get(), 0);
}

TEST(SupportInbox, TheKeptCopyIsShownButLeavesTheReadMarkAndTheCount)
{
    ScreenFixture f;
    // One earlier visit while online left a copy of the list on the device.
    f.http().onSequence("GET", kMessages, {FakeAnswer::json(200, kRows), FakeAnswer::fail(FakeFailure::refused)});
    // This direct read takes the first answer of the sequence and leaves the copy behind, so the
    // screen's own request meets the refusal. It bypasses the screen, which is why no read mark
    // exists yet.
    await(f.state().api().get(kMessages));
    f.state().supportUnreadCountProvider.set(1);
    cacheSupportUnreadCount(f.state(), 1);

    auto *inbox = f.show(new SupportMessagesScreen(f.state()));
    f.settle();
    EXPECT_EQ(inbox->shownMessages().size(), 2);
    EXPECT_TRUE(inbox->showsKeptCopy());
    // The server was not reached on this visit, so marking the inbox read here could hide a reply
    // that arrived after the copy was kept.
    EXPECT_FALSE(loadSupportLastReadAt(f.state()).has_value());
    EXPECT_EQ(f.state().supportUnreadCountProvider.get(), 1);
}

TEST(SupportInbox, AFailedLoadShowsItsTextAndLeavesTheCount)
{
    ScreenFixture f;
    f.state().supportUnreadCountProvider.set(3);
    cacheSupportUnreadCount(f.state(), 3);
    f.http().on("GET", kMessages, FakeAnswer::json(500, QJsonObject{{"detail", "down"}}));
    auto *inbox = f.show(new SupportMessagesScreen(f.state()));
    f.settle();
    EXPECT_EQ(inbox->view(), ShellPage::View::Failure);
    EXPECT_EQ(f.textOf("pageFailureHeading"), "Support messages could not load");
    EXPECT_EQ(inbox->failureText(), "down");
    EXPECT_TRUE(f.shows("supportIntroduction"));
    EXPECT_EQ(f.state().supportUnreadCountProvider.get(), 3);
    // Writing to support must not depend on reading the inbox, so the button stays usable on the
    // failure page.
    EXPECT_TRUE(f.find<QWidget>("supportContactUs")->isEnabled());
}

// Lengths are taken after trimming: "ab" has 2 characters and is refused while "abc" with 3
// passes, and "hell" has 4 and is refused while "hello" with 5 passes.
TEST(SupportInbox, ContactUs)
{
    ScreenFixture f;
    f.http().on("GET", kMessages, FakeAnswer::json(200, QJsonArray()));
    f.http().on("POST", kMessages, FakeAnswer::json(201, QJsonObject{{"id", "sm1"}}));
    f.show(new SupportMessagesScreen(f.state()));
    f.settle();

    // A short subject, then a short message, are refused under their field
    // with the dialog still open; the third answer goes.
    f.dialogs->answerForm(QStringList{"ab   ", "A long enough message"});
    f.dialogs->answerForm(QStringList{"abc", "hell "});
    f.dialogs->answerForm(QStringList{" abc ", " hello "});
    f.click("supportContactUs");
    f.settle();
    ASSERT_EQ(f.dialogs->formRefusals.size(), 2u);
    EXPECT_EQ(f.dialogs->formRefusals[0].field, 0);
    EXPECT_EQ(f.dialogs->formRefusals[0].text, "Please enter a subject and a fuller message.");
    EXPECT_EQ(f.dialogs->formRefusals[1].field, 1);
    // One request for three answers proves that neither refused form reached the server, and the
    // body shows that the trimmed words are sent.
    const auto sent = f.http().requestsTo("POST", kMessages);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(), (QJsonObject{{"subject", "abc"}, {"message", "hello"}}));
    EXPECT_EQ(f.snackText(), "Your message was sent. We will reply here.");
}

TEST(SupportInbox, AFailedSendShowsTheServersDetail)
{
    ScreenFixture f;
    f.http().on("GET", kMessages, FakeAnswer::json(200, QJsonArray()));
    f.http().on("POST", kMessages, FakeAnswer::json(422, QJsonObject{{"detail", "Subject too long"}}));
    f.show(new SupportMessagesScreen(f.state()));
    f.settle();
    // Both entries are long enough for the form's own check, so the refusal can only come from the
    // server's 422.
    f.dialogs->answerForm(QStringList{"Printer", "It does not print"});
    f.click("supportContactUs");
    f.settle();
    EXPECT_EQ(f.snackText(), "Subject too long");
}

} // namespace

TEST(SupportInbox, ARefusedMessageKeepsTheDialogWithWhatWasTyped)
{
    ScreenFixture f;
    // No answers are queued here as in the tests above: the form dialog opens in the window, so
    // its fields and error texts can be looked at between two tries.
    f.dialogs->useStandardForms(true);
    f.http().on("GET", kMessages, FakeAnswer::json(200, QJsonArray()));
    f.http().on("POST", kMessages, FakeAnswer::json(201, QJsonObject{{"id", "sm1"}}));
    f.show(new SupportMessagesScreen(f.state()));
    f.settle();

    f.click("supportContactUs");
    QDialog *dialog = shownDialog(&f.window, "formDialog");
    ASSERT_NE(dialog, nullptr);
    typeIntoDialog(dialog, {{"formField0", "Printer"}, {"formField1", "Help"}});
    f.settle();
    // The same pointer shows that the dialog opened first is still the one on screen.
    ASSERT_EQ(shownDialog(&f.window, "formDialog"), dialog);
    EXPECT_EQ(dialogFieldError(dialog, "formField1"), "Please enter a subject and a fuller message.");
    EXPECT_EQ(dialogFieldText(dialog, "formField0"), "Printer");
    EXPECT_EQ(dialogFieldText(dialog, "formField1"), "Help");
    EXPECT_TRUE(f.http().requestsTo("POST", kMessages).empty());

    // Only the message is typed again, from 4 characters to 7, so the subject in the sent body
    // must be what the dialog kept.
    typeIntoDialog(dialog, {{"formField1", "Help me"}});
    f.settle();
    EXPECT_EQ(shownDialog(&f.window, "formDialog"), nullptr);
    const auto sent = f.http().requestsTo("POST", kMessages);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(), (QJsonObject{{"subject", "Printer"}, {"message", "Help me"}}));
}
