#pragma once

// A device of the demo bar signed in on the loopback demo server, driven
// as its user would: the tables list, a table's detail, the add-items screen
// and the counter board, each shown on the device's page stack.

#include "features/pos/PosProductList.h"
#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "features/tabs/ServiceTabsCounterScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/PageStack.h"
#include "ui/PickerSheet.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"

#include <memory>
#include <QAbstractButton>
#include <QJsonArray>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace kivo::test {

class BarDevice {
public:
    DemoSignIn signIn;
    TestApp &app = signIn.app;
    QWidget &window = signIn.window;
    FakeDialogService *dialogs = signIn.dialogs;
    // The loopback server, or the scripted transport while `down`.
    std::shared_ptr<SwitchableTransport> &switchable = signIn.switchable;
    PageStack *stack = nullptr;

    // The server's tables are of its today: the device's clock starts at the
    // server's time.
    BarDevice(const DemoApiServer &server, const DemoLogin &login)
        : signIn(server, DemoSignInOptions{.login = login, .businessId = QString::fromLatin1(kDemoBarId),
                                           .switchable = true, .windowSize = QSize(700, 900)})
    {
        EXPECT_TRUE(signIn.signedIn) << signIn.signInError.toStdString();
        stack = signIn.show(new PageStack(new QWidget));
    }

    AppState &state() { return *app.state; }
    // The operations waiting on the device to be pushed.
    std::vector<SyncQueueData> queued()
    {
        std::vector<SyncQueueData> waiting;
        for (const SyncQueueData &row : app.state->database().syncQueue.select()) {
            if (row.status == "pending")
                waiting.push_back(row);
        }
        return waiting;
    }

    // Waits until the snack bar shows `text`; a notice before it (the
    // connection coming back, say) is dismissed as a person would.
    bool snackSays(const QString &text)
    {
        return waitUntil([&] {
            SnackBarHost *host = signIn.snacks;
            if (host->currentText() == text)
                return true;
            if (!host->currentText().isEmpty())
                host->dismiss();
            return false;
        });
    }
    QString snackText() const { return signIn.snacks->currentText(); }

    // The device loses its connection: every request is refused.
    void goOffline()
    {
        for (const char *method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
            app.http->otherwise(method, [](const QString &) { return FakeAnswer::fail(FakeFailure::refused); });
        switchable->down = true;
    }
    void goOnline() { switchable->down = false; }

    // The waiter's tables (or the counter's own tables), loaded.
    ServiceTabsAttendantScreen *openList(bool counterTables)
    {
        auto *page = new ServiceTabsAttendantScreen(*app.state, counterTables);
        runDetached(pushOver(page), [](std::exception_ptr) {});
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && page->view() != ShellPage::View::Skeleton; }));
        return page;
    }
    // Reloads a page and waits until the load has finished.
    static bool reloaded(ShellPage *page)
    {
        // A load already under way (after the page's own write, say) ends
        // first, with what the server had then: the reload asked for here is
        // the one waited for.
        if (!waitUntil([page] { return !page->isLoading(); }))
            return false;
        // The flag lives on the heap and the connection ends here: a later
        // load of the page must not write into this finished call.
        auto finished = std::make_shared<bool>(false);
        const QMetaObject::Connection watching =
            QObject::connect(page, &ShellPage::loadFinished, page, [finished] { *finished = true; });
        page->reload();
        const bool ended = waitUntil([finished] { return *finished; });
        QObject::disconnect(watching);
        return ended;
    }

    // A table's detail, shown over the stack's first page; in counter mode
    // its payment button takes the payment.
    ServiceTabDetailScreen *openDetail(const QString &tabId, bool counterTables, bool counterMode = false)
    {
        runDetached(showServiceTabDetail(*app.state, stack->widget(0), tabId, counterMode, counterTables),
                    [](std::exception_ptr) {});
        ServiceTabDetailScreen *detail = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            detail = stack->topPage() ? stack->topPage()->findChild<ServiceTabDetailScreen *>() : nullptr;
            return detail && detail->hasTab();
        }));
        return detail;
    }
    // The add-items screen of the open detail, its products loaded.
    ServiceTabAddItemsScreen *openAddItems()
    {
        auto *add = window.findChild<QAbstractButton *>("tabAddItemsButton");
        EXPECT_NE(add, nullptr);
        if (!add)
            return nullptr;
        add->click();
        ServiceTabAddItemsScreen *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = window.findChild<ServiceTabAddItemsScreen *>();
            return screen && !screen->productsLoading() && screen->productModel()->rowCount() > 0;
        }));
        return screen;
    }
    // One more of the product in the cart, by its plus button.
    static void plus(ServiceTabAddItemsScreen *screen, const QString &productId)
    {
        const QModelIndex index = screen->productModel()->index(screen->productModel()->rowOfId(productId));
        ASSERT_TRUE(index.isValid()) << productId.toStdString();
        const QRect rect = screen->productView()->visualRect(index);
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {},
                          PosProductDelegate::plusRect(rect, false).center());
    }
    // Sends the cart to the chosen counter, paid now ("paymentIntentPaidNow")
    // or not ("paymentIntentNotPaid"); waits until the screen has closed.
    // Without a counter (empty when the device cannot read the stations)
    // no station is asked for.
    void send(const QString &counterId, const char *intentButton = "paymentIntentPaidNow")
    {
        window.findChild<QAbstractButton *>("addItemsSubmitButton")->click();
        QAbstractButton *intent = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (intent = window.findChild<QAbstractButton *>(intentButton)) != nullptr; }));
        intent->click();
        if (!counterId.isEmpty()) {
            // Two counters: the sheet asks which.
            PickerSheet *sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<PickerSheet *>("counterPickerSheet")) != nullptr; }));
            sheet->choose(counterId);
        }
        ASSERT_TRUE(waitUntil([&] { return !window.findChild<ServiceTabAddItemsScreen *>(); }));
    }

    // The counter board, loaded.
    ServiceTabsCounterScreen *openCounterBoard()
    {
        auto *board = new ServiceTabsCounterScreen(*app.state);
        runDetached(pushOver(board), [](std::exception_ptr) {});
        EXPECT_TRUE(waitUntil([board] { return !board->isLoading() && board->view() != ShellPage::View::Skeleton; }));
        return board;
    }
    // The row of a table on one of the counter's boards; -1 when it is not there.
    static int rowOfTable(const ServiceTabsCounterScreen *board, const QString &boardName, const QString &tabId)
    {
        const QList<CounterGroup> groups = board->groupsOf(boardName);
        for (int row = 0; row < groups.size(); ++row) {
            if (groups[row].tabId() == tabId)
                return row;
        }
        return -1;
    }
    // Presses the action of a table's tile on one of the counter's boards.
    static bool pressTableAction(ServiceTabsCounterScreen *board, const QString &boardName, const QString &tabId)
    {
        const int row = rowOfTable(board, boardName, tabId);
        if (row < 0)
            return false;
        RecordTileView *view = board->boardList(boardName);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(view->model()->index(row, 0)).center());
        return true;
    }

private:
    QCoro::Task<void> pushOver(QWidget *page) { co_await stack->push(page); }
};

// "product|status" of each line of a table, in order.
inline QStringList lineTitles(const QJsonObject &tab)
{
    QStringList titles;
    for (const QJsonValue &line : tab.value("lines").toArray())
        titles << jsonText(line.toObject(), "product_name") + "|" + jsonText(line.toObject(), "line_status");
    return titles;
}

// The labels of the tables a list shows, in order.
inline QStringList labelsOf(const RecordListModel *model)
{
    QStringList labels;
    for (const QJsonObject &row : model->rows())
        labels << row.value("label").toString();
    return labels;
}

} // namespace kivo::test
