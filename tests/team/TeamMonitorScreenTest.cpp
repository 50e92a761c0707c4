// The Users page against scripted answers: the counts and member cards, status
// and access changes, new users and their invitation page, held approvals,
// approval rules and password resets.

#include "core/MenuCatalog.h"
#include "core/TextLookup.h"
#include "features/team/InvitationQrPage.h"
#include "features/team/TeamAccessEditor.h"
#include "features/team/TeamMonitorScreen.h"
#include "features/team/TeamWidgets.h"
#include "net/OfflineApiCache.h"

#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "tabs/TabsTestSupport.h"
#include "ui/AppComponents.h"
#include "ui/LoadStateView.h"
#include "ui/MenuAccessPanel.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QCheckBox>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject row(const QString &id, const QString &name, const QString &role, QJsonArray permissions, bool active = true,
                bool self = false)
{
    return QJsonObject{{"id", id},     {"full_name", name}, {"email", id + "@shop.test"}, {"phone", QJsonValue()},
                       {"role", role}, {"permissions", permissions}, {"is_active", active}, {"is_current_user", self}};
}

// The viewer (owner), a co-owner and three staff of which one disabled.
const QJsonArray kTeam{row("u1", "Amina", "owner", {"*"}, true, true), row("u2", "Neema", "owner", {"*"}),
                       row("u3", "Baraka", "staff", {"sales"}), row("u4", "Juma", "staff", {"sales", "expenses"}),
                       row("u5", "Zawadi", "staff", {"sales"}, false)};

// Decodes a sent body so that tests compare JSON values, not text, and spacing or key order in the
// bytes cannot matter. Bytes that are not a JSON object come back as an empty object, which then
// differs from the expected body in the comparison.
QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The Users page with a scripted server behind it. The order of use matters: construct the
// fixture, replace the answers the case needs, then call open(), because the page makes its first
// reads there. An answer scripted later for the same method and path takes the place of the
// constructor's, which is how a test turns one read into a failure and leaves the others working.
struct TeamFixture {
    // The defaults describe an owner of a retail shop with the five members of kTeam and nothing
    // waiting: no approvals, no protected areas, no password requests and nobody to bring from
    // another business. A test that wants a card to show something has to script it.
    explicit TeamFixture(const QString &role = "owner", const QString &type = "retail_shop")
    {
        f.http().on("GET", "/api/v1/members", FakeAnswer::json(200, kTeam));
        f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonArray()));
        f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::json(200, QJsonObject{{"actions", QJsonArray()}}));
        f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray()));
        // The code is given in lower case on purpose for the new-user test: it has to reach the
        // server as "KE", and it also decides the +254 prefix and the country named in the phone
        // helper.
        f.http().on("GET", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{{"country_code", "ke"}}));
        f.http().on("GET", "/api/v1/members/from-other-businesses", FakeAnswer::json(200, QJsonArray()));
        // The role decides which controls the page offers (a manager gets no co-owner choice, for
        // example), and the business type decides the preset a new user starts from. Both must be
        // set before open().
        f.setProfile(QJsonObject{{"role", role}, {"business_type", type}});
    }
    // A destructor's body runs before the members are destroyed, so the pages are closed while the
    // ScreenFixture that shows them, and the state they read, still exist.
    ~TeamFixture() { f.closePages(); }

    // Puts the page in a root widget that is handed to a PageStack, so that the page has a stack
    // to push the invitation onto. It settles before returning: answers that come without delay
    // are already on the page, while delayed ones still need the clock moved by the test.
    TeamMonitorScreen *open()
    {
        auto *root = new QWidget;
        stack = f.show(new PageStack(root));
        page = new TeamMonitorScreen(f.state(), nullptr, root);
        auto *layout = new QVBoxLayout(root);
        layout->addWidget(page);
        f.settle();
        return page;
    }
    // Opens the row menu of a member card and triggers one of its actions.
    void memberAction(int rowIndex, const QString &action)
    {
        // The index is a position in members(), which follows kTeam: 2 is Baraka (u3), 3 is Juma
        // (u4) and 4 is the disabled Zawadi (u5). Rows 0 and 1 are owners; the menu is null for a
        // co-owner, so this helper is for the staff rows.
        QMenu *menu = page->openMemberMenu(page->members().at(rowIndex), QPoint(10, 10));
        // A fatal assertion leaves only this helper, not the test that called it. The test runs on
        // and its own checks then report the missing request or dialog as well.
        ASSERT_NE(menu, nullptr);
        auto *found = menu->findChild<QAction *>(action);
        ASSERT_NE(found, nullptr);
        found->trigger();
        menu->close();
        // Settling lets the action finish what it started, so a caller can look at the request,
        // the snack text or the opened dialog straight after this call. A confirmation answer must
        // therefore be queued before memberAction() is called.
        f.settle();
    }
    // Finds a widget by its object name inside a named dialog. The result is null both when the
    // dialog is not open and when it has no such child. A null QString as the name matches by type
    // alone, which is how the tests reach the TeamAccessEditor.
    template<typename T>
    T *inDialog(const QString &dialog, const QString &name)
    {
        auto *box = f.window.findChild<AppFormDialog *>(dialog);
        return box ? box->findChild<T *>(name) : nullptr;
    }

    ScreenFixture f;
    // Both pointers are null until open() has run, and neither owns what it points to; the widgets
    // live in the tree built there.
    PageStack *stack = nullptr;
    TeamMonitorScreen *page = nullptr;
};

} // namespace

// The figures follow from kTeam: u1 and u2 are the two owners, u3, u4 and u5 the three staff. The
// disabled u5 still counts as staff, so the role counts add up to 5 while the status line splits
// the same five into 4 active and 1 disabled.
TEST(TeamMonitorScreen, ShowsTheCountsAndOneCardPerMember)
{
    TeamFixture t;
    t.open();
    EXPECT_TRUE(t.f.textOf("teamStatusLine").startsWith("4 active \u2022 1 disabled \u2022 ")) << t.f.textOf("teamStatusLine").toStdString();
    EXPECT_EQ(t.f.textOf("teamOwnersCount"), "2");
    EXPECT_EQ(t.f.textOf("teamManagersCount"), "0");
    EXPECT_EQ(t.f.textOf("teamStaffCount"), "3");

    EXPECT_FALSE(tileOf(t.f, "teamMemberList", 0).button.shown()) << "the viewer's own owner row has no QR button";
    EXPECT_TRUE(tileOf(t.f, "teamMemberList", 1).button.shown()) << "the co-owner's row has one";
    // Juma's permissions are "sales" and "expenses". The card names the menus in the user's words,
    // so "sales" is read as "Sell", after the role in capitals.
    EXPECT_EQ(tileOf(t.f, "teamMemberList", 3).lines.value(0).text, "STAFF \u2022 Sell, Expenses");
    const RecordTile disabled = tileOf(t.f, "teamMemberList", 4);
    EXPECT_TRUE(disabled.lines.value(0).text.startsWith("DISABLED \u2022 "));
    EXPECT_FALSE(disabled.button.enabled) << "no QR code for a disabled member";
    // The menu of a disabled member still opens, since it is the way to enable the person again.
    // Access and invitation are greyed out, and the status action has changed its text.
    QMenu *menu = t.page->openMemberMenu(t.page->members().at(4), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->findChild<QAction *>("teamMemberAccessAction")->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction *>("teamMemberInviteAction")->isEnabled());
    EXPECT_EQ(menu->findChild<QAction *>("teamMemberStatusAction")->text(), "Enable user");
    menu->close();
    EXPECT_EQ(t.page->openMemberMenu(t.page->members().at(1), QPoint(10, 10)), nullptr) << "owners are not edited here";
}

// A member's menus are one list in the reading of the language: Arabic
// joins them with its own comma.
TEST(TeamMonitorScreen, AMembersMenusAreJoinedAsTheLanguageWritesAList)
{
    for (const char *language : {"sw", "ar"}) {
        SCOPED_TRACE(language);
        TeamFixture t;
        // The language is set before open() so that the page is built in it from the start.
        t.f.state().languageProvider().set(QString::fromLatin1(language));
        t.open();
        const QString line = tileOf(t.f, "teamMemberList", 3).lines.value(0).text;
        // The menu names come from the same text lookup the application has, so a changed
        // translation does not break this test. Only the separator is written out here: U+060C and
        // a space for Arabic, a comma and a space for Swahili.
        const QString sell = kivo::tr(QString::fromLatin1(language), menuNameTextKey(QStringLiteral("Sell")));
        const QString expenses = kivo::tr(QString::fromLatin1(language), menuNameTextKey(QStringLiteral("Expenses")));
        const QString separator = QString::fromLatin1(language) == "ar" ? QStringLiteral("\u060C ") : QStringLiteral(", ");
        // The line is searched, not compared whole, because it begins with the role in the chosen
        // language. Finding both names with the separator between them also fixes their order.
        EXPECT_TRUE(line.contains(sell + separator + expenses)) << line.toStdString();
    }
}

TEST(TeamMonitorScreen, DisablingAsksFirstEnablingDoesNot)
{
    TeamFixture t;
    t.open();
    t.f.http().on("PATCH", "/api/v1/members/u3/status", FakeAnswer::json(200, QJsonObject{}));
    // The answer is queued before the action, because memberAction() returns only after the
    // confirmation has been asked and the request sent. Without it the disabling would have no yes
    // to act on.
    t.f.dialogs->answerConfirm(true);
    t.memberAction(2, "teamMemberStatusAction");
    ASSERT_EQ(t.f.http().requestsTo("PATCH", "/api/v1/members/u3/status").size(), 1u);
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("PATCH", "/api/v1/members/u3/status")[0]), (QJsonObject{{"is_active", false}}));
    EXPECT_EQ(t.f.snackText(), "Baraka has been disabled.");
    EXPECT_EQ(t.f.dialogs->lastConfirm.title, "Disable This User?");

    t.f.advance(5000); // the first message has gone
    // No confirmation is queued for enabling. The number of dialogs asked so far is kept, and an
    // unchanged number afterwards shows that the request went out without a question.
    const std::size_t asked = t.f.dialogs->calls.size();
    t.f.http().on("PATCH", "/api/v1/members/u5/status", FakeAnswer::json(200, QJsonObject{}));
    t.memberAction(4, "teamMemberStatusAction");
    EXPECT_EQ(t.f.dialogs->calls.size(), asked) << "enabling asks nothing";
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("PATCH", "/api/v1/members/u5/status")[0]), (QJsonObject{{"is_active", true}}));
    EXPECT_EQ(t.f.snackText(), "Zawadi can use the business again.");
}

TEST(TeamMonitorScreen, ARefusedStatusChangeShowsTheServersWordsOrTheFallback)
{
    // An answer to the status change and the sentence the user reads. The server's "detail" is
    // shown when there is one; an error without it and a connection that was refused both lead to
    // the same fallback sentence.
    struct Case {
        FakeAnswer answer;
        QString shown;
    };
    const Case cases[] = {{FakeAnswer::json(403, QJsonObject{{"detail", "Not your member"}}), "Not your member"},
                          {FakeAnswer::json(500, QJsonObject{}), "Could not change user status."},
                          {FakeAnswer::fail(FakeFailure::refused), "Could not change user status."}};
    for (const Case &c : cases) {
        TeamFixture t;
        t.open();
        t.f.http().on("PATCH", "/api/v1/members/u5/status", c.answer);
        // Row 4 is the disabled member, so the action enables. That asks for no confirmation, and
        // the cases need no dialog answer queued.
        t.memberAction(4, "teamMemberStatusAction");
        EXPECT_EQ(t.f.snackText(), c.shown);
    }
}

TEST(TeamMonitorScreen, EditingAccessStartsFromTheMembersMenus)
{
    TeamFixture t;
    t.open();
    t.memberAction(2, "teamMemberAccessAction"); // Baraka: only "sales"
    auto *editor = t.inDialog<TeamAccessEditor>("teamEditAccessDialog", QString());
    ASSERT_NE(editor, nullptr);
    // One permission can tick more than one menu: "sales" alone opens both "Sell" and "My sales".
    // The editor works in menus while the member record holds permissions, so the two lists do not
    // match one to one.
    EXPECT_TRUE(editor->panel()->seeBox("Sell")->isChecked());
    EXPECT_TRUE(editor->panel()->seeBox("My sales")->isChecked());
    EXPECT_NE(editor->panel()->approveBox("Sell"), nullptr) << "the owner sees the approval column";

    // A co-owner: the notice instead of the panel, and every menu sent.
    auto *role = t.inDialog<QComboBox>("teamEditAccessDialog", "teamRoleChoice");
    // The role is picked by its data value, not by its label, so the test does not depend on the
    // language or the order of the choices. Changing the index is what swaps the menu panel for
    // the notice.
    role->setCurrentIndex(role->findData("owner"));
    EXPECT_TRUE(t.f.shows("teamOwnerNotice"));
    EXPECT_FALSE(editor->panel()->isVisibleTo(&t.f.window));
    t.f.http().on("PATCH", "/api/v1/members/u3", FakeAnswer::json(200, QJsonObject{}));
    QTest::mouseClick(t.inDialog<QPushButton>("teamEditAccessDialog", "teamSaveAccessButton"), Qt::LeftButton);
    t.f.settle();
    ASSERT_EQ(t.f.http().requestsTo("PATCH", "/api/v1/members/u3").size(), 1u);
    // A co-owner is sent with the single permission "*", not with the menus that were ticked
    // before the role changed. Baraka's old "sales" must not survive in the body, or the new owner
    // would be held to it.
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("PATCH", "/api/v1/members/u3")[0]),
              (QJsonObject{{"role", "owner"}, {"permissions", QJsonArray{"*"}}}));
    EXPECT_EQ(t.f.window.findChild<AppFormDialog *>("teamEditAccessDialog"), nullptr) << "closed after the save";
}

TEST(TeamMonitorScreen, AManagerIsOfferedNoCoOwnerAndNoApprovalColumn)
{
    TeamFixture t("manager");
    t.open();
    t.memberAction(3, "teamMemberAccessAction");
    auto *role = t.inDialog<QComboBox>("teamEditAccessDialog", "teamRoleChoice");
    ASSERT_NE(role, nullptr);
    // findData() gives -1 when no entry has the value, so the co-owner role is missing from the
    // list and not merely disabled.
    EXPECT_EQ(role->findData("owner"), -1);
    auto *editor = t.inDialog<TeamAccessEditor>("teamEditAccessDialog", QString());
    EXPECT_EQ(editor->panel()->approveBox("Sell"), nullptr);
    EXPECT_FALSE(t.f.shows("teamResetCard")) << "a manager sees no password resets";
    // The hidden card alone would not prove enough: the page could still have read the requests. A
    // manager's page does not ask the server for them at all.
    EXPECT_TRUE(t.f.http().requestsTo("GET", "/api/v1/password-reset-requests").empty());
}

TEST(TeamMonitorScreen, EditorsSaveNoRulesWhenTheRulesCouldNotBeRead)
{
    TeamFixture t;
    // Replaces the constructor's empty rule list before the page loads. An unreadable list and an
    // empty one must stay apart: after an empty one the same preset does lead to a PUT of the
    // rules, as the refused-rules test further down shows.
    t.f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::fail(FakeFailure::refused));
    t.open();
    t.memberAction(2, "teamMemberAccessAction");
    auto *editor = t.inDialog<TeamAccessEditor>("teamEditAccessDialog", QString());
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->panel()->presetChip("cashier"), Qt::LeftButton); // seeds approval groups
    t.f.http().on("PATCH", "/api/v1/members/u3", FakeAnswer::json(200, QJsonObject{}));
    QTest::mouseClick(t.inDialog<QPushButton>("teamEditAccessDialog", "teamSaveAccessButton"), Qt::LeftButton);
    t.f.settle();
    // The access change itself still goes through. Unknown rules hold back the second request
    // only, so the owner can edit a member while the rules are out of reach.
    EXPECT_EQ(t.f.http().requestsTo("PATCH", "/api/v1/members/u3").size(), 1u);
    EXPECT_TRUE(t.f.http().requestsTo("PUT", "/api/v1/approval-settings").empty()) << "a seed never replaces unknown rules";
}

// Checks the sentence under the phone field in five languages. The business settings give just the
// code "ke"; the name has to be written as each language writes it, so Spanish expects "Kenia" and
// Portuguese "Quênia".
TEST(TeamMonitorScreen, ThePhoneHelperNamesTheBusinessCountryInTheLanguage)
{
    struct Case {
        const char *language;
        const char *country; // the business country (Kenya) as the language writes it
    };
    const Case cases[] = {{"en", "Kenya"}, {"fr", "Kenya"}, {"es", "Kenia"}, {"ar", "كينيا"}, {"pt", "Quênia"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        TeamFixture t;
        t.f.state().languageProvider().set(QString::fromLatin1(c.language));
        t.open();
        runAction(t.page, t.page->addUser());
        t.f.settle();
        auto *dialog = t.f.window.findChild<AppFormDialog *>("teamAddUserDialog");
        ASSERT_NE(dialog, nullptr);
        // The texts of the dialog's labels are gathered and the helper is looked for among them as
        // a whole sentence. The list also makes the failure message useful, as it prints what the
        // dialog did show.
        QStringList shown;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            shown << label->text();
        // The country goes through fromUtf8 because the Arabic and Portuguese names hold
        // characters outside ASCII; the language codes are plain ASCII, so fromLatin1 is enough
        // for them.
        const QString helper = kivo::tr(QString::fromLatin1(c.language), "team_phone_helper",
                                        {{"country", QString::fromUtf8(c.country)}});
        EXPECT_TRUE(shown.contains(helper)) << shown.join(" | ").toStdString();
    }
}

TEST(TeamMonitorScreen, AddingAUserSendsTheInternationalPhoneAndShowsTheInvitation)
{
    TeamFixture t;
    t.open();
    runAction(t.page, t.page->addUser());
    t.f.settle();
    auto *editor = t.inDialog<TeamAccessEditor>("teamAddUserDialog", QString());
    ASSERT_NE(editor, nullptr);
    // A retail shop's new user starts on the cashier preset, so access is already chosen and the
    // test needs to type only the name, one contact and the password.
    EXPECT_EQ(editor->preset(), "cashier");
    QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewName"), "Asha");
    // Typed in the local form with spaces. For Kenya the leading 0 gives way to +254 and the
    // spaces go: "0722 000 111" is sent as "+254722000111".
    QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewPhone"), "0722 000 111");
    QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewPassword"), "secret12");
    const QString qr = "tallymora://join?token=abcdefghijklmnopqrstuvwx";
    // Scripted after the dialog is open and before the click that sends it. The answer holds just
    // the id and the QR text, so the recipient shown later has to come from what was entered in
    // the dialog.
    t.f.http().on("POST", "/api/v1/members", FakeAnswer::json(201, QJsonObject{{"id", "u9"}, {"invitation_qr", qr}}));
    QTest::mouseClick(t.inDialog<QPushButton>("teamAddUserDialog", "teamCreateUserButton"), Qt::LeftButton);
    t.f.settle();
    ASSERT_EQ(t.f.http().requestsTo("POST", "/api/v1/members").size(), 1u);
    const QJsonObject body = bodyOf(t.f.http().requestsTo("POST", "/api/v1/members")[0]);
    EXPECT_EQ(body.value("phone").toString(), "+254722000111");
    EXPECT_EQ(body.value("country_code").toString(), "KE");
    // An email left empty is sent as null, not as an empty text.
    EXPECT_TRUE(body.value("email").isNull());
    // The clock of the test stands still until it is advanced, so settling alone cannot open the
    // invitation. The page comes after the 250 ms step, which makes the stack go from 1 to 2.
    EXPECT_EQ(t.stack->depth(), 1) << "the invitation waits for the refresh and 250 ms";
    t.f.advance(250);
    ASSERT_EQ(t.stack->depth(), 2);
    auto *invitation = t.stack->findChild<InvitationQrPage *>();
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ(t.f.textOf("invitationReady"), "User invitation is ready");
    EXPECT_EQ(t.f.textOf("invitationRecipient"), "+254722000111");
    // The code is read back from the drawn pixels, so this covers the picture a phone would scan
    // and not just the text the page was given.
    EXPECT_EQ(readQrShownIn(t.f.find<QWidget>("invitationQrCode")), qr);
}

TEST(TeamMonitorScreen, AnIncompleteOrOfflineNewUserKeepsTheDialogAndItsEntries)
{
    // One attempt to create a user that must leave the dialog open. The first two cases are
    // stopped by the form; the others reach the transport and differ in how the answer fails.
    struct Case {
        const char *why;
        QString email, phone, password;
        std::optional<FakeAnswer> answer; // none: refused before sending
        QString error;
        bool network = true; // what the platform reports
    };
    const QString incomplete = "Enter a name, email or phone number, 8-character password, and select access.";
    // Two pairs of cases are close and must stay apart. "No network" and "server out of reach"
    // have the same refused connection and differ only in what the platform reports. A refused
    // connection means the request did not arrive, so trying again is fine; a connection closed
    // without an answer leaves it open whether the user was saved, so the text sends the owner to
    // check the team first.
    const Case cases[] = {
        {"7 characters", "asha@shop.test", "", "secret1", std::nullopt, incomplete},
        {"no @ and no phone", "asha.shop.test", "", "secret12", std::nullopt, incomplete},
        {"no network", "asha@shop.test", "", "secret12", FakeAnswer::fail(FakeFailure::refused),
         "Internet is required to create a user and secure QR invitation. Please connect and try again.", false},
        // The network is up: the server is out of reach, not the internet.
        {"server out of reach", "asha@shop.test", "", "secret12", FakeAnswer::fail(FakeFailure::refused),
         "The server is not answering. Try again when it answers."},
        {"no answer", "asha@shop.test", "", "secret12", FakeAnswer::fail(FakeFailure::closed),
         "No answer came from the server: the change to the user may have been saved. Check the team before trying again."},
        {"refused", "asha@shop.test", "", "secret12", FakeAnswer::json(409, QJsonObject{{"detail", "Email taken"}}),
         "Email taken"},
    };
    for (const Case &c : cases) {
        TeamFixture t;
        t.open();
        if (c.answer)
            t.f.http().on("POST", "/api/v1/members", *c.answer);
        runAction(t.page, t.page->addUser());
        t.f.settle();
        QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewName"), "Asha");
        QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewEmail"), c.email);
        QTest::keyClicks(t.inDialog<QLineEdit>("teamAddUserDialog", "teamNewPassword"), c.password);
        // Set after the page has loaded and the fields are filled, so that every case starts from
        // the same page and the reported network can matter only to the click that follows.
        t.f.state().connectivityOnlineProvider.set(c.network);
        QTest::mouseClick(t.inDialog<QPushButton>("teamAddUserDialog", "teamCreateUserButton"), Qt::LeftButton);
        t.f.settle();
        // A POST is expected exactly when the case has an answer. That includes "no network": the
        // request is tried even then, and the reported state only chooses the sentence shown.
        EXPECT_EQ(t.f.http().requestsTo("POST", "/api/v1/members").empty(), !c.answer) << c.why;
        EXPECT_EQ(t.f.textOf("teamAddUserError"), c.error) << c.why;
        // The typed name is still there and the button works again, so the user can correct the
        // entry or retry without starting over.
        EXPECT_EQ(t.f.textOf("teamNewName"), "Asha") << c.why;
        EXPECT_TRUE(t.inDialog<QPushButton>("teamAddUserDialog", "teamCreateUserButton")->isEnabled()) << c.why;
    }
}

// A review that ends on the road after the page gave up on it (an answer that
// came after a restart, or a review made from another page) shows here when
// it does: the page reads the requests again.
TEST(TeamMonitorScreen, AReviewThatEndsLaterReadsTheRequestsAgain)
{
    TeamFixture t;
    t.open();
    t.f.http().on("POST", "/api/v1/approvals/r7/review", FakeAnswer::json(200, QJsonObject{{"status", "approved"}}));
    // Counted after the page has loaded, so the comparison at the end sees only reads caused by
    // the review. It asks for more reads, not for an exact number.
    const std::size_t reads = t.f.http().requestsTo("GET", "/api/v1/approvals").size();
    ConfirmedWrite review;
    review.path = QStringLiteral("/api/v1/approvals/r7/review");
    review.body = ApiBody(QJsonObject{{"decision", "approved"}});
    // The review runs through the state's writes and not through a button of the page. The page's
    // list is empty and r7 is not in it, so the new read can come only from the page noticing that
    // the write ended.
    EXPECT_TRUE(await(t.f.state().writes().run(review)).sent());
    t.f.settle();
    EXPECT_GT(t.f.http().requestsTo("GET", "/api/v1/approvals").size(), reads);
}

TEST(TeamMonitorScreen, AMicrofinanceDialogStartsOnTheLoanOfficer)
{
    TeamFixture t("owner", "microfinance");
    t.open();
    runAction(t.page, t.page->addUser());
    t.f.settle();
    auto *editor = t.inDialog<TeamAccessEditor>("teamAddUserDialog", QString());
    ASSERT_NE(editor, nullptr);
    // The same dialog starts a retail shop on "cashier". The check that permissions are present
    // shows that the preset was applied to the menus and not just selected by name.
    EXPECT_EQ(editor->preset(), "loan_officer");
    EXPECT_FALSE(editor->permissions().isEmpty());
}

TEST(TeamMonitorScreen, AMemberWithoutContactIsInvitedAsTeamMember)
{
    TeamFixture t;
    t.open();
    // This member has neither an email nor a phone key, which leaves nothing to name the recipient
    // by. The record is passed straight to the page, so it does not matter that u7 is missing from
    // kTeam.
    const QJsonObject plain{{"id", "u7"}, {"full_name", "Kibo"}, {"role", "staff"}, {"permissions", QJsonArray{"sales"}}};
    t.f.http().on("POST", "/api/v1/members/u7/invitation", FakeAnswer::json(201, QJsonObject{{"invitation_qr", "tok-0123456789-abcdefghij"}}));
    runAction(t.page, t.page->createInvitationFor(plain));
    t.f.settle();
    EXPECT_EQ(t.f.textOf("invitationRecipient"), "Team member");

    // The second half covers an invitation the server does not make. The answer has no "detail",
    // so the page's own sentence is shown.
    t.f.http().on("POST", "/api/v1/members/u3/invitation", FakeAnswer::json(500, QJsonObject{}));
    runAction(t.page, t.page->createInvitationFor(kTeam.at(2).toObject()));
    t.f.settle();
    EXPECT_EQ(t.f.snackText(), "Could not create the QR code.");
}

TEST(TeamMonitorScreen, ApprovingSendsTheDecisionAndTheRequestLeavesAfterTheServerRefresh)
{
    TeamFixture t;
    const QJsonObject request{{"id", "r1"}, {"action_type", "sales.create"}, {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Amount", 5000}}}};
    // The first answer is for the read made by open(), the second for the read after the approval.
    // Were approvals read twice on opening, the card would already be empty at the first check, so
    // the sequence also holds the page to one read there.
    t.f.http().onSequence("GET", "/api/v1/approvals",
                          {FakeAnswer::json(200, QJsonArray{request}), FakeAnswer::json(200, QJsonArray())});
    t.open();
    auto *card = t.f.find<TeamFoldCard>("teamApprovalsCard");
    EXPECT_EQ(card->title(), "1 approval request waiting");
    EXPECT_EQ(card->badgeText(), "1");
    EXPECT_EQ(tileOf(t.f, "teamApprovalList", 0).title, "Sales · Add");
    // Taken before the click because the check needs only an increase, whatever the number was.
    // The revision is shared state, so a rise can be noticed outside this page as well.
    const int revision = t.f.state().approvalRevisionProvider.get();

    t.f.http().on("POST", "/api/v1/approvals/r1/review", FakeAnswer::json(200, QJsonObject{}));
    // The tile's first button approves; the second one rejects. The click settles before
    // returning, so the request, the message and the refreshed card can be checked at once.
    clickTileButton(t.f, "teamApprovalList", 0);
    ASSERT_EQ(t.f.http().requestsTo("POST", "/api/v1/approvals/r1/review").size(), 1u);
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("POST", "/api/v1/approvals/r1/review")[0]),
              (QJsonObject{{"decision", "approved"}}));
    EXPECT_EQ(t.f.snackText(), "Approved and applied successfully.");
    EXPECT_GT(t.f.state().approvalRevisionProvider.get(), revision);
    EXPECT_EQ(card->title(), "No approvals waiting") << "read from the server, not the kept copy";
    EXPECT_EQ(card->badgeText(), "");
}

TEST(TeamMonitorScreen, AFailedApprovalsLoadShowsTheFailureWithRetry)
{
    TeamFixture t;
    t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(500, QJsonObject{{"detail", "Approvals are down"}}));
    t.open();
    EXPECT_TRUE(t.f.shows("teamApprovalsRetry"));
    EXPECT_EQ(t.f.textOf("teamApprovalsFailureText"), "Approvals are down");
    // A read that failed must not look like an empty list. An owner told "No approvals waiting"
    // here would leave held work lying.
    EXPECT_NE(t.f.find<TeamFoldCard>("teamApprovalsCard")->title(), "No approvals waiting");
}

TEST(TeamMonitorScreen, TheRulesDialogOffersTheShopsGroupsAndSendsTheTickedOnes)
{
    TeamFixture t;
    t.f.http().on("GET", "/api/v1/approval-settings",
                  FakeAnswer::json(200, QJsonObject{{"actions", QJsonArray{"expenses", "transport"}}}));
    t.open();
    // The subtitle counts the areas the server protects, and that includes "transport", although
    // the dialog of this shop has no box for it.
    EXPECT_EQ(t.f.textOf("teamRulesCardSubtitle"), "2 protected areas");
    runAction(t.page, t.page->editApprovalRules());
    t.f.settle();
    auto *expenses = t.inDialog<QCheckBox>("teamRulesDialog", "approvalRule:expenses");
    ASSERT_NE(expenses, nullptr);
    EXPECT_TRUE(expenses->isChecked());
    // The box sits before its text, at the reading edge of the page.
    EXPECT_EQ(expenses->layoutDirection(), t.page->layoutDirection());
    // The dialog offers the groups that fit the shop, and "transport" is not among them for a
    // retail shop.
    EXPECT_EQ(t.inDialog<QCheckBox>("teamRulesDialog", "approvalRule:transport"), nullptr);
    t.inDialog<QCheckBox>("teamRulesDialog", "approvalRule:sales")->setChecked(true);
    t.f.http().on("PUT", "/api/v1/approval-settings", FakeAnswer::json(200, QJsonObject{}));
    QTest::mouseClick(t.inDialog<QPushButton>("teamRulesDialog", "teamSaveRulesButton"), Qt::LeftButton);
    t.f.settle();
    ASSERT_EQ(t.f.http().requestsTo("PUT", "/api/v1/approval-settings").size(), 1u);
    // The body is made from the ticked boxes, so it holds "expenses", ticked from the start, and
    // the newly ticked "sales". The server's "transport" has no box and is not in it. Arrays
    // compare by position, so the order is checked too.
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("PUT", "/api/v1/approval-settings")[0]),
              (QJsonObject{{"actions", QJsonArray{"expenses", "sales"}}}));
}

TEST(TeamMonitorScreen, AResetNeedsEightCharactersTypedAsTheyAre)
{
    TeamFixture t;
    const QJsonObject request{{"id", "p1"}, {"full_name", "Baraka"}, {"role", "staff"}, {"email", "b@shop.test"}};
    t.f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray{request}));
    t.open();
    auto *card = t.f.find<TeamFoldCard>("teamResetCard");
    EXPECT_TRUE(card->isVisibleTo(&t.f.window));
    EXPECT_EQ(card->title(), "1 password reset request");

    t.f.http().on("POST", "/api/v1/password-reset-requests/p1/resolve", FakeAnswer::json(200, QJsonObject{}));
    // Two answers are queued for one click. The form refuses the seven characters and asks again;
    // the empty second answer stands for the user closing it, which is why no request follows.
    t.f.dialogs->answerForm(QStringList{"1234567"});
    t.f.dialogs->answerForm(std::nullopt); // the dialog stays open with the refusal; the user gives up
    clickTileButton(t.f, "teamResetList", 0);
    EXPECT_TRUE(t.f.http().requestsTo("POST", "/api/v1/password-reset-requests/p1/resolve").empty());
    ASSERT_EQ(t.f.dialogs->formRefusals.size(), 1u);
    // The refusal is tied to field 0, the form's single entry in this test, so the message can be
    // shown at the entry it is about.
    EXPECT_EQ(t.f.dialogs->formRefusals[0].field, 0);
    EXPECT_EQ(t.f.dialogs->formRefusals[0].text, "At least 8 characters");

    // Eight spaces count as eight characters and are sent unchanged. Trimming before the length
    // check would refuse them, and trimming before sending would save a password other than the
    // one typed.
    t.f.dialogs->answerForm(QStringList{"        "});
    clickTileButton(t.f, "teamResetList", 0);
    ASSERT_EQ(t.f.http().requestsTo("POST", "/api/v1/password-reset-requests/p1/resolve").size(), 1u);
    EXPECT_EQ(bodyOf(t.f.http().requestsTo("POST", "/api/v1/password-reset-requests/p1/resolve")[0]),
              (QJsonObject{{"temporary_password", "        "}}));
    EXPECT_EQ(t.f.snackText(), "Temporary password saved. Tell the user privately.");
}

TEST(TeamMonitorScreen, ARequestSaysWhatItHasAndIsRefusedByItsOwnButton)
{
    TeamFixture t;
    // Written in this order by the server: the display is read in it.
    const QByteArray body = R"([
        {"id":"r1","module":"sales","action":"void","entity_id":"sale_9","requested_by":"u3","status":"pending"},
        {"id":"r2","action_type":"service_tabs.payment","requested_by":"Juma",
         "display":{"Table":"T4","Amount":5000,"Method":"cash","Note":"late"}}])";
    // The answer is given as text because a QJsonObject sorts its keys. Built that way, the second
    // display would arrive as Amount, Method, Note, Table and the server's own order could not be
    // checked.
    t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::text(200, QString::fromUtf8(body), "application/json"));
    t.open();
    const RecordTile first = tileOf(t.f, "teamApprovalList", 0);
    EXPECT_EQ(first.title, "Sales · Void");
    // This request has no display, so the card falls back on its entity_id. Its "requested_by" is
    // an id found in the team, and u3 becomes Baraka; the second request's "Juma" is no id and is
    // shown as it came.
    EXPECT_EQ(first.subtitle, "Record: sale_9\nRequested by Baraka") << "the requester by name, not by id";
    const RecordTile second = tileOf(t.f, "teamApprovalList", 1);
    EXPECT_EQ(second.title, "Table orders and service floor · Payment");
    // Three figures fit on the line, in the server's order, so the fourth, "Note", is left out.
    // The value "cash" is shown with a capital.
    EXPECT_EQ(second.subtitle, QString::fromUtf8("Table: T4 · Amount: 5000 · Method: Cash\nRequested by Juma"));
    EXPECT_EQ(second.button.label, "Approve And Apply");
    EXPECT_EQ(second.secondButton.label, "Reject");

    t.f.http().on("POST", "/api/v1/approvals/r2/review", FakeAnswer::json(200, QJsonObject{}));
    auto *list = t.f.find<RecordTileView>("teamApprovalList");
    // The tile's buttons are areas of the list and not widgets of their own, so they cannot be
    // found by name. The test asks the view for the rectangle of Reject in row 1 and clicks its
    // centre on the viewport.
    const QRect reject = list->secondButtonRect(list->model()->index(1, 0));
    ASSERT_FALSE(reject.isEmpty());
    // The two areas must not overlap, or a click meant to reject could approve and apply the
    // request.
    EXPECT_FALSE(reject.intersects(list->buttonRect(list->model()->index(1, 0))));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, reject.center());
    t.f.settle();
    const auto sent = t.f.http().requestsTo("POST", "/api/v1/approvals/r2/review");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"decision", "rejected"}}));
}

// The held sale read from what the device kept lists its figures as the
// server wrote them, Total first, whether the copy is the answer's bytes or
// a text written anew from the decoded rows (its object's keys sorted).
TEST(TeamMonitorScreen, AHeldSaleFromTheKeptCopyListsItsFiguresAsTheServerWroteThem)
{
    const QByteArray body = R"([{"id":"r1","action_type":"sales.create","requested_by":"Juma",
        "display":{"Total":34000,"Customer":"Walk-in customer","Items":"2 x Rice 5 kg","Method":"cash"}}])";
    // The two ways a kept copy can have been written: as the bytes of the answer, or as text made
    // again from decoded rows. The second is the harder one, since the order of the figures has to
    // survive the decoding.
    enum class Kept { AsAnswered, WrittenAnew };
    for (const Kept kept : {Kept::AsAnswered, Kept::WrittenAnew}) {
        SCOPED_TRACE(kept == Kept::AsAnswered ? "the answer's bytes" : "written anew");
        TeamFixture t;
        AppState &state = t.f.state();
        const QString base = state.apiBaseUrlProvider.url();
        const Session session = *state.sessionProvider.state();
        // Both branches file the copy under the same user, business, server and path that the page
        // reads by. The session and base address are therefore taken from the fixture's state and
        // not written out; a different key would leave the page with nothing kept.
        if (kept == Kept::AsAnswered)
            storeOfflineApiCacheBytes(state.prefs(),
                                      offlineApiCacheKey(session.userId, session.businessId, base + "/api/v1/approvals"), body);
        else
            writeOfflineApiCache(state, base, session.businessId, decodeResponseBody(body, "application/json"),
                                 "/api/v1/approvals", session.userId);
        // With the read refused, the kept copy is the only source for the card.
        t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::fail(FakeFailure::refused));
        t.open();
        // Only the first line is compared; the requester stands on the next. Three figures are
        // shown, so order decides what is seen: sorted keys would give Customer, Items, Method,
        // and "Total", the figure that matters most to the approver, would be the one left out.
        EXPECT_EQ(tileOf(t.f, "teamApprovalList", 0).subtitle.section('\n', 0, 0),
                  QString::fromUtf8("Total: 34000 · Customer: Walk-in customer · Items: 2 x Rice 5 kg"));
    }
}

TEST(TeamMonitorScreen, TheApprovalsCardIsAsTallAsItsRows)
{
    TeamFixture t;
    const QJsonObject request{{"id", "r1"}, {"action_type", "sales.create"}, {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Amount", 5000}}}};
    t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonArray{request, request}));
    t.open();
    // The resize comes after the page has loaded, so the list has to correct a height it worked
    // out for another width.
    t.f.window.resize(1200, 800);
    t.f.settle();
    auto *list = t.f.find<RecordTileView>("teamApprovalList");
    ASSERT_NE(list, nullptr);
    // Row heights are measured after settling, because the text wraps by the list's width. The
    // upper bound allows the frame on both sides and 4 px; the lower bound makes sure the last row
    // is not cut.
    int rows = 0;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        rows += list->sizeHintForIndex(list->model()->index(i, 0)).height();
    // No empty band under the rows once the page has its width.
    EXPECT_LE(list->height(), rows + 2 * list->frameWidth() + 4);
    EXPECT_GE(list->height(), rows);
}

// With one, two or three requests, whose lines wrap more as the page
// narrows, the card's list keeps the height of its rows at every width: no
// empty band under them and no row cut.
TEST(TeamMonitorScreen, TheApprovalsCardFollowsItsRowsAtEveryWidth)
{
    const QJsonObject request{{"id", "r1"}, {"action_type", "sales.create"}, {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Customer", "Mama Neema of the corner shop by the market"},
                                                      {"Amount", 5000},
                                                      {"Note", "Paid partly by mobile money and partly in cash"}}}};
    // The long customer name and note make the tiles wrap at narrow widths. Each request gets its
    // own id, so the list really holds as many different requests as the case asks for.
    for (int count = 1; count <= 3; ++count) {
        QJsonArray requests;
        for (int i = 0; i < count; ++i) {
            QJsonObject r = request;
            r.insert("id", QStringLiteral("r%1").arg(i));
            requests.append(r);
        }
        TeamFixture t;
        t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, requests));
        t.f.window.resize(1366, 768);
        t.open();
        // The order of the widths matters: 1366 to 420 makes the rows grow taller, and 420 to 1024
        // makes them shorter again. A list that only ever grows would pass the first step and
        // leave an empty band after the second.
        for (const int width : {1366, 420, 1024}) {
            SCOPED_TRACE(QStringLiteral("%1 rows at %2 px").arg(count).arg(width).toStdString());
            t.f.window.resize(width, 768);
            t.f.settle();
            auto *list = t.f.find<RecordTileView>("teamApprovalList");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->model()->rowCount(), count);
            int rows = 0;
            for (int i = 0; i < count; ++i)
                rows += list->sizeHintForIndex(list->model()->index(i, 0)).height();
            EXPECT_LE(list->height(), rows + 2 * list->frameWidth() + 4);
            EXPECT_GE(list->height(), rows);
            // The card ends under its rows: no band of the card's colour
            // below them (the room its loading placeholder needed is gone).
            auto *card = t.f.find<TeamFoldCard>("teamApprovalsCard");
            // The point just under the list, in the card's coordinates. What remains from there to
            // the card's lower edge is its margin, and 24 px is the most it may be; a
            // placeholder's leftover height would show up here.
            const int listBottom = list->mapTo(card, QPoint(0, list->height())).y();
            EXPECT_LE(card->height() - listBottom, 24);
        }
    }
}

TEST(TeamMonitorScreen, RulesTheServerRefusesAfterAnAccessChangeAreSaidToBeUnsaved)
{
    TeamFixture t;
    t.open();
    t.memberAction(2, "teamMemberAccessAction");
    auto *editor = t.inDialog<TeamAccessEditor>("teamEditAccessDialog", QString());
    ASSERT_NE(editor, nullptr);
    // The rules were read and are empty, so the groups seeded by the preset are a known change and
    // the save sends them in a PUT beside the member's PATCH. Without this click there would be no
    // second request to refuse.
    QTest::mouseClick(editor->panel()->presetChip("cashier"), Qt::LeftButton); // seeds approval groups
    t.f.http().on("PATCH", "/api/v1/members/u3", FakeAnswer::json(200, QJsonObject{}));
    t.f.http().on("PUT", "/api/v1/approval-settings", FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner"}}));
    QTest::mouseClick(t.inDialog<QPushButton>("teamEditAccessDialog", "teamSaveAccessButton"), Qt::LeftButton);
    t.f.settle();
    ASSERT_EQ(t.f.http().requestsTo("PUT", "/api/v1/approval-settings").size(), 1u);
    // Two writes with two outcomes need one message that names both. A plain failure would make
    // the owner repeat an access change that was already saved.
    EXPECT_EQ(t.f.snackText(), "The user's access was saved, but the approval rules were not: Only the owner");
}

TEST(TeamMonitorScreen, ASilentServerShowsTheKeptTeamWithinAboutTwoSeconds)
{
    TeamFixture t;
    // The first load succeeds, so the device has a copy of the team to fall back on later.
    t.open();
    ASSERT_EQ(t.page->members().size(), 5);

    // The server stopped answering, and an earlier read already found so.
    t.f.http().clearAnswers();
    t.f.http().otherwise("GET", [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
    t.f.state().serverReachableProvider.set(false);
    t.page->reload();
    qint64 waited = 0;
    // Time is moved in steps of 250 ms, and the 30 seconds are just a limit that ends the loop if
    // the page keeps loading. The later bound of 2,500 ms is ten steps: about two seconds plus the
    // coarseness of the steps.
    for (; waited < 30'000 && t.page->isLoading(); waited += 250) {
        t.f.app.clock.advance(250);
        t.f.settle();
    }
    // The approvals and rules cards wait for their own reads; the team does not.
    EXPECT_LE(waited, 2'500);
    EXPECT_EQ(t.page->view(), ShellPage::View::Content);
    // The content view alone could also mean a fresh answer, so the page must say that it shows a
    // kept copy. The member line then shows that the copy is drawn in full, menus included.
    EXPECT_TRUE(t.page->showsKeptCopy());
    EXPECT_EQ(t.page->members().size(), 5);
    EXPECT_EQ(tileOf(t.f, "teamMemberList", 3).lines.value(0).text, "STAFF \u2022 Sell, Expenses");
}

// The reset, approvals and rules cards on a server that does not answer:
// within about 2 s each shows what the device kept or says, in the user's
// words, what could not be read; an answer that comes later replaces that.
TEST(TeamMonitorScreen, EachCardShowsWhatTheDeviceKeptOrWhyNothingWithinAboutTwoSeconds)
{
    const QJsonObject reset{{"id", "p1"}, {"full_name", "Baraka"}, {"role", "staff"}, {"email", "b@shop.test"}};
    const QJsonObject request{{"id", "r1"}, {"action_type", "sales.create"}, {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Amount", 5000}}}};
    const QJsonObject rules{{"actions", QJsonArray{"sales", "expenses"}}};
    // What a user can read on the three cards at one moment. A card that is hidden gives an empty
    // title, so hidden and shown cards cannot be confused in a comparison.
    struct Seen {
        QString resetTitle;
        bool resetNotice = false;
        QString approvalsTitle;
        QString approvalsFailure;
        QString rulesSubtitle;
    };
    // With nothing kept, the titles carry no number, because a count such as "no requests" would
    // be a claim the page cannot make. Each card has its own sentence about what could not be
    // read.
    const Seen silentNothingKept{"Password reset requests", true, "Review changes submitted by staff",
                                 "Approval requests could not be read: the server is not answering.",
                                 "Approval rules could not be read: the server is not answering."};
    const Seen answered{"1 password reset request", false, "1 approval request waiting", "", "2 protected areas"};
    struct Case {
        const char *name;
        bool keptBefore; // the cards were read once while the server answered
        std::optional<qint64> answerAfterMs; // the server answers after this long; none: never
        Seen withinTwoSeconds;
        Seen afterSixSeconds;
    };
    // The first case differs between cards: the resets show the kept request together with a
    // notice, while approvals and rules show their kept copy without one. In the last case the
    // answer comes at 3 s, between the two looks at 2 s and 6 s, so the same page is seen first
    // with the sentences and then with the data.
    const std::vector<Case> cases{
        {"kept copies show, the resets say newer ones could not be read", true, std::nullopt,
         {"1 password reset request", true, "1 approval request waiting", "", "2 protected areas"},
         {"1 password reset request", true, "1 approval request waiting", "", "2 protected areas"}},
        {"nothing kept: each card says what could not be read", false, std::nullopt, silentNothingKept,
         silentNothingKept},
        {"nothing kept, a slow answer replaces the sentences", false, 3'000, silentNothingKept, answered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TeamFixture t;
        // Makes the answer for the period under test: the given body after the case's delay, or no
        // answer at all when the case has none.
        const auto answer = [&c](const QJsonValue &body) {
            return c.answerAfterMs ? FakeAnswer::json(200, body).after(*c.answerAfterMs)
                                   : FakeAnswer::fail(FakeFailure::noAnswer);
        };
        if (c.keptBefore) {
            t.f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray{reset}));
            t.f.http().on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonArray{request}));
            t.f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::json(200, rules));
            t.open();
            // Fatal on purpose: without a card filled from the first load, the rest of a kept-copy
            // case would be checking the wrong situation.
            ASSERT_EQ(t.f.find<TeamFoldCard>("teamResetCard")->title(), "1 password reset request");
        }
        // Replaces the prompt answers of the first load, where there was one. From here on the
        // three reads follow the case, while the team and the other reads are still answered at
        // once.
        t.f.http().on("GET", "/api/v1/password-reset-requests", answer(QJsonArray{reset}));
        t.f.http().on("GET", "/api/v1/approvals", answer(QJsonArray{request}));
        t.f.http().on("GET", "/api/v1/approval-settings", answer(rules));
        // With a kept copy the silence is met by a reload of the open page. Without one the page
        // must meet it on its very first read, so it is opened only now.
        if (c.keptBefore)
            t.page->reload();
        else
            t.open();
        const auto seen = [&t] {
            Seen s;
            auto *resets = t.f.find<TeamFoldCard>("teamResetCard");
            s.resetTitle = resets->isVisibleTo(&t.f.window) ? resets->title() : QString();
            s.resetNotice = t.f.shows("teamResetNotice");
            // The notice's words are checked whenever it is seen, including during the waiting
            // loop, so a wrong sentence shown for a moment is reported too.
            if (s.resetNotice) {
                EXPECT_EQ(t.f.textOf("teamResetNotice"),
                          "Password reset requests could not be read: the server is not answering.");
            }
            auto *approvals = t.f.find<TeamFoldCard>("teamApprovalsCard");
            s.approvalsTitle = approvals->isVisibleTo(&t.f.window) ? approvals->title() : QString();
            s.approvalsFailure = t.f.shows("teamApprovalsFailureText") ? t.f.textOf("teamApprovalsFailureText") : QString();
            s.rulesSubtitle = t.f.shows("teamRulesCard") ? t.f.textOf("teamRulesCardSubtitle") : QString();
            return s;
        };
        // Compares field by field and records each difference, so a failure names the card. The
        // waiting loop uses shows() instead, because a mismatch there only means that more time
        // has to pass.
        const auto expectSeen = [&seen](const Seen &want) {
            const Seen s = seen();
            EXPECT_EQ(s.resetTitle, want.resetTitle);
            EXPECT_EQ(s.resetNotice, want.resetNotice);
            EXPECT_EQ(s.approvalsTitle, want.approvalsTitle);
            EXPECT_EQ(s.approvalsFailure, want.approvalsFailure);
            EXPECT_EQ(s.rulesSubtitle, want.rulesSubtitle);
        };
        const auto shows = [&seen](const Seen &want) {
            const Seen s = seen();
            return s.resetTitle == want.resetTitle && s.resetNotice == want.resetNotice
                   && s.approvalsTitle == want.approvalsTitle && s.approvalsFailure == want.approvalsFailure
                   && s.rulesSubtitle == want.rulesSubtitle;
        };
        // Counts the simulated time until the cards look as expected, at most 2,000 ms or eight
        // steps of 250. If they never do, the loop ends at 10 s and expectSeen() tells which card
        // was different.
        qint64 waited = 0;
        for (; waited < 10'000 && !shows(c.withinTwoSeconds); waited += 250)
            t.f.advance(250);
        EXPECT_LE(waited, 2'000);
        expectSeen(c.withinTwoSeconds);
        // Goes on from the time already passed, so the second look is at 6 s since the reads
        // began: after 2,000 ms, sixteen more steps follow.
        for (; waited < 6'000; waited += 250)
            t.f.advance(250);
        expectSeen(c.afterSixSeconds);
        // Rules that could not be read are never edited (a save would replace
        // the server's rules with a guess).
        runAction(t.page, t.page->editApprovalRules());
        t.f.settle();
        // The dialog opens when the rules are known, either from an answer or from a kept copy. So
        // the first and last cases open it, and the case with nothing kept and no answer does not.
        EXPECT_EQ(t.f.window.findChild<AppFormDialog *>("teamRulesDialog") != nullptr,
                  c.afterSixSeconds.rulesSubtitle == answered.rulesSubtitle || c.keptBefore);
        // The dialog is ended without saving, and the events are settled, so the page's action is
        // not left waiting when the fixture closes the pages.
        if (auto *dialog = t.f.window.findChild<AppFormDialog *>("teamRulesDialog"))
            dialog->finish(false);
        t.f.settle();
    }
}
