// One press, one action: what started an action stays held while it runs, so
// a second press (a double click, an impatient tap while the server is slow
// or silent) sends nothing more, whichever page the action is on.

#include "features/expenses/ExpensesScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/finance/TransactionApprovalAlerts.h"
#include "features/reports/MySalesScreen.h"
#include "features/team/TeamMonitorScreen.h"

#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "support/PlatformInput.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "ui/ApprovalAlerts.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

// An action that reads the server once and ends when the answer comes.
QCoro::Task<void> readOnce(AppState &state)
{
    const QString path = kMembersPath;
    co_await state.api().get(path);
}

TEST(OnePress, AButtonIsHeldWhileItsActionRunsThenSaysItWaitsForTheServer)
{
    ScreenFixture f;
    f.http().on("GET", kMembersPath, FakeAnswer::json(200, QJsonArray()).after(4000));
    auto *page = f.show(new QWidget);
    auto *button = new QPushButton(QStringLiteral("Checkout"), page);
    button->setObjectName(QStringLiteral("actionButton"));
    button->show();
    AppState &state = f.state();
    QObject::connect(button, &QPushButton::clicked, page, [page, &state] { runAction(page, readOnce(state)); });

    QTest::mouseClick(button, Qt::LeftButton);
    // At once, before any time passes: held and showing that it works.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Working…");
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.http().requestsTo("GET", kMembersPath).size(), 1u);

    f.advance(999);
    EXPECT_EQ(button->text(), "Working…");
    f.advance(1);
    EXPECT_EQ(button->text(), "Waiting for the server…");
    EXPECT_FALSE(button->isEnabled());

    // The answer ends the action: the button is as it was, and presses again.
    f.advance(3000);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Checkout");
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.http().requestsTo("GET", kMembersPath).size(), 2u);
    f.advance(4000);
}

TEST(OnePress, AHeldButtonComesBackAsItWasWhenItsFormHoldEndsFirst)
{
    // The page's own "Saving…" hold inside the action and the action's hold
    // around it end in either order; the button comes back once, as it was.
    auto *button = new QPushButton(QStringLiteral("Save"));
    button->setEnabled(true);
    {
        auto outer = std::make_unique<BusyButton>(button);
        {
            const BusyButton inner(button);
            EXPECT_FALSE(button->isEnabled());
        }
        EXPECT_FALSE(button->isEnabled()) << "still held by the outer hold";
    }
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Save");
    delete button;
}

// While a pressed button is held, the toolkit moves the keyboard on to the
// next button, often Cancel: when the action ends (a refusal keeps the form
// open), the keyboard is back on the button pressed, so an Enter meant to try
// again never cancels the form and loses what was typed.
TEST(OnePress, TheKeyboardComesBackToTheHeldButtonWhenItsActionEnds)
{
    ScreenFixture f;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *create = new QPushButton(QStringLiteral("Create"), form);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), form);
    column->addWidget(create);
    column->addWidget(cancel);
    f.show(form);
    create->setFocus(Qt::MouseFocusReason);
    f.settle();
    ASSERT_TRUE(create->hasFocus());
    {
        const BusyButton busy(create);
        EXPECT_FALSE(create->isEnabled());
        EXPECT_FALSE(create->hasFocus());
    }
    f.settle();
    EXPECT_TRUE(create->hasFocus());

    // A control the user moved to meanwhile keeps the keyboard.
    {
        const BusyButton busy(create);
        QWidget *movedTo = QApplication::focusWidget();
        ASSERT_NE(movedTo, nullptr);
        auto *field = new QLineEdit(form);
        column->addWidget(field);
        field->show();
        field->setFocus(Qt::TabFocusReason);
        f.settle();
    }
    f.settle();
    EXPECT_FALSE(create->hasFocus());
}

// ---- Every write action pressed twice

const QJsonArray kTeam{QJsonObject{{"id", "u1"}, {"full_name", "Amina"}, {"role", "owner"}, {"permissions", QJsonArray{"*"}},
                                   {"is_active", true}, {"is_current_user", true}}};
const QJsonObject kRequest{{"id", "r1"}, {"action_type", "sales.create"}, {"requested_by", "Baraka"},
                           {"display", QJsonObject{{"Amount", 5000}}}};

// One write action of a page: the presses a person makes and the request
// each would send.
struct WriteAction {
    std::vector<std::function<void()>> presses; // the first, then the second press
    QString method;
    QString path;
};

TeamMonitorScreen *openTeamPage(ScreenFixture &f, const QJsonArray &waiting = QJsonArray{kRequest})
{
    f.http().on("GET", kMembersPath, FakeAnswer::json(200, kTeam));
    f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, waiting));
    f.http().on("GET", "/api/v1/approval-settings", FakeAnswer::json(200, QJsonObject{{"actions", QJsonArray()}}));
    f.http().on("GET", "/api/v1/password-reset-requests", FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", "/api/v1/members/from-other-businesses", FakeAnswer::json(200, QJsonArray()));
    f.setProfile(QJsonObject{{"role", "owner"}, {"business_type", "retail_shop"}});
    auto *root = new QWidget;
    f.show(new PageStack(root));
    auto *page = new TeamMonitorScreen(f.state(), nullptr, root);
    auto *layout = new QVBoxLayout(root);
    layout->addWidget(page);
    f.settle();
    return page;
}

void triggerMenuEntry(ScreenFixture &f, QMenu *menu, const QString &entry)
{
    ASSERT_NE(menu, nullptr);
    auto *action = menu->findChild<QAction *>(entry);
    ASSERT_NE(action, nullptr);
    action->trigger();
    menu->close();
    f.settle();
}

void clickButton(ScreenFixture &f, const QString &name)
{
    auto *button = f.window.findChild<QPushButton *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    f.settle();
}

struct DoublePressCase {
    const char *name;
    std::function<WriteAction(ScreenFixture &)> open;
};

std::vector<DoublePressCase> doublePressCases()
{
    return {
        {"approving on the Users page, its button twice",
         [](ScreenFixture &f) {
             openTeamPage(f);
             const auto press = [&f] { clickTileButton(f, "teamApprovalList", 0); };
             return WriteAction{{press, press}, "POST", approvalReviewPath("r1")};
         }},
        {"approving on its button, then rejecting from its menu",
         [](ScreenFixture &f) {
             TeamMonitorScreen *page = openTeamPage(f);
             const auto approve = [&f] { clickTileButton(f, "teamApprovalList", 0); };
             const auto reject = [&f, page] {
                 triggerMenuEntry(f, page->openApprovalMenu(kRequest, QPoint(10, 10)), "teamRejectAction");
             };
             return WriteAction{{approve, reject}, "POST", approvalReviewPath("r1")};
         }},
        {"approving from a module's approval banner",
         [](ScreenFixture &f) {
             f.setProfile(QJsonObject{{"role", "owner"}});
             f.http().on("GET", kApprovalsPath,
                         FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "a1"}, {"action_type", "expenses.create"},
                                                                      {"requested_by", "Juma"}}}));
             f.show(new ModuleApprovalAlerts(f.state(), "expenses", [] {}, ApprovalBannerStyle::general));
             f.settle();
             const auto press = [&f] { clickTileButton(f, "approvalBannerBody", 0); };
             return WriteAction{{press, press}, "POST", approvalReviewPath("a1")};
         }},
        {"approving a transaction on the ledger",
         [](ScreenFixture &f) {
             f.setProfile(QJsonObject{{"role", "owner"}, {"type", "sacco"}});
             f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
             f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject()));
             f.http().on("GET", kApprovalsPath,
                         FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "a1"}, {"action_type", "transactions.create"},
                                                                      {"requested_by", "Asha"}}}));
             f.show(new FinanceEntriesScreen(f.state(), "sacco", FinanceEntriesMode::all));
             f.settle();
             const auto press = [&f] { clickTileButton(f, "transactionApprovalList", 0); };
             return WriteAction{{press, press}, "POST", approvalReviewPath("a1")};
         }},
        {"voiding a sale in My sales",
         [](ScreenFixture &f) {
             const QJsonObject sale{{"id", "s1"}, {"receipt_number", "RCT-s1"}, {"total", 1000},
                                    {"created_at", f.clock().now().toUTC().toString(Qt::ISODate)}};
             f.http().on("GET", kMySalesPath,
                         FakeAnswer::json(200, QJsonObject{{"summary", QJsonObject{{"sales_count", 1}}},
                                                           {"recent_sales", QJsonArray{sale}}}));
             f.show(new MySalesScreen(f.state()));
             f.settle();
             f.dialogs->answerConfirm(true);
             f.dialogs->answerConfirm(true);
             const auto press = [&f] { clickTileButton(f, "mySalesRecentList", 0); };
             return WriteAction{{press, press}, "POST", "/api/v1/sales/s1/void"};
         }},
        {"deleting an expense from its row menu",
         [](ScreenFixture &f) {
             f.setProfile(QJsonObject{{"role", "owner"}, {"business_type", "retail_shop"}});
             const QJsonObject expense{{"id", "ex_1"}, {"description", "Rent"}, {"amount", 1000},
                                       {"created_at", f.clock().now().toUTC().toString(Qt::ISODate)}};
             f.http().on("GET", kExpensesPath, FakeAnswer::json(200, QJsonArray{expense}));
             auto *page = f.show(new ExpensesScreen(f.state()));
             f.settle();
             f.dialogs->answerConfirm(true);
             f.dialogs->answerConfirm(true);
             const auto press = [&f, page, expense] {
                 triggerMenuEntry(f, page->openRowMenu(expense, QPoint(10, 10)), "expenseDeleteAction");
             };
             return WriteAction{{press, press}, "DELETE", expensePath("ex_1")};
         }},
    };
}

TEST(OnePress, EveryWriteActionPressedTwiceSendsOneRequest)
{
    struct Answering {
        const char *name;
        FakeAnswer answer;
        qint64 answersAfterMs; // 0: never
    };
    const Answering servers[] = {
        {"a server that never answers", FakeAnswer::fail(FakeFailure::noAnswer), 0},
        {"a server that answers late", FakeAnswer::json(200, QJsonObject{{"status", "ok"}}).after(3000), 3000},
    };
    for (const DoublePressCase &c : doublePressCases()) {
        for (const Answering &server : servers) {
            SCOPED_TRACE(std::string(c.name) + ", " + server.name);
            ScreenFixture f;
            const WriteAction action = c.open(f);
            f.http().on(action.method, action.path, server.answer);
            action.presses.at(0)();
            action.presses.at(1)();
            f.advance(500);
            EXPECT_EQ(f.http().requestsTo(action.method, action.path).size(), 1u);
            if (server.answersAfterMs > 0) {
                f.advance(server.answersAfterMs);
                EXPECT_EQ(f.http().requestsTo(action.method, action.path).size(), 1u) << "after the answer";
            }
            // The write ends (answered, or given up) before the fixture goes.
            f.advance(60'000);
        }
    }
}

// ---- A double click while the list reloads under the pointer

// A card of waiting approval requests, two of them: where it is opened and
// the name of its painted list.
struct ApprovalCard {
    const char *name;
    QString list;
    std::function<void(ScreenFixture &, const QJsonArray &waiting)> open;
};

std::vector<ApprovalCard> approvalCards()
{
    return {
        {"the ledger's approval card", "transactionApprovalList",
         [](ScreenFixture &f, const QJsonArray &waiting) {
             f.setProfile(QJsonObject{{"role", "owner"}, {"type", "sacco"}});
             f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, waiting));
             f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
             f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject()));
             f.show(new FinanceEntriesScreen(f.state(), "sacco", FinanceEntriesMode::all));
         }},
        {"the Users page's approvals", "teamApprovalList",
         [](ScreenFixture &f, const QJsonArray &waiting) { openTeamPage(f, waiting); }},
        {"a module's approval banner", "approvalBannerBody",
         [](ScreenFixture &f, const QJsonArray &waiting) {
             f.setProfile(QJsonObject{{"role", "owner"}});
             f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, waiting));
             // At the top of its page, the page's list below it.
             auto *page = new QWidget;
             auto *column = new QVBoxLayout(page);
             column->addWidget(new ModuleApprovalAlerts(f.state(), "expenses", [] {}, ApprovalBannerStyle::general));
             column->addStretch(1);
             f.show(page);
         }},
    };
}

QJsonObject waitingRequest(const QString &id, const QString &action, const QString &note)
{
    return QJsonObject{{"id", id}, {"action_type", action}, {"requested_by", "Asha"}, {"reason", note},
                       {"display", QJsonObject{{"Amount", id == "a1" ? 45000 : -12345}}}};
}

// A double and a triple click (whose third press comes as a plain press),
// 100 ms apart, as the platform delivers them.
TEST(OnePress, ADoubleOrTripleClickOnTheFirstRequestReviewsItAloneWhileTheListReloads)
{
    struct Press {
        const char *name;
        bool second; // the row's second button (Reject) instead of its first (Approve)
        QString decision;
    };
    const Press presses[] = {{"Approve", false, "approved"}, {"Reject", true, "rejected"}};
    for (const ApprovalCard &card : approvalCards()) {
        for (const Press &press : presses) {
            for (const int clicks : {2, 3}) {
                SCOPED_TRACE(std::string(card.name) + ", " + press.name + ", clicks: " + std::to_string(clicks));
                ScreenFixture f;
                const QString action = card.list == "approvalBannerBody" ? "expenses.create"
                    : card.list == "teamApprovalList"                    ? "sales.create"
                                                                         : "transactions.create";
                const QJsonObject first = waitingRequest("a1", action, "Offering");
                const QJsonObject second = waitingRequest("a2", action, "Roof repair to reject");
                f.http().on("POST", approvalReviewPath("a1"), FakeAnswer::json(200, QJsonObject{{"status", "ok"}}));
                f.http().on("POST", approvalReviewPath("a2"), FakeAnswer::json(200, QJsonObject{{"status", "ok"}}));
                card.open(f, QJsonArray{first, second});
                f.settle();
                auto *list = f.find<RecordTileView>(card.list);
                ASSERT_NE(list, nullptr);
                const QModelIndex row = list->model()->index(0, 0);
                const QRect button = press.second ? list->secondButtonRect(row) : list->buttonRect(row);
                ASSERT_FALSE(button.isEmpty());

                // Once the first is reviewed, the server has the other one
                // waiting: the list reloads after the first click, and the later
                // clicks (100 ms apart) find that request's button under the
                // pointer.
                f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray{second}));
                clickRepeatedlyAt(list->viewport(), clicks, button.center(), 100, [&f] { f.advance(100); });
                f.settle();
                ASSERT_EQ(f.find<RecordTileView>(card.list)->model()->rowCount(), 1) << "the list reloaded in between";
                const auto firstReviews = f.http().requestsTo("POST", approvalReviewPath("a1"));
                ASSERT_EQ(firstReviews.size(), 1u);
                EXPECT_EQ(QJsonDocument::fromJson(firstReviews.front().body).object().value("decision").toString(),
                          press.decision);
                EXPECT_TRUE(f.http().requestsTo("POST", approvalReviewPath("a2")).empty());

                // A click of its own later reviews the request left.
                f.advance(1000);
                list = f.find<RecordTileView>(card.list);
                ASSERT_NE(list, nullptr);
                ASSERT_EQ(list->model()->rowCount(), 1);
                const QModelIndex left = list->model()->index(0, 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  (press.second ? list->secondButtonRect(left) : list->buttonRect(left)).center());
                f.settle();
                EXPECT_EQ(f.http().requestsTo("POST", approvalReviewPath("a2")).size(), 1u);
                f.advance(60'000);
            }
        }
    }
}

TEST(OnePress, RecordEntryPressedTwiceWhileTheServerIsSilentOpensOneForm)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "sacco"}});
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
    f.show(new FinanceEntriesScreen(f.state(), "sacco", FinanceEntriesMode::all));
    f.settle();
    // The setup read behind the form hangs.
    f.http().on("GET", kFinanceSetupPath, FakeAnswer::fail(FakeFailure::noAnswer));
    clickButton(f, "recordEntryButton");
    clickButton(f, "recordEntryButton");
    f.advance(6000);
    EXPECT_EQ(f.window.findChildren<AppForm *>("financeEntryForm").size(), 1);
}

} // namespace
