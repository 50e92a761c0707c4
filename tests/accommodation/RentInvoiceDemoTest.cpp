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
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Opens the rent invoice of the tenancy from its card menu and confirms one
// month; gives the form (nullptr when none opened).
AppForm *confirmOneMonth(DemoSignIn &demo, AccommodationContractsScreen *page, const QJsonObject &tenancy)
{
    QMenu *menu = page->openCardMenu(tenancy, QPoint(10, 10));
    QAction *invoice = menu->findChild<QAction *>("contractAction_invoice");
    if (!invoice)
        return nullptr;
    invoice->trigger();
    menu->close();
    AppForm *form = nullptr;
    if (!waitUntil([&] { return (form = openForm(demo.window)) != nullptr; }))
        return nullptr;
    typeInto(form, "rentInvoiceMonths", "1");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    return form;
}

// The text of the dialog that tells the invoice was made, once it opened
// (empty when none did); the dialog is closed.
QString madeInvoiceText(DemoSignIn &demo)
{
    if (!waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") != nullptr; }))
        return {};
    const QString text = demo.window.findChild<QLabel *>("contractResultMessage")->text();
    QTest::mouseClick(demo.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
    waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") == nullptr; });
    return text;
}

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

// The made invoice says the saved money was subtracted only when something
// was saved; a second invoice for months already billed is told before it
// is made, and is made only when the user still wants it.
TEST(RentInvoiceDemo, TheInvoiceSaysOnlyWhatHappenedAndMonthsBilledAreToldFirst)
{
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_nyumba")});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = *demo.app.state;
    state.currencyProvider.setForBusiness("TZS", "b_demo_nyumba");
    auto *page = new AccommodationContractsScreen(state, false);
    demo.window.layout()->addWidget(page);
    const QString subtracted = "The saved amount was already subtracted from this invoice.";
    for (const bool saved : {true, false}) {
        QJsonObject tenancy;
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonObject &c : page->contracts()) {
                if (c.value("status").toString() == "active" && (c.value("partial_next_month").toDouble() > 0) == saved)
                    tenancy = c;
            }
            return !tenancy.isEmpty();
        })) << saved;
        ASSERT_NE(confirmOneMonth(demo, page, tenancy), nullptr);
        const QString told = madeInvoiceText(demo);
        ASSERT_FALSE(told.isEmpty()) << saved << demo.snacks->currentText().toStdString();
        EXPECT_EQ(told.contains(subtracted), saved) << told.toStdString();
        EXPECT_TRUE(told.startsWith("Expected rent: ")) << told.toStdString();

        // The same month again: the question comes first; declined, nothing is made.
        const auto invoices = [&] {
            return await(state.api().get(QStringLiteral("/api/v1/documents"))).data.toArray().size();
        };
        const qsizetype before = invoices();
        const std::size_t asked = demo.dialogs->calls.size();
        demo.dialogs->answerConfirm(false);
        AppForm *again = confirmOneMonth(demo, page, tenancy);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(waitUntil([&] { return demo.dialogs->calls.size() > asked; })) << saved;
        EXPECT_EQ(demo.dialogs->calls.back().title, "Months already invoiced");
        EXPECT_TRUE(demo.dialogs->lastConfirm.message.contains(" already bills ")) << demo.dialogs->lastConfirm.message.toStdString();
        // Declined: the form stays open with what was typed, and nothing is made.
        ASSERT_TRUE(waitUntil([&] { return again->confirmButton()->isEnabled(); }));
        EXPECT_EQ(openForm(demo.window), again);
        QTest::mouseClick(again->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
        waitUntil([&] { return openForm(demo.window) == nullptr; });
        EXPECT_EQ(invoices(), before);
    }
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
