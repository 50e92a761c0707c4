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

// The demo rentals signed in, their contracts page open.
struct DemoRentals {
    DemoApiServer server;
    DemoSignIn demo{server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_nyumba")}};
    AppState &state = *demo.app.state;
    AccommodationContractsScreen *page = nullptr;

    DemoRentals()
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        state.currencyProvider.setForBusiness("TZS", "b_demo_nyumba");
        page = new AccommodationContractsScreen(state, false);
        demo.window.layout()->addWidget(page);
    }
    ~DemoRentals()
    {
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An open tenancy with money saved toward its next month, or without.
    QJsonObject openTenancy(bool saved)
    {
        QJsonObject tenancy;
        waitUntil([&] {
            for (const QJsonObject &c : page->contracts()) {
                if (c.value("status").toString() == "active" && (c.value("partial_next_month").toDouble() > 0) == saved)
                    tenancy = c;
            }
            return !tenancy.isEmpty();
        });
        return tenancy;
    }

    // Opens the rent invoice of the tenancy from its card menu and confirms
    // one month; gives the form (nullptr when none opened).
    AppForm *confirmOneMonth(const QJsonObject &tenancy)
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
    QString madeInvoiceText()
    {
        if (!waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") != nullptr; }))
            return {};
        const QString text = demo.window.findChild<QLabel *>("contractResultMessage")->text();
        QTest::mouseClick(demo.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
        waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") == nullptr; });
        return text;
    }

    QJsonArray documents() { return await(state.api().get(QStringLiteral("/api/v1/documents"))).data.toArray(); }
};

} // namespace

TEST(RentInvoiceDemo, AnInvoiceFromATenancysCardIsFiledByTheServer)
{
    DemoRentals r;
    // An open tenancy with money saved toward its next month.
    const QJsonObject tenancy = r.openTenancy(true);
    ASSERT_FALSE(tenancy.isEmpty());
    const double saved = tenancy.value("partial_next_month").toDouble();
    const double rate = tenancy.value("rate").toDouble();
    ASSERT_NE(r.confirmOneMonth(tenancy), nullptr);
    ASSERT_FALSE(r.madeInvoiceText().isEmpty()) << r.demo.snacks->currentText().toStdString();

    const QJsonArray documents = r.documents();
    ASSERT_FALSE(documents.isEmpty());
    const QJsonObject filed = documents.first().toObject(); // newest first
    EXPECT_EQ(filed.value("document_type").toString(), "invoice");
    EXPECT_EQ(filed.value("customer_name").toString(), tenancy.value("occupant_name").toString());
    EXPECT_EQ(filed.value("amount_paid").toDouble(), std::min(saved, rate));
    EXPECT_TRUE(filed.value("notes").toString().startsWith("Rental invoice\n"));
}

// The made invoice says the saved money was subtracted only when something
// was saved; a second invoice for months already billed is told before it
// is made, and is made only when the user still wants it.
TEST(RentInvoiceDemo, TheInvoiceSaysOnlyWhatHappenedAndMonthsBilledAreToldFirst)
{
    DemoRentals r;
    const QString subtracted = "The saved amount was already subtracted from this invoice.";
    for (const bool saved : {true, false}) {
        const QJsonObject tenancy = r.openTenancy(saved);
        ASSERT_FALSE(tenancy.isEmpty()) << saved;
        ASSERT_NE(r.confirmOneMonth(tenancy), nullptr);
        const QString told = r.madeInvoiceText();
        ASSERT_FALSE(told.isEmpty()) << saved << r.demo.snacks->currentText().toStdString();
        EXPECT_EQ(told.contains(subtracted), saved) << told.toStdString();
        EXPECT_TRUE(told.startsWith("Expected rent: ")) << told.toStdString();

        // The same month again: the question comes first; declined, nothing is made.
        const qsizetype before = r.documents().size();
        const std::size_t asked = r.demo.dialogs->calls.size();
        r.demo.dialogs->answerConfirm(false);
        AppForm *again = r.confirmOneMonth(tenancy);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(waitUntil([&] { return r.demo.dialogs->calls.size() > asked; })) << saved;
        EXPECT_EQ(r.demo.dialogs->calls.back().title, "Months already invoiced");
        EXPECT_TRUE(r.demo.dialogs->lastConfirm.message.contains(" already bills "))
            << r.demo.dialogs->lastConfirm.message.toStdString();
        // Declined: the form stays open with what was typed, and nothing is made.
        ASSERT_TRUE(waitUntil([&] { return again->confirmButton()->isEnabled(); }));
        EXPECT_EQ(openForm(r.demo.window), again);
        QTest::mouseClick(again->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
        waitUntil([&] { return openForm(r.demo.window) == nullptr; });
        EXPECT_EQ(r.documents().size(), before);
    }
}
