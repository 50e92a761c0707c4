// The More tab as a person uses it: tiles by role, password, bug report,
// language, forgetting the device, signing out and the update check.

#include "core/Session.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "features/more/MoreScreen.h"
#include "sync/OfflineAuthStore.h"
#include "support/Loopback.h"
#include "support/ScreenFixture.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QDialog>
#include <QPushButton>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

using namespace kivo;
using namespace kivo::test;

namespace {

// Drives MoreScreen against scripted HTTP answers and scripted dialogs, then checks the snack bar,
// the requests sent and what stays stored for offline unlock. A test first registers its answers,
// then clicks a tile by its object name, lets the pending work settle and reads the results; an
// answer registered after the click would come too late. MoreFixture holds the screen for one
// role. UpdateFixture wraps it with a chosen running build and an InstallerIo that counts its
// calls, so the update tests can show that nothing was downloaded or started.
const QString kChangePassword = "/api/v1/auth/change-password";
const QString kMoreMessages = "/api/v1/support/messages";
const QString kRelease = "/api/v1/app-release";
// The token "tok-1" is also the text that the sign-out test searches for in each store.
const Session kSession{"tok-1", "b1", "u1"};

QJsonObject bodyOf(const TransportRequest &request)
{
    // A body that is not a JSON object gives an empty object, so a comparison on it fails without
    // a crash.
    return QJsonDocument::fromJson(request.body).object();
}

QCoro::Task<void> failingClear(AppState &)
{
    throw std::runtime_error("keychain locked");
    // Never reached, but it makes the function a coroutine. The exception is therefore kept in the
    // task and appears where the task is awaited, as with a real failing clear, and not at the
    // call.
    co_return;
}

// A More tab of a person with the given role.
struct MoreFixture {
    explicit MoreFixture(const QString &role = "owner", MoreServices services = MoreServices::defaults())
    {
        // The profile and the inbox answer are in place before the screen is built, so that it
        // opens with a known role and its inbox request has an answer.
        f.setProfile(QJsonObject{{"role", role}});
        f.http().on("GET", kMoreMessages, FakeAnswer::json(200, QJsonArray()));
        screen = f.show(new MoreScreen(f.state(), std::move(services)));
        f.settle();
    }
    void remember(const QString &password)
    {
        // Stores the offline sign-in directly, as after a login, so a test needs no sign-in page.
        // The identifier has to be the one that unlocks uses below.
        await(OfflineAuthStore::rememberSuccessfulLogin(f.state(), {}, std::nullopt, "ann@shop.co", password, kSession));
    }
    bool unlocks(const QString &password)
    {
        // Tries a real unlock and does not look at stored keys, so it shows what a person could
        // still do on this device.
        return await(OfflineAuthStore::tryUnlock(f.state(), "ann@shop.co", password)).has_value();
    }

    ScreenFixture f;
    MoreScreen *screen = nullptr;
};

// The tiles of the tab in order, each checked to be on screen.
std::vector<MoreTile> shownTiles(const ScreenFixture &f, const MoreScreen *screen)
{
    std::vector<MoreTile> shown;
    for (MoreTile tile : screen->shownTiles()) {
        // The screen's own list is not enough: each tile's widget has to be visible as well.
        EXPECT_TRUE(f.shows(moreTileName(tile))) << moreTileName(tile).toStdString();
        shown.push_back(tile);
    }
    return shown;
}

TEST(MoreScreen, OwnerAndManagerSeeTheirTiles)
{
    {
        MoreFixture m("Owner ");
        // The profile says "Owner " with a blank, the expected list is made from "owner", so the
        // screen has to follow the same tolerant rule.
        EXPECT_EQ(shownTiles(m.f, m.screen), moreTilesFor(QString("owner")));
        EXPECT_EQ(m.screen->shownTiles().front(), MoreTile::TeamMembers);
    }
    {
        MoreFixture m("manager");
        // Written out in full and not taken from moreTilesFor, so a wrong change to that rule
        // fails here too.
        const std::vector<MoreTile> expected{MoreTile::Language,        MoreTile::ChangePassword, MoreTile::Support,
                                             MoreTile::CheckForUpdates, MoreTile::ForgetDevice,   MoreTile::SignOut};
        EXPECT_EQ(shownTiles(m.f, m.screen), expected);
    }
}

TEST(MoreScreen, UntilTheProfileIsKnownThePersonGetsTheMembersListThenTheTilesOfTheRole)
{
    // ScreenFixture is used directly because MoreFixture would set a profile at once.
    ScreenFixture f;
    f.http().on("GET", kMoreMessages, FakeAnswer::json(200, QJsonArray()));
    auto *screen = f.show(new MoreScreen(f.state()));
    f.settle();
    EXPECT_EQ(shownTiles(f, screen).front(), MoreTile::Language);
    EXPECT_FALSE(f.shows(moreTileName(MoreTile::TeamMembers)));
    // The tab waits for the profile and does not request it itself.
    EXPECT_TRUE(f.http().requestsTo("GET", "/api/v1/business/profile").empty());

    f.setProfile(QJsonObject{{"role", "owner"}});
    // The same screen object changes its tiles when the profile arrives; nobody has to open the
    // tab again.
    EXPECT_EQ(shownTiles(f, screen), moreTilesFor(QString("owner")));
}

TEST(MoreScreen, SupportBadge)
{
    MoreFixture m;
    for (const auto &[count, label] : std::vector<std::pair<int, QString>>{{0, ""}, {7, "7"}, {150, "99+"}}) {
        // The badge follows this shared count, so the test sets the count and needs no messages
        // from the server.
        m.f.state().supportUnreadCountProvider.set(count);
        m.f.settle();
        EXPECT_EQ(m.screen->supportBadgeLabel(), label) << count;
        // For a count of zero the badge is hidden, not just left without text.
        EXPECT_EQ(m.f.shows("supportBadge"), !label.isEmpty()) << count;
    }
}

TEST(MoreScreen, PasswordsThatAreTooShortOrDifferKeepTheDialogAndSendNothing)
{
    MoreFixture m;
    // The dialog refuses each under the field at fault; the user then cancels.
    m.f.dialogs->answerForm(QStringList{"old-pass", "1234567", "1234567"});
    m.f.dialogs->answerForm(QStringList{"old-pass", "12345678", "12345679"});
    m.f.click("moreChangePassword");
    const QString told = "New passwords must match and contain at least 8 characters.";
    ASSERT_EQ(m.f.dialogs->formRefusals.size(), 2u);
    EXPECT_EQ(m.f.dialogs->formRefusals[0].field, 1);
    EXPECT_EQ(m.f.dialogs->formRefusals[0].text, told);
    EXPECT_EQ(m.f.dialogs->formRefusals[1].field, 2);
    EXPECT_EQ(m.f.dialogs->formRefusals[1].text, told);
    // Cancelling after a refusal is silent: the refusal was shown in the form and is not repeated
    // in the snack bar.
    EXPECT_EQ(m.f.snackText(), "");
    EXPECT_TRUE(m.f.http().requestsTo("POST", kChangePassword).empty());
}

TEST(MoreScreen, AChangedPasswordUnlocksOffline)
{
    MoreFixture m;
    // There has to be an offline sign-in under the old password first, otherwise the checks at the
    // end would have nothing to replace.
    m.remember("old-pass-1");
    m.f.http().on("POST", kChangePassword, FakeAnswer::json(200, QJsonObject()));
    m.f.dialogs->answerForm(QStringList{"old-pass-1", "new-pass-2", "new-pass-2"});
    m.f.click("moreChangePassword");
    // Work off the event loop (a slow password derivation) finishes first.
    ASSERT_TRUE(waitUntil([&] { return !m.f.snackText().isEmpty(); }));
    EXPECT_EQ(m.f.snackText(), "Password changed.");
    const auto sent = m.f.http().requestsTo("POST", kChangePassword);
    ASSERT_EQ(sent.size(), 1u);
    // The confirmation is compared on the device and is not sent.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"current_password", "old-pass-1"}, {"new_password", "new-pass-2"}}));
    // The offline copy has to move to the new password along with the server. If it stayed behind,
    // the person could unlock only with a password that no longer signs in online.
    EXPECT_TRUE(m.unlocks("new-pass-2"));
    EXPECT_FALSE(m.unlocks("old-pass-1"));
}

TEST(MoreScreen, ARefusedPasswordChangeShowsTheServersTextAndKeepsOfflineUnlock)
{
    MoreFixture m;
    m.remember("old-pass-1");
    m.f.http().on("POST", kChangePassword, FakeAnswer::json(400, QJsonObject{{"detail", "The current password is not correct"}}));
    // The new passwords agree and are long enough, so the form lets them through and the refusal
    // comes from the server.
    m.f.dialogs->answerForm(QStringList{"wrong", "new-pass-2", "new-pass-2"});
    m.f.click("moreChangePassword");
    m.f.settle();
    EXPECT_EQ(m.f.snackText(), "The current password is not correct");
    // The offline copy may change only after the server has accepted. Changing it earlier would
    // leave this device with a password that the server refused.
    EXPECT_TRUE(m.unlocks("old-pass-1"));
}

TEST(MoreScreen, BugReport)
{
    MoreServices services = MoreServices::defaults();
    // The empty version name is what becomes "unknown" in the form and in the message.
    services.packageInfo = [](AppState &) { return PackageInfo{}; }; // unreadable
    services.platformName = [] { return QString("Windows"); };
    MoreFixture m("owner", services);
    m.f.http().on("POST", kMoreMessages, FakeAnswer::json(201, QJsonObject{{"id", "sm1"}}));

    // Too short a description is refused under it and the dialog stays; the
    // corrected report goes.
    m.f.dialogs->answerForm(QStringList{"abc", ""});
    m.f.dialogs->answerForm(QStringList{"  The till froze  ", "   "});
    m.f.click("moreReportBug");
    m.f.settle();
    ASSERT_EQ(m.f.dialogs->formRefusals.size(), 1u);
    EXPECT_EQ(m.f.dialogs->formRefusals[0].field, 0);
    EXPECT_EQ(m.f.dialogs->formRefusals[0].text, "Please describe what happened.");
    // The person sees, before sending, the version and platform that go with the report.
    EXPECT_EQ(m.f.dialogs->lastForm.message, QString::fromUtf8("Kivo Revaz unknown \u00B7 Windows"));
    const auto sent = m.f.http().requestsTo("POST", kMoreMessages);
    // Two answers were given to the form but one request left: the refused one was stopped on the
    // device.
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = bodyOf(sent[0]);
    EXPECT_EQ(body.value("subject").toString(), "Bug: Kivo Revaz");
    const QStringList lines = body.value("message").toString().split('\n');
    // The positions checked next depend on the fixed nine lines: version at index 2, what happened
    // at 5, the steps at 8. Both typed texts arrive trimmed, and blank steps turn into "Not
    // provided".
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[2], "Version: unknown");
    EXPECT_EQ(lines[5], "The till froze");
    EXPECT_EQ(lines[8], "Not provided");
    EXPECT_EQ(m.f.snackText(), "Bug report sent. You can also see it under Contact Kivo Support.");
}

TEST(MoreScreen, ForgetThisDeviceClearsOfflineSignInAndSession)
{
    MoreFixture m;
    m.remember("secret-12");
    // Forgetting the device asks first, so the answer has to be ready before the click.
    m.f.dialogs->answerConfirm(true);
    m.f.click("moreForgetDevice");
    m.f.settle();
    EXPECT_FALSE(m.f.state().sessionProvider.state().has_value());
    // The remembered identifier goes as well, not just the means to unlock.
    EXPECT_FALSE(OfflineAuthStore::lastIdentifier(m.f.state()).has_value());
    EXPECT_FALSE(m.unlocks("secret-12"));
}

TEST(MoreScreen, AFailedForgetStillSignsOutAndSaysSo)
{
    MoreServices services = MoreServices::defaults();
    // Replaces the clearing step alone; the rest of the forget action runs as usual.
    services.clearOfflineSignIn = failingClear;
    MoreFixture m("owner", services);
    m.f.dialogs->answerConfirm(true);
    m.f.click("moreForgetDevice");
    m.f.settle();
    // A failure to clear must not keep the person signed in. The session ends anyway, and the
    // message tells what may be left on the device.
    EXPECT_FALSE(m.f.state().sessionProvider.state().has_value());
    EXPECT_EQ(m.f.snackText(), "You are signed out, but this device could not be forgotten: offline unlock may still work here.");
}

TEST(MoreScreen, SignOutKeepsOfflineUnlock)
{
    MoreFixture m;
    m.remember("secret-12");
    m.f.click("moreSignOut");
    m.f.settle();
    EXPECT_FALSE(m.f.state().sessionProvider.state().has_value());
    // This is the difference from forgetting the device: the session is gone, but the same
    // password still unlocks offline.
    EXPECT_TRUE(m.unlocks("secret-12"));
}

TEST(MoreScreen, SignOutLeavesNoStoredCopyOfTheToken)
{
    // With a keychain the offline copy is a keychain entry; without one it is
    // sealed with the password in the preferences.
    for (const bool keychain : {true, false}) {
        SCOPED_TRACE(keychain ? "keychain" : "no keychain service");
        MoreFixture m;
        // Has to be set before remember, because it decides whether a sealed copy is also written
        // to the preferences.
        m.f.app.secure.setReportsNoKeychainService(!keychain);
        m.remember("secret-12");
        // Puts a row in the sync queue, so the search through the queue further down has something
        // to read.
        m.f.state().database().enqueue("create", "b1", "sale-1", "sale", QJsonObject{{"total", 5}});
        // The copies have to exist before signing out; if they did not, finding none afterwards
        // would prove nothing.
        ASSERT_EQ(m.f.app.secure.entries().value("offline_auth_token"), "tok-1");
        ASSERT_EQ(m.f.app.prefs->contains("offline_auth_token_sealed"), !keychain);

        m.f.click("moreSignOut");
        m.f.settle();

        EXPECT_FALSE(m.f.state().sessionProvider.state().has_value());
        const auto entries = m.f.app.secure.entries();
        // Looks through the values under every key, since a copy kept under some other name would
        // pass a check for the known key.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            EXPECT_NE(it.value(), "tok-1") << it.key().toStdString();
        EXPECT_FALSE(entries.contains("offline_auth_token"));
        EXPECT_FALSE(m.f.app.prefs->contains("offline_auth_token_sealed"));
        // Searches for the token inside each text, which also finds it as part of a longer stored
        // value. Keys without a string value count as empty.
        for (const QString &key : m.f.app.prefs->keys())
            EXPECT_FALSE(m.f.app.prefs->getString(key).value_or(QString()).contains("tok-1")) << key.toStdString();
        for (const SyncQueueData &row : m.f.state().database().syncQueue.select())
            EXPECT_FALSE(row.toString().contains("tok-1"));
        // The offline unlock still opens this user's data, now without a token.
        const auto unlocked = await(OfflineAuthStore::tryUnlock(m.f.state(), "ann@shop.co", "secret-12"));
        ASSERT_TRUE(unlocked.has_value());
        // Business and user are kept, which is enough to find the local data, while the token is
        // empty.
        EXPECT_EQ(unlocked->session, (Session{"", "b1", "u1"}));
    }
}

// The new member form writes through the form door: a created member shows
// the invitation; a refusal, or an answer that never came, stays in the open
// form with what was typed and says why (never "not saved" for a member the
// server may have created); a held one closes and shows the held notice.
TEST(MoreScreen, NewMemberFormTellsEachEndOfItsWrite)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool formStays;
        const char *formError; // when it stays
        bool invitation;
        const char *snack;
    };
    // One row for each way the write can end. The held answer, 202, is a success status too, but
    // it must not be treated as a created member: it closes the form and shows the server's
    // message without an invitation.
    const Case cases[] = {
        {"created", FakeAnswer::json(201, QJsonObject{{"id", "m9"}, {"invite_code", "K7Q2"}}), false, "", true, ""},
        {"refused", FakeAnswer::json(409, QJsonObject{{"detail", "This email is already a member"}}), true,
         "This email is already a member", false, ""},
        {"no answer", FakeAnswer::fail(FakeFailure::noAnswer), true,
         "No answer came from the server: the change to the user may have been saved. Check the team before trying again.",
         false, ""},
        {"held", FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), false, "", false,
         "Waiting for the owner"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MoreFixture m;
        m.f.http().on("POST", "/api/v1/members", c.answer);
        // Starts the action directly, without going through the team list, and returns while the
        // form is still open.
        runAction(m.screen, m.screen->addMember());
        m.f.settle();
        auto *form = m.f.window.findChild<AppForm *>("addMemberForm");
        ASSERT_NE(form, nullptr);
        // A second press while the form is open opens nothing more.
        runAction(m.screen, m.screen->addMember());
        m.f.settle();
        EXPECT_EQ(m.f.window.findChildren<AppForm *>("addMemberForm").size(), 1);
        QTest::keyClicks(form->findChild<QLineEdit *>("memberFullName"), "Neema Juma");
        QTest::keyClicks(form->findChild<QLineEdit *>("memberEmail"), "neema@shop.co");
        QTest::keyClicks(form->findChild<QLineEdit *>("memberTemporaryPassword"), "temp-1234");
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        m.f.settle();
        // An empty text in the table means that the case makes no claim about the snack bar.
        if (*c.snack) {
            EXPECT_EQ(m.f.snackText(), QString::fromUtf8(c.snack));
        }
        m.f.advance(12000); // the receive time-out of a request without an answer
        m.f.settle();

        const auto posts = m.f.http().requestsTo("POST", "/api/v1/members");
        // One request in all four cases: neither the second press nor the wait for an answer that
        // never came sends the member again.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(QJsonDocument::fromJson(posts[0].body).object().value("email").toString(), "neema@shop.co");
        // The form is looked up again because a closed one may have been deleted, and the earlier
        // pointer must not be used then.
        form = m.f.window.findChild<AppForm *>("addMemberForm");
        EXPECT_EQ(form != nullptr && form->isVisible(), c.formStays);
        // EXPECT does not end the test, so the pointer is checked before it is used.
        if (c.formStays && form) {
            EXPECT_EQ(form->formError(), QString::fromUtf8(c.formError));
            EXPECT_EQ(form->text("memberFullName"), "Neema Juma");
        }
        // The invitation appears only in the created case, whose answer carries an invite code.
        EXPECT_EQ(m.f.window.findChild<QWidget *>("teamInvitationDialog") != nullptr, c.invitation);
    }
}

TEST(MoreScreen, LanguageDialogSwitchesAtOnceAndCancelKeepsIt)
{
    MoreFixture m("manager");
    m.f.click("moreLanguage");
    auto *form = m.f.window.findChild<AppForm *>("languageForm");
    ASSERT_NE(form, nullptr);
    // The picker starts on the language in use.
    EXPECT_EQ(form->pickerValue("languageChoice"), "en");
    form->setPickerValue("languageChoice", "ar");
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    m.f.settle();
    // Choosing in the picker changes nothing by itself; the language moves when the form is
    // confirmed.
    EXPECT_EQ(m.f.state().languageProvider().state(), "en");

    m.f.click("moreLanguage");
    // The second click opens a new form, so it has to be found again.
    form = m.f.window.findChild<AppForm *>("languageForm");
    ASSERT_NE(form, nullptr);
    form->setPickerValue("languageChoice", "ar");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    m.f.settle();
    EXPECT_EQ(m.f.state().languageProvider().state(), "ar");
    // The tab itself is already in Arabic.
    auto *signOut = m.f.find<QWidget>("moreSignOut");
    ASSERT_NE(signOut, nullptr);
    QStringList titles;
    for (QLabel *label : signOut->findChildren<QLabel *>("moreTileTitle"))
        titles << label->text();
    // The tile has exactly one title, so no English label is left beside the Arabic one.
    EXPECT_EQ(titles, QStringList{"تسجيل الخروج"});
}

TEST(MoreScreen, GuideOpensAsAFullPageAndSupportAsAShellSubPage)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}});
    f.http().on("GET", kMoreMessages, FakeAnswer::json(200, QJsonArray()));
    // The tab needs a PageStack around it to open pages, which MoreFixture does not provide. The
    // tab itself is the first page, so depth 2 below means one page on top of it.
    auto *stack = f.show(new PageStack(new MoreScreen(f.state())));
    f.settle();

    f.click("moreHelpGuide");
    ASSERT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->topPage()->objectName(), "helpGuidePage");
    stack->pop();
    f.settle();

    f.click("moreSupport");
    ASSERT_EQ(stack->depth(), 2);
    EXPECT_TRUE(f.shows("SupportMessagesScreen"));
    // A reply counted while the inbox was open; closing it counts again at once.
    f.state().supportUnreadCountProvider.set(5);
    f.click("subScreenBack");
    f.settle();
    EXPECT_EQ(stack->depth(), 1);
    // The inbox answer is an empty list, so a fresh count gives 0 and replaces the 5. If closing
    // the inbox did not count again, the 5 would remain.
    EXPECT_EQ(f.state().supportUnreadCountProvider.get(), 0);
}

// ---- Team

const QJsonArray kMembers{
    QJsonObject{{"id", "u/2"}, {"full_name", "bo"}, {"email", QJsonValue::Null}, {"role", "staff"}},
    QJsonObject{{"id", "u1"}, {"full_name", "Ann"}, {"email", "ann@shop.co"}, {"role", "owner"}},
};

void clickMemberRow(ScreenFixture &f, int row)
{
    auto *list = f.window.findChild<QListView *>("teamMemberList");
    ASSERT_NE(list, nullptr);
    // An item view takes its mouse events on the viewport, so the click goes there, at the centre
    // of the row. Row numbers follow kMembers: 0 is "bo" and 1 is the owner.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    f.settle();
}

TEST(MoreTeam, AFailedMemberListIsShown)
{
    MoreFixture m;
    m.f.http().on("GET", "/api/v1/members", FakeAnswer::json(500, QJsonObject{{"detail", "Members unavailable"}}));
    m.f.click("moreTeamMembers");
    m.f.settle();
    // The list opens only after its request has succeeded; a failure shows the server's text and
    // no empty dialog.
    EXPECT_EQ(m.f.snackText(), "Members unavailable");
    EXPECT_FALSE(m.f.window.findChild<QDialog *>("teamMembersDialog"));
}

TEST(MoreTeam, AMembersRowCreatesAnInvitation)
{
    MoreFixture m;
    m.f.http().on("GET", "/api/v1/members", FakeAnswer::json(200, kMembers));
    // The answer is registered under the decoded path. The member id "u/2" holds a slash on
    // purpose, to show that it is encoded in the address actually sent.
    m.f.http().on("POST", "/api/v1/members/u/2/invitation",
                  FakeAnswer::json(200, QJsonObject{{"invitation_qr", "tallymora://enroll?token=abcdefghijklmnopqrstuvwxyz"}}));
    m.f.click("moreTeamMembers");
    m.f.settle();
    ASSERT_TRUE(m.f.window.findChild<QDialog *>("teamMembersDialog"));
    clickMemberRow(m.f, 1); // the owner's row has no invitation
    // Goes through all requests and not just the invitation path, so a POST to another address
    // would be noticed too.
    for (const TransportRequest &sent : m.f.http().requests())
        EXPECT_NE(sent.method, "POST") << sent.url.toStdString();
    clickMemberRow(m.f, 0);
    m.f.settle();
    // The id travels as one path segment.
    const auto posts = m.f.http().requestsTo("POST", "/api/v1/members/u/2/invitation");
    ASSERT_EQ(posts.size(), 1u);
    // Unencoded, the slash would split the id into two path segments and name a different
    // resource.
    EXPECT_TRUE(posts[0].url.endsWith("/api/v1/members/u%2F2/invitation")) << posts[0].url.toStdString();
    // On success the invitation takes the place of the list.
    EXPECT_FALSE(m.f.window.findChild<QDialog *>("teamMembersDialog"));
    ASSERT_TRUE(m.f.window.findChild<QDialog *>("teamInvitationDialog"));
    // This member has a null e-mail and no phone, so the fallback text is shown.
    EXPECT_EQ(m.f.textOf("invitationContact"), "No contact");
}

TEST(MoreTeam, AFailedInvitationIsShownAndTheListStaysOpen)
{
    MoreFixture m;
    m.f.http().on("GET", "/api/v1/members", FakeAnswer::json(200, kMembers));
    m.f.http().on("POST", "/api/v1/members/u/2/invitation", FakeAnswer::json(500, QJsonObject{{"detail", "Invitation failed"}}));
    m.f.click("moreTeamMembers");
    m.f.settle();
    clickMemberRow(m.f, 0);
    m.f.settle();
    EXPECT_EQ(m.f.snackText(), "Invitation failed");
    // The person can try again from the open list, while a success closes it.
    EXPECT_TRUE(m.f.window.findChild<QDialog *>("teamMembersDialog"));
}

// ---- Update check

// A verifier that checks signatures and finds none it trusts.
class CheckingVerifier final : public InstallerSignatureVerifier {
public:
    bool accepts(const QString &, QString *why) override
    {
        // The reason is optional for the caller, so a null pointer has to be allowed.
        if (why)
            *why = "not signed";
        return false;
    }
};

struct UpdateFixture {
    explicit UpdateFixture(qint64 runningBuild,
                           std::shared_ptr<InstallerSignatureVerifier> verifier = std::make_shared<CheckingVerifier>())
    {
        // The lambdas below keep a pointer to this fixture. That works because m is declared last
        // and so destroyed first, before the folder and the counters.
        MoreServices services = MoreServices::defaults();
        services.packageInfo = [runningBuild](AppState &) { return PackageInfo{"1.0.0", int(runningBuild)}; };
        services.installerIo = [this, verifier] {
            InstallerIo io;
            io.downloadsFolder = [this] {
                // Counting the requests for the folder shows whether a download was begun, even if
                // no file was left behind.
                ++folderAsks;
                return dir.path();
            };
            io.verifier = verifier;
            io.startDetached = [this](const QString &) {
                ++starts;
                return true;
            };
            return io;
        };
        // The role is staff, since the update check is on the members' list as well.
        m = std::make_unique<MoreFixture>("staff", services);
    }
    void check(const QJsonObject &release)
    {
        // The answer is registered before the click, which starts the request.
        m->f.http().on("GET", kRelease, FakeAnswer::json(200, release));
        m->f.click("moreCheckForUpdates");
        m->f.settle();
    }

    QTemporaryDir dir;
    int folderAsks = 0;
    int starts = 0;
    std::unique_ptr<MoreFixture> m;
};

TEST(UpdateCheck, NothingPublishedOrUpToDate)
{
    const struct {
        QJsonObject release;
        qint64 running;
        QString message;
    } cases[] = {
        {{{"windows_latest_build", 0}, {"windows_update_url", "https://x.test/s.exe"}}, 10,
         "No Windows update is published on the server yet."},
        {{{"windows_latest_build", 60}, {"windows_update_url", "  "}}, 10, "No Windows update is published on the server yet."},
        {{{"windows_latest_build", 52}, {"windows_update_url", "https://x.test/s.exe"}}, 52, "You are up to date (build 52)."},
    };
    for (const auto &c : cases) {
        // Each case gets its own fixture, so a snack or a dialog from one case cannot satisfy the
        // next.
        UpdateFixture u(c.running);
        u.check(c.release);
        EXPECT_EQ(u.m->f.snackText(), c.message);
        EXPECT_FALSE(u.m->f.window.findChild<QDialog *>("updateProgressDialog")) << "progress dialog left open";
        // No question is asked when there is nothing to install.
        EXPECT_TRUE(u.m->f.dialogs->calls.empty());
    }
}

TEST(UpdateCheck, LaterDownloadsNothing)
{
    UpdateFixture u(52);
    // Answers "later" to the one question that build 53 raises over the running build 52.
    u.m->f.dialogs->answerConfirm(false);
    u.check({{"windows_latest_build", 53}, {"windows_update_url", "https://x.test/s.exe"}});
    ASSERT_EQ(u.m->f.dialogs->calls.size(), 1u);
    EXPECT_EQ(u.m->f.dialogs->lastConfirm.title, "Update Available");
    EXPECT_TRUE(u.m->f.dialogs->lastConfirm.message.startsWith("A newer Windows build (53) is available. You are on build 52."));
    // Declining stops before the folder is even asked for, so no download was begun.
    EXPECT_EQ(u.folderAsks, 0);
    EXPECT_EQ(u.starts, 0);
}

TEST(UpdateCheck, ABuildThatCannotVerifyAnInstallerSaysWhatItFoundAndOffersNoDownload)
{
    // Passes the platform's verifier in place of CheckingVerifier. With CheckingVerifier the same
    // release leads to a question, so the missing offer here comes from the verifier.
    UpdateFixture u(52, platformInstallerVerifier());
    u.check({{"windows_latest_build", 53}, {"windows_update_url", "https://x.test/s.exe"}});
    EXPECT_TRUE(u.m->f.dialogs->calls.empty()) << "no offer to download and run an installer";
    // The found build is still named, so the person learns of the update and can install it by
    // hand.
    EXPECT_EQ(u.m->f.snackText(),
              "A newer Windows build (53) is available. You are on build 52. This build cannot verify an installer's "
              "signature, so it does not download or run one: install the new build yourself from the official source.");
    EXPECT_EQ(u.folderAsks, 0);
    EXPECT_EQ(u.starts, 0);
}

TEST(UpdateCheck, AFailedReleaseRequestClosesTheProgressAndSaysWhy)
{
    UpdateFixture u(52);
    // check() registers a 200 answer, so a failing request has to be set up and clicked by hand.
    u.m->f.http().on("GET", kRelease, FakeAnswer::json(500, QJsonObject{{"detail", "Release data unavailable"}}));
    u.m->f.click("moreCheckForUpdates");
    u.m->f.settle();
    EXPECT_EQ(u.m->f.snackText(), "Could not check for updates: Release data unavailable");
    // The progress dialog has to close on failure as well, or it would stay over the tab with
    // nothing left to wait for.
    EXPECT_FALSE(u.m->f.window.findChild<QDialog *>("updateProgressDialog"));
}

} // namespace
