// The customer debts page and the contacts directory against the demo
// server through the real HTTP client: a payment on a seeded debt lowers its
// balance; a customer added offline and a payment recorded offline reach the
// server through the sync push.

#include "features/contacts/ContactsScreen.h"
#include "features/debts/CustomerDebtsScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kDemoReceiveTimeoutMs = 12000;

// The owner in the demo shop; requests can be cut off.
struct DemoOwner {
    explicit DemoOwner(const DemoApiServer &server)
        : demo(server, DemoSignInOptions{.switchable = true}), app(demo.app), switchable(demo.switchable),
          window(demo.window), snacks(demo.snacks)
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        // While "down", the paths these pages use cannot be reached.
        for (const char *path : {"/api/v1/debts", "/api/v1/debts/d_amina/payments", "/api/v1/contacts", "/health",
                                 "/api/v1/sync/push"}) {
            for (const char *method : {"GET", "POST"})
                app.http->on(method, path, FakeAnswer::fail(FakeFailure::refused));
        }
    }

    QJsonObject serverDebt(const QString &id)
    {
        const QJsonObject answer = await(app.state->api().get("/api/v1/debts")).data.toObject();
        for (const QJsonValue &d : answer.value("debts").toArray()) {
            if (d.toObject().value("id").toString() == id)
                return d.toObject();
        }
        return QJsonObject();
    }

    void pay(CustomerDebtsScreen *page, const QString &id, const QString &amount)
    {
        page->selectDebt(id);
        QTest::mouseClick(window.findChild<QPushButton *>("debtAddPaymentButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->openDialog() != nullptr; }));
        AppForm *form = page->openDialog();
        QTest::keyClicks(form->findChild<QLineEdit *>("debtPaymentAmountField"), amount);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->openDialog() == nullptr; }));
    }

    DemoSignIn demo;
    TestApp &app;
    std::shared_ptr<SwitchableTransport> &switchable;
    QWidget &window;
    SnackBarHost *snacks;
};

} // namespace

TEST(DebtsDemo, PaymentsOnlineAndOfflineLowerTheSeededDebt)
{
    DemoApiServer server;
    DemoOwner owner(server);
    auto *page = new CustomerDebtsScreen(*owner.app.state);
    owner.window.layout()->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return !page->debts().isEmpty(); }));
    ASSERT_EQ(owner.serverDebt("d_amina").value("balance").toDouble(), 20000);

    owner.pay(page, "d_amina", "5000");
    EXPECT_EQ(owner.serverDebt("d_amina").value("balance").toDouble(), 15000);
    EXPECT_EQ(owner.serverDebt("d_amina").value("status").toString(), "partial");

    // Without the server: kept on the device, then applied by the push.
    owner.switchable->down = true;
    owner.pay(page, "d_amina", "2500");
    ASSERT_EQ(owner.app.state->database().syncQueue.select().size(), 1u);
    EXPECT_EQ(owner.serverDebt("d_amina").value("balance").toDouble(), 15000);
    owner.switchable->down = false;
    await(owner.app.state->sync().pushPending());
    EXPECT_EQ(owner.serverDebt("d_amina").value("balance").toDouble(), 12500);
}

TEST(DebtsDemo, ACustomerAddedOfflineIsCreatedByThePushUnderItsDeviceId)
{
    DemoApiServer server;
    DemoOwner owner(server);
    auto *page = new ContactsScreen(*owner.app.state, QStringLiteral("customer"));
    owner.window.layout()->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rows().size() >= 2; }));

    owner.switchable->down = true;
    QTest::mouseClick(owner.window.findChild<QPushButton *>("contactAddButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->contactDialog() != nullptr; }));
    AppForm *form = page->contactDialog();
    QTest::keyClicks(form->findChild<QLineEdit *>("contactNameField"), "Neema Shop");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return owner.snacks->currentText() == "Saved on this device. It will go to the server when it answers."; }))
        << owner.snacks->currentText().toStdString();
    const auto queued = owner.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);

    owner.switchable->down = false;
    await(owner.app.state->sync().pushPending());
    const QJsonArray contacts = await(owner.app.state->api().get("/api/v1/contacts")).data.toArray();
    bool found = false;
    for (const QJsonValue &c : contacts)
        found = found || (c.toObject().value("id").toString() == queued[0].entityId
                          && c.toObject().value("name").toString() == "Neema Shop");
    EXPECT_TRUE(found);
}

// The owner leaves the customers page while the new customer is on its way
// and the server cannot be reached: the customer is kept all the same, and
// the push creates it on the server exactly once.
TEST(DebtsDemo, ACustomerWhosePageClosedIsKeptAndCreatedOnce)
{
    DemoApiServer server;
    DemoOwner owner(server);
    auto *page = new ContactsScreen(*owner.app.state, QStringLiteral("customer"));
    owner.window.layout()->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rows().size() >= 2; }));

    owner.switchable->down = true;
    owner.app.http->on("POST", "/api/v1/contacts", FakeAnswer::fail(FakeFailure::noAnswer));
    QTest::mouseClick(owner.window.findChild<QPushButton *>("contactAddButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->contactDialog() != nullptr; }));
    AppForm *form = page->contactDialog();
    QTest::keyClicks(form->findChild<QLineEdit *>("contactNameField"), "Neema Shop");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !owner.app.http->requestsTo("POST", "/api/v1/contacts").empty(); }));
    delete page; // the owner left the page
    owner.app.clock.advance(kDemoReceiveTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return owner.app.state->writes().running() == 0; }));
    const auto queued = owner.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);

    owner.switchable->down = false;
    await(owner.app.state->sync().pushPending());
    int neemas = 0;
    for (const QJsonValue &c : await(owner.app.state->api().get("/api/v1/contacts")).data.toArray()) {
        if (c.toObject().value("name").toString() == "Neema Shop") {
            ++neemas;
            EXPECT_EQ(c.toObject().value("id").toString(), queued[0].entityId);
        }
    }
    EXPECT_EQ(neemas, 1);
    EXPECT_EQ(owner.app.state->database().syncQueue.select()[0].status, "applied");
}
