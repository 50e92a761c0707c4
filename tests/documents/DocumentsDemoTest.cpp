// The documents page against the demo server over the real HTTP client:
// the seeded documents are listed, an invoice made in the create dialog is
// numbered and totalled by the server and comes first in the reloaded list.

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "features/documents/CreateDocumentDialog.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Gives an empty string for an empty list, since first() needs at least one element. A list that
// never filled then shows up as a failed comparison instead of a crash.
QString firstNumber(const BillingDocumentsScreen &screen)
{
    return screen.documents().isEmpty() ? QString() : screen.documents().first().value("document_number").toString();
}

} // namespace

TEST(DocumentsOnDemoServer, AnInvoiceCreatedOnThePageComesFirstInTheReloadedList)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.businessId = std::nullopt});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    auto *screen = demo.show(new BillingDocumentsScreen(*app.state, false));

    // The list arrives over HTTP while events are processed, so the test waits for both signs:
    // loading has ended and the three seeded documents are there.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->documents().size() == 3; }));
    EXPECT_EQ(firstNumber(*screen), "RCT-0002") << "the server lists its newest first";

    QTest::mouseClick(window.findChild<QPushButton *>("documentsCreateButton"), Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, so the wait for closing can test it
    // whether the dialog is hidden or destroyed.
    QPointer<CreateDocumentDialog> dialog;
    ASSERT_TRUE(waitUntil(
        [&] {
            dialog = window.findChild<CreateDocumentDialog *>();
            return dialog && dialog->isVisible();
        }));
    QTest::keyClicks(dialog->findChild<QLineEdit *>("customerName"), "Mama Neema Kiosk");
    auto *items = dialog->findChild<QComboBox *>("documentLineItem1");
    // Looks the product up by its stored id rather than its label. findData gives -1 when there is
    // no match, and setting that index would clear the selection, hence the check before it is
    // used.
    const int rice = items->findData(QStringLiteral("p_rice"));
    ASSERT_GE(rice, 0);
    items->setCurrentIndex(rice);
    QLineEdit *quantity = dialog->findChild<QLineEdit *>("documentLineQuantity1");
    // Keys are added to whatever the field holds, so an existing quantity would otherwise run
    // together with the typed 2.
    quantity->clear();
    QTest::keyClicks(quantity, "2");
    QTest::mouseClick(dialog->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }))
        << (dialog ? dialog->formError().toStdString() : std::string());

    // The app's clock is moved on by hand before the wait. Asking for four documents keeps the old
    // list of three from passing as the reloaded one.
    app.clock.advance(400);
    ASSERT_TRUE(waitUntil([&] { return screen->documents().size() == 4 && !screen->isLoading(); }));
    const QJsonObject created = screen->documents().first();
    EXPECT_EQ(created.value("document_number").toString(), "INV-0002");
    EXPECT_EQ(created.value("customer_name").toString(), "Mama Neema Kiosk");
    // Nothing is paid on the new invoice, so the balance due equals the total and the status is
    // unpaid.
    EXPECT_EQ(created.value("total").toDouble(), 34000);
    EXPECT_EQ(created.value("balance_due").toDouble(), 34000);
    EXPECT_EQ(created.value("status").toString(), "unpaid");
    EXPECT_EQ(snacks->currentText(), "invoice INV-0002 created successfully");
    EXPECT_NE(window.findChild<QWidget *>("documentPreview"), nullptr);
}
