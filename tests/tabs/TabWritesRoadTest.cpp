// The bar's table writes on the write road: items added to a table, lines
// given at the counter, a payment taken, a payment asked for and a table
// opened. Whatever happens to the page between the confirmation and the
// answer (closed, another business chosen), a write that cannot reach the
// server is kept exactly once under the business it was confirmed in; a
// write that reaches it leaves nothing queued; while it runs its button
// waits, showing it, and a second press sends nothing.

#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "features/tabs/ServiceTabsCounterScreen.h"

#include "core/Async.h"
#include "database/AppDatabase.h"
#include "features/pos/PosProductList.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QListView>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Drives five table writes through the same steps, with each write described as data by
// tabWrites(). A test makes a Bar, lets the write open its page, scripts the POST and confirms the
// write as a person would. It then disturbs or delays the answer, moves the fake clock on, and
// compares the requests sent, the sync queue and the device's copy of the table. The order
// matters: the POST is scripted before confirm, and the disturbance comes while the answer is
// still outstanding.
QCoro::Task<void> pushPage(PageStack *stack, QWidget *page)
{
    co_await stack->push(page);
}

// An unpaid table whose one line of 10 makes up the total and the balance. That line is already
// "given", so a test of giving has to replace it.
QJsonObject tabOf(const QString &intent)
{
    return QJsonObject{{"id", "t1"},
                       {"label", "Table 1"},
                       {"status", "open"},
                       {"payment_status", "unpaid"},
                       {"total_amount", 10},
                       {"amount_paid", 0},
                       {"balance", 10},
                       {"payment_intent", intent},
                       {"lines", QJsonArray{QJsonObject{{"id", "l1"}, {"product_name", "Soda"}, {"quantity", 1},
                                                        {"line_total", 10}, {"line_status", "given"}}}}};
}

struct Bar {
    ScreenFixture f;
    PageStack *stack = nullptr;
    // Becomes null when the page is destroyed, and is null as well if openDetail finds no detail
    // page; the tests assert on it before they go on.
    QPointer<QWidget> page;

    Bar() { stack = f.show(new PageStack(new QWidget)); }

    void push(QWidget *screen)
    {
        page = screen;
        runDetached(pushPage(stack, screen), [](std::exception_ptr) {});
        f.settle();
    }
    void openDetail(bool counterMode)
    {
        // The mode also picks the payment intent: "cash" for the counter and "pay_later" for the
        // waiter. The request for payment later counts on "pay_later" as its starting value.
        f.http().on("GET", "/api/v1/service-tabs/t1", FakeAnswer::json(200, tabOf(counterMode ? "cash" : "pay_later")));
        f.http().on("GET", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{}));
        runDetached(showServiceTabDetail(f.state(), stack->widget(0), "t1", counterMode, false), [](std::exception_ptr) {});
        f.settle();
        page = stack->topPage()->findChild<ServiceTabDetailScreen *>();
    }
    // The local table of that business, if it keeps one.
    std::optional<QJsonObject> keptTab(const QString &businessId, const QString &id)
    {
        // Looks under the given business alone, so a copy stored under another business is not
        // found and the result is empty.
        for (const QJsonObject &record : f.state().database().localRecordsFor(businessId, kServiceTabLocalKind)) {
            if (record.value("id").toString() == id)
                return record;
        }
        return std::nullopt;
    }
};

// The button that confirms a write, as a person sees and presses it.
struct WriteButton {
    // These take the Bar instead of holding a widget, because the list of writes is built before
    // the page exists. The button is looked up afresh at each call.
    std::function<bool(Bar &)> enabled;
    std::function<QString(Bar &)> text;
    std::function<void(Bar &)> press;
};

WriteButton widgetButton(const QString &name)
{
    return WriteButton{[name](Bar &b) { return b.f.find<QAbstractButton>(name)->isEnabled(); },
                       [name](Bar &b) { return b.f.find<QAbstractButton>(name)->text(); },
                       [name](Bar &b) {
                           // A mouse event is sent to the widget itself, and a disabled button
                           // ignores it. The second press of a waiting button can therefore be
                           // tried as a person would try it.
                           QTest::mouseClick(b.f.find<QAbstractButton>(name), Qt::LeftButton);
                           b.f.settle();
                       }};
}

// The painted button of the first table on the counter's Waiting board.
WriteButton waitingTableButton()
{
    // Fetches the tile again on each call, so the label and enabled state are those of the moment
    // and not of the time the functions were made.
    const auto tile = [](Bar &b) {
        return b.f.window.findChild<ServiceTabsCounterScreen *>()->boardModel("waiting")->tileAt(0);
    };
    return WriteButton{[tile](Bar &b) { return tile(b).button.enabled; }, [tile](Bar &b) { return tile(b).button.label; },
                       [](Bar &b) {
                           RecordTileView *list = b.f.window.findChild<ServiceTabsCounterScreen *>()->boardList("waiting");
                           // The button is painted and no widget of its own, so the click goes to
                           // the list's viewport, at the centre of the rectangle the view gives
                           // for row 0.
                           QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                             list->buttonRect(list->model()->index(0, 0)).center());
                           b.f.settle();
                       }};
}

// One write of the tables area, from its page to its queued operation.
struct TabWrite {
    const char *name;
    QString path;       // the POST it sends
    QString entityType; // its queued operation
    QString action;
    WriteButton button; // the button that confirms it
    // Scripts the GET answers its page loads from, then shows the page; confirm counts on that
    // page being there.
    std::function<void(Bar &)> open;
    // Carries out the steps up to the one that sends the POST, and returns with the write still
    // under way unless its answer is already there.
    std::function<void(Bar &)> confirm;
    // Whether the business keeps the write's device copy of the table.
    std::function<bool(Bar &, const QString &businessId)> kept;
};

std::vector<TabWrite> tabWrites()
{
    std::vector<TabWrite> writes;
    writes.push_back(TabWrite{
        "table lines", "/api/v1/service-tabs/t1/lines", "service_tab_line", "create", widgetButton("addItemsSubmitButton"),
        [](Bar &b) {
            b.f.http().on("GET", "/api/v1/products",
                          FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "p_soda"}, {"name", "Soda"}, {"selling_price", 1000}}}));
            b.f.http().on("GET", "/api/v1/service-counters", FakeAnswer::json(200, QJsonArray()));
            b.push(new ServiceTabAddItemsScreen(b.f.state(), "t1", false));
        },
        [](Bar &b) {
            auto *screen = b.f.window.findChild<ServiceTabAddItemsScreen *>();
            const QModelIndex index = screen->productModel()->index(screen->productModel()->rowOfId("p_soda"));
            const QRect rect = screen->productView()->visualRect(index);
            // The plus is painted by the delegate, so its rectangle is worked out from the row's
            // and clicked in the viewport. This puts one Soda on the order before it is submitted.
            QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {},
                              PosProductDelegate::plusRect(rect, false).center());
            b.f.settle();
            b.f.click("addItemsSubmitButton");
            // The choice of payment intent is the last step before the request goes out; the
            // submit button alone does not finish the confirmation.
            b.f.click("paymentIntentPaidNow");
        },
        [](Bar &b, const QString &business) {
            // The test stores no copy of t1 beforehand, so finding one with a single line shows
            // that the write itself made it.
            const std::optional<QJsonObject> tab = b.keptTab(business, "t1");
            return tab && tab->value("lines").toArray().size() == 1;
        }});
    writes.push_back(TabWrite{
        "giving", "/api/v1/service-tabs/lines/mark-given", "service_tab_line", "mark_given", waitingTableButton(),
        [](Bar &b) {
            QJsonObject tab = tabOf("cash");
            // Replaces the "given" line with a pending one. Otherwise the check for "given" below
            // would already hold before anything was given.
            tab.insert("lines", QJsonArray{QJsonObject{{"id", "l1"}, {"line_total", 10}, {"line_status", "pending"}}});
            upsertServiceTabLocal(b.f.state(), tab);
            // The board's group carries the same line l1 as the stored table, so giving it on the
            // board can be seen in the device's copy.
            const QJsonObject group{{"tab_id", "t1"}, {"label", "Table 1"}, {"payment_intent", "pay_later"}, {"balance", 10},
                                    {"lines", tab.value("lines")}};
            b.f.http().on("GET", "/api/v1/service-tabs/counter-board",
                          FakeAnswer::json(200, QJsonObject{{"groups", QJsonArray{group}}}));
            b.push(new ServiceTabsCounterScreen(b.f.state()));
        },
        [](Bar &b) { waitingTableButton().press(b); },
        [](Bar &b, const QString &business) {
            const std::optional<QJsonObject> tab = b.keptTab(business, "t1");
            return tab && tab->value("lines").toArray().at(0).toObject().value("line_status") == "given";
        }});
    writes.push_back(TabWrite{
        "table payment", "/api/v1/service-tabs/t1/counter-approve", "service_tab_payment", "create", widgetButton("tabPaymentButton"),
        [](Bar &b) { b.openDetail(true); },
        [](Bar &b) {
            b.f.click("tabPaymentButton");
            // Pays 4 of the 10 owed, a part payment, so the copy must show 4 paid and not the
            // whole total.
            b.f.find<QLineEdit>("tabPaymentAmount")->setText("4");
            b.f.click("tabPaymentAccept");
        },
        [](Bar &b, const QString &business) {
            const std::optional<QJsonObject> tab = b.keptTab(business, "t1");
            return tab && tab->value("amount_paid").toDouble() == 4 && tab->value("payments").toArray().size() == 1;
        }});
    writes.push_back(TabWrite{
        "payment request", "/api/v1/service-tabs/t1/request-payment", "service_tab", "request_payment", widgetButton("tabPaymentButton"),
        [](Bar &b) { b.openDetail(false); },
        [](Bar &b) {
            // The answer is laid ready before the press, because the press is what brings up the
            // question.
            b.f.dialogs->answerConfirm(true);
            b.f.click("tabPaymentButton");
        },
        [](Bar &b, const QString &business) {
            // The table was served with "pay_later", so "ready_to_pay" in the copy can come from
            // this write alone.
            const std::optional<QJsonObject> tab = b.keptTab(business, "t1");
            return tab && tab->value("payment_intent") == "ready_to_pay";
        }});
    writes.push_back(TabWrite{
        "opening a table", "/api/v1/service-tabs", "service_tab", "create", widgetButton("openTableButton"),
        [](Bar &b) {
            b.f.http().on("GET", "/api/v1/service-tabs", FakeAnswer::json(200, QJsonArray()));
            b.push(new ServiceTabsAttendantScreen(b.f.state(), false));
        },
        [](Bar &b) {
            b.f.dialogs->answerForm(QStringList{"Garden"});
            b.f.click("openTableButton");
        },
        [](Bar &b, const QString &business) {
            // A newly opened table has no id the test could know in advance, so the copy is found
            // by the label typed into the form.
            for (const QJsonObject &record : b.f.state().database().localRecordsFor(business, kServiceTabLocalKind)) {
                if (record.value("label") == "Garden")
                    return true;
            }
            return false;
        }});
    return writes;
}

int queuedUnder(Bar &b, const TabWrite &write, const QString &businessId)
{
    int count = 0;
    for (const SyncQueueData &row : b.f.state().database().syncQueue.select()) {
        // The action has to be compared too: creating and giving lines share "service_tab_line",
        // and opening a table and asking for payment share "service_tab".
        if (row.businessId == businessId && row.entityType == write.entityType && row.action == write.action)
            ++count;
    }
    return count;
}

TEST(TabWritesOnTheRoad, AWriteWithoutAnAnswerIsKeptOnceUnderTheConfirmingBusiness)
{
    enum class Meanwhile { PageClosed, BusinessSwitched };
    for (const TabWrite &write : tabWrites()) {
        // Five writes and two disturbances make ten runs, each with its own Bar, so no queue or
        // stored table carries over from one run to the next.
        for (const Meanwhile meanwhile : {Meanwhile::PageClosed, Meanwhile::BusinessSwitched}) {
            const std::string name = std::string(write.name)
                + (meanwhile == Meanwhile::PageClosed ? " / page closed" : " / business switched");
            Bar b;
            write.open(b);
            ASSERT_NE(b.page.data(), nullptr) << name;
            // The request goes out and no answer ever comes back.
            b.f.http().on("POST", write.path, FakeAnswer::fail(FakeFailure::noAnswer));
            write.confirm(b);
            ASSERT_FALSE(b.f.http().requestsTo("POST", write.path).empty()) << name;
            EXPECT_EQ(queuedUnder(b, write, "b1"), 1) << name; // on the device while on its way
            // Both disturbances strike while the request is unanswered. Deleting the page leaves
            // the write to finish without it; signing in to b2 changes the current business under
            // it.
            if (meanwhile == Meanwhile::PageClosed)
                delete b.page.data();
            else
                b.f.signIn("b2");
            b.f.advance(13000);

            // The row was there before the wait, so giving up on the answer must neither remove it
            // nor add a second one, and b2 must get none even when it is the current business.
            EXPECT_EQ(queuedUnder(b, write, "b1"), 1) << name;
            EXPECT_EQ(queuedUnder(b, write, "b2"), 0) << name;
            EXPECT_TRUE(write.kept(b, "b1")) << name;
            EXPECT_FALSE(write.kept(b, "b2")) << name;
        }
    }
}

TEST(TabWritesOnTheRoad, AnsweredWriteQueuesNothingAndItsButtonWaitsMeanwhile)
{
    for (const TabWrite &write : tabWrites()) {
        Bar b;
        write.open(b);
        ASSERT_NE(b.page.data(), nullptr) << write.name;
        // The delay of 1000 ms keeps the write under way long enough to look at its button and
        // press it again.
        b.f.http().on("POST", write.path, FakeAnswer::json(200, QJsonObject{{"ok", true}}).after(1000));
        write.confirm(b);
        // While the write runs, its button waits and shows it; a second press sends nothing.
        EXPECT_FALSE(write.button.enabled(b)) << write.name;
        EXPECT_EQ(write.button.text(b), "Saving…") << write.name;
        write.button.press(b);
        b.f.advance(1000);

        EXPECT_EQ(b.f.http().requestsTo("POST", write.path).size(), 1u) << write.name;
        // The test above finds a row while a write is on its way, so an empty queue here means
        // that the answer cleared it.
        EXPECT_TRUE(b.f.state().database().syncQueue.select().empty()) << write.name;
    }
}

TEST(TabWritesOnTheRoad, GivingTheCreatedLinesFollowsTheCreationsBusiness)
{
    // At the counter's own tables the created lines are given next; another
    // business chosen while the creation waits does not take the giving.
    Bar b;
    b.f.http().on("GET", "/api/v1/products",
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "p_soda"}, {"name", "Soda"}, {"selling_price", 1000}}}));
    b.f.http().on("GET", "/api/v1/service-counters", FakeAnswer::json(200, QJsonArray()));
    b.push(new ServiceTabAddItemsScreen(b.f.state(), "t1", true));
    const QJsonArray created{QJsonObject{{"id", "l7"}, {"product_name", "Soda"}, {"line_total", 1000}, {"line_status", "pending"}}};
    // The creation answers after 1000 ms with line l7 still pending, which leaves time to switch
    // business before the giving starts.
    b.f.http().on("POST", "/api/v1/service-tabs/t1/lines",
                  FakeAnswer::json(201, QJsonObject{{"created_lines", created}}).after(1000));
    b.f.http().on("POST", "/api/v1/service-tabs/lines/mark-given", FakeAnswer::fail(FakeFailure::noAnswer));
    // Borrows the confirm steps of the first entry, "table lines", which needs the add-items page
    // opened above. Another entry put at the front of tabWrites() would break this test.
    tabWrites().front().confirm(b);
    b.f.signIn("b2");
    b.f.advance(1000);
    const auto marks = b.f.http().requestsTo("POST", "/api/v1/service-tabs/lines/mark-given");
    ASSERT_EQ(marks.size(), 1u);
    // By now b2 is signed in, so the giving must carry the business remembered from the creation
    // and not the current one.
    EXPECT_EQ(headerValue(marks.front().headers, "X-Business-ID"), "b1");
    // Lets the giving, which gets no answer, be given up on too.
    b.f.advance(13000);

    const std::vector<SyncQueueData> queued = b.f.state().database().syncQueue.select();
    // The creation was answered and leaves no row, so the single row must be the giving.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().businessId, "b1");
    EXPECT_EQ(queued.front().action, "mark_given");
    // The queued row keeps the key the request was sent with, so a later push can be recognised as
    // the same giving if the server had already applied it.
    EXPECT_EQ(queued.front().operationId, QString::fromLatin1(headerValue(marks.front().headers, "Idempotency-Key")));
    const std::optional<QJsonObject> tab = b.keptTab("b1", "t1");
    ASSERT_TRUE(tab.has_value());
    // The creation's answer said "pending", so "given" shows that the giving also reached b1's
    // copy.
    EXPECT_EQ(tab->value("lines").toArray().at(0).toObject().value("line_status"), "given");
    EXPECT_FALSE(b.keptTab("b2", "t1").has_value());
}

} // namespace
