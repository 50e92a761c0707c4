// A rent invoice made from a tenancy's card on the demo server, through the
// real HTTP client: the server files it as an invoice of the tenant, with the
// saved money counted as paid.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

} // namespace

TEST(RentInvoiceDemo, AnInvoiceFromATenancysCardIsFiledByTheServer)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_nyumba")});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = *demo.app.state;
    state.currencyProvider.setForBusiness("TZS", "b_demo_nyumba");

    auto *page = new AccommodationContractsScreen(state, false);
    demo.window.layout()->addWidget(page);
    // An open tenancy with money saved toward its next month.
    QJsonObject tenancy;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonObject &c : page->contracts()) {
                if (c.value("status").toString() == "active" && c.value("partial_next_month").toDouble() > 0)
                    tenancy = c;
            }
            return !tenancy.isEmpty();
        }));
    const double saved = tenancy.value("partial_next_month").toDouble();
    const double rate = tenancy.value("rate").toDouble();

    QMenu *menu = page->openCardMenu(tenancy, QPoint(10, 10));
    QAction *invoice = menu->findChild<QAction *>("contractAction_invoice");
    ASSERT_NE(invoice, nullptr);
    invoice->trigger();
    menu->close();
    AppForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = openForm(demo.window)) != nullptr; }));
    typeInto(form, "rentInvoiceMonths", "1");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") != nullptr; }))
        << demo.snacks->currentText().toStdString();
    QTest::mouseClick(demo.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);

    const QJsonArray documents = await(state.api().get(QStringLiteral("/api/v1/documents"))).data.toArray();
    ASSERT_FALSE(documents.isEmpty());
    const QJsonObject filed = documents.first().toObject(); // newest first
    EXPECT_EQ(filed.value("document_type").toString(), "invoice");
    EXPECT_EQ(filed.value("customer_name").toString(), tenancy.value("occupant_name").toString());
    EXPECT_EQ(filed.value("amount_paid").toDouble(), std::min(saved, rate));
    EXPECT_TRUE(filed.value("notes").toString().startsWith("Rental invoice\n"));
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
