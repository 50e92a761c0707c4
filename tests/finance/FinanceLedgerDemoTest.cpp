// The ledger against the demo server through the real HTTP client: the owner
// of the sacco "Demo Akiba" sees this month's entries (never one written in
// another date form), records one entry online and one while the server
// cannot be reached, and sees the second pushed once the server is back;
// the demo cashier's entries are held for the owner.

#include "features/finance/FinanceEntriesScreen.h"
#include "features/finance/TransactionApprovalAlerts.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kAkiba = QStringLiteral("b_demo_akiba");

QJsonArray serverEntries(AppState &state)
{
    return await(state.api().get(kFinanceEntriesPath)).data.toArray();
}

int countCategory(const QJsonArray &entries, const QString &category)
{
    int count = 0;
    for (const QJsonValue &entry : entries)
        count += entry.toObject().value("category").toString() == category ? 1 : 0;
    return count;
}

bool recordEntry(QWidget &window, const QString &category, const QString &amount)
{
    auto *record = window.findChild<QPushButton *>("recordEntryButton");
    // The action of the entry before holds the button until it has ended.
    if (!waitUntil([&] { return record->isEnabled(); }))
        return false;
    QTest::mouseClick(record, Qt::LeftButton);
    if (!waitUntil([&] { return window.findChild<AppForm *>("financeEntryForm") != nullptr; }))
        return false;
    AppForm *form = window.findChild<AppForm *>("financeEntryForm");
    form->findChild<QLineEdit *>("entryCategory")->setText(category);
    form->findChild<QLineEdit *>("entryAmount")->setText(amount);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    return true;
}

} // namespace

TEST(FinanceLedgerDemo, RecordsOnlineAndOfflineThenPushesOnce)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo(server, DemoSignInOptions{.businessId = kAkiba, .switchable = true});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    auto *page = demo.show(new FinanceEntriesScreen(*app.state, "sacco", FinanceEntriesMode::all));
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() > 0; }));
    for (const QJsonObject &entry : page->entries())
        EXPECT_NE(entry.value("entry_date").toString(), "12/03/2025");

    // Online: the server has it and the ledger shows it.
    ASSERT_TRUE(recordEntry(demo.window, "Hall rent", "45000"));
    ASSERT_TRUE(waitUntil([&] { return countCategory(serverEntries(*app.state), "Hall rent") == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject &entry : page->entries())
            if (entry.value("category").toString() == "Hall rent")
                return true;
        return false;
    }));

    // The server cannot be reached: kept on the device and queued.
    demo.switchable->down = true;
    app.http->on("POST", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    app.http->on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    app.http->on("POST", "/api/v1/sync/push", FakeAnswer::fail(FakeFailure::refused));
    ASSERT_TRUE(recordEntry(demo.window, "Water bill", "12000"));
    ASSERT_TRUE(waitUntil([&] { return app.state->database().syncQueue.select().size() == 1; }));
    const SyncQueueData queued = app.state->database().syncQueue.select().front();
    EXPECT_EQ(queued.entityType, "finance_entry");
    EXPECT_TRUE(queued.entityId.startsWith("offline_entry_"));

    // Back: one push applies it, a second finds nothing.
    demo.switchable->down = false;
    EXPECT_EQ(await(app.state->sync().pushPending()), 1);
    EXPECT_EQ(await(app.state->sync().pushPending()), 0);
    EXPECT_EQ(countCategory(serverEntries(*app.state), "Water bill"), 1);
}

TEST(FinanceLedgerDemo, TheCashiersEntryIsHeldForTheOwner)
{
    DemoApiServer server;
    DemoSignIn staff(server, DemoSignInOptions{.login = kDemoStaffLogin, .businessId = kAkiba});
    ASSERT_TRUE(staff.signedIn) << staff.signInError.toStdString();
    const int before = int(serverEntries(*staff.app.state).size());
    auto *page = staff.show(new FinanceEntriesScreen(*staff.app.state, "sacco", FinanceEntriesMode::all));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_TRUE(recordEntry(staff.window, "Petty cash", "3000"));
    ASSERT_TRUE(waitUntil([&] { return !staff.snacks->currentText().isEmpty(); }));
    EXPECT_EQ(int(serverEntries(*staff.app.state).size()), before);

    // The owner sees it waiting and approves it.
    DemoSignIn owner(server, DemoSignInOptions{.businessId = kAkiba});
    ASSERT_TRUE(owner.signedIn) << owner.signInError.toStdString();
    auto *ledger = owner.show(new FinanceEntriesScreen(*owner.app.state, "sacco", FinanceEntriesMode::all));
    ASSERT_TRUE(waitUntil([&] { return ledger->approvalCard()->requests().size() == 1; }));
    // The card appears with its requests and is laid out after: a click on a
    // button not laid out yet (no height) would press nothing.
    RecordTileView *list = nullptr;
    QRect approve;
    ASSERT_TRUE(waitUntil([&] {
        list = owner.window.findChild<RecordTileView *>("transactionApprovalList");
        if (!list || !list->isVisible() || list->model()->rowCount() == 0)
            return false;
        approve = list->buttonRect(list->model()->index(0, 0));
        return !approve.isEmpty();
    }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, approve.center());
    ASSERT_TRUE(waitUntil([&] { return ledger->approvalCard()->requests().isEmpty(); }));
    EXPECT_EQ(countCategory(serverEntries(*owner.app.state), "Petty cash"), 1);
}
