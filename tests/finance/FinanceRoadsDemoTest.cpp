// The treasurer's roads end to end: the ledger page of the sacco "Demo Akiba"
// against the demo server through the real HTTP client. An entry the server
// took while its answer was lost is kept on the device and recorded once by
// the later push; a correction is shown as taken when the server takes it
// and as held when it waits for the owner, and a held one is never queued.

#include "core/AppState.h"
#include "core/Async.h"
#include "demo/DemoRoads.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "server/DemoCollections.h"
#include "server/DemoStore.h"
#include "support/FormFill.h"
#include "support/Loopback.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// This file's own namespace: an area's files are compiled together in batches,
// where helpers of one name in two files would clash.
namespace kivo::test::finance_roads {

namespace {

const QString kAkiba = QStringLiteral("b_demo_akiba");

QList<QJsonObject> serverEntriesWith(DemoSignIn &device, const QString &key, const QString &value)
{
    QList<QJsonObject> found;
    for (const QJsonValue &entry : await(device.state().api().get(kFinanceEntriesPath)).data.toArray()) {
        if (entry.toObject().value(key).toString() == value)
            found << entry.toObject();
    }
    return found;
}

// Whether the server's records hold an entry of that category (read under
// the server's lock, while its answer may still be held back).
bool storeHoldsEntry(DemoApiServer &server, const QString &category)
{
    bool held = false;
    server.withStore([&](demo::DemoStore &store) {
        for (const QJsonObject &entry : store.records(kAkiba, demo::kEntries))
            held = held || entry.value("category").toString() == category;
    });
    return held;
}

int pageRowOf(const FinanceEntriesScreen *page, const QString &id)
{
    const QList<QJsonObject> &rows = page->entries();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).value("id").toString() == id)
            return row;
    }
    return -1;
}

AppForm *shownEntryForm(QWidget &window)
{
    AppForm *form = nullptr;
    (void)waitUntil([&] { return (form = window.findChild<AppForm *>("financeEntryForm")) != nullptr && form->isVisible(); });
    return form;
}

bool entryFormClosed(QWidget &window)
{
    const bool closed = waitUntil([&] { return window.findChild<AppForm *>("financeEntryForm") == nullptr; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
}

FinanceEntriesScreen *openLedger(DemoSignIn &device)
{
    auto *page = device.show(new FinanceEntriesScreen(device.state(), "sacco", FinanceEntriesMode::all));
    EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && !page->entries().isEmpty(); }));
    return page;
}

// Opens the row's menu with its painted button and chooses "Edit".
void chooseEdit(FinanceEntriesScreen *page, int row)
{
    auto *list = page->findChild<RecordTileView *>();
    ASSERT_NE(list, nullptr);
    const QRect button = list->buttonRect(list->model()->index(row, 0));
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = page->findChild<QMenu *>("entryRowMenu")) != nullptr; }));
    auto *edit = menu->findChild<QAction *>("entryEditAction");
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    menu->close();
}

} // namespace

// The server takes the entry and its answer never comes in time: the
// connection closes after the status line (the push records it once), or the
// answer waits past the write's deadline (its late answer settles it).
TEST(FinanceRoadsDemo, AnEntryWhoseAnswerWasLostIsRecordedOnce)
{
    const struct {
        const char *name;
        bool late; // else cut
    } cases[] = {{"answer cut", false}, {"answer later than the deadline", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoApiServer server(kDemoServerNow);
        DemoSignIn device(server, DemoSignInOptions{.businessId = kAkiba});
        ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
        FinanceEntriesScreen *page = openLedger(device);

        server.setRecording(true);
        if (c.late)
            server.holdWriteAnswers(kFinanceEntriesPath.toStdString(), -1);
        else
            server.cutNextAnswer("POST", kFinanceEntriesPath.toStdString());
        QTest::mouseClick(device.window.findChild<QPushButton *>("recordEntryButton"), Qt::LeftButton);
        ASSERT_NE(shownEntryForm(device.window), nullptr);
        typeIntoForm(&device.window, {{"entryCategory", "Generator fuel"}, {"entryAmount", "30000"}});
        if (c.late) {
            // Taken by the server (its answer waits): the device's clock passes the deadline.
            ASSERT_TRUE(waitUntil([&] { return storeHoldsEntry(server, "Generator fuel"); }));
            device.app.clock.advance(WriteRoad::kKeptWriteDeadlineMs);
        }
        ASSERT_TRUE(entryFormClosed(device.window));
        server.releaseHeldAnswers();
        ASSERT_TRUE(waitUntil([&] { return idempotencyKeysOf(server, "POST", kFinanceEntriesPath).size() == 1; }));
        if (c.late) {
            // The late answer settles the kept entry at once: nothing waits for a push.
            ASSERT_TRUE(waitUntil([&] { return waitingOperationIds(device).isEmpty(); }));
        } else {
            // The server took it; the device, without an answer, keeps it under
            // the id it was sent with and shows it as waiting.
            const QStringList kept = waitingOperationIds(device);
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(idempotencyKeysOf(server, "POST", kFinanceEntriesPath), kept);
            EXPECT_EQ(serverEntriesWith(device, "category", "Generator fuel").size(), 1);
            ASSERT_TRUE(waitUntil([&] {
                for (const QJsonObject &entry : page->entries())
                    if (entry.value("category").toString() == "Generator fuel")
                        return entry.value("pending_offline").toBool();
                return false;
            }));
            pushEachOnce(device, server, kept);
        }
        const QList<QJsonObject> recorded = serverEntriesWith(device, "category", "Generator fuel");
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded.first().value("amount").toDouble(), 30000);
        // The ledger then shows it once, as the server's.
        QTest::mouseClick(page->findChild<QAbstractButton *>("pageRefresh"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            QList<QJsonObject> shown;
            for (const QJsonObject &entry : page->entries())
                if (entry.value("category").toString() == "Generator fuel")
                    shown << entry;
            return !page->isLoading() && shown.size() == 1 && !shown.first().value("pending_offline").toBool();
        }, 20000));
    }
}

// "Other", 12,000 today, corrected to 15,000: the owner's correction is
// taken (200) and the ledger shows the new amount; the cashier's is held for
// the owner (202): the page says so, shows the entry as it stands, and keeps
// nothing on the device to push.
TEST(FinanceRoadsDemo, ACorrectionTakenIsShownAndOneHeldIsToldAndNeverQueued)
{
    const struct {
        const char *name;
        DemoLogin login;
        double standing; // on the server and the page afterwards
        const char *notice;
    } cases[] = {
        {"the owner's, taken", kDemoOwnerLogin, 15000, ""},
        {"the cashier's, held", kDemoStaffLogin, 12000, "Sent to the owner for approval."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoApiServer server(kDemoServerNow);
        DemoSignIn device(server, DemoSignInOptions{.login = c.login, .businessId = kAkiba});
        ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
        FinanceEntriesScreen *page = openLedger(device);
        const int row = pageRowOf(page, "fe_akiba_custom");
        ASSERT_GE(row, 0);
        chooseEdit(page, row);
        ASSERT_NE(shownEntryForm(device.window), nullptr);
        typeIntoForm(&device.window, {{"entryAmount", "15000"}});
        ASSERT_TRUE(entryFormClosed(device.window));
        if (*c.notice) {
            ASSERT_TRUE(waitUntil([&] { return device.snacks->currentText() == c.notice; }))
                << device.snacks->currentText().toStdString();
        }

        const QList<QJsonObject> onServer = serverEntriesWith(device, "id", "fe_akiba_custom");
        ASSERT_EQ(onServer.size(), 1);
        EXPECT_EQ(onServer.first().value("amount").toDouble(), c.standing);
        ASSERT_TRUE(waitUntil([&] {
            const int shown = pageRowOf(page, "fe_akiba_custom");
            return !page->isLoading() && shown >= 0 && page->entries().at(shown).value("amount").toDouble() == c.standing;
        }));
        EXPECT_FALSE(page->entries().at(pageRowOf(page, "fe_akiba_custom")).value("pending_offline").toBool());
        EXPECT_TRUE(waitingOperationIds(device).isEmpty());
        EXPECT_TRUE(device.state().database().syncQueue.select().empty());
        EXPECT_EQ(outboxWriteCount(device), 0u); // nothing sent again after a restart
    }
}

} // namespace kivo::test::finance_roads
