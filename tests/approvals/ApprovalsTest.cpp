/*
 * Checks how an action held for the owner's approval is announced, listed, reviewed and counted.
 * BannerFixture joins a logged-in state, a window and a snack bar, while a scripted transport
 * answers in place of the server. Answers must be scripted before both the banner and an owner's
 * profile are in place, because that is when the list is fetched. The tests then press buttons
 * painted in the list and read the outcome from the requests sent, the snack text, the banner's
 * rows and the approval revision. The closing test runs the same review on three screens that are
 * deleted before the answer arrives.
 */
#include "core/TextLookup.h"
#include "core/AppState.h"
#include "core/Approvals.h"
#include "core/MemberAccess.h"
#include "core/Session.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/team/TeamMonitorScreen.h"
#include "net/ApiPaths.h"
#include "support/FakeTransport.h"
#include "support/ManualClock.h"
#include "support/ScreenFixture.h"
#include "support/TestApp.h"
#include "support/TileClicks.h"
#include "ui/PageStack.h"
#include "ui/ApprovalAlerts.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/UiTestSupport.h"

#include <QAbstractAnimation>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Builds one waiting request as the server lists it. The part of the type before the dot decides
// which module's banner shows it, and display holds the proposed figures by label.
QJsonObject request(const QString &id, const QString &type, const QJsonObject &display = {})
{
    return QJsonObject{{"id", id}, {"action_type", type}, {"requested_by", "Neema"}, {"display", display}};
}

struct BannerFixture {
    // The session, the currency and the profile set later share the id biz-1, so they describe one
    // business. The state and the snack bar host are attached to the window before a banner is
    // built inside it.
    BannerFixture()
    {
        await(app.state->sessionProvider.set(Session{QStringLiteral("tok"), QStringLiteral("biz-1"), QStringLiteral("user-1")}));
        app.state->currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("biz-1"));
        setAppStateContext(&w.window, app.state.get());
        host = SnackBarHost::install(&w.window, app.clock);
    }

    // The member's profile as the shell's loader tells it to the pages.
    void setProfile(QJsonObject profile)
    {
        // The profile is taken by value, so adding the id leaves the caller's table row unchanged.
        // An id already in the profile would be replaced.
        profile.insert(QStringLiteral("id"), QStringLiteral("biz-1"));
        publishActiveProfile(*app.state, profile);
    }

    // Builds the banner as a child of the window, which therefore owns and deletes it. The short
    // event loop run lets a load that started on construction finish, and the check on isLoading
    // makes a later failure easier to place. Script the list's answer before calling this.
    ModuleApprovalAlerts *banner(const QString &module, ApprovalBannerStyle style = ApprovalBannerStyle::general)
    {
        auto *b = new ModuleApprovalAlerts(*app.state, module, [this] { ++approvedCalls; }, style, &w.window);
        processEvents(10);
        EXPECT_FALSE(b->isLoading());
        return b;
    }

    // Members are destroyed in reverse order, so the window and the banners inside it go before
    // the app whose state and clock they use. Keep app declared ahead of w.
    TestApp app;
    TestWindow w;
    SnackBarHost *host = nullptr;
    // Counts runs of the callback handed to the banner, which is how a test tells an approval from
    // a rejection.
    int approvedCalls = 0;
};

// Two of the three belong to expenses, so an expenses banner shows a/1 in row 0 and a-3 in row 1.
// The slash in a/1 is deliberate: it would split the review address if it were not encoded.
const QJsonArray kThreeRequests{
    request("a/1", "expenses.create", QJsonObject{{"Total amount", 15000}, {"Unit price", 2500}, {"Note", "Fuel"}}),
    request("p-2", "products.update"),
    request("a-3", "expenses.update"),
};

// Collects label texts by object name at any depth below the banner. Hidden labels count too, so
// an empty list means that no such label exists, not that it is out of sight.
QStringList shownTexts(const QWidget *banner, const QString &name)
{
    QStringList out;
    for (const QLabel *label : banner->findChildren<QLabel *>(name))
        out << label->text();
    return out;
}

// Presses Approve (or Reject) painted on a request's row of the banner.
void pressRequestButton(ModuleApprovalAlerts *banner, int row, bool approve)
{
    // A failed ASSERT here leaves this helper but not the test that called it, so the test's later
    // checks still run and may fail as a consequence.
    auto *list = banner->findChild<RecordTileView *>("approvalBannerBody");
    ASSERT_NE(list, nullptr);
    // The button's place is worked out from the row's layout, so pending layout events must run
    // before it is read.
    processEvents(10);
    const QModelIndex index = list->model()->index(row, 0);
    // The buttons are painted by the list and are not widgets of their own, so the click has to go
    // to the viewport at the centre of the painted rectangle.
    const QRect button = approve ? list->buttonRect(index) : list->secondButtonRect(index);
    // An empty rectangle means that the row has no such button. Without this check the click would
    // land on some other point and the test would fail for a misleading reason.
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    processEvents(10);
}

} // namespace

// The return value tells the caller to stop, and the snack text tells the user why. Both are
// checked for each answer, so an answer that is not held must also leave the snack bar empty.
TEST(HeldForApproval, OnlyHeldAnswersShowTheNoticeAndStopTheCaller)
{
    struct Case {
        const char *name;
        int status;
        QJsonValue body;
        bool held;
        QString shown;
    };
    // Status 202 is enough by itself. With another status the body must be an object whose
    // pending_approval is the boolean true: the text "true" and a flag inside a list do not count.
    // The server's message is shown when there is one, otherwise the standard sentence.
    const Case cases[] = {
        {"202 without a body", 202, QJsonValue(), true, "Sent to the owner for approval."},
        {"202 with a message", 202, QJsonObject{{"message", "Waiting for Asha"}}, true, "Waiting for Asha"},
        {"200 flagged with a message", 200, QJsonObject{{"pending_approval", true}, {"message", "X"}}, true, "X"},
        {"200 flagged without a message", 200, QJsonObject{{"pending_approval", true}}, true, "Sent to the owner for approval."},
        {"201 without the flag", 201, QJsonObject{{"id", 7}}, false, ""},
        {"200 with the flag false", 200, QJsonObject{{"pending_approval", false}, {"message", "no"}}, false, ""},
        {"200 with the flag as text", 200, QJsonObject{{"pending_approval", "true"}}, false, ""},
        {"200 with a list body", 200, QJsonArray{QJsonObject{{"pending_approval", true}}}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        ManualClock clock;
        // A new window and host for each case keep a notice from one case from being read as the
        // result of the next.
        SnackBarHost *host = SnackBarHost::install(&w.window, clock);
        auto *screen = new QLabel(&w.window);
        ApiResponse answer;
        answer.status = c.status;
        answer.data = c.body;
        EXPECT_EQ(handlePendingApproval(screen, answer), c.held);
        EXPECT_EQ(host->currentText(), c.shown);
    }
}

// Covers the plain functions behind the banner without building one: which requests belong to a
// module, how the title reads, which labels are money and how the review address is formed.
TEST(ApprovalRequests, ModuleKeysTitlesAndMoneyLabels)
{
    // The list mixes in a type without a dot, an entry that is no object and a type that merely
    // starts with the same letters. For expenses, "expenses.create" and "expenses" match, while
    // "expensesx.create" does not, which leaves ids 1 and 4.
    const QJsonArray rows{request("1", "expenses.create"), request("2", "rezor.adjust"), request("3", "stock.move"),
                          request("4", "expenses"),        QJsonValue("junk"),           request("5", "expensesx.create")};
    struct ModuleCase {
        const char *module;
        QStringList ids;
    };
    // The keys rezor and stock share their requests: each one gets both rezor.adjust and
    // stock.move, in the order of the list. A module with no requests gets an empty list.
    const ModuleCase modules[] = {{"expenses", {"1", "4"}}, {"rezor", {"2", "3"}}, {"stock", {"2", "3"}}, {"loans", {}}};
    for (const ModuleCase &c : modules) {
        SCOPED_TRACE(c.module);
        QStringList ids;
        for (const QJsonObject &r : approvalRequestsForModule(rows, QString::fromLatin1(c.module)))
            ids << r.value("id").toString();
        EXPECT_EQ(ids, c.ids);
    }
    // A body that is not a list gives no requests, even when it is an object that looks like one
    // request.
    EXPECT_TRUE(approvalRequestsForModule(QJsonObject{{"id", "1"}}, "expenses").isEmpty());

    // The banner's title in each language: English names the module by its
    // key, the others by the module's name in the language.
    struct TitleCase {
        int count;
        const char *module;
        const char *language;
        const char *title;
    };
    const TitleCase titles[] = {
        {3, "expenses", "en", "3 expenses approvals waiting"},
        {1, "expenses", "en", "1 expenses approval waiting"},
        {2, "stock_moves", "en", "2 stock moves approvals waiting"},
        {1, "expenses", "sw", "Idhini 1 inasubiri (Matumizi)"},
        {2, "debts", "sw", "Idhini 2 zinasubiri (Madeni ya wateja)"},
        {1, "loans", "ar", "موافقات بانتظار المراجعة (\u2068القروض\u2069): \u20681\u2069"},
        {2, "stock_moves", "fr", "2 approbations en attente (stock moves)"},
    };
    for (const TitleCase &t : titles) {
        SCOPED_TRACE(std::string(t.language) + " " + t.module);
        // The titles hold Arabic letters and must be read as UTF-8, while module and language keys
        // are plain ASCII.
        EXPECT_EQ(approvalBannerTitle(t.count, QString::fromLatin1(t.module), QString::fromLatin1(t.language)),
                  QString::fromUtf8(t.title));
    }

    struct LabelCase {
        const char *label;
        bool general;
        bool finance;
    };
    // The two styles differ on purpose: "Unit price" is money in the general look but not in
    // finance, and "Principal" is the reverse. "COST" shows that letter case does not matter.
    const LabelCase labels[] = {
        {"Total amount", true, true}, {"Unit price", true, false}, {"Principal", false, true},
        {"COST", true, false},        {"Quantity", false, false},  {"Payment due", true, false},
    };
    for (const LabelCase &c : labels) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isApprovalMoneyLabel(c.label, ApprovalBannerStyle::general), c.general);
        EXPECT_EQ(isApprovalMoneyLabel(c.label, ApprovalBannerStyle::finance), c.finance);
    }

    // Left as they are, the slash, question mark and hash would end the path segment, start a
    // query and start a fragment. Encoded, the whole id stays one segment.
    EXPECT_EQ(approvalReviewPath("a/1?x#y"), "/api/v1/approvals/a%2F1%3Fx%23y/review");
}

TEST(ModuleApprovalAlerts, OnlyTheOwnerSeesTheRequestsOfTheScreensModule)
{
    struct Case {
        const char *name;
        QJsonObject profile;
        QString title;
    };
    // A missing role and a null role are treated like staff, so an incomplete profile reveals no
    // requests even though the server would list them.
    const Case cases[] = {
        {"owner", QJsonObject{{"role", "owner"}}, "2 expenses approvals waiting"},
        {"staff", QJsonObject{{"role", "staff"}}, ""},
        {"no role", QJsonObject{{"name", "Duka"}}, ""},
        {"null role", QJsonObject{{"role", QJsonValue()}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BannerFixture f;
        f.setProfile(c.profile);
        f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
        ModuleApprovalAlerts *banner = f.banner("expenses");
        // isVisibleTo looks at the banner's own state up to the window, so the result does not
        // depend on whether the window itself is on screen.
        EXPECT_EQ(banner->isVisibleTo(&f.w.window), !c.title.isEmpty());
        EXPECT_EQ(shownTexts(banner, "approvalBannerTitle"), c.title.isEmpty() ? QStringList() : QStringList{c.title});
    }
}

TEST(ModuleApprovalAlerts, TheRequestsFollowTheProfileWhenItArrives)
{
    BannerFixture f;
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
    ModuleApprovalAlerts *banner = f.banner("expenses");
    EXPECT_FALSE(banner->isVisibleTo(&f.w.window));
    // With no profile yet the banner must not even ask the server, so an empty request log is
    // checked as well as the hidden banner.
    EXPECT_TRUE(f.app.http->requestsTo("GET", "/api/v1/approvals").empty());

    // Publishing the profile is the sole trigger here: nobody calls load on the banner, so it has
    // to be listening to the state.
    f.setProfile(QJsonObject{{"role", "owner"}});
    processEvents(10);
    EXPECT_TRUE(banner->isVisibleTo(&f.w.window));
    EXPECT_EQ(shownTexts(banner, "approvalBannerTitle"), QStringList{"2 expenses approvals waiting"});
}

TEST(ModuleApprovalAlerts, FailedLoadHidesTheBanner)
{
    BannerFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}});
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}));
    ModuleApprovalAlerts *banner = f.banner("expenses");
    EXPECT_TRUE(banner->requests().isEmpty());
    EXPECT_FALSE(banner->isVisibleTo(&f.w.window));
    // The failure stays silent. The banner loads by itself beside a page's main content, so the
    // user gets no snack about something they did not ask for.
    EXPECT_EQ(f.host->currentText(), QString());
}

// Nothing animates while nothing on screen moves: the badge pulses only
// while it is shown, never for a member who sees no requests, nor with its
// page hidden, nor once the requests are gone.
TEST(ModuleApprovalAlerts, TheBadgePulsesOnlyWhileItIsShown)
{
    // Counts running animations anywhere below the banner, so an animation that exists but is
    // paused or stopped adds nothing.
    const auto running = [](const QWidget *banner) {
        int count = 0;
        for (const QAbstractAnimation *animation : banner->findChildren<QAbstractAnimation *>())
            count += animation->state() == QAbstractAnimation::Running ? 1 : 0;
        return count;
    };
    {
        BannerFixture f;
        f.setProfile(QJsonObject{{"role", "staff"}});
        f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
        EXPECT_EQ(running(f.banner("expenses")), 0);
    }
    BannerFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}});
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
    ModuleApprovalAlerts *banner = f.banner("expenses");
    // The later checks mean something only if the banner is really on screen, which also requires
    // the window to be shown. That is why this uses isVisible and stops the test on failure.
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(running(banner), 1);
    f.w.window.hide();
    EXPECT_EQ(running(banner), 0);
    f.w.window.show();
    EXPECT_EQ(running(banner), 1);
    // Replaces the scripted answer, so the explicit load that follows finds no requests and the
    // banner has to hide and stop its pulse.
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, QJsonArray()));
    await(banner->load());
    processEvents(10);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(running(banner), 0);
}

TEST(ModuleApprovalAlerts, ShowsProposedFiguresInEachLook)
{
    struct Case {
        ApprovalBannerStyle style;
        QStringList values;
        QString approveText;
    };
    // Labels come in key order: "Note", "Total amount", "Unit price".
    const Case cases[] = {
        {ApprovalBannerStyle::general, {"Fuel", "TZS 15,000", "TZS 2,500"}, "Approve"},
        {ApprovalBannerStyle::finance, {"Fuel", "TZS 15,000", "2500"}, "Approve And Apply"},
    };
    for (const Case &c : cases) {
        BannerFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}});
        f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
        ModuleApprovalAlerts *banner = f.banner("expenses", c.style);
        const auto *list = banner->findChild<RecordTileView *>("approvalBannerBody");
        ASSERT_NE(list, nullptr);
        // Two rows and not three: the products request is filtered out before the list is filled.
        ASSERT_EQ(list->model()->rowCount(), 2);
        const RecordTile tile = list->model()->index(0, 0).data(RecordListModel::TileRole).value<RecordTile>();
        EXPECT_EQ(tile.title, "From Neema");
        QStringList values;
        for (const TileLine &line : tile.lines)
            values << line.text.section(QStringLiteral(": "), 1);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(tile.button.label, c.approveText);
        EXPECT_EQ(tile.secondButton.label, "Reject");
    }
}

TEST(ModuleApprovalAlerts, ReviewPostsTheDecisionAndReloads)
{
    struct Case {
        const char *decision;
        // Tells the test which painted button to press; no widget is looked up by this name.
        const char *button;
        QString shown;
        int approvedCalls;
    };
    const Case cases[] = {
        {"approved", "approvalApprove", "Approved. The proposed change is now applied.", 1},
        {"rejected", "approvalReject", "Rejected. No figures or records were changed.", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decision);
        BannerFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}});
        // The first answer feeds the banner when it is built and the second the reload after the
        // review. The second holds a-3 alone, so the title can drop from 2 to 1 only if the banner
        // really read the list again.
        f.app.http->onSequence("GET", "/api/v1/approvals",
                               {FakeAnswer::json(200, kThreeRequests), FakeAnswer::json(200, QJsonArray{kThreeRequests[2]})});
        // The fake matches answers on the decoded path; the sent address is checked below.
        f.app.http->on("POST", "/api/v1/approvals/a/1/review", FakeAnswer::json(200, QJsonObject{{"status", "done"}}));
        ModuleApprovalAlerts *banner = f.banner("expenses");
        // Read after the first load, so the difference measured below comes from the review alone.
        const qint64 revision = f.app.state->approvalRevisionProvider.get();

        pressRequestButton(banner, 0, QLatin1String(c.button) == QLatin1String("approvalApprove"));

        std::vector<TransportRequest> posts;
        for (const TransportRequest &r : f.app.http->requests())
            if (r.method == "POST")
                posts.push_back(r);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_TRUE(posts[0].url.endsWith("/api/v1/approvals/a%2F1/review")) << posts[0].url.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(posts[0].body).object(), (QJsonObject{{"decision", c.decision}}));
        EXPECT_EQ(f.host->currentText(), c.shown);
        // The revision moves for a rejection as well, since the request stops waiting either way.
        // The callback, checked next, runs for an approval alone, because a rejection changes no
        // records.
        EXPECT_EQ(f.app.state->approvalRevisionProvider.get(), revision + 1);
        EXPECT_EQ(f.approvedCalls, c.approvedCalls);
        EXPECT_EQ(shownTexts(banner, "approvalBannerTitle"), QStringList{"1 expenses approval waiting"});
    }
}

TEST(ModuleApprovalAlerts, FailedReviewShowsWhyAndChangesNothing)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString shown;
        bool network = true; // what the platform reports
    };
    // The last two cases fail in the same way on the wire. The platform's network report alone
    // decides which sentence the user reads.
    const Case cases[] = {
        {"refused by the server", FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner can review."}}),
         "Only the owner can review."},
        // A server out of reach on a working network is not a missing network.
        {"server out of reach", FakeAnswer::fail(FakeFailure::refused),
         "The server is not answering. Try again when it answers."},
        {"offline", FakeAnswer::fail(FakeFailure::refused),
         "This needs internet. Your sales, stock and other offline work are still saved on this device.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BannerFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}});
        f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, kThreeRequests));
        f.app.http->on("POST", "/api/v1/approvals/a/1/review", c.answer);
        ModuleApprovalAlerts *banner = f.banner("expenses");
        const qint64 revision = f.app.state->approvalRevisionProvider.get();
        // Forgets the banner's first fetch, so that the empty log checked at the end proves that a
        // failed review causes no reload.
        f.app.http->clearRequests();
        // Set once the banner has loaded, so being offline affects the review and not the list it
        // starts from.
        f.app.state->connectivityOnlineProvider.set(c.network);

        pressRequestButton(banner, 0, true);

        EXPECT_EQ(f.host->currentText(), c.shown);
        EXPECT_EQ(f.app.state->approvalRevisionProvider.get(), revision);
        EXPECT_EQ(f.approvedCalls, 0);
        EXPECT_EQ(banner->requests().size(), 2);
        EXPECT_TRUE(f.app.http->requestsTo("GET", "/api/v1/approvals").empty());
    }
}

// The shell's waiting counts are read again when the approval revision
// moves. A review's answer that comes after the owner left its card (another
// page, another business) must move it all the same, or the counts keep
// requests that no longer wait.
TEST(ApprovalReview, AReviewTakenAfterItsCardIsGoneStillMovesTheWaitingCounts)
{
    const QJsonObject waiting{{"id", "a1"}, {"action_type", "transactions.create"}, {"requested_by", "Asha"}};
    struct Place {
        const char *name;
        QJsonObject profile;
        // Builds the screen, adding the answers that screen needs, and returns the widget whose
        // deletion stands for leaving it.
        std::function<QWidget *(ScreenFixture &)> open;
        QString list; // the painted list whose first row's first button approves
    };
    const std::vector<Place> places = {
        {"a module's approval banner", QJsonObject{{"role", "owner"}},
         [](ScreenFixture &f) -> QWidget * {
             return f.show(new ModuleApprovalAlerts(f.state(), "transactions", [] {}, ApprovalBannerStyle::general));
         },
         "approvalBannerBody"},
        {"the ledger's approval card", QJsonObject{{"role", "owner"}, {"type", "sacco"}},
         [](ScreenFixture &f) -> QWidget * {
             f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
             f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject()));
             return f.show(new FinanceEntriesScreen(f.state(), "sacco", FinanceEntriesMode::all));
         },
         "transactionApprovalList"},
        {"the Users page", QJsonObject{{"role", "owner"}, {"business_type", "retail_shop"}},
         [](ScreenFixture &f) -> QWidget * {
             f.http().on("GET", kMembersPath,
                         FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "u1"}, {"full_name", "Amina"}, {"role", "owner"},
                                                                      {"permissions", QJsonArray{"*"}}, {"is_active", true},
                                                                      {"is_current_user", true}}}));
             f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::json(200, QJsonObject{{"actions", QJsonArray()}}));
             f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray()));
             f.http().on("GET", "/api/v1/members/from-other-businesses", FakeAnswer::json(200, QJsonArray()));
             // The Users page sits on a root widget inside a page stack. The stack is returned, so
             // deleting it takes the page and its card along.
             auto *root = new QWidget;
             auto *stack = f.show(new PageStack(root));
             auto *layout = new QVBoxLayout(root);
             layout->addWidget(new TeamMonitorScreen(f.state(), nullptr, root));
             return stack;
         },
         "teamApprovalList"},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        // The refused round guards the other direction: a late answer must not move the counts
        // when the request is in fact still waiting.
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(taken ? "taken" : "refused");
            ScreenFixture f;
            f.setProfile(place.profile);
            f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray{waiting}));
            // The delay applies to both answers, since the choice between them is in parentheses.
            // It holds the review in flight for 3000 ms of the fixture's clock, long enough to
            // delete the card first.
            f.http().on("POST", approvalReviewPath("a1"),
                        (taken ? FakeAnswer::json(200, QJsonObject{{"status", "done"}})
                               : FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner can review."}}))
                            .after(3000));
            QWidget *card = place.open(f);
            f.settle();
            const qint64 revision = f.state().approvalRevisionProvider.get();

            clickTileButton(f, place.list, 0);
            // Proves that the review had left before the card is deleted. Otherwise an unchanged
            // revision in the refused round would prove nothing.
            ASSERT_EQ(f.http().requestsTo("POST", approvalReviewPath("a1")).size(), 1u);
            // The owner leaves while the review is on its way.
            delete card;
            f.settle();
            // Releases the delayed answer after the card is gone. What handles it may therefore
            // rely on the state but not on the deleted widget.
            f.advance(3000);

            EXPECT_EQ(f.state().approvalRevisionProvider.get(), revision + (taken ? 1 : 0));
        }
    }
}
